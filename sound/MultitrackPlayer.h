#pragma once
// Plays a song: the stems of one song folder, held in memory and advanced
// together one frame per output frame, mixed with per-track volume, mute and
// pan, a master volume ramp, an optional quieter learn track, and a
// metronome that ticks once per beat of the song's tempo.
//
// Threads:
// - GUI thread: every slot. OpenFolder builds the new song completely aside
//   (tracks decoded, mixer file applied) and hands it to the render thread as
//   an immutable snapshot through the command channel; Play, Pause, Stop and
//   Seek travel through the same channel, so they reach the render thread in
//   the order they were made and a Play after OpenFolder never plays the old
//   song. The old song is freed on the GUI thread once the render thread has
//   let go of it (collectRenderResults).
// - Render thread: ProcessCommands once per render call, then OutputTracks
//   once per frame. Neither allocates, frees, locks, logs or emits.
// - Mute, volume, pan and solo of a track, the master target, the tempo and
//   the learn track are atomic words written by the GUI and read by the
//   render thread from the next frame on.
// - MetroTick is counted on the render thread and emitted on the GUI thread
//   by collectRenderResults, which the engine's periodic timer calls.

#include "sound/StereoFrame.h"
#include "sound/VelmoraRtCore.h"
#include "sound/tracks/MemReadTrack.h"
#include "sound/tracks/TrackSettings.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The instrument kind of a stem, read from its file name.
enum SongTrackType : int32_t {
    SongTrackNone = -1, // no stem at this place
    SongTrackDrums = 0,
    SongTrackBass = 1,
    SongTrackGuitar = 2,
    SongTrackBanjo = 3,
    SongTrackContrabass = 4,
    SongTrackPiano = 5,
    SongTrackSynth = 6,
    SongTrackKeyboard = 7,
    SongTrackVocals = 8,
    SongTrackHarmonica = 9,
    SongTrackTrombone = 10,
    SongTrackTrumpet = 11,
    SongTrackFlute = 12,
    SongTrackSax = 13,
    SongTrackAccordion = 14,
    SongTrackViolin = 15,
    SongTrackCello = 16,
    SongTrackXylophone = 17,
    SongTrackBassDrum = 18,
    SongTrackToms = 19,
    SongTrackHiHat = 20,
    SongTrackCymbals = 21,
    SongTrackPercussion = 22,
    SongTrackShaker = 23,
    SongTrackSnare = 24
};

// What opening a song folder found; the core completes it.
struct SongTrackTypeInfo {
    bool hasLearnMidi = false;
    SongTrackType trackType[5] = {SongTrackNone, SongTrackNone, SongTrackNone, SongTrackNone, SongTrackNone};
    int32_t songLength = 0; // frames of the longest stem, truncated to 32 bits
    QStringList mapFiles;
    QStringList soundFiles;
    // The folder was not opened (its stems pass the memory budget): the
    // song before it is still the current one.
    bool refused = false;
};

Q_DECLARE_METATYPE(SongTrackTypeInfo)

// The instrument kind of a stem's base name by the keyword groups: each
// group that has one of its keywords in the name (letter case ignored)
// overrides the ones before it; no match gives the keyboard.
SongTrackType songTrackTypeOf(const QString& baseName);

// One opened song as the render thread plays it. Its track list never
// changes once posted; only the tracks' atomic mixer words do.
struct SongSnapshot : VelmoraRtSnapshot {
    std::vector<std::unique_ptr<MemReadTrack>> tracks;
    uint64_t totalFrames = 0;
    int longest = 0;
    double sampleRate = 44100.0;
};

struct PlayerCommand {
    enum Type : uint8_t { SwapSong, Transport, Seek };
    Type type = Transport;
    bool playing = false;
    SongSnapshot* song = nullptr;
    uint64_t frame = 0;
};

class MultitrackPlayer : public QObject {
    Q_OBJECT

public:
    explicit MultitrackPlayer(int bufferSize);
    ~MultitrackPlayer() override;

    // Render thread: run the queued commands; call once per render call
    // before the first OutputTracks.
    void ProcessCommands();
    // Render thread: publish the song position; call once per render call
    // after the last OutputTracks.
    void PublishState();

    // Render thread: `count` frames of OutputTracks() added into a block, the
    // second values to `left` and the first to `right`. Without a song
    // playing only the master ramp moves, and only until it arrives.
    void AddTracks(float* left, float* right, unsigned count)
    {
        const SongSnapshot* song = rtSong_;
        if (!rtPlaying_ || !song || song->tracks.empty()) {
            const float target = masterTarget_.load(std::memory_order_relaxed);
            for (unsigned i = 0; i < count && masterCurrent_ != target; ++i)
                rampMaster(target);
            return;
        }
        for (unsigned i = 0; i < count; ++i) {
            const StereoFrame t = OutputTracks();
            left[i] += t.second;
            right[i] += t.first;
        }
    }

    // Render thread: one mixed output frame.
    StereoFrame OutputTracks()
    {
        // Master ramp, whether or not anything plays.
        rampMaster(masterTarget_.load(std::memory_order_relaxed));
        SongSnapshot* song = rtSong_;
        if (!rtPlaying_ || !song || song->tracks.empty())
            return StereoFrame{};
        const int learn = learnTrack_.load(std::memory_order_relaxed);
        const double tempo = tempo_.load(std::memory_order_relaxed);
        StereoFrame sum;
        const size_t n = song->tracks.size();
        for (size_t i = 0; i < n; ++i) {
            MemReadTrack& t = *song->tracks[i];
            const StereoFrame f = t.readF();
            const float p = t.getPan();
            const float m = int(i) == learn ? masterCurrent_ * 0.3f : masterCurrent_;
            sum.first += std::min(1.0f + p, 1.0f) * f.first * m;
            sum.second += std::min(1.0f - p, 1.0f) * f.second * m;
            if (i == 0 && tempo > 0) {
                metroCount_ += 1;
                if (metroCount_ * 1000.0 / song->sampleRate > 60000.0 / tempo) {
                    metroTicks_.fetch_add(1, std::memory_order_relaxed);
                    metroCount_ = 0;
                }
                // The beat grid restarts with every loop of the first track.
                const uint64_t pos = t.getFramePos();
                if (pos == 0)
                    metroCount_ = 0;
                else if (pos == 1)
                    metroCount_ = 1;
            }
        }
        return sum;
    }

    // GUI thread: free the songs the render thread let go of and emit
    // MetroTick once per beat counted since the last call.
    void collectRenderResults();
    // GUI thread: beats counted by the render thread so far.
    uint32_t metroTicks() const { return metroTicks_.load(std::memory_order_relaxed); }
    // GUI thread: number of tracks of the current song.
    int trackCount() const;
    // GUI thread: the current song's track i, or null.
    const MemReadTrack* track(int i) const;
    float getMainVol() const { return masterTarget_.load(std::memory_order_relaxed); }
    double getTempo() const { return tempo_.load(std::memory_order_relaxed); }
    int getLearnTrack() const { return learnTrack_.load(std::memory_order_relaxed); }
    QStringList names() const { return names_; }
    // The most decoded stem audio one song may hold: 1 GiB, about fifty
    // minutes of stereo frames in all, some fourteen times the largest
    // built-in song (74 MB), and still well inside a desktop's memory.
    static constexpr uint64_t kSongMemoryBudget = uint64_t(1) << 30;
    uint64_t memoryBudget() const { return memoryBudget_; }
    void setMemoryBudget(uint64_t bytes) { memoryBudget_ = bytes; }
    // Bytes of decoded audio the current song holds.
    uint64_t songBytes() const { return songBytes_; }
    // Opens a song from stems already decoded, one per name, with the
    // folder's mixer file: what OpenFolder does once it has read the stems.
    SongTrackTypeInfo OpenDecoded(QString path, QStringList names, std::vector<std::vector<StereoFrame>> stems,
                                  double sampleRate);

public slots:
    SongTrackTypeInfo OpenFolder(QString path, double sampleRate);
    bool isPlaying() const { return playing_; }
    void Play();
    void Pause();
    void Stop();
    void Solo(int i, bool on);
    void Mute(int i, bool on);
    void ToggleMute(int i);
    void SetVol(int i, float v);
    void SetPan(int i, float p);
    void SetMainVol(float v);
    void SetPlayVol(float v) { playVolume_ = v; }
    // Puts every track at `frame` (a track shorter than that starts over at 0)
    // and restarts the beat count.
    void Seek(float frame);
    void Close() {}
    void PreBufferize() {}
    void getTimePos() {}
    void getTrack(int i);
    void getNames();
    unsigned long getFramePos() const;
    void saveConf();
    void SetLearnMode(int i, int mode);
    void SetRecMode(int i, int mode)
    {
        recordTrack_ = i;
        recordMode_ = mode;
    }
    void FeedReck(StereoFrame) {}
    void SaveToFile(QString) {}
    void setTempo(double bpm);

signals:
    void sendSeekPos(float pos);
    void sendTrack(TrackSettings settings);
    void sendNames(QStringList names);
    void MetroTick();

private:
    void rampMaster(float target)
    {
        if (masterCurrent_ < target) {
            masterCurrent_ += masterStep_;
            if (masterCurrent_ >= target)
                masterCurrent_ = target;
        } else if (masterCurrent_ > target) {
            masterCurrent_ -= masterStep_;
            if (masterCurrent_ <= target)
                masterCurrent_ = target;
        }
    }
    void post(const PlayerCommand& c);
    bool flushPending();
    MemReadTrack* guiTrack(int i) const;

    // GUI side
    int recordMode_ = 0;
    int recordTrack_ = -1;
    double sampleRate_ = 44100.0;
    uint64_t totalFrames_ = 0;
    int longest_ = 0;
    int bufferSize_ = 0;
    uint64_t position_ = 0;
    bool playing_ = false;
    float playVolume_ = 1.0f;
    QStringList names_;
    QString folder_;
    SongSnapshot* guiSong_ = nullptr; // the latest song posted; owned by the channel
    std::deque<PlayerCommand> pending_; // commands the full ring refused, in order
    uint32_t ticksEmitted_ = 0;
    uint64_t memoryBudget_ = kSongMemoryBudget;
    uint64_t songBytes_ = 0;

    // shared words
    std::atomic<float> masterTarget_{1.0f};
    std::atomic<double> tempo_{0.0};
    std::atomic<int> learnTrack_{-1};
    std::atomic<uint32_t> metroTicks_{0};
    std::atomic<uint64_t> framePos_{0};

    // render side
    SongSnapshot* rtSong_ = nullptr;
    bool rtPlaying_ = false;
    float masterCurrent_ = 0.5f;
    const float masterStep_ = 0.001f;
    double metroCount_ = 0.0;

    VelmoraRtChannel<PlayerCommand, 256> channel_;
};
