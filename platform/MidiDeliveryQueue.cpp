/*
 * Carries MIDI messages from a thread that must not block to handlers on another thread. post()
 * pushes into the ring and posts the semaphore; run() wakes, pops until the ring is empty, calling
 * a handler for each message, and then reports new losses. The ring works without a lock because
 * one side advances head_ and the other tail_. start() pops as well, which it may do because no
 * delivery thread exists at that point.
 */
#include "platform/MidiDeliveryQueue.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vplat {

namespace {

size_t roundUpToPowerOfTwo(size_t n)
{
    // A power of two lets read() and write() turn a position into an offset with a mask. A request
    // of 100 becomes 128; anything up to 64 becomes 64.
    size_t p = 64;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

MidiMessageRing::MidiMessageRing(size_t capacity)
    : size_(roundUpToPowerOfTwo(capacity)), data_(new unsigned char[size_])
{
}

void MidiMessageRing::write(size_t at, const void* from, size_t n)
{
    // Positions keep counting up and only the mask wraps them. In a ring of 64 bytes, 12 bytes at
    // position 60 split into 4 at the end and 8 at the start.
    const size_t start = at & (size_ - 1);
    const size_t first = std::min(n, size_ - start);
    std::memcpy(data_.get() + start, from, first);
    std::memcpy(data_.get(), static_cast<const unsigned char*>(from) + first, n - first);
}

void MidiMessageRing::read(size_t at, void* to, size_t n) const
{
    const size_t start = at & (size_ - 1);
    const size_t first = std::min(n, size_ - start);
    std::memcpy(to, data_.get() + start, first);
    std::memcpy(static_cast<unsigned char*>(to) + first, data_.get(), n - first);
}

bool MidiMessageRing::fits(size_t count) const
{
    const size_t head = head_.load(std::memory_order_relaxed);
    // Pairs with the release in pop(): bytes count as room only after the consumer has copied them
    // out.
    const size_t tail = tail_.load(std::memory_order_acquire);
    const size_t room = size_ - (head - tail);
    // The top bit of the stored length is the handled flag, so a count must stay below it. The
    // header needs room too: with 12 header bytes, a 3-byte message takes 15.
    return count < kHandledFlag && count + kHeader <= room;
}

bool MidiMessageRing::push(double stamp, const unsigned char* bytes, size_t count, bool handled)
{
    if (count == 0 || !bytes)
        return true;
    if (!fits(count)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const size_t head = head_.load(std::memory_order_relaxed);
    const uint32_t length = static_cast<uint32_t>(count) | (handled ? kHandledFlag : 0u);
    write(head, &length, sizeof length);
    write(head + sizeof length, &stamp, sizeof stamp);
    write(head + kHeader, bytes, count);
    // Publishes length, stamp and bytes in one step. Moving head_ earlier would let pop() read a
    // message that is only partly written.
    head_.store(head + kHeader + count, std::memory_order_release);
    return true;
}

bool MidiMessageRing::pop(double& stamp, std::vector<unsigned char>& out, bool* handled)
{
    const size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t head = head_.load(std::memory_order_acquire);
    if (head == tail)
        return false;
    uint32_t length = 0;
    read(tail, &length, sizeof length);
    if (handled)
        *handled = (length & kHandledFlag) != 0;
    length &= ~kHandledFlag;
    read(tail + sizeof length, &stamp, sizeof stamp);
    out.resize(length);
    read(tail + kHeader, out.data(), length);
    tail_.store(tail + kHeader + length, std::memory_order_release);
    return true;
}

MidiDeliveryThread::MidiDeliveryThread(Handler handler, DropReport report, size_t capacity)
    : MidiDeliveryThread(std::move(handler), nullptr, std::move(report), capacity)
{
}

MidiDeliveryThread::MidiDeliveryThread(Handler handler, Handler handled, DropReport report, size_t capacity)
    : handler_(std::move(handler)), handled_(std::move(handled)), report_(std::move(report)), ring_(capacity)
{
    sem_init(&wake_, 0, 0);
}

MidiDeliveryThread::~MidiDeliveryThread()
{
    stop();
    sem_destroy(&wake_);
}

void MidiDeliveryThread::start(const char* name)
{
    if (thread_.joinable())
        return;
    stopping_.store(false, std::memory_order_relaxed);
    // What was queued while no thread ran belongs to the previous opening.
    double stamp = 0.0;
    std::vector<unsigned char> discard;
    while (ring_.pop(stamp, discard)) {
    }
    // Posts left from the previous run are used up as well, since their messages have just been
    // discarded.
    while (sem_trywait(&wake_) == 0) {
    }
    // Losses counted before this start are not reported to the new run.
    reported_ = ring_.dropped();
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), name);
}

void MidiDeliveryThread::stop()
{
    if (!thread_.joinable())
        return;
    stopping_.store(true, std::memory_order_release);
    // The flag is set before the post, so a thread blocked in sem_wait() wakes and finds it.
    sem_post(&wake_);
    // A handler may call stop(), and a thread cannot join itself. run() then returns once that
    // handler has finished.
    if (thread_.get_id() == std::this_thread::get_id())
        return;
    thread_.join();
}

bool MidiDeliveryThread::post(double stamp, const unsigned char* bytes, size_t count, bool handled)
{
    const bool queued = ring_.push(stamp, bytes, count, handled);
    // A refused message wakes the thread too, so that it reports the loss.
    sem_post(&wake_);
    return queued;
}

void MidiDeliveryThread::countDropped()
{
    ring_.countDropped();
    sem_post(&wake_);
}

void MidiDeliveryThread::run()
{
    std::vector<unsigned char> message;
    message.reserve(256);
    double stamp = 0.0;
    bool handled = false;
    while (true) {
        if (sem_wait(&wake_) != 0 && errno == EINTR)
            continue;
        if (stopping_.load(std::memory_order_acquire))
            return;
        // One wake may deliver several messages; the posts belonging to them later find an empty
        // ring and do nothing.
        while (ring_.pop(stamp, message, &handled)) {
            if (!handled)
                handler_(stamp, &message);
            else if (handled_)
                handled_(stamp, &message);
            // Checked after each message, so stop() waits for the handler call in progress and not
            // for the whole backlog.
            if (stopping_.load(std::memory_order_acquire))
                return;
        }
        const uint64_t dropped = ring_.dropped();
        // The counter never goes back, so the difference is the new loss: 5 dropped with 3
        // reported gives 2.
        if (dropped != reported_) {
            if (report_)
                report_(dropped - reported_);
            reported_ = dropped;
        }
    }
}

} // namespace vplat
