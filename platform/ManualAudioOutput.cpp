/*
 * Stands in for a sound card without a clock: open() stores the render function, and pull() drives
 * it synchronously and collects what it writes. start() and stop() only change a flag that pull()
 * does not read, so an open driver renders whether or not it was started. Collected samples and
 * call sizes survive close() and a new open() until clear().
 */
#include "platform/ManualAudioOutput.h"

#include <algorithm>

namespace vplat {

bool ManualAudioOutput::open(double rate, RenderFn render, void* ctx)
{
    if (!render)
        return false;
    rate_ = rate;
    render_ = render;
    ctx_ = ctx;
    return true;
}

bool ManualAudioOutput::start()
{
    started_ = render_ != nullptr;
    return started_;
}

void ManualAudioOutput::stop()
{
    started_ = false;
}

void ManualAudioOutput::close()
{
    started_ = false;
    render_ = nullptr;
    ctx_ = nullptr;
}

void ManualAudioOutput::clear()
{
    left_.clear();
    right_.clear();
    calls_.clear();
}

unsigned ManualAudioOutput::pull(unsigned frames, unsigned block)
{
    if (!render_)
        return 0;
    if (block == 0)
        block = 512;
    // The block buffers are sized before the render calls, so the render
    // function is never entered while this driver allocates.
    if (blockLeft_.size() < block) {
        blockLeft_.assign(block, 0.0f);
        blockRight_.assign(block, 0.0f);
    }
    if (keep_) {
        left_.reserve(left_.size() + frames);
        right_.reserve(right_.size() + frames);
    }
    unsigned done = 0;
    while (done < frames) {
        // The last call takes the remainder: 1200 frames in blocks of 512 give calls of 512, 512
        // and 176.
        const unsigned n = std::min(block, frames - done);
        calls_.push_back(n);
        {
            DenormalGuard denormals;
            render_(ctx_, n, blockLeft_.data(), blockRight_.data());
        }
        if (keep_) {
            left_.insert(left_.end(), blockLeft_.begin(), blockLeft_.begin() + n);
            right_.insert(right_.end(), blockRight_.begin(), blockRight_.begin() + n);
        }
        done += n;
    }
    return done;
}

} // namespace vplat
