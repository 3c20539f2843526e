#include "platform/AudioBackends.h"

#include "platform/JackAudioOutput.h"
#include "platform/NullAudioOutput.h"
#include "platform/PulseAudioOutput.h"
#include "platform/RtAudioInput.h"
#include "platform/RtAudioOutput.h"

#include <QDebug>

namespace vplat {

DefaultAudioOutput::DefaultAudioOutput(std::vector<AudioApi> apis) : apis_(std::move(apis)) {}

DefaultAudioOutput::~DefaultAudioOutput() { close(); }

bool DefaultAudioOutput::open(double rate, RenderFn render, void* ctx)
{
    close();
    rate_ = rate;
    render_ = render;
    ctx_ = ctx;
    // PulseAudio through its own client, whose buffer the output can size;
    // JACK through the program's shared client, which also carries the MIDI
    // inputs; ALSA through RtAudio.
    for (AudioApi api : apis_) {
        std::unique_ptr<AudioOutput> out;
        if (api == AudioApi::PulseAudio)
            out = std::make_unique<PulseAudioOutput>();
        else if (api == AudioApi::Jack)
            out = std::make_unique<JackAudioOutput>();
        else
            out = std::make_unique<RtAudioOutput>(std::vector<AudioApi>{api});
        if (out->open(rate, render, ctx)) {
            qDebug().noquote() << "audio output in use:" << out->name();
            active_ = std::move(out);
            null_ = false;
            return true;
        }
    }
    return openNull();
}

bool DefaultAudioOutput::openNull()
{
    auto null = std::make_unique<NullAudioOutput>();
    if (!null->open(rate_, render_, ctx_))
        return false;
    qDebug() << "no audio output; rendering silently";
    active_ = std::move(null);
    null_ = true;
    return true;
}

bool DefaultAudioOutput::start()
{
    if (!active_)
        return false;
    if (active_->start())
        return true;
    if (null_)
        return false;
    // A device that opened but will not run: render on the null output
    // instead, so the engine's commands still drain.
    qDebug().noquote() << "audio output:" << active_->name() << "did not start";
    active_->close();
    active_.reset();
    return openNull() && active_->start();
}

void DefaultAudioOutput::stop()
{
    if (active_)
        active_->stop();
}

void DefaultAudioOutput::close()
{
    if (active_)
        active_->close();
    active_.reset();
    null_ = false;
}

const char* DefaultAudioOutput::name() const { return active_ ? active_->name() : "no output"; }

bool DefaultAudioOutput::isNull() const { return active_ && null_; }

AudioBackends platformAudioBackends(std::vector<AudioApi> apis)
{
    AudioBackends b;
    b.out = std::make_unique<DefaultAudioOutput>(apis);
    b.in = std::make_unique<RtAudioInput>(apis);
    return b;
}

} // namespace vplat
