/*
 * Joins the audio device streams to the sampler and the song player. The output stream calls
 * renderBlock for each block: both sources take in their queued commands, the sampler writes the
 * buffers, the player adds its stems, and both publish their state. Control calls come from the
 * other side: sampler calls hold noteMutex_, while player calls go straight through, since the
 * player has its own command channel. Both sources are made in Init, so earlier calls do nothing
 * or return defaults. Init also starts a 5 ms timer that collects what the render thread has let
 * go of and delivers the metronome ticks.
 */
#include "sound/VelmoraAudioEngine.h"

#include "platform/AudioIO.h"
#include "sound/VelmoraRtCore.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

// The context is the engine pointer that Init gives to open, so the engine must outlive the
// stream. Both guards are declared before the render so that they cover the whole block and end on
// return.
int Sound_Module_AuCallBackProc(void* context, unsigned frameCount, float* left, float* right)
{
    VelmoraRenderScope scope;
    vplat::DenormalGuard denormals;
    static_cast<VelmoraAudioEngine*>(context)->renderBlock(frameCount, left, right);
    return 0;
}

// The size is passed on in bytes, not frames: 16-bit stereo takes 4 bytes a frame, so 400 bytes
// hold 100 frames.
void Sound_Module_HandleInputBuffer(void* context, const int16_t* interleavedLR, unsigned byteCount)
{
    static_cast<VelmoraAudioEngine*>(context)->HandleInputBuffer(interleavedLR, byteCount);
}

VelmoraAudioEngine::VelmoraAudioEngine(vplat::AudioBackends* backends) : QObject(nullptr)
{
    velmoraRegisterSamplerTypes();
    velmoraRegisterRecordingTypes();
    // Zeroed so that getInMonitor reads 0 until input arrives. Relaxed stores are enough because
    // no stream is open yet.
    for (auto& v : monitorRing)
        v.store(0.0f, std::memory_order_relaxed);
    // Given backends are moved out of the caller's struct, so the engine owns the streams from
    // here on. Either one may be null, which Init and Close check for.
    if (backends) {
        output = std::move(backends->out);
        input = std::move(backends->in);
    } else {
        vplat::AudioBackends system = vplat::platformAudioBackends();
        output = std::move(system.out);
        input = std::move(system.in);
    }
}

VelmoraAudioEngine::~VelmoraAudioEngine()
{
    // The streams' threads call into the sampler and the player: stop them first.
    Close();
}

// Must run while no output stream is rendering: it replaces the sampler and the player, and
// renderBlock reads both without a lock. They are made before any stream opens, so the first
// callback already finds them. A stream that fails to open or start is only logged, and the rest
// still works.
void VelmoraAudioEngine::Init(int r)
{
    rate = r;
    qDebug() << "Creating VelmoraSampler";
    {
        // Note calls test the sampler under this mutex, so they see either none or a fully built
        // one.
        const NoteLock lock(noteMutex_);
        sampler = std::make_unique<VelmoraSampler>(rate);
    }

    qDebug() << "Initializing Core Audio output";
    player = std::make_unique<MultitrackPlayer>(32768);
    // Signal to signal: the player emits from collectRenderResults, which the timer drives through
    // PreBufferize, so ticks are passed on from there and not from the render thread.
    connect(player.get(), &MultitrackPlayer::MetroTick, this, &VelmoraAudioEngine::MetroTick);
    bool outputOpen = false;
    if (output) {
        outputOpen = output->open(rate, &Sound_Module_AuCallBackProc, this);
        if (!outputOpen)
            qDebug() << "audio output could not be opened";
    }

    qDebug() << "Initializing Core Audio input";
    if (input && input->open(rate, 2048, 3, &Sound_Module_HandleInputBuffer, this)) {
        // Set before start, because input callbacks may begin on another thread before start
        // returns.
        running.store(true, std::memory_order_release);
        if (!input->start())
            qDebug() << "audio input could not be started";
    }

    if (outputOpen) {
        if (output->start())
            qDebug().noquote() << "audio output in use:" << output->name();
        else
            qDebug() << "audio output could not be started";
    }
    qDebug() << "Core Audio ready!";

    // Made once and reused by a later Init; a second connection would run PreBufferize twice per
    // timeout.
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &VelmoraAudioEngine::PreBufferize);
    }
    timer->start(5);
}

// Stops the output first, after which renderBlock is no longer called. The sampler and the player
// stay alive, so control calls still reach them. A second call is harmless for the output, whose
// pointer is null by then.
void VelmoraAudioEngine::Close()
{
    if (output) {
        output->stop();
        output->close();
        output.reset();
    }
    if (input)
        input->stop();
    if (timer)
        timer->stop();
}

// Runs on the render thread and takes no lock, so a GUI call holding noteMutex_ cannot hold up the
// sound.
void VelmoraAudioEngine::renderBlock(unsigned frameCount, float* left, float* right)
{
    if (frameCount == 0)
        return;
    VelmoraSampler* s = sampler.get();
    // The device plays whatever the buffers hold, so they must be cleared when nothing renders.
    if (!s) {
        std::memset(left, 0, frameCount * sizeof(float));
        std::memset(right, 0, frameCount * sizeof(float));
        return;
    }
    MultitrackPlayer* p = player.get();
    // Commands run even while muted; otherwise they would pile up in the queues until the mute
    // ends.
    s->ProcessCommands();
    if (p)
        p->ProcessCommands();
    // While muted neither source renders, so the song position, the master ramp and the beat count
    // stand still, and the song goes on from the same place afterwards.
    if (mute.load(std::memory_order_relaxed)) {
        std::memset(left, 0, frameCount * sizeof(float));
        std::memset(right, 0, frameCount * sizeof(float));
    } else {
        // Order matters: the buffers are not cleared on this path, so the sampler has to write
        // them before AddTracks adds to them.
        s->RenderBlock(left, right, frameCount);
        if (p)
            p->AddTracks(left, right, frameCount);
    }
    s->PublishState();
    if (p)
        p->PublishState();
}

void VelmoraAudioEngine::PreBufferize()
{
    // Only the sampler needs the lock here; the player's collecting belongs to the GUI thread, as
    // its slots do.
    if (sampler) {
        const NoteLock lock(noteMutex_);
        sampler->CollectRetired();
    }
    if (player) {
        player->PreBufferize();
        player->collectRenderResults();
    }
}

// Sums absolute values, since the two halves of a wave would cancel out, and scales by 1/512: a
// sum of 128 gives 0.25. Each value is loaded on its own, so one reading may mix older and newer
// input.
float VelmoraAudioEngine::getInMonitor() const
{
    float sum = 0.0f;
    for (const auto& v : monitorRing)
        sum += std::fabs(v.load(std::memory_order_relaxed));
    return std::clamp(sum * (1.0f / 512.0f), 0.0f, 1.0f);
}

// Leaves headroom: 1.0 becomes 24575, and the limit is reached only near 1.333. The clamp must
// come before the cast, because converting an out-of-range float to int16_t is undefined.
int16_t VelmoraAudioEngine::FloatToPCM(float f)
{
    return int16_t(std::clamp(f * 24575.25f, -32766.0f, 32766.0f));
}

// Bytes for the given time at the engine's rate, with a ceiling. At 44100 and 4 bytes a packet,
// 0.5 s gives 88200, while 2 s would give 352800 and is cut to 327680.
unsigned VelmoraAudioEngine::DeriveBufferSize(double seconds, unsigned bytesPerPacket) const
{
    const double size = seconds * rate * double(bytesPerPacket);
    return unsigned(std::min(size, 327680.0));
}

// Without a player the result is empty but its refused flag stays false, so that flag alone does
// not show that a song was opened.
SongTrackTypeInfo VelmoraAudioEngine::Tracker_OpenFolder(QString path)
{
    return player ? player->OpenFolder(path, rate) : SongTrackTypeInfo{};
}

void VelmoraAudioEngine::Tracker_Play()
{
    if (player)
        player->Play();
}

void VelmoraAudioEngine::Tracker_Pause()
{
    if (player)
        player->Pause();
}

void VelmoraAudioEngine::Tracker_Stop()
{
    if (player)
        player->Stop();
}

// Flips the mute instead of setting it: two calls cancel out.
void VelmoraAudioEngine::Tracker_setMute(int i)
{
    if (player)
        player->ToggleMute(i);
}

void VelmoraAudioEngine::Tracker_setMainVol(float v)
{
    if (player)
        player->SetMainVol(v);
}

unsigned long VelmoraAudioEngine::getFramePosition() const
{
    return player ? player->getFramePos() : 0;
}

void VelmoraAudioEngine::Tracker_Rewind()
{
    if (player)
        player->Seek(0);
}

bool VelmoraAudioEngine::Tracker_isPlaying() const
{
    return player && player->isPlaying();
}

// Beats are counted only for a tempo above 0. At 120 a beat lasts 500 ms, so at 44100 the tick
// comes on frame 22051, the first one past 22050.
void VelmoraAudioEngine::setTrackerTempo(double bpm)
{
    if (player)
        player->setTempo(bpm);
}

void VelmoraAudioEngine::setSamplerReady(bool ready)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->setReady(ready);
}

// The real-time side's start and its report, under the lock.
void VelmoraAudioEngine::SamplerPlay(int, int note, int velocity)
{
    const NoteLock lock(noteMutex_);
    NoteOutcome outcome;
    samplerPlayNow(note, velocity, outcome);
    reportNoteSounded(outcome, true);
}

void VelmoraAudioEngine::SamplerStop(int channel, int note)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->Stop(channel, note);
}

void VelmoraAudioEngine::SamplerChange(int channel, int number, int kind, int value)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->Change(channel, number, kind, value);
}

// The caller must hold noteMutex_, as SamplerPlay does. Nothing is logged or emitted here; the
// results go into outcome for reportNoteSounded. Drops add up over several calls with one outcome,
// while the status is that of the last call. A mode outside the two cases starts no note, but the
// status is still read.
void VelmoraAudioEngine::samplerPlayNow(int note, int velocity, NoteOutcome& outcome) noexcept
{
    VelmoraSampler* s = sampler.get();
    if (!s)
        return;
    outcome.hasSampler = true;
    int dropped = 0;
    switch (s->getMode()) {
    case VelmoraSamplerModePitched:
        s->playNow(note, velocity, dropped);
        break;
    case VelmoraSamplerModeOneShot:
        s->playSingleNow(note, velocity, dropped);
        break;
    default:
        break;
    }
    outcome.status = s->voiceStatusNow();
    outcome.dropped += dropped;
}

void VelmoraAudioEngine::samplerStopNow(int note, NoteOutcome& outcome) noexcept
{
    if (VelmoraSampler* s = sampler.get()) {
        int dropped = 0;
        s->stopNow(note, dropped);
        outcome.dropped += dropped;
    }
}

void VelmoraAudioEngine::samplerChangeNow(int number, int kind, int value, NoteOutcome& outcome) noexcept
{
    if (VelmoraSampler* s = sampler.get()) {
        int dropped = 0;
        s->changeNow(number, kind, value, dropped);
        outcome.dropped += dropped;
    }
}

void VelmoraAudioEngine::reportNoteSounded(const NoteOutcome& outcome, bool played)
{
    VelmoraSampler::logDropped(outcome.dropped);
    // Without a sampler the status was never filled in, so no message is sent.
    if (played && outcome.hasSampler)
        emit SendStatusMessage(outcome.status.text());
}

void VelmoraAudioEngine::SamplerPreviewPlay(int id)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->PreviewPlay(id);
}

void VelmoraAudioEngine::SamplerPreviewStop()
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->PreviewStop();
}

void VelmoraAudioEngine::Panic()
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->Panic();
}

void VelmoraAudioEngine::setSamplerVolume(float v)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->setVolume(v);
}

void VelmoraAudioEngine::setSampleVolume(int i, float v)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->setSampleVolume(i, v);
}

int VelmoraAudioEngine::getSamplerIdFeed() const
{
    const NoteLock lock(noteMutex_);
    return sampler ? sampler->getIdFeed() : 0;
}

void VelmoraAudioEngine::setSamplerIdFeed(int feed)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->setIdFeed(feed);
}

void VelmoraAudioEngine::AddSampleMemory(VelmoraSampleMemory record, bool keepName)
{
    const NoteLock lock(noteMutex_);
    if (!sampler)
        return;
    if (sampler->AddSample(std::move(record), keepName))
        emit setUnsaved();
}

// False means there was no sampler or the bank was not accepted; the signals are sent only on
// success. The samples are taken by value, so a caller that moved them in does not get them back.
bool VelmoraAudioEngine::ReplaceSampleBank(std::vector<VelmoraSampleMemory> samples)
{
    const NoteLock lock(noteMutex_);
    if (!sampler || !sampler->ReplaceBank(std::move(samples)))
        return false;
    emit setUnsaved();
    emit SendStatusMessage(QStringLiteral("Sampler memory flushed"));
    return true;
}

void VelmoraAudioEngine::FlushMemory()
{
    const NoteLock lock(noteMutex_);
    if (!sampler)
        return;
    sampler->FlushMemory();
    emit setUnsaved();
    emit SendStatusMessage(QStringLiteral("Sampler memory flushed"));
}

void VelmoraAudioEngine::FlushPrevious()
{
    const NoteLock lock(noteMutex_);
    if (!sampler)
        return;
    sampler->FlushPrevious();
    emit setUnsaved();
    emit SendStatusMessage(QStringLiteral("Previous sample flushed"));
}

// Marks the set unsaved whatever the index was, since no result is looked at.
void VelmoraAudioEngine::FlushSelection(int i)
{
    const NoteLock lock(noteMutex_);
    if (!sampler)
        return;
    sampler->FlushSelection(i);
    emit setUnsaved();
}

void VelmoraAudioEngine::FlushByNote(int note)
{
    const NoteLock lock(noteMutex_);
    if (!sampler)
        return;
    sampler->FlushByNote(note);
    emit setUnsaved();
}

void VelmoraAudioEngine::ChangeSampleMap(int id, int note)
{
    const NoteLock lock(noteMutex_);
    if (!sampler)
        return;
    sampler->ChangeSampleMap(id, note);
    emit setUnsaved();
}

VelmoraLayerView VelmoraAudioEngine::getLayerView() const
{
    const NoteLock lock(noteMutex_);
    return sampler ? sampler->getLayerView() : VelmoraLayerView{};
}

void VelmoraAudioEngine::UpdateFromLayerView(VelmoraLayerView view)
{
    const NoteLock lock(noteMutex_);
    if (!sampler)
        return;
    sampler->updateFromLayerView(view);
    emit setUnsaved();
}

QString VelmoraAudioEngine::getSampleName(int i) const
{
    const NoteLock lock(noteMutex_);
    return sampler ? sampler->getSampleName(i) : QStringLiteral("untitled");
}

int VelmoraAudioEngine::getSampleAmount() const
{
    const NoteLock lock(noteMutex_);
    return sampler ? sampler->getSampleAmount() : 0;
}

// The returned record is built before the lock is released, so no other locked call can change the
// sample halfway through.
VelmoraSampleMemory VelmoraAudioEngine::getSampleMemory(int i) const
{
    const NoteLock lock(noteMutex_);
    return sampler ? sampler->getMemory(i) : VelmoraSampleMemory{};
}

VelmoraSamplerMode VelmoraAudioEngine::getSamplerMode() const
{
    const NoteLock lock(noteMutex_);
    return sampler ? sampler->getMode() : VelmoraSamplerModePitched;
}

void VelmoraAudioEngine::setSamplerMode(VelmoraSamplerMode mode)
{
    const NoteLock lock(noteMutex_);
    if (!sampler)
        return;
    sampler->setMode(mode);
    emit setUnsaved();
}

// Unlike setSamplerMode, this switches the mode without emitting setUnsaved.
void VelmoraAudioEngine::ReadyRecSampler()
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->setMode(VelmoraSamplerModeOneShot);
}

VelmoraSamplerModwheelMode VelmoraAudioEngine::getSamplerWheelMode() const
{
    const NoteLock lock(noteMutex_);
    return sampler ? sampler->getWheelMode() : VelmoraModwheelNone;
}

void VelmoraAudioEngine::setSamplerWheelMode(VelmoraSamplerModwheelMode mode)
{
    const NoteLock lock(noteMutex_);
    if (!sampler)
        return;
    sampler->setWheelMode(mode);
    emit setUnsaved();
}

// This and the sound setters below do not emit setUnsaved, so a caller that needs the mark must
// see to it. Values set before Init are dropped, not kept for the sampler made later.
void VelmoraAudioEngine::setSamplerEnvelopeAttack(int a)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->setEnvelopeAttack(a);
}

void VelmoraAudioEngine::setSamplerEnvelopeRelease(int r)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->setEnvelopeRelease(r);
}

VelmoraEnvelope VelmoraAudioEngine::getEnvelopeParameters() const
{
    const NoteLock lock(noteMutex_);
    return sampler ? sampler->getEnvelopeParameters() : VelmoraEnvelope{};
}

void VelmoraAudioEngine::setEnvelopeParameters(VelmoraEnvelope e)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->setEnvelopeParameters(e);
}

void VelmoraAudioEngine::setSamplerReverbAmount(float m)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->setReverbAmount(m);
}

VelmoraSamplerReverb VelmoraAudioEngine::getReverbParameters() const
{
    const NoteLock lock(noteMutex_);
    return sampler ? sampler->getReverbParameters() : VelmoraSamplerReverb{};
}

void VelmoraAudioEngine::setReverbParameters(VelmoraSamplerReverb r)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->setReverbParameters(r);
}

SamplerPlayHeads VelmoraAudioEngine::getSamplerPlayHeads()
{
    const NoteLock lock(noteMutex_);
    return sampler ? sampler->getPlayHeads() : SamplerPlayHeads{};
}

void VelmoraAudioEngine::setSamplerDelayMix(float m)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->setDelayMix(m);
}

void VelmoraAudioEngine::setSamplerReverbMix(float m)
{
    const NoteLock lock(noteMutex_);
    if (sampler)
        sampler->setReverbMix(m);
}
