#pragma once
// The ten-voice sampler: a bank of samples with a sample map, ten voices, the
// envelope and reverb settings, a stereo delay, a reverb, a master volume and
// a preview player.
//
// Threads. The sampler is split in two halves that share nothing but the
// command channel and a few atomics:
// - the GUI half (every public operation but ProcessCommands and Output) owns
//   the bank records, the map, the voice tables (note, stamp, id), the mode,
//   the settings mirrors and the status text. Every change the render side
//   must see is posted as a command; a changed bank is posted as a new
//   immutable snapshot swapped in by pointer and retired back to the GUI,
//   which frees it in CollectRetired().
// - the render half (ProcessCommands, Output) owns the voices, the delay, the
//   reverb, the master and mix ramps and the preview position. It never
//   allocates, frees, locks, logs or throws.
// The render side publishes per voice {last start executed, playing}, its
// note and its play position, and the running reverb mix.
//
// The GUI half must be used from one thread at a time; the render half from
// one (other) thread at a time.

#include "sound/VelmoraRtCore.h"
#include "sound/VelmoraSamplerTypes.h"
#include "sound/VelmoraSamplerVoice.h"
#include "sound/dsp/Reverb.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

struct StereoDelay;

// What the last start on a free voice (or the voice of the same note) said:
// kept as numbers, so a start from the real-time side records it without
// building text. text() is the voice status ("Note 65 to play sample 0 on
// voice 5"), empty before the first such start.
struct VelmoraVoiceStatus {
    bool set = false;
    bool oneShot = false;
    int32_t note = 0;
    int32_t id = 0;
    int32_t voice = 0;
    QString text() const;
};

// The candidate row of a pitched note.
struct VelmoraAutoLayerScanner {
    int32_t id = 0;
    VelmoraSamplerLoopInfo loop;
    double distance = 0.0; // |note frequency - base frequency|
    double baseFrequency = 0.0;
    int32_t unused = 0;
    int32_t start = 0;
};

// What the render thread sees of the bank: identifiers, volumes and frames.
// Built whole on the GUI thread and never changed once posted.
struct VelmoraBankSnapshot : VelmoraRtSnapshot {
    struct Record {
        int32_t id;
        float volume;
        const StereoFrame* frames;
        int32_t frameCount;
    };
    std::vector<Record> records;
    // Keeps the frames alive while the snapshot is in use.
    std::vector<std::shared_ptr<const std::vector<StereoFrame>>> keep;
    // Identifier -> record index, open addressing with linear probing over a
    // power-of-two table at most half full; -1 marks a free slot.
    std::vector<int32_t> idSlots;

    // Builds the identifier index once the records are in place.
    void buildIndex();
    // The first record with that identifier, or null. Constant time on
    // average; safe on the render thread.
    const Record* find(int32_t id) const;
};

struct VelmoraSamplerCommand {
    enum Type : uint8_t {
        VoiceStart,
        VoiceStop,
        KillAll,
        VoiceChange,
        SetEnvelope,
        SetReverb,
        SetWheelMode,
        SetDelaySamples,
        PreviewStart,
        PreviewStop,
        SetReady,
        SwapBank,
    };
    struct Start {
        uint32_t seq;
        int32_t note;
        int32_t velocity;
        int32_t start;
        int32_t bend;
        int32_t id;
        int32_t previousId;
        VelmoraSamplerLoopInfo loop;
        double baseFrequency;
    };
    struct ChangeArgs {
        uint32_t mask;
        int32_t kind;
        int32_t number;
        int32_t value;
    };
    struct Delay {
        uint32_t b;
        uint32_t a;
    };

    explicit VelmoraSamplerCommand(Type t = KillAll) : type(t), voice(0), oneShot(0), start() {}

    Type type;
    uint8_t voice;
    uint8_t oneShot; // VoiceStart: 1 one-shot form, 0 pitched
    union {
        Start start;
        ChangeArgs change;
        VelmoraEnvelope envelope;
        VelmoraSamplerReverb reverb;
        Delay delay;
        int32_t value;
        const VelmoraBankSnapshot* bank;
    };
};
static_assert(sizeof(VelmoraSamplerCommand) <= 64, "commands stay within a cache line");
static_assert(std::is_trivially_copyable<VelmoraSamplerCommand>::value, "commands are copied as bytes");

class VelmoraSampler {
public:
    static constexpr int kMaxVoices = 16;

    explicit VelmoraSampler(double rate);
    ~VelmoraSampler();
    VelmoraSampler(const VelmoraSampler&) = delete;
    VelmoraSampler& operator=(const VelmoraSampler&) = delete;

    // Notes and controls (GUI thread; channel arguments are ignored).
    void Play(int channel, int note, int velocity);
    void PlaySingle(int channel, int note, int velocity);
    void Stop(int channel, int note);
    void Change(int channel, int number, int kind, int value);
    // The same four for a real-time caller holding the note token: same
    // voice choice, same tables, same commands, but no text and no log line:
    // each command the full ring refused is added to `dropped` instead.
    void playNow(int note, int velocity, int& dropped);
    void playSingleNow(int note, int velocity, int& dropped);
    void stopNow(int note, int& dropped);
    void changeNow(int number, int kind, int value, int& dropped);
    // The line the GUI side writes for each dropped command.
    static void logDropped(int count);
    void PreviewPlay(int id);
    void PreviewStop();
    void Panic();

    // Bank and map (GUI thread).
    // The most samples a bank holds. Ten voices and 128 notes leave nothing
    // for thousands of samples to do, while every note scans the whole map and
    // every layer view draws an overview of each sample: 1024 is far above
    // any real instrument and keeps that work small.
    static constexpr int kMaxSamples = 1024;
    // Appends one sample with the next identifier; false (logged, nothing
    // changed) when the bank is full.
    bool AddSample(VelmoraSampleMemory record, bool keepName);
    // Replaces the whole bank by `samples`, in order, with identifiers from
    // 0, names and volumes as given, and publishes it once. False (logged,
    // nothing changed) when they are more than kMaxSamples.
    bool ReplaceBank(std::vector<VelmoraSampleMemory> samples);
    int getSampleAmount() const;
    VelmoraSampleMemory getMemory(int i) const;
    void FlushMemory();
    void FlushPrevious();
    void FlushSelection(int i);
    void FlushByNote(int note);
    void ChangeSampleMap(int id, int note);
    void setSampleVolume(int i, float v);
    // Record i and map row i take a newly estimated base frequency.
    void setSampleBaseFrequency(int i, double baseFrequency);
    QString getSampleName(int i) const;
    VelmoraLayerView getLayerView() const;
    void updateFromLayerView(const VelmoraLayerView& v);
    int getIdFeed() const { return idFeed; }
    // The next id to hand out. A stored counter never goes below an id the
    // bank holds, nor so high that further adds could overflow it.
    void setIdFeed(int feed);
    static constexpr int32_t kMaxIdFeed = 1 << 30;
    const std::vector<VelmoraSampleMapEntry>& sampleMap() const { return map; }
    bool hasSampleData() const { return hasSamples; }

    // Settings (GUI thread).
    void setEnvelopeAttack(int a);
    void setEnvelopeRelease(int r);
    void setEnvelopeParameters(VelmoraEnvelope e);
    void UpdateEnvelopes();
    VelmoraEnvelope getEnvelopeParameters() const { return envelope; }
    void setReverbParameters(VelmoraSamplerReverb r);
    void setReverbAmount(float m);
    VelmoraSamplerReverb getReverbParameters() const;
    void setDelayMix(float m);
    void setReverbMix(float m);
    void setVolume(float v);
    void setWheelMode(VelmoraSamplerModwheelMode m);
    VelmoraSamplerModwheelMode getWheelMode() const { return wheelMode; }
    void setDelayTime(unsigned int samples);
    void toggleStereoDelay(bool b);
    void toggleReverb(bool b);
    VelmoraSamplerMode getMode() const { return mode; }
    void setMode(VelmoraSamplerMode m) { mode = m; }
    // Switches the whole output; travels in order with the other commands.
    void setReady(bool on);

    // Status (GUI thread).
    QString getVoiceStatus() const { return voiceStatus.text(); }
    const VelmoraVoiceStatus& voiceStatusNow() const { return voiceStatus; }
    SamplerPlayHeads getPlayHeads();
    static float MidiToFreq(int note) { return VelmoraSamplerVoice::MidiToFreq(note); }
    static bool ScannerCompareDistance(const VelmoraAutoLayerScanner& a,
                                       const VelmoraAutoLayerScanner& b)
    {
        return a.distance < b.distance;
    }
    // Frees the voice idSlots whose voices the render thread reports silent.
    void syncVoiceSlots();
    // Frees retired bank snapshots and re-posts a bank that could not be
    // posted before. The engine's periodic timer calls it.
    void CollectRetired();
    int voiceNoteOf(int k) const { return (k >= 0 && k < voiceCount) ? voiceNote[k] : -1; }
    int voiceIdOf(int k) const { return (k >= 0 && k < voiceCount) ? voiceId[k] : 0; }
    int voiceStampOf(int k) const { return (k >= 0 && k < voiceCount) ? voiceStamp[k] : -1; }
    int voiceAmount() const { return voiceCount; }
    // Snapshots owned by the GUI half (in flight or in use).
    size_t snapshotsOwned() const { return channel.ownedCount(); }
    // Bank snapshots built and posted so far.
    uint64_t banksPublished() const { return banksPosted; }
    // Blocks the render thread silenced because they held a value that is
    // not finite (each also cleared the effects and the voices).
    uint32_t silencedBlocks() const { return nonFiniteBlocks.load(std::memory_order_relaxed); }

    // Render thread: run the queued commands; once per render call, before
    // the first frame.
    void ProcessCommands();
    // Render thread: the next output frame.
    StereoFrame Output();
    // Render thread: `count` frames as `count` calls of Output() would give
    // them, the left channel (second values) into `left` and the right into
    // `right`. Faster: each voice renders its frames in one run.
    void RenderBlock(float* left, float* right, unsigned count);
    // Render thread: publish the voices' state for the GUI; once per render
    // call, after the last frame.
    void PublishState();
    // Render thread: read-only access for tests and diagnostics.
    const VelmoraSamplerVoice& voice(int k) const { return render.voices[size_t(k)]; }
    bool previewPlaying() const { return render.previewOn; }
    const VelmoraBankSnapshot* bankInUse() const { return render.bank; }
    float delayMixNow() const { return render.delayMixCurrent; }

private:
    struct BankRecord {
        std::shared_ptr<const std::vector<StereoFrame>> frames;
        double baseFrequency = 0.0;
        VelmoraSamplerLoopInfo loop;
        QString name;
        int32_t note = 0;
        int32_t start = 0;
        int32_t id = 0;
        float volume = 1.0f;
    };

    // Render half. Touched by the render thread only once running.
    struct Render {
        std::vector<VelmoraSamplerVoice> voices;
        const VelmoraBankSnapshot::Record* current[kMaxVoices] = {};
        const VelmoraBankSnapshot::Record* previous[kMaxVoices] = {};
        int32_t id[kMaxVoices] = {};
        std::unique_ptr<StereoDelay> delay;
        std::unique_ptr<revmodel> reverbModel;
        VelmoraSamplerReverb reverb;
        // What the reverb model was last set up with; the same values again
        // would leave it unchanged.
        VelmoraSamplerReverb reverbSetUp;
        const VelmoraBankSnapshot* bank = nullptr;
        bool ready = true;
        float masterCurrent = 0.5f;
        float masterStep = 0.001f;
        float delayMixCurrent = -1.0f;
        float reverbMixCurrent = -1.0f;
        float mixStep = 0.0f;
        bool previewOn = false;
        int32_t previewId = 0;
        int32_t previewPosition = 0;
        const VelmoraBankSnapshot::Record* previewRecord = nullptr;
    };

    StereoFrame effects(double sumFirst, double sumSecond);
    // The stages of effects(): master level and delay; the reverb's mix ramp
    // and set-up (true when the reverb runs this frame); the preview's frame
    // (true when there is one).
    StereoFrame masterAndDelay(double sumFirst, double sumSecond, float& master2);
    bool reverbStep();
    bool previewStep(float master2, StereoFrame& add);
    // True when no ramp moves, the reverb needs no new set-up and no preview
    // plays: effects() then keeps the same gains over a whole chunk, which
    // restingEffects() renders in passes.
    bool effectsAtRest() const;
    void restingEffects(float* left, float* right, int n);
    // Render thread: the delay lines and the reverb tanks back to silence.
    void clearEffects();
    // Render thread: a block holding a value that is not finite is silenced
    // and everything that could keep the value is cleared.
    void guardBlock(float* left, float* right, unsigned count);
    static constexpr int kChunk = 256;
    double chunkMix[2 * kChunk]; // the voices' sum, frame after frame
    // Per frame of a chunk: the mix before the reverb, whether the reverb ran
    // and with which gains, the preview's frame; the reverb's input and
    // outputs for the frames it ran.
    StereoFrame chunkDry[kChunk];
    bool chunkReverb[kChunk];
    revmodel::Gains chunkGains[kChunk];
    bool chunkPreview[kChunk];
    StereoFrame chunkPreviewFrame[kChunk];
    StereoFrame tankIn[kChunk];
    float tankA[kChunk];
    float tankB[kChunk];

    // The map row a pitched note plays: the first of least distance between
    // the note's frequency and the row's base frequency; null for an empty map.
    const VelmoraSampleMapEntry* nearestRow(int note) const;
    // The row a one-shot note triggers: the last one mapped to it, or null.
    const VelmoraSampleMapEntry* mappedRow(int note) const;
    void chooseVoice(int note, int velocity, bool oneShot, const VelmoraSampleMapEntry& row, int& dropped);
    bool post(const VelmoraSamplerCommand& c);
    // Counts a refused command in `dropped` rather than logging it.
    bool post(const VelmoraSamplerCommand& c, int& dropped);
    void publishBank();
    void appendRecord(VelmoraSampleMemory record);
    void removeRecord(size_t k);
    void resolveRecords();
    void runCommand(const VelmoraSamplerCommand& c);

    // GUI half.
    std::vector<BankRecord> records;
    std::vector<VelmoraSampleMapEntry> map;
    int voiceCount = 10;
    double rate;
    int32_t idFeed = 0;
    bool hasSamples = false;
    int32_t previewId = 0;
    VelmoraSamplerModwheelMode wheelMode = VelmoraModwheelNone;
    VelmoraVoiceStatus voiceStatus;
    VelmoraSamplerMode mode = VelmoraSamplerModePitched;
    int32_t voiceNote[kMaxVoices];
    int32_t voiceStamp[kMaxVoices];
    int32_t stampCounter = 0;
    int32_t voiceId[kMaxVoices];
    uint32_t voiceSeq[kMaxVoices] = {};
    VelmoraEnvelope envelope{5, 20, 0.9f, 20};
    VelmoraSamplerReverb reverb{0.5f, 0.5f, 0.8f, -1.0f};
    int32_t bend = 8192;
    bool delayOn = false, delayOff = false;
    bool reverbOn = false, reverbOff = false;
    bool bankDirty = false;
    uint64_t banksPosted = 0;

    // Shared words.
    std::atomic<float> masterTarget{0.5f};
    std::atomic<float> delayMixTarget{-1.0f};
    std::atomic<float> reverbMixTarget{-1.0f};
    std::atomic<float> reverbMixNow{-1.0f};
    // Per voice: (sequence of the last start executed << 1) | playing.
    std::atomic<uint32_t> voiceState[kMaxVoices];
    std::atomic<int32_t> voiceNoteNow[kMaxVoices];
    std::atomic<float> voiceNormalNow[kMaxVoices];
    std::atomic<uint32_t> nonFiniteBlocks{0};
    uint32_t nonFiniteLogged = 0; // GUI half

    VelmoraRtChannel<VelmoraSamplerCommand> channel;
    Render render;
};
