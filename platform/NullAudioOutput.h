#pragma once
// The output used when no audio device opens: a thread of its own calls the
// render function every 512 frames at the real-time pace and throws the
// audio away, so commands drain, snapshots retire and positions move as they
// would with a sound card.
//
// Thread contract: open/start/stop/close on the controlling thread; the
// render function runs on the null output's thread, wrapped in a DenormalGuard.

#include "platform/AudioIO.h"

#include <atomic>
#include <thread>
#include <vector>

namespace vplat {

// Calls `render` for blocks of `frames` at the real-time pace of `rate`
// until `running` is cleared, throwing the audio away. After a long stall (a
// suspended process, a debugger) it carries on from now instead of rendering
// the missed time in a burst.
void renderAtRealTimePace(double rate, unsigned frames, RenderFn render, void* ctx, float* left, float* right,
                          const std::atomic<bool>& running);

class NullAudioOutput final : public AudioOutput {
public:
    NullAudioOutput() = default;
    ~NullAudioOutput() override;

    bool open(double rate, RenderFn render, void* ctx) override;
    bool start() override;
    void stop() override;
    void close() override;
    const char* name() const override { return "null output"; }

    static constexpr unsigned kBlockFrames = 512;

private:
    void run();

    double rate_ = 44100.0;
    RenderFn render_ = nullptr;
    void* ctx_ = nullptr;
    std::vector<float> left_, right_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace vplat
