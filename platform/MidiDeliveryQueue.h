#pragma once
// Hand-over of incoming MIDI messages from a thread that must not wait (a
// JACK process thread) to a delivery thread of the program's own.
//
// MidiMessageRing is a bounded byte ring for one producer and one consumer:
// each message is stored whole as [length and flag][stamp][bytes]; the flag
// tells whether a real-time intake already handled the message. The storage
// is made once; push() never allocates, locks or waits, and a message that
// does not fit is refused and counted. pop() copies the oldest message out.
//
// MidiDeliveryThread owns a ring and a thread that waits on a semaphore,
// takes every queued message and hands it to a handler (the handled one for
// a flagged message). The producer side (post) is a ring push and a
// semaphore post, both wait-free. Messages the ring refused are reported
// later by the delivery thread, never on the producer's.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <semaphore.h>

namespace vplat {

class MidiMessageRing {
public:
    // `capacity` bytes of storage, rounded up to a power of two.
    explicit MidiMessageRing(size_t capacity = 1u << 16);
    MidiMessageRing(const MidiMessageRing&) = delete;
    MidiMessageRing& operator=(const MidiMessageRing&) = delete;

    // Producer. False (and counted) when the message does not fit in the
    // room left; an empty message is ignored and not counted.
    bool push(double stamp, const unsigned char* bytes, size_t count, bool handled = false);
    // Producer. Whether a message of `count` bytes would be taken now; room
    // only grows until the producer's next push.
    bool fits(size_t count) const;
    // Consumer. False when the ring is empty; otherwise `out` holds the
    // oldest message (its capacity grows to the largest message once).
    bool pop(double& stamp, std::vector<unsigned char>& out, bool* handled = nullptr);

    // Messages refused since the ring was made (either side may read it).
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
    // Producer. Counts a message lost before it reached the ring.
    void countDropped() { dropped_.fetch_add(1, std::memory_order_relaxed); }
    size_t capacity() const { return size_; }

private:
    static constexpr size_t kHeader = sizeof(uint32_t) + sizeof(double);
    static constexpr uint32_t kHandledFlag = 0x80000000u;
    void write(size_t at, const void* from, size_t n);
    void read(size_t at, void* to, size_t n) const;

    size_t size_;
    std::unique_ptr<unsigned char[]> data_;
    alignas(64) std::atomic<size_t> head_{0}; // bytes written, producer only
    alignas(64) std::atomic<size_t> tail_{0}; // bytes read, consumer only
    alignas(64) std::atomic<uint64_t> dropped_{0};
};

class MidiDeliveryThread {
public:
    using Handler = std::function<void(double stamp, std::vector<unsigned char>* message)>;
    // Called on the delivery thread when messages were refused since the
    // last report, with the number refused.
    using DropReport = std::function<void(uint64_t dropped)>;

    MidiDeliveryThread(Handler handler, DropReport report, size_t capacity = 1u << 16);
    // `handled` takes the messages posted as handled, in their place among
    // the others.
    MidiDeliveryThread(Handler handler, Handler handled, DropReport report, size_t capacity = 1u << 16);
    ~MidiDeliveryThread();
    MidiDeliveryThread(const MidiDeliveryThread&) = delete;
    MidiDeliveryThread& operator=(const MidiDeliveryThread&) = delete;

    // Starts the thread (named `name`) if it is not running.
    void start(const char* name);
    // Stops the thread and drops what it has not delivered yet. Once it has
    // returned the handler is not running and is not called again until the
    // next start(). Called on the delivery thread itself it only asks it to
    // stop.
    void stop();
    bool running() const { return thread_.joinable(); }

    // Producer side, wait-free. False when the message was refused.
    bool post(double stamp, const unsigned char* bytes, size_t count, bool handled = false);
    // Producer side: whether post() would take a message of `count` bytes.
    bool fits(size_t count) const { return ring_.fits(count); }
    // Producer side: a message lost before it could be posted, reported
    // with the refused ones.
    void countDropped();

    uint64_t dropped() const { return ring_.dropped(); }

private:
    void run();

    Handler handler_;
    Handler handled_;
    DropReport report_;
    MidiMessageRing ring_;
    sem_t wake_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    uint64_t reported_ = 0; // delivery thread only
};

} // namespace vplat
