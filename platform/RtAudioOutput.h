#pragma once
// Real-time output over RtAudio: stereo 32-bit float, non-interleaved, 512
// frames per callback. open() tries each API of the list in turn, only when
// it is compiled into the library and has a default output device; the
// first stream that opens wins. RtAudio reports errors by throwing: none of
// them leaves this class, a failed call just answers false.
//
// Thread contract: open/start/stop/close on one controlling thread (GUI);
// the render function runs on RtAudio's callback thread, wrapped in a
// DenormalGuard.

#include "platform/AudioApis.h"
#include "platform/AudioIO.h"

#include <memory>
#include <vector>

class RtAudio;

namespace vplat {

class RtAudioOutput final : public AudioOutput {
public:
    explicit RtAudioOutput(std::vector<AudioApi> apis = defaultAudioApiOrder());
    ~RtAudioOutput() override;

    bool open(double rate, RenderFn render, void* ctx) override;
    bool start() override;
    void stop() override;
    void close() override;
    const char* name() const override;

    static constexpr unsigned kBlockFrames = 512;

private:
    static int callback(void* out, void* in, unsigned frames, double time, unsigned status, void* self);

    std::vector<AudioApi> apis_;
    std::unique_ptr<RtAudio> rt_;
    AudioApi api_ = AudioApi::PulseAudio;
    RenderFn render_ = nullptr;
    void* ctx_ = nullptr;
};

} // namespace vplat
