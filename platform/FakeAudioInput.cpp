/*
 * Stores the function given to open() and calls it synchronously from push(), while an atomic flag
 * gates delivery and ends the generator loop between buffers.
 */
#include "platform/FakeAudioInput.h"

namespace vplat {

bool FakeAudioInput::open(double rate, unsigned bufferBytes, unsigned bufferCount, InputFn input, void* ctx)
{
    if (failOpen_ || !input)
        return false;
    input_ = input;
    ctx_ = ctx;
    rate_ = rate;
    bufferBytes_ = bufferBytes;
    bufferCount_ = bufferCount;
    return true;
}

bool FakeAudioInput::start()
{
    if (!input_)
        return false;
    started_.store(true);
    return true;
}

FakeAudioInput::~FakeAudioInput() { stop(); }

void FakeAudioInput::stop()
{
    started_.store(false);
    join();
}

void FakeAudioInput::join()
{
    // When the delivery thread itself calls stop(), it cannot join itself; its loop ends at the
    // next started_ check.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void FakeAudioInput::pushOnThread(Generator next)
{
    // An earlier delivery thread must finish first, since assigning to a joinable std::thread
    // terminates the process.
    join();
    thread_ = std::thread([this, next = std::move(next)] {
        std::vector<int16_t> buffer;
        while (started_.load() && next(buffer))
            push(buffer);
    });
}

bool FakeAudioInput::push(const int16_t* interleavedLR, unsigned byteCount)
{
    if (!input_ || !started_.load())
        return false;
    input_(ctx_, interleavedLR, byteCount);
    return true;
}

bool FakeAudioInput::push(const std::vector<int16_t>& interleavedLR)
{
    return push(interleavedLR.data(), unsigned(interleavedLR.size() * sizeof(int16_t)));
}

} // namespace vplat
