#include "sound/VelmoraAudioEngine.h"

#include "platform/AudioIO.h"
#include "sound/VelmoraRtCore.h"

#include <QDebug>

#include <cstring>

int Sound_Module_AuCallBackProc(void* context, unsigned frameCount, float* left, float* right)
{
    VelmoraRenderScope scope;
    vplat::DenormalGuard denormals;
    static_cast<VelmoraAudioEngine*>(context)->renderBlock(frameCount, left, right);
    return 0;
}

VelmoraAudioEngine::VelmoraAudioEngine() : QObject(nullptr)
{
    velmoraRegisterSamplerTypes();
}

VelmoraAudioEngine::~VelmoraAudioEngine() = default;

void VelmoraAudioEngine::Init(int r)
{
    rate = r;
    qDebug() << "Creating VelmoraSampler";
    sampler = std::make_unique<VelmoraSampler>(rate);
}

void VelmoraAudioEngine::renderBlock(unsigned frameCount, float* left, float* right)
{
    if (frameCount == 0)
        return;
    VelmoraSampler* s = sampler.get();
    if (!s) {
        std::memset(left, 0, frameCount * sizeof(float));
        std::memset(right, 0, frameCount * sizeof(float));
        return;
    }
    s->ProcessCommands();
    if (mute.load(std::memory_order_relaxed)) {
        std::memset(left, 0, frameCount * sizeof(float));
        std::memset(right, 0, frameCount * sizeof(float));
    } else {
        for (unsigned i = 0; i < frameCount; ++i) {
            const StereoFrame f = s->Output();
            // The song player's frame joins here once songs play.
            left[i] = f.second;
            right[i] = f.first;
        }
    }
    s->PublishState();
}

void VelmoraAudioEngine::PreBufferize()
{
    if (sampler)
        sampler->CollectRetired();
}

void VelmoraAudioEngine::setSamplerReady(bool ready)
{
    if (sampler)
        sampler->setReady(ready);
}

void VelmoraAudioEngine::SamplerPlay(int channel, int note, int velocity)
{
    if (!sampler)
        return;
    switch (sampler->getMode()) {
    case VelmoraSamplerModePitched:
        sampler->Play(channel, note, velocity);
        break;
    case VelmoraSamplerModeOneShot:
        sampler->PlaySingle(channel, note, velocity);
        break;
    default:
        break;
    }
    emit SendStatusMessage(sampler->getVoiceStatus());
}

void VelmoraAudioEngine::SamplerStop(int channel, int note)
{
    if (sampler)
        sampler->Stop(channel, note);
}

void VelmoraAudioEngine::SamplerChange(int channel, int number, int kind, int value)
{
    if (sampler)
        sampler->Change(channel, number, kind, value);
}

void VelmoraAudioEngine::SamplerPreviewPlay(int id)
{
    if (sampler)
        sampler->PreviewPlay(id);
}

void VelmoraAudioEngine::SamplerPreviewStop()
{
    if (sampler)
        sampler->PreviewStop();
}

void VelmoraAudioEngine::Panic()
{
    if (sampler)
        sampler->Panic();
}

void VelmoraAudioEngine::setSamplerVolume(float v)
{
    if (sampler)
        sampler->setVolume(v);
}

void VelmoraAudioEngine::setSampleVolume(int i, float v)
{
    if (sampler)
        sampler->setSampleVolume(i, v);
}

int VelmoraAudioEngine::getSamplerIdFeed() const
{
    return sampler ? sampler->getIdFeed() : 0;
}

void VelmoraAudioEngine::setSamplerIdFeed(int feed)
{
    if (sampler)
        sampler->setIdFeed(feed);
}

void VelmoraAudioEngine::AddSampleMemory(VelmoraSampleMemory record, bool keepName)
{
    if (!sampler)
        return;
    sampler->AddSample(std::move(record), keepName);
    emit setUnsaved();
}

void VelmoraAudioEngine::FlushMemory()
{
    if (!sampler)
        return;
    sampler->FlushMemory();
    emit setUnsaved();
    emit SendStatusMessage(QStringLiteral("Sampler memory flushed"));
}

void VelmoraAudioEngine::FlushPrevious()
{
    if (!sampler)
        return;
    sampler->FlushPrevious();
    emit setUnsaved();
    emit SendStatusMessage(QStringLiteral("Previous sample flushed"));
}

void VelmoraAudioEngine::FlushSelection(int i)
{
    if (!sampler)
        return;
    sampler->FlushSelection(i);
    emit setUnsaved();
}

void VelmoraAudioEngine::FlushByNote(int note)
{
    if (!sampler)
        return;
    sampler->FlushByNote(note);
    emit setUnsaved();
}

void VelmoraAudioEngine::ChangeSampleMap(int id, int note)
{
    if (!sampler)
        return;
    sampler->ChangeSampleMap(id, note);
    emit setUnsaved();
}

VelmoraLayerView VelmoraAudioEngine::getLayerView() const
{
    return sampler ? sampler->getLayerView() : VelmoraLayerView{};
}

void VelmoraAudioEngine::UpdateFromLayerView(VelmoraLayerView view)
{
    if (!sampler)
        return;
    sampler->updateFromLayerView(view);
    emit setUnsaved();
}

QString VelmoraAudioEngine::getSampleName(int i) const
{
    return sampler ? sampler->getSampleName(i) : QStringLiteral("untitled");
}

int VelmoraAudioEngine::getSampleAmount() const
{
    return sampler ? sampler->getSampleAmount() : 0;
}

VelmoraSampleMemory VelmoraAudioEngine::getSampleMemory(int i) const
{
    return sampler ? sampler->getMemory(i) : VelmoraSampleMemory{};
}

VelmoraSamplerMode VelmoraAudioEngine::getSamplerMode() const
{
    return sampler ? sampler->getMode() : VelmoraSamplerModePitched;
}

void VelmoraAudioEngine::setSamplerMode(VelmoraSamplerMode mode)
{
    if (!sampler)
        return;
    sampler->setMode(mode);
    emit setUnsaved();
}

void VelmoraAudioEngine::ReadyRecSampler()
{
    if (sampler)
        sampler->setMode(VelmoraSamplerModeOneShot);
}

VelmoraSamplerModwheelMode VelmoraAudioEngine::getSamplerWheelMode() const
{
    return sampler ? sampler->getWheelMode() : VelmoraModwheelNone;
}

void VelmoraAudioEngine::setSamplerWheelMode(VelmoraSamplerModwheelMode mode)
{
    if (!sampler)
        return;
    sampler->setWheelMode(mode);
    emit setUnsaved();
}

void VelmoraAudioEngine::setSamplerEnvelopeAttack(int a)
{
    if (sampler)
        sampler->setEnvelopeAttack(a);
}

void VelmoraAudioEngine::setSamplerEnvelopeRelease(int r)
{
    if (sampler)
        sampler->setEnvelopeRelease(r);
}

VelmoraEnvelope VelmoraAudioEngine::getEnvelopeParameters() const
{
    return sampler ? sampler->getEnvelopeParameters() : VelmoraEnvelope{};
}

void VelmoraAudioEngine::setEnvelopeParameters(VelmoraEnvelope e)
{
    if (sampler)
        sampler->setEnvelopeParameters(e);
}

void VelmoraAudioEngine::setSamplerReverbAmount(float m)
{
    if (sampler)
        sampler->setReverbAmount(m);
}

VelmoraSamplerReverb VelmoraAudioEngine::getReverbParameters() const
{
    return sampler ? sampler->getReverbParameters() : VelmoraSamplerReverb{};
}

void VelmoraAudioEngine::setReverbParameters(VelmoraSamplerReverb r)
{
    if (sampler)
        sampler->setReverbParameters(r);
}

SamplerPlayHeads VelmoraAudioEngine::getSamplerPlayHeads()
{
    return sampler ? sampler->getPlayHeads() : SamplerPlayHeads{};
}

void VelmoraAudioEngine::setSamplerDelayMix(float m)
{
    if (sampler)
        sampler->setDelayMix(m);
}

void VelmoraAudioEngine::setSamplerReverbMix(float m)
{
    if (sampler)
        sampler->setReverbMix(m);
}
