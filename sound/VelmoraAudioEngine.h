#pragma once
// The sound side of the system as the core sees it: the render callback, the
// mute switch, the sampler and its forwards.
//
// Thread contract:
// - GUI thread: every operation, slot and timer of this class. Operations
//   reach the render thread only through the sampler's command channel
//   (VelmoraRtCore.h) and through atomics; they never wait for it.
// - Render thread: Sound_Module_AuCallBackProc only. Per call it first runs
//   the queued commands, then renders the frames, then publishes the voices'
//   state. It never allocates, frees, locks, logs, waits, throws or emits a
//   signal; signals that result from rendering are raised later on the GUI
//   thread by PreBufferize().
// - PreBufferize() (the engine's periodic GUI timer) frees the snapshots the
//   render thread has retired.
// Mute is an atomic read once per render call: while it is set both buffers
// get exact zeros and neither the sampler nor the player advances.

#include "core/VelmoraMappingTypes.h"
#include "sound/VelmoraSampler.h"
#include "sound/VelmoraSamplerTypes.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// Render entry: fills `frameCount` frames of left and right. The context is
// the engine. Returns 0.
int Sound_Module_AuCallBackProc(void* context, unsigned frameCount, float* left, float* right);

class VelmoraAudioEngine : public QObject {
    Q_OBJECT

public:
    VelmoraAudioEngine();
    ~VelmoraAudioEngine() override;

    // Creates the sampler at `rate`.
    void Init(int rate);

    // Unnamed switches of the core.
    // Sampler output on or off, in order with the other sampler commands
    // (so "panic, ready off, flush, ready on" renders in that order).
    void setSamplerReady(bool ready);
    // The core's current mapping state; read on the GUI thread only.
    void setMappingState(VelmoraSensorsState state) { mappingState = std::move(state); }
    const VelmoraSensorsState& getMappingState() const { return mappingState; }
    void setMuteFlag(bool on) { mute.store(on, std::memory_order_relaxed); }
    bool getMuteFlag() const { return mute.load(std::memory_order_relaxed); }

    // Sampler forwards.
    void SamplerPlay(int channel, int note, int velocity);
    void SamplerStop(int channel, int note);
    void SamplerChange(int channel, int number, int kind, int value);
    void SamplerPreviewPlay(int id);
    void SamplerPreviewStop();
    void Panic();
    void setSamplerVolume(float v);
    void setSampleVolume(int i, float v);
    int getSamplerIdFeed() const;
    void setSamplerIdFeed(int feed);
    void AddSampleMemory(VelmoraSampleMemory record, bool keepName);
    void FlushMemory();
    void FlushPrevious();
    void FlushSelection(int i);
    void FlushByNote(int note);
    void ChangeSampleMap(int id, int note);
    VelmoraLayerView getLayerView() const;
    void UpdateFromLayerView(VelmoraLayerView view);
    QString getSampleName(int i) const;
    int getSampleAmount() const;
    VelmoraSampleMemory getSampleMemory(int i) const;
    VelmoraSamplerMode getSamplerMode() const;
    void setSamplerMode(VelmoraSamplerMode mode);
    void ReadyRecSampler();
    VelmoraSamplerModwheelMode getSamplerWheelMode() const;
    void setSamplerWheelMode(VelmoraSamplerModwheelMode mode);
    void setSamplerEnvelopeAttack(int a);
    void setSamplerEnvelopeRelease(int r);
    VelmoraEnvelope getEnvelopeParameters() const;
    void setEnvelopeParameters(VelmoraEnvelope e);
    void setSamplerReverbAmount(float m);
    VelmoraSamplerReverb getReverbParameters() const;
    void setReverbParameters(VelmoraSamplerReverb r);
    SamplerPlayHeads getSamplerPlayHeads();
    void SamplerPlaySingleShot(int, int, int) {}

    static float MidiToFreq(int note) { return VelmoraSamplerVoice::MidiToFreq(note); }

    VelmoraSampler* getSampler() { return sampler.get(); }
    double getRate() const { return rate; }

    // Render thread: one render call (see Sound_Module_AuCallBackProc).
    void renderBlock(unsigned frameCount, float* left, float* right);

public slots:
    void setSamplerDelayMix(float m);
    void setSamplerReverbMix(float m);
    void PreBufferize();

signals:
    void SendStatusMessage(QString text);
    void SendSamplerMessage(QString text);
    void setUnsaved();

private:
    double rate = 44100.0;
    std::atomic<bool> mute{false};
    std::unique_ptr<VelmoraSampler> sampler;
    VelmoraSensorsState mappingState;
};
