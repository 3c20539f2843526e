/*
 * Plays rendered audio through PulseAudio's blocking simple API. The thread launched by start()
 * renders a block, interleaves it and writes it; the write waits while the server's buffer is
 * full, and that sets the pace. When a write fails, the same thread goes on rendering silently
 * until stop(), so the render function keeps being called. The thread passes its state to the
 * controlling side through two atomics, the lost flag and the latency.
 */
#include "platform/PulseAudioOutput.h"

#include "platform/NullAudioOutput.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <QDebug>

#include <chrono>

namespace vplat {

PulseAudioOutput::~PulseAudioOutput() { close(); }

bool PulseAudioOutput::open(double rate, RenderFn render, void* ctx)
{
    close();
    if (!render || !(rate > 0) || rate > 384000)
        return false;
    pa_sample_spec format{};
    format.format = PA_SAMPLE_FLOAT32NE;
    format.rate = static_cast<uint32_t>(rate);
    format.channels = 2;
    // Two channels of 4-byte floats make 8 bytes per frame.
    const uint32_t blockBytes = kBlockFrames * 2u * sizeof(float);
    pa_buffer_attr attr{};
    // In these attributes the value -1 leaves the choice to the server; only the target fill and
    // the smallest request are set here.
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = kBufferedBlocks * blockBytes;
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = blockBytes;
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    stream_ = pa_simple_new(nullptr, "Velmora", PA_STREAM_PLAYBACK, nullptr, "Velmora", &format, nullptr, &attr,
                            &error);
    if (!stream_) {
        qDebug().noquote() << "audio output: PulseAudio did not open:" << pa_strerror(error);
        return false;
    }
    rate_ = rate;
    render_ = render;
    ctx_ = ctx;
    left_.assign(kBlockFrames, 0.0f);
    right_.assign(kBlockFrames, 0.0f);
    // Reset before the thread exists, because start() polls both values and would otherwise act on
    // those of an earlier stream.
    lost_.store(false);
    latencyFrames_.store(-1);
    return true;
}

bool PulseAudioOutput::start()
{
    if (!stream_ || !render_)
        return false;
    if (running_.load())
        return true;
    running_.store(true);
    thread_ = std::thread(&PulseAudioOutput::run, this);
    // The server reports its latency once the buffer has filled, a few
    // blocks in; wait for that (briefly) so the log gives the real figure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // The wait ends at the first latency figure, at a lost connection or after 500 ms, whichever
    // comes first. Without a figure the log shows 0.
    while (latencyFrames() < 0 && !lost() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const long latency = latencyFrames();
    qDebug().noquote() << "audio output: PulseAudio ," << kBlockFrames << "frames per block, latency"
                       << (latency < 0 ? 0 : latency) << "frames";
    return true;
}

void PulseAudioOutput::stop()
{
    running_.store(false);
    if (thread_.joinable())
        thread_.join();
}

void PulseAudioOutput::close()
{
    // run() uses the stream without a lock, so the thread is joined before the stream is freed.
    stop();
    if (stream_) {
        pa_simple_free(stream_);
        stream_ = nullptr;
    }
    render_ = nullptr;
    ctx_ = nullptr;
}

void PulseAudioOutput::run()
{
    std::vector<float> interleaved(size_t(kBlockFrames) * 2u, 0.0f);
    unsigned written = 0;
    while (running_.load(std::memory_order_acquire)) {
        {
            DenormalGuard guard;
            render_(ctx_, kBlockFrames, left_.data(), right_.data());
        }
        for (unsigned i = 0; i < kBlockFrames; ++i) {
            // Frame i goes to slots 2i and 2i + 1, left first: frame 3 fills slots 6 and 7.
            interleaved[2 * i] = left_[i];
            interleaved[2 * i + 1] = right_[i];
        }
        int error = 0;
        if (pa_simple_write(stream_, interleaved.data(), interleaved.size() * sizeof(float), &error) < 0) {
            lost_.store(true, std::memory_order_release);
            // The device path is gone; this line is the thread's last word
            // before it carries on without a server.
            qDebug().noquote() << "audio output: PulseAudio connection lost:" << pa_strerror(error)
                               << "; rendering silently";
            // It watches the same flag as this loop, so stop() ends the silent rendering in the
            // same way. The stream stays allocated until close().
            renderAtRealTimePace(rate_, kBlockFrames, render_, ctx_, left_.data(), right_.data(), running_);
            return;
        }
        // The first kBufferedBlocks writes are not measured, since the buffer is still filling;
        // after that the latency is refreshed with each block.
        if (++written > kBufferedBlocks) {
            const pa_usec_t usec = pa_simple_get_latency(stream_, &error);
            // The value -1 means the query failed, and the last figure is kept. Otherwise
            // microseconds become frames, rounded to the nearest: 20000 at 48000 Hz gives 960.
            if (usec != static_cast<pa_usec_t>(-1))
                latencyFrames_.store(long(double(usec) * rate_ / 1e6 + 0.5), std::memory_order_release);
        }
    }
}

} // namespace vplat
