/*
 * Drives a render function at the pace of a sound card with no device behind it. start() launches
 * a thread that renders a block and sleeps until the next is due; stop() clears the flag which
 * that loop checks once per block, then joins. The loop is a free function, which PulseAudioOutput
 * also uses after losing its server.
 */
#include "platform/NullAudioOutput.h"

#include <chrono>

namespace vplat {

NullAudioOutput::~NullAudioOutput() { close(); }

bool NullAudioOutput::open(double rate, RenderFn render, void* ctx)
{
    close();
    // Written as a negation so that a NaN rate is refused too.
    if (!render || !(rate > 0))
        return false;
    rate_ = rate;
    render_ = render;
    ctx_ = ctx;
    left_.assign(kBlockFrames, 0.0f);
    right_.assign(kBlockFrames, 0.0f);
    return true;
}

bool NullAudioOutput::start()
{
    if (!render_)
        return false;
    if (running_.load())
        return true;
    running_.store(true);
    thread_ = std::thread(&NullAudioOutput::run, this);
    return true;
}

void NullAudioOutput::stop()
{
    running_.store(false);
    if (thread_.joinable())
        thread_.join();
}

void NullAudioOutput::close()
{
    // The thread must have ended before the pointers it calls through are cleared.
    stop();
    render_ = nullptr;
    ctx_ = nullptr;
}

void NullAudioOutput::run()
{
    renderAtRealTimePace(rate_, kBlockFrames, render_, ctx_, left_.data(), right_.data(), running_);
}

void renderAtRealTimePace(double rate, unsigned frames, RenderFn render, void* ctx, float* left, float* right,
                          const std::atomic<bool>& running)
{
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(double(frames) / rate));
    auto next = clock::now();
    while (running.load(std::memory_order_acquire)) {
        {
            DenormalGuard guard;
            render(ctx, frames, left, right);
        }
        // Advancing the due time, not the current time, keeps render time and late wake-ups from
        // adding up. At 44100 Hz, 512 frames are about 11.6 ms.
        next += period;
        const auto now = clock::now();
        if (now - next > std::chrono::seconds(1))
            next = now;
        std::this_thread::sleep_until(next);
    }
}

} // namespace vplat
