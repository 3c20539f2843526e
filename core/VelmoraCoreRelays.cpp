// The note road with the band mode, notes touched on the hand view, action
// recording, sample recording, the sampler memory and the sampler forwards.

#include "core/VelmoraCore.h"

#include "sound/VelmoraAudioEngine.h"

#include <QMetaObject>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace {

// Device notes that in band mode mute a song stem (12, 14, 16, 17, 19) or
// toggle the band transpose (21): their note-off lights nothing.
constexpr uint32_t kBandControlNotes = 0x2B5000;

bool isBandControlNote(int note)
{
    return note >= 0 && note <= 21 && ((kBandControlNotes >> note) & 1u) != 0;
}

// The stem a band note mutes, or -1.
int bandStem(int note)
{
    switch (note) {
    case 12: return 0;
    case 14: return 1;
    case 16: return 2;
    case 17: return 3;
    case 19: return 4;
    default: return -1;
    }
}

using NoteLock = std::lock_guard<VelmoraNoteLock>;

// What the real-time side leaves for the delivery thread about one message.
struct SoundedMessage {
    VelmoraAudioEngine::NoteOutcome outcome;
    int32_t note = 0;       // as the hand view lights it
    int32_t velocity = 0;
    bool played = false;    // a start: the voice status goes out
    bool trigger = false;   // the hand view is told
    bool on = false;
    bool recording = false;
};
static_assert(std::is_trivially_copyable<SoundedMessage>::value, "records are copied as bytes");
static_assert(sizeof(SoundedMessage) <= sizeof(VelmoraRoadRecord::bytes), "a record holds one message");

} // namespace

bool VelmoraCore::needsGuiThread(int note) const
{
    return bandMode && (note == 21 || bandStem(note) >= 0);
}

int VelmoraCore::soundedNote(int note) const
{
    return bandMode ? note + bandTranspose : note;
}

bool VelmoraCore::lightsOnRelease(int note) const
{
    return !bandMode || !isBandControlNote(note);
}

// The device's notes and controllers, on the MIDI delivery thread. They run
// the same relays as the slots below, under the audio engine's note lock,
// which also guards the relay state they read (band mode, band transpose,
// action recording). The lock is only tried: when the GUI thread holds it,
// the message travels the queued way. The band notes that mute a stem or
// flip the transpose always do, since the song player and the transpose's
// announcements belong to the GUI thread; the engine keeps the later
// messages behind them.
bool VelmoraCore::roadPlay(int channel, int note, int velocity)
{
    std::unique_lock<VelmoraNoteLock> lock(audioEngine->noteMutex(), std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    if (needsGuiThread(note))
        return false;
    MidiPlay(channel, note, velocity);
    return true;
}

bool VelmoraCore::roadStop(int channel, int note, int velocity)
{
    std::unique_lock<VelmoraNoteLock> lock(audioEngine->noteMutex(), std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    MidiStop(channel, note, velocity);
    return true;
}

bool VelmoraCore::roadChange(int channel, int number, int kind, int value)
{
    std::unique_lock<VelmoraNoteLock> lock(audioEngine->noteMutex(), std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    MidiChange(channel, number, kind, value);
    return true;
}

// The real-time side of the three above: the same relays for one whole
// message, with the note lock's token instead of the lock. Whatever needs
// the GUI thread refuses the message before anything sounds.
bool VelmoraCore::soundNow(const VelmoraRoadOp* ops, int count, VelmoraRoadRecord& record) noexcept
{
    VelmoraRealtimeNoteHold hold(audioEngine->noteMutex());
    if (!hold.held())
        return false;
    for (int k = 0; k < count; ++k)
        if (ops[k].kind == VelmoraRoadOp::Play && needsGuiThread(ops[k].number))
            return false;
    SoundedMessage m;
    for (int k = 0; k < count; ++k) {
        const VelmoraRoadOp& op = ops[k];
        switch (op.kind) {
        case VelmoraRoadOp::Play:
            m.note = soundedNote(op.number);
            audioEngine->samplerPlayNow(m.note, op.value, m.outcome);
            m.velocity = op.value;
            m.played = true;
            m.trigger = true;
            m.on = true;
            m.recording = actionRecording;
            break;
        case VelmoraRoadOp::Stop:
            m.note = soundedNote(op.number);
            audioEngine->samplerStopNow(m.note, m.outcome);
            m.velocity = op.value;
            m.trigger = lightsOnRelease(op.number);
            m.on = false;
            m.recording = actionRecording;
            break;
        case VelmoraRoadOp::Change:
            if (!bandMode)
                audioEngine->samplerChangeNow(op.number, op.changeKind, op.value, m.outcome);
            break;
        }
    }
    std::memcpy(record.bytes, &m, sizeof m);
    return true;
}

void VelmoraCore::sounded(const VelmoraRoadRecord& record)
{
    SoundedMessage m;
    std::memcpy(&m, record.bytes, sizeof m);
    audioEngine->reportNoteSounded(m.outcome, m.played);
    if (m.trigger)
        emit SendNoteTrigger(m.note, m.on, m.velocity, m.recording);
}

void VelmoraCore::MidiPlay(int channel, int note, int velocity)
{
    if (bandMode) {
        if (note == 21) {
            bandToggleTranspose();
            return;
        }
        const int stem = bandStem(note);
        if (stem >= 0) {
            audioEngine->Tracker_setMute(stem);
            emit SendNoteTrigger(note, true, velocity, actionRecording);
            return;
        }
    }
    audioEngine->SamplerPlay(channel, soundedNote(note), velocity);
    emit SendNoteTrigger(soundedNote(note), true, velocity, actionRecording);
}

void VelmoraCore::bandToggleTranspose()
{
    const int next = bandTransposeOn ? 0 : 24;
    emit SendTemporalOffset(next);
    setBandTransposeState(!bandTransposeOn);
    audioEngine->Panic();
    emit ResetBandSamples();
}

void VelmoraCore::setBandTransposeState(bool on)
{
    const NoteLock lock(audioEngine->noteMutex());
    bandTransposeOn = on;
    bandTranspose = on ? 24 : 0;
}

void VelmoraCore::MidiStop(int channel, int note, int velocity)
{
    audioEngine->SamplerStop(channel, soundedNote(note));
    if (lightsOnRelease(note))
        emit SendNoteTrigger(soundedNote(note), false, velocity, actionRecording);
}

void VelmoraCore::MidiChange(int channel, int number, int kind, int value)
{
    if (bandMode)
        return;
    audioEngine->SamplerChange(channel, number, kind, value);
}

void VelmoraCore::TouchPlay(int note, bool on)
{
    if (on)
        MidiPlay(calibration.midiChannel, note, 100);
    else
        MidiStop(calibration.midiChannel, note, 100);
}

void VelmoraCore::setBandMode(bool on)
{
    {
        const NoteLock lock(audioEngine->noteMutex());
        bandMode = on;
    }
    Panic();
    if (!on)
        return;
    // The band transpose outlives band mode, but entering band mode puts the
    // hand view back at offset 0 after this call: once the caller is done,
    // tell the view again which transpose the notes get.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (bandMode)
                emit SendTemporalOffset(bandTranspose);
        },
        Qt::QueuedConnection);
}

void VelmoraCore::resetBandTranspose()
{
    setBandTransposeState(false);
    emit SendTemporalOffset(0);
}

void VelmoraCore::Panic()
{
    audioEngine->Panic();
}

void VelmoraCore::TriggerTest()
{
    audioEngine->SamplerPlay(0, 48 + std::rand() % 10, 127);
}

void VelmoraCore::StartRecord()
{
    audioEngine->StartRecord();
}

void VelmoraCore::EndRecord()
{
    audioEngine->StopRecord();
    emitLayerView();
    emit RecEnded();
}

void VelmoraCore::ReadyRecSampler()
{
    audioEngine->ReadyRecSampler();
    audioEngine->FlushMemory();
    emitLayerView();
}

void VelmoraCore::ActionStartRecord(int note)
{
    audioEngine->StartActionRecord(note);
    {
        const NoteLock lock(audioEngine->noteMutex());
        actionRecording = true;
    }
    actionRecordNode = note;
    emit SendRecNodeReset(note);
}

void VelmoraCore::ActionEndRecord()
{
    audioEngine->StopActionRecord();
    {
        const NoteLock lock(audioEngine->noteMutex());
        actionRecording = false;
    }
    emitLayerView();
    emit RecEnded();
}

void VelmoraCore::getRecordIndicator(float level)
{
    emit SendRecNodeIndicator(actionRecordNode, level);
}

// The flushes silence the voices and switch the sampler's output off around
// the change; the engine queues these calls to the render thread in order.
void VelmoraCore::FlushMemory()
{
    audioEngine->Panic();
    audioEngine->setSamplerReady(false);
    audioEngine->FlushMemory();
    emitLayerView();
    audioEngine->setSamplerReady(true);
}

void VelmoraCore::FlushPrevious()
{
    audioEngine->Panic();
    audioEngine->setSamplerReady(false);
    audioEngine->FlushPrevious();
    audioEngine->previousMidiNoteFeed();
    emitLayerView();
    audioEngine->setSamplerReady(true);
}

void VelmoraCore::FlushSelected(int row)
{
    audioEngine->Panic();
    audioEngine->setSamplerReady(false);
    audioEngine->FlushSelection(row);
    audioEngine->previousMidiNoteFeed();
    emitLayerView();
    audioEngine->setSamplerReady(true);
}

void VelmoraCore::FlushByNote(int note)
{
    audioEngine->Panic();
    audioEngine->setSamplerReady(false);
    audioEngine->FlushByNote(note);
    audioEngine->previousMidiNoteFeed();
    audioEngine->setSamplerReady(true);
}

void VelmoraCore::ReCalcSelected(int index)
{
    audioEngine->ReCalcSelected(index);
}

void VelmoraCore::ChangeSampleMap(int id, int note)
{
    audioEngine->ChangeSampleMap(id, note);
    emitLayerView();
}

void VelmoraCore::getLayerView()
{
    emitLayerView();
}

void VelmoraCore::setLayerView(VelmoraLayerView view)
{
    audioEngine->UpdateFromLayerView(std::move(view));
    emitLayerView();
}

void VelmoraCore::UpdateState(VelmoraSensorsState state)
{
    mapping.setState(state);
    audioEngine->setMappingState(std::move(state));
}

void VelmoraCore::setVolume(float volume)
{
    audioEngine->setSamplerVolume(volume);
}

void VelmoraCore::setSamplerVolume(float volume)
{
    audioEngine->setSamplerVolume(volume);
}

void VelmoraCore::setVolumeBand(float volume)
{
    audioEngine->Tracker_setMainVol(volume);
}

void VelmoraCore::setSamplerDelayMix(float mix)
{
    audioEngine->setSamplerDelayMix(mix);
}

void VelmoraCore::setSamplerReverbMix(float mix)
{
    audioEngine->setSamplerReverbMix(mix);
}

void VelmoraCore::setInputThreshold(float threshold)
{
    audioEngine->setMonitorThreshold(threshold);
}

float VelmoraCore::getInputMonitor()
{
    return audioEngine->getInMonitor();
}

void VelmoraCore::PreviewPlay(int id)
{
    audioEngine->SamplerPreviewPlay(id);
}

void VelmoraCore::PreviewStop()
{
    audioEngine->SamplerPreviewStop();
}

void VelmoraCore::setSamplerMode(int mode)
{
    audioEngine->setSamplerMode(static_cast<VelmoraSamplerMode>(mode));
}

void VelmoraCore::setSamplerEnvelopeAttack(int attack)
{
    audioEngine->setSamplerEnvelopeAttack(attack);
}

void VelmoraCore::setSamplerEnvelopeRelease(int release)
{
    audioEngine->setSamplerEnvelopeRelease(release);
}

void VelmoraCore::setSamplerReverbAmount(float mix)
{
    audioEngine->setSamplerReverbAmount(mix);
}

VelmoraEnvelope VelmoraCore::getEnvelopeParameters()
{
    return audioEngine->getEnvelopeParameters();
}

void VelmoraCore::setEnvelopeParameters(VelmoraEnvelope envelope)
{
    audioEngine->setEnvelopeParameters(envelope);
}

VelmoraSamplerReverb VelmoraCore::getReverbParameters()
{
    return audioEngine->getReverbParameters();
}

void VelmoraCore::setReverbParameters(VelmoraSamplerReverb reverb)
{
    audioEngine->setReverbParameters(reverb);
}

QString VelmoraCore::getSampleName(int index)
{
    return audioEngine->getSampleName(index);
}

SamplerPlayHeads VelmoraCore::getSamplerPlayHeads()
{
    return audioEngine->getSamplerPlayHeads();
}

void VelmoraCore::MultitrackerPlay()
{
    audioEngine->Tracker_Play();
}

void VelmoraCore::MultitrackerStop()
{
    audioEngine->Tracker_Pause();
}

QString VelmoraCore::getCurrentStateName() const
{
    return mapping.currentStateName();
}

QString VelmoraCore::getCurrentSoundName() const
{
    return currentSoundName;
}
