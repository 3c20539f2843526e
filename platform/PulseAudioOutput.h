#pragma once
// Real-time output straight to a PulseAudio server (or PipeWire's pulse
// server): stereo 32-bit float at the engine's rate, 512 frames per render
// call, with the server's buffer held to three blocks so a played note is
// heard about 35 ms later rather than the server default's several hundred.
// A thread of its own renders a block, interleaves it and writes it; the
// write paces the thread.
//
// When the server goes away while playing, the loss is logged once and the
// thread goes on rendering at the real-time pace into nothing, as the null
// output does, so the engine's commands still drain.
//
// Thread contract: open/start/stop/close and latencyFrames() on the
// controlling thread (GUI); the render function runs on the output's thread,
// wrapped in a DenormalGuard.

#include "platform/AudioIO.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace vplat {

class PulseAudioOutput final : public AudioOutput {
public:
    PulseAudioOutput() = default;
    ~PulseAudioOutput() override;

    bool open(double rate, RenderFn render, void* ctx) override;
    bool start() override;
    void stop() override;
    void close() override;
    const char* name() const override { return "PulseAudio"; }

    // The playback latency the server reports once the buffer has filled:
    // frames from a rendered block to the speaker. -1 before the first report.
    long latencyFrames() const { return latencyFrames_.load(std::memory_order_acquire); }
    // True once the server connection was lost while playing.
    bool lost() const { return lost_.load(std::memory_order_acquire); }

    static constexpr unsigned kBlockFrames = 512;
    // Blocks the server buffers ahead of the speaker.
    static constexpr unsigned kBufferedBlocks = 3;

private:
    void run();

    pa_simple* stream_ = nullptr;
    double rate_ = 44100.0;
    RenderFn render_ = nullptr;
    void* ctx_ = nullptr;
    std::vector<float> left_, right_;
    std::atomic<bool> running_{false};
    std::atomic<bool> lost_{false};
    std::atomic<long> latencyFrames_{-1};
    std::thread thread_;
};

} // namespace vplat
