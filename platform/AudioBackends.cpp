#include "platform/AudioBackends.h"

#include "platform/NullAudioOutput.h"
#include "platform/RtAudioInput.h"
#include "platform/RtAudioOutput.h"

#include <QDebug>

namespace vplat {

DefaultAudioOutput::DefaultAudioOutput(std::vector<AudioApi> apis) : apis_(std::move(apis)) {}

DefaultAudioOutput::~DefaultAudioOutput() { close(); }

bool DefaultAudioOutput::open(double rate, RenderFn render, void* ctx)
{
    close();
    auto rt = std::make_unique<RtAudioOutput>(apis_);
    if (rt->open(rate, render, ctx)) {
        qDebug().noquote() << "audio output in use:" << rt->name();
        active_ = std::move(rt);
        null_ = false;
        return true;
    }
    auto null = std::make_unique<NullAudioOutput>();
    if (!null->open(rate, render, ctx))
        return false;
    qDebug() << "no audio output; rendering silently";
    active_ = std::move(null);
    null_ = true;
    return true;
}

bool DefaultAudioOutput::start() { return active_ && active_->start(); }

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
