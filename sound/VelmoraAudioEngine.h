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
// - Input thread: Sound_Module_HandleInputBuffer only (the level monitor and
//   the recording). It may allocate and emit; it never touches the render
//   side.
// - MIDI delivery thread: the device's notes and controllers (SamplerPlay,
//   SamplerStop, SamplerChange) come straight from the thread that decodes
//   them. The sampler's GUI half is therefore guarded by noteMutex(): every
//   operation here that uses the sampler holds it, and the delivery thread
//   only ever tries it (a message that finds it taken travels the queued
//   way instead), so neither side waits on the other for long and the
//   sampler's command ring keeps one producer at a time.
// - MIDI intake (a real-time thread, before the render of the period the
//   message arrived in): samplerPlayNow, samplerStopNow, samplerChangeNow,
//   with the note lock's token held (noteMutex().tryRealtime()). They
//   allocate, lock, log and emit nothing; what the GUI hears of them comes
//   afterwards through reportNoteSounded() on the delivery thread.
// Mute is an atomic read once per render call: while it is set both buffers
// get exact zeros and neither the sampler nor the player advances.

#include "core/VelmoraMappingTypes.h"
#include "platform/AudioBackends.h"
#include "sound/MultitrackPlayer.h"
#include "sound/VelmoraRecordingTypes.h"
#include "sound/VelmoraNoteLock.h"
#include "sound/VelmoraSampler.h"
#include "sound/VelmoraSamplerTypes.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;

// Render entry: fills `frameCount` frames of left and right. The context is
// the engine. Returns 0.
int Sound_Module_AuCallBackProc(void* context, unsigned frameCount, float* left, float* right);
// Input entry: `byteCount` bytes of interleaved L/R int16 frames. The context
// is the engine.
void Sound_Module_HandleInputBuffer(void* context, const int16_t* interleavedLR, unsigned byteCount);

class VelmoraAudioEngine : public QObject {
    Q_OBJECT

public:
    // `backends` replaces the system's audio streams (tests pass the manual
    // output and the fake input); the engine takes them over. Null selects
    // the system's: the first audio server that opens, else the null output.
    explicit VelmoraAudioEngine(vplat::AudioBackends* backends = nullptr);
    ~VelmoraAudioEngine() override;

    // Creates the sampler and the player, opens the output at `rate` and the
    // input (16-bit stereo, three 2048-byte buffers), starts both and the
    // 5 ms timer. Audio failures are logged; Init always completes.
    void Init(int rate);
    // Stops and releases the output and stops the input: no callback of
    // either arrives after it returns.
    void Close();

    // Unnamed switches of the core.
    // Sampler output on or off, in order with the other sampler commands
    // (so "panic, ready off, flush, ready on" renders in that order).
    void setSamplerReady(bool ready);
    // The core's current mapping state; read on the GUI thread only.
    void setMappingState(VelmoraSensorsState state) { mappingState = std::move(state); }
    const VelmoraSensorsState& getMappingState() const { return mappingState; }
    void setMuteFlag(bool on) { mute.store(on, std::memory_order_relaxed); }
    bool getMuteFlag() const { return mute.load(std::memory_order_relaxed); }

    // Held around every use of the sampler's GUI half (see above).
    VelmoraNoteLock& noteMutex() { return noteMutex_; }

    // Sampler forwards.
    void SamplerPlay(int channel, int note, int velocity);
    void SamplerStop(int channel, int note);
    void SamplerChange(int channel, int number, int kind, int value);
    // Real-time side of the three above (the note token held): the same
    // choice by mode and the same sampler commands. `outcome` collects what
    // SamplerPlay would have told: the voice status, and the commands the
    // full ring refused.
    struct NoteOutcome {
        bool hasSampler = false;     // SamplerPlay would have sent the voice status
        VelmoraVoiceStatus status;   // the status after the start
        int32_t dropped = 0;         // commands the full ring refused
    };
    void samplerPlayNow(int note, int velocity, NoteOutcome& outcome) noexcept;
    void samplerStopNow(int note, NoteOutcome& outcome) noexcept;
    void samplerChangeNow(int number, int kind, int value, NoteOutcome& outcome) noexcept;
    // Any thread but the real-time one, afterwards: the log lines and the
    // status message the calls above left out, as SamplerPlay (`played`) or
    // SamplerStop and SamplerChange would have given them.
    void reportNoteSounded(const NoteOutcome& outcome, bool played);
    void SamplerPreviewPlay(int id);
    void SamplerPreviewStop();
    void Panic();
    void setSamplerVolume(float v);
    void setSampleVolume(int i, float v);
    int getSamplerIdFeed() const;
    void setSamplerIdFeed(int feed);
    void AddSampleMemory(VelmoraSampleMemory record, bool keepName);
    // The whole bank at once (an instrument load): one publication to the
    // render thread. False when the sampler refuses it (too many samples).
    bool ReplaceSampleBank(std::vector<VelmoraSampleMemory> samples);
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

    // Player forwards.
    SongTrackTypeInfo Tracker_OpenFolder(QString path);
    void Tracker_Play();
    void Tracker_Pause();
    void Tracker_Stop();
    void Tracker_setMute(int i);
    void Tracker_setMainVol(float v);
    unsigned long getFramePosition() const;
    void Tracker_Rewind();
    bool Tracker_isPlaying() const;
    MultitrackPlayer* getPlayer() { return player.get(); }

    // Sensor slots for new one-shot samples: 0, 1, 2 ... on successive calls.
    int getMidiNoteFeed() { return noteFeed++; }
    void previousMidiNoteFeed()
    {
        if (noteFeed > 0)
            --noteFeed;
    }
    // The input level: the mean magnitude of the monitor ring, 0..1.
    float getInMonitor() const;
    void setMonitorThreshold(float t) { monitorThreshold = t * t; }
    float getMonitorThreshold() const { return monitorThreshold; }
    static int16_t FloatToPCM(float f);
    static float dbCurve(float x) { return x * x; }
    int MSecsToSamples(int ms) const { return int(ms * 0.001 * rate); }
    int SamplesToMSecs(int n) const { return int(n * 1000.0 / rate); }
    // The input buffer size for `seconds` of audio, at most 327680 bytes.
    unsigned DeriveBufferSize(double seconds, unsigned bytesPerPacket) const;
    void OpenBLEPairing() {}

    // The streams in use (null once closed) and the input's state.
    vplat::AudioOutput* audioOutput() { return output.get(); }
    vplat::AudioInput* audioInput() { return input.get(); }
    bool isInputRunning() const { return running.load(std::memory_order_acquire); }

    // Input thread: one input buffer (see Sound_Module_HandleInputBuffer).
    void HandleInputBuffer(const int16_t* interleavedLR, unsigned byteCount);

    VelmoraSampler* getSampler() { return sampler.get(); }
    double getRate() const { return rate; }

    // Render thread: one render call (see Sound_Module_AuCallBackProc).
    void renderBlock(unsigned frameCount, float* left, float* right);

    // Recording and analysis (VelmoraAudioEngineRecording.cpp).
    // Hand-over of the recording buffer: the input thread appends only while
    // `recording` is set and marks each append with `inAppend`; the GUI
    // thread clears `recording`, then waits for the append in progress (at
    // most one input buffer), and owns the buffer from then until the next
    // start. The buffer is reserved for the whole 12 s at the start, so the
    // input thread does not reallocate it.
    // GUI thread:
    void StartRecord();
    void StartActionRecord(int note);
    void StopRecord();
    void StopActionRecord();
    // Turns the stopped take into a sample of the bank (note -1: no target).
    void ProcessRecording(int note);
    // Estimates sample->baseFrequency; emits SendAnalyzeData and the text.
    void CalculateBaseFreq(VelmoraSampleMemory* sample);
    // baseFrequency -1 runs the estimate; any other value is stored.
    void AddSample(VelmoraSampleMemory record, double baseFrequency);
    // Re-estimates record i and its map row; nothing for an index outside.
    void ReCalcSelected(int i);
    bool isRecording() const { return recording.load(std::memory_order_acquire); }
    int getRecordCount() const { return recordCount.load(std::memory_order_acquire); }
    // The take; read only while no recording runs.
    const std::vector<double>& getRecordBuffer() const { return recordBuffer; }
    // Input thread (or whoever feeds the recording): appends values as the
    // input callback does, with the indicator, the limit and RecEnded.
    void AddToRecBuffer(std::vector<double> values);

public slots:
    void setSamplerDelayMix(float m);
    void setSamplerReverbMix(float m);
    void setTrackerTempo(double bpm);
    void PreBufferize();

signals:
    void SendStatusMessage(QString text);
    void SendSamplerMessage(QString text);
    void setUnsaved();
    void MetroTick();
    void SendRecIndicator(float fraction);
    void RecEnded();
    void SendAnalyzeData(AnalyzeDataView view);
    void SendRecData(RecordView view);
    void LoadExternalSampleFile(QString path);
    void IOSReSendMapping();

private:
    using NoteLock = std::lock_guard<VelmoraNoteLock>;
    mutable VelmoraNoteLock noteMutex_;
    std::unique_ptr<vplat::AudioOutput> output;
    std::unique_ptr<vplat::AudioInput> input;
    // False until Init has opened the input; the input callback does nothing before.
    std::atomic<bool> running{false};
    double rate = 44100.0;
    std::atomic<bool> mute{false};
    int noteFeed = 0;
    static constexpr int kMonitorSize = 512;
    std::array<std::atomic<float>, kMonitorSize> monitorRing{};
    int monitorIndex = 0; // input thread only
    std::unique_ptr<VelmoraSampler> sampler;
    float monitorThreshold = 0.16f;
    VelmoraSensorsState mappingState;
    std::unique_ptr<MultitrackPlayer> player;
    QTimer* timer = nullptr;

    // Recording state (VelmoraAudioEngineRecording.cpp).
    void beginRecord();
    void endRecord(const char* text, int note);
    // Input side of the hand-over: enterAppend() marks the append and tells
    // whether a recording takes values; leaveAppend() counts the `appended`
    // values, applies the limit, ends the mark and emits.
    bool enterAppend();
    void leaveAppend(bool taking, unsigned appended);
    std::atomic<bool> recording{false};
    std::atomic<bool> inAppend{false};
    std::atomic<int32_t> recordCount{0};
    std::vector<double> recordBuffer;
    int32_t actionNote = 0;
};
