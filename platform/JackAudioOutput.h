#pragma once
// Real-time output on the program's shared JACK client (platform/JackClient.h):
// stereo 32-bit float in the server's period, on two ports "outport 0" and
// "outport 1", connected on start to the first two physical playback ports.
// The client renders after its MIDI inputs have read the period, so a note
// the MIDI intake hands over sounds in the period it arrived in.
//
// open() fails (answers false) when no server runs, when the server runs at
// another rate, or when it has fewer than two playback ports; the caller
// then falls back on another output.
//
// Thread contract: open/start/stop/close on one controlling thread; the
// render function runs on the client's process thread, wrapped in a
// DenormalGuard. Once stop() or close() has returned it is not running.

#include "platform/AudioIO.h"
#include "platform/JackClient.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace vplat {

class JackAudioOutput final : public AudioOutput, private JackClient::AudioSource {
public:
    JackAudioOutput() = default;
    ~JackAudioOutput() override;

    bool open(double rate, RenderFn render, void* ctx) override;
    bool start() override;
    void stop() override;
    void close() override;
    const char* name() const override;

private:
    void renderPeriod(jack_nframes_t frames) override;

    std::shared_ptr<JackClient> client_;
    jack_port_t* ports_[2] = {nullptr, nullptr};
    std::vector<std::string> playback_;
    RenderFn render_ = nullptr;
    void* ctx_ = nullptr;
    std::atomic<bool> running_{false};
};

} // namespace vplat
