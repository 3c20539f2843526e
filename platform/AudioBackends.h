#pragma once
// Chooses the program's audio streams: the output tries the system's audio
// servers and falls back to the null output when none opens, so the program
// runs the same without a sound card; the input tries the same servers.
// The status log names the output in use.

#include "platform/AudioApis.h"
#include "platform/AudioIO.h"

#include <memory>
#include <vector>

namespace vplat {

// An output that opens the first working real-time output of `apis` and
// otherwise a NullAudioOutput; one that opens but does not start gives way to
// the null output too. name() tells which one renders.
class DefaultAudioOutput final : public AudioOutput {
public:
    explicit DefaultAudioOutput(std::vector<AudioApi> apis = defaultAudioApiOrder());
    ~DefaultAudioOutput() override;

    bool open(double rate, RenderFn render, void* ctx) override;
    bool start() override;
    void stop() override;
    void close() override;
    const char* name() const override;

    // True when no device opened and the null output renders.
    bool isNull() const;

private:
    bool openNull();

    std::vector<AudioApi> apis_;
    std::unique_ptr<AudioOutput> active_;
    bool null_ = false;
    double rate_ = 44100.0;
    RenderFn render_ = nullptr;
    void* ctx_ = nullptr;
};

// The streams handed to the sound engine. Tests fill them with the manual
// output and the fake input.
struct AudioBackends {
    std::unique_ptr<AudioOutput> out;
    std::unique_ptr<AudioInput> in;
};

AudioBackends platformAudioBackends(std::vector<AudioApi> apis = defaultAudioApiOrder());

} // namespace vplat
