#pragma once
// Audio input over RtAudio: interleaved 16-bit stereo, delivered in buffers of
// bufferBytes / 4 frames (512 frames for the engine's 2048-byte buffers), with
// the requested number of stream buffers. A stream of its own (and so a
// callback thread of its own), separate from the output.
//
// Thread contract: open/start/stop on the controlling thread; the input
// function runs on RtAudio's callback thread and may allocate and emit
// (unlike the render function).

#include "platform/AudioApis.h"
#include "platform/AudioIO.h"

#include <memory>
#include <vector>

class RtAudio;

namespace vplat {

class RtAudioInput final : public AudioInput {
public:
    explicit RtAudioInput(std::vector<AudioApi> apis = defaultAudioApiOrder());
    ~RtAudioInput() override;

    bool open(double rate, unsigned bufferBytes, unsigned bufferCount, InputFn input, void* ctx) override;
    bool start() override;
    void stop() override;
    void close();
    bool isOpen() const;
    const char* name() const;

private:
    static int callback(void* out, void* in, unsigned frames, double time, unsigned status, void* self);

    std::vector<AudioApi> apis_;
    std::unique_ptr<RtAudio> rt_;
    AudioApi api_ = AudioApi::PulseAudio;
    InputFn input_ = nullptr;
    void* ctx_ = nullptr;
};

} // namespace vplat
