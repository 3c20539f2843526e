/*
 * Plays a folder of stems as one song, split between a GUI side and a render side. The GUI side
 * builds a song in full and then hands it over by command; transport and seek commands take the
 * same ordered queue. Mute, solo, volume and pan skip the queue and act directly on the tracks
 * both sides share. The play position and metronome ticks come back through atomics and replaced
 * songs through the channel. collectRenderResults() must be called regularly, since it gathers
 * ticks and old songs and retries commands that found the queue full.
 */
#include "sound/MultitrackPlayer.h"

#include "sound/tracks/StemFile.h"
#include "sound/tracks/TrackSettings.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

// One track type and the name parts that point to it, in English and Finnish. A single matching
// keyword is enough.
struct KeywordGroup {
    SongTrackType kind;
    std::vector<QString> keywords;
};

// Tested in this order; the last group that matches decides.
const std::vector<KeywordGroup>& keywordGroups()
{
    // Built once, on the first call. The order of the groups is part of the result: "Beatbox"
    // contains "Beat" from the drums group, and becomes vocals only because that group stands
    // later. Before adding or moving a keyword, check which later groups also match the same
    // names.
    static const std::vector<KeywordGroup> groups = {
        {SongTrackDrums, {QStringLiteral("Drums"), QStringLiteral("Rummut"), QStringLiteral("Beat"),
                          QStringLiteral("Biitti"), QStringLiteral("Rumpusetti")}},
        {SongTrackBass, {QStringLiteral("Bass")}},
        {SongTrackContrabass,
         {QStringLiteral("Contrabass"), QStringLiteral("Acoustic Bass"), QStringLiteral("AcousticBass"),
          QStringLiteral("Ac Bass"), QStringLiteral("Upright Bass"), QStringLiteral("Uprightbass"),
          QStringLiteral("Pystybasso"), QStringLiteral("Läskibasso"), QStringLiteral("Kontrabasso")}},
        {SongTrackViolin, {QStringLiteral("Viulu"), QStringLiteral("Violin"), QStringLiteral("Viola"),
                           QStringLiteral("Fiddle"), QStringLiteral("Jouhikko")}},
        {SongTrackCello, {QStringLiteral("Cello"), QStringLiteral("Sello")}},
        {SongTrackBanjo, {QStringLiteral("Banjo")}},
        {SongTrackGuitar, {QStringLiteral("Guitar"), QStringLiteral("Gtr"), QStringLiteral("Kitara"),
                           QStringLiteral("Skitta")}},
        {SongTrackPiano, {QStringLiteral("Piano"), QStringLiteral("Upright"), QStringLiteral("Grand")}},
        {SongTrackSynth, {QStringLiteral("Synth"), QStringLiteral("Syna"), QStringLiteral("Syntikka"),
                          QStringLiteral("Syntetisaattori"), QStringLiteral("Moog"), QStringLiteral("ARP"),
                          QStringLiteral("Modular")}},
        {SongTrackKeyboard, {QStringLiteral("Keyboard"), QStringLiteral("Kiippari"), QStringLiteral("Keys"),
                             QStringLiteral("Rhodes"), QStringLiteral("Wurlitzer"), QStringLiteral("Hammond"),
                             QStringLiteral("Organ"), QStringLiteral("Urut")}},
        {SongTrackTrumpet, {QStringLiteral("Trumpet"), QStringLiteral("TRMPT")}},
        {SongTrackTrombone, {QStringLiteral("Trombone"), QStringLiteral("TBone"), QStringLiteral("T-Bone"),
                             QStringLiteral("Pasuuna")}},
        {SongTrackFlute, {QStringLiteral("Flute"), QStringLiteral("Huilu"), QStringLiteral("Recorder")}},
        {SongTrackSax, {QStringLiteral("Saxophone"), QStringLiteral("Sax"), QStringLiteral("Saksofoni")}},
        {SongTrackHarmonica, {QStringLiteral("Harmonica"), QStringLiteral("Huuliharppu")}},
        {SongTrackAccordion, {QStringLiteral("Accrd"), QStringLiteral("Accordion"), QStringLiteral("Haitari"),
                              QStringLiteral("Hanuri")}},
        {SongTrackXylophone, {QStringLiteral("Xylo"), QStringLiteral("Xylophone"), QStringLiteral("Marimba"),
                              QStringLiteral("Woodblock"), QStringLiteral("Kellopeli"), QStringLiteral("Vibes"),
                              QStringLiteral("Ksylofoni")}},
        {SongTrackVocals, {QStringLiteral("Vocal"), QStringLiteral("Vox"), QStringLiteral("Laulu"),
                           QStringLiteral("Rap"), QStringLiteral("Beatbox"), QStringLiteral("Choir"),
                           QStringLiteral("Kuoro")}},
        {SongTrackBassDrum, {QStringLiteral("Bassdrum"), QStringLiteral("Kick"), QStringLiteral("Basari"),
                             QStringLiteral("Bassorumpu"), QStringLiteral("Potku"), QStringLiteral("BD"),
                             QStringLiteral("BassD")}},
        {SongTrackHiHat, {QStringLiteral("Hihat"), QStringLiteral("Hat"), QStringLiteral("Haikka")}},
        {SongTrackCymbals, {QStringLiteral("Cymbal"), QStringLiteral("Cymb"), QStringLiteral("Pellit"),
                            QStringLiteral("Pelti"), QStringLiteral("Crash"), QStringLiteral("Ride"),
                            QStringLiteral("China")}},
        {SongTrackToms, {QStringLiteral("Tom")}},
        {SongTrackPercussion, {QStringLiteral("Perc"), QStringLiteral("Bongo"), QStringLiteral("Conga"),
                               QStringLiteral("Djembe")}},
        {SongTrackShaker, {QStringLiteral("Shaker"), QStringLiteral("Maracass"), QStringLiteral("Helistin"),
                           QStringLiteral("Marakassi"), QStringLiteral("Tamb")}},
        {SongTrackSnare, {QStringLiteral("Snare"), QStringLiteral("SN"), QStringLiteral("SD"),
                          QStringLiteral("Virveli")}},
    };
    return groups;
}

} // namespace

// Goes through all the groups and keeps the latest match. "Contrabass" first becomes bass through
// "Bass" and then contrabass through the next group. A name without a keyword, such as "Stem1",
// stays a keyboard.
SongTrackType songTrackTypeOf(const QString& baseName)
{
    SongTrackType kind = SongTrackKeyboard;
    for (const KeywordGroup& g : keywordGroups())
        for (const QString& k : g.keywords)
            if (baseName.contains(k, Qt::CaseInsensitive)) {
                kind = g.kind;
                // Leaves only the keyword loop; later groups are still tested and may replace this
                // result.
                break;
            }
    return kind;
}

MultitrackPlayer::MultitrackPlayer(int bufferSize) : QObject(nullptr), bufferSize_(bufferSize)
{
    // Registered so that signals carrying these types can also be delivered through queued
    // connections, which must copy the arguments by type name.
    qRegisterMetaType<TrackSettings>("TrackSettings");
    qRegisterMetaType<SongTrackTypeInfo>("SongTrackTypeInfo");
}

MultitrackPlayer::~MultitrackPlayer() = default;

// ---------------------------------------------------------------- render side

void MultitrackPlayer::ProcessCommands()
{
    // Commands are applied in the order they were posted, so a seek posted after a song swap acts
    // on the new song.
    channel_.drain([this](const PlayerCommand& c) {
        switch (c.type) {
        case PlayerCommand::SwapSong:
            // The outgoing song is passed back through the channel, not deleted here, which keeps
            // the freeing of large buffers off the render side. It must be handed back before
            // rtSong_ is overwritten, as this is the render side's pointer to it.
            channel_.retire(rtSong_);
            rtSong_ = c.song;
            // A new song starts paused, whatever the old one was doing; it needs its own transport
            // command to play.
            rtPlaying_ = false;
            metroCount_ = 0;
            break;
        case PlayerCommand::Transport:
            rtPlaying_ = c.playing;
            break;
        case PlayerCommand::Seek:
            // Every stem gets the same frame, which keeps them aligned. Without a song only the
            // metronome count is reset.
            if (rtSong_)
                for (auto& t : rtSong_->tracks)
                    t->setPosition(c.frame);
            metroCount_ = 0;
            break;
        }
    });
}

void MultitrackPlayer::PublishState()
{
    const SongSnapshot* song = rtSong_;
    uint64_t pos = 0;
    // The longest stem gives the position because it still advances when shorter ones have ended.
    // A song without tracks reports 0.
    if (song && !song->tracks.empty())
        pos = song->tracks[size_t(song->longest)]->getFramePos();
    // Relaxed order is enough, as the reader uses this number alone and draws no conclusion about
    // other data from it.
    framePos_.store(pos, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- GUI side

void MultitrackPlayer::post(const PlayerCommand& c)
{
    // Older waiting commands go first, and while one of them is still stuck the new one queues
    // behind it. Otherwise a Play could overtake the song swap posted before it, and the swap
    // would then pause the song again.
    if (!flushPending() || !channel_.post(c))
        pending_.push_back(c);
}

bool MultitrackPlayer::flushPending()
{
    while (!pending_.empty()) {
        // A command leaves the waiting list only after the channel has taken it, so a full channel
        // loses nothing.
        if (!channel_.post(pending_.front()))
            return false;
        pending_.pop_front();
    }
    return true;
}

void MultitrackPlayer::collectRenderResults()
{
    // Retried here as well, so that waiting commands get through even when no new one is posted.
    flushPending();
    channel_.collectRetired();
    const uint32_t ticks = metroTicks_.load(std::memory_order_relaxed);
    // Sends one signal for each tick since the last call: if 7 were sent and the counter stands at
    // 10, three follow. Ticks are delivered late rather than merged.
    while (ticksEmitted_ != ticks) {
        ++ticksEmitted_;
        emit MetroTick();
    }
}

// Decodes the folder's stems under one shared memory budget and then hands them to OpenDecoded().
// A refused folder returns before that call, so the current song, its names and its playback stay
// untouched.
SongTrackTypeInfo MultitrackPlayer::OpenFolder(QString path, double sampleRate)
{
    qDebug().noquote() << "opening multitrack folder " + path;
    QDir dir(path);
    // Matched without regard to letter case: every listed name is a stem.
    dir.setNameFilters({QStringLiteral("*.VTRACK"), QStringLiteral("*.vtrack")});
    // This order becomes the track order, and mix.conf is matched by position, so another sorting
    // would give saved settings to the wrong stems.
    const QStringList names = dir.entryList();

    // Every stem is decoded before anything of the current song changes, so
    // a folder whose audio passes the budget leaves that song playing.
    std::vector<std::vector<StereoFrame>> stems;
    stems.reserve(size_t(names.size()));
    uint64_t left = memoryBudget_;
    for (const QString& name : names) {
        const QString file = path + QLatin1Char('/') + name;
        qDebug().noquote() << "opening opus track " + file;
        // The limit is what earlier stems left over, turned from bytes into frames. If a frame
        // takes 8 bytes, 1 MiB left allows 131072 frames.
        vtracks::StemData d = vtracks::readStemFile(file, int64_t(left / sizeof(StereoFrame)));
        if (d.status == vtracks::StemStatus::TooLarge) {
            qDebug().noquote() << "song folder refused: " + path
                               << QStringLiteral("its stems hold more than %1 MB of audio").arg(memoryBudget_ >> 20);
            SongTrackTypeInfo refused;
            refused.refused = true;
            return refused;
        }
        // A stem that could not be loaded stays in the list as an empty one. Skipping it would
        // shift the later stems against their names and their rows in mix.conf.
        if (d.status != vtracks::StemStatus::Loaded)
            d.frames.clear();
        // Cannot wrap below zero as long as the reader keeps to the frame limit it was given.
        left -= d.frames.size() * sizeof(StereoFrame);
        stems.push_back(std::move(d.frames));
    }
    return OpenDecoded(path, names, std::move(stems), sampleRate);
}

// Replaces the GUI side's song state and builds the new song. Stems belong to names by index, and
// their buffers are moved into the tracks. An empty list of names still produces a song without
// tracks and swaps it in, so the previous song ends.
SongTrackTypeInfo MultitrackPlayer::OpenDecoded(QString path, QStringList names,
                                                std::vector<std::vector<StereoFrame>> stems, double sampleRate)
{
    SongTrackTypeInfo info;
    playing_ = false;
    tempo_.store(0.0, std::memory_order_relaxed);
    sampleRate_ = sampleRate;
    folder_ = path;
    names_ = names;
    totalFrames_ = 0;
    longest_ = 0;
    songBytes_ = 0;
    learnTrack_.store(-1, std::memory_order_relaxed);

    auto song = std::make_unique<SongSnapshot>();
    song->sampleRate = sampleRate;
    if (!names_.isEmpty()) {
        int typed = 0;
        for (int i = 0; i < names_.size(); ++i) {
            const QString& name = names_[i];
            const QString file = path + QLatin1Char('/') + name;
            // Cuts at the first dot, so "Bass.take2.vtrack" is classified by "Bass" alone.
            const int dot = name.indexOf(QLatin1Char('.'));
            const QString base = dot < 0 ? name : name.left(dot);
            // Only the first five tracks report a type; later ones are loaded and played all the
            // same.
            if (typed < 5)
                info.trackType[typed++] = songTrackTypeOf(base);
            // Names without a matching stem get an empty track, which keeps the track count equal
            // to the number of names.
            std::vector<StereoFrame> frames = size_t(i) < stems.size() ? std::move(stems[size_t(i)])
                                                                       : std::vector<StereoFrame>();
            songBytes_ += frames.size() * sizeof(StereoFrame);
            auto track = std::make_unique<MemReadTrack>(std::move(frames));
            // With equal lengths the earlier track stays the longest. If all are empty, index 0
            // remains, which is valid because there is at least one track.
            if (track->getTotalFrames() > totalFrames_) {
                totalFrames_ = track->getTotalFrames();
                longest_ = i;
            }
            song->tracks.push_back(std::move(track));
            qDebug().noquote() << "created one track for: " + file;
        }
        qDebug() << "total length: " << totalFrames_;
        info.songLength = int32_t(uint32_t(totalFrames_));

        if (std::optional<std::vector<TrackSettings>> mix = vtracks::readMixConf(path + QStringLiteral("/mix.conf"))) {
            // Rows and tracks are paired by position up to the shorter list. Surplus rows are
            // ignored, and surplus tracks keep their initial settings. This happens before the
            // handover, so the render side does not meet the song with a half-applied mix.
            for (size_t k = 0; k < mix->size() && k < song->tracks.size(); ++k) {
                const TrackSettings& s = (*mix)[k];
                MemReadTrack& t = *song->tracks[k];
                t.SetVol(s.volume);
                t.SetPan(s.pan);
                t.SetSolo(s.solo != 0);
                t.SetMute(s.mute != 0);
            }
            qDebug() << "mixer conf loaded";
        } else {
            qDebug() << "mixer conf not found";
        }
    }
    song->totalFrames = totalFrames_;
    song->longest = longest_;

    // The song is complete: hand it over. The render thread pauses with it.
    guiSong_ = channel_.adopt(std::move(song));
    // From here the GUI setters already act on the new song, while the render side uses the old
    // one until it handles this command.
    PlayerCommand c;
    c.type = PlayerCommand::SwapSong;
    c.song = guiSong_;
    post(c);
    if (!names_.isEmpty())
        emit sendNames(names_);
    return info;
}

void MultitrackPlayer::Play()
{
    // The GUI side's own flag changes at once; the render side follows when it next handles its
    // commands.
    playing_ = true;
    PlayerCommand c;
    c.type = PlayerCommand::Transport;
    c.playing = true;
    post(c);
}

void MultitrackPlayer::Pause()
{
    playing_ = false;
    PlayerCommand c;
    c.type = PlayerCommand::Transport;
    c.playing = false;
    post(c);
}

void MultitrackPlayer::Stop()
{
    Pause();
    position_ = 0;
}

void MultitrackPlayer::Seek(float frame)
{
    PlayerCommand c;
    c.type = PlayerCommand::Seek;
    // Negative values and NaN become 0, and fractions are cut off: 100.7 seeks to frame 100.
    c.frame = frame > 0 ? uint64_t(frame) : 0;
    post(c);
}

MemReadTrack* MultitrackPlayer::guiTrack(int i) const
{
    // Callers rely on null for a missing song or a bad index, which turns their settings into
    // no-ops. The pointer belongs to the song and should not be kept beyond the next opening.
    if (!guiSong_ || i < 0 || size_t(i) >= guiSong_->tracks.size())
        return nullptr;
    return guiSong_->tracks[size_t(i)].get();
}

int MultitrackPlayer::trackCount() const { return guiSong_ ? int(guiSong_->tracks.size()) : 0; }

const MemReadTrack* MultitrackPlayer::track(int i) const { return guiTrack(i); }

// Switching on makes track i the only unmuted one: with three tracks and i = 1 the mutes become
// on, off, on. Switching off clears mute and solo on every track, including mutes set by hand
// before.
void MultitrackPlayer::Solo(int i, bool on)
{
    if (!guiTrack(i))
        return;
    for (int k = 0; k < trackCount(); ++k) {
        MemReadTrack* t = guiTrack(k);
        if (on) {
            if (k == i) {
                t->SetMute(false);
                t->SetSolo(true);
            } else {
                t->SetMute(true);
            }
        } else {
            t->SetMute(false);
            t->SetSolo(false);
        }
    }
}

void MultitrackPlayer::Mute(int i, bool on)
{
    if (MemReadTrack* t = guiTrack(i))
        t->SetMute(on);
}

void MultitrackPlayer::ToggleMute(int i)
{
    if (MemReadTrack* t = guiTrack(i))
        t->SetMute(!t->isMuted());
}

void MultitrackPlayer::SetVol(int i, float v)
{
    if (MemReadTrack* t = guiTrack(i))
        t->SetVol(v);
}

void MultitrackPlayer::SetPan(int i, float p)
{
    if (MemReadTrack* t = guiTrack(i))
        t->SetPan(p);
}

void MultitrackPlayer::SetMainVol(float v) { masterTarget_.store(v, std::memory_order_relaxed); }

void MultitrackPlayer::getTrack(int i)
{
    const MemReadTrack* t = guiTrack(i);
    TrackSettings s{};
    if (t)
        s = t->getSettings();
    else
        s.one = 0;
    // Sent even when there is no such track, with one set to 0, so a request is always answered.
    emit sendTrack(s);
}

void MultitrackPlayer::getNames() { emit sendNames(names_); }

unsigned long MultitrackPlayer::getFramePos() const
{
    // The stored position may still be the previous song's until the render side publishes again,
    // so a song without tracks is answered here.
    if (trackCount() == 0)
        return 0;
    return static_cast<unsigned long>(framePos_.load(std::memory_order_relaxed));
}

void MultitrackPlayer::saveConf()
{
    std::vector<TrackSettings> all;
    // Saved in track order, the same order in which OpenDecoded() applies the rows.
    for (int k = 0; k < trackCount(); ++k)
        all.push_back(guiTrack(k)->getSettings());
    vtracks::writeMixConf(folder_ + QStringLiteral("/mix.conf"), all);
}

// Chooses which tracks are heard around track i. Mode 0 unmutes all and ends learning, mode 1
// leaves only i audible, mode 2 unmutes all and publishes i as the learning track, and mode 3
// mutes only i. With a bad index, modes 1 and 3 leave the mutes alone but still clear the learning
// track.
void MultitrackPlayer::SetLearnMode(int i, int mode)
{
    const bool valid = guiTrack(i) != nullptr;
    switch (mode) {
    case 0:
        for (int k = 0; k < trackCount(); ++k)
            guiTrack(k)->SetMute(false);
        learnTrack_.store(-1, std::memory_order_relaxed);
        break;
    case 1:
        if (valid)
            for (int k = 0; k < trackCount(); ++k) {
                // With three tracks and i = 1 the mutes become on, off, on.
                guiTrack(k)->SetMute(k != i);
                if (k == i)
                    guiTrack(k)->SetSolo(true);
            }
        learnTrack_.store(-1, std::memory_order_relaxed);
        break;
    case 2:
        learnTrack_.store(i, std::memory_order_relaxed);
        for (int k = 0; k < trackCount(); ++k)
            guiTrack(k)->SetMute(false);
        break;
    case 3:
        if (valid)
            for (int k = 0; k < trackCount(); ++k) {
                // The opposite pattern: off, on, off for i = 1. Solo is cleared as well, so the
                // muted track does not stay marked as solo.
                guiTrack(k)->SetMute(k == i);
                if (k == i)
                    guiTrack(k)->SetSolo(false);
            }
        learnTrack_.store(-1, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

void MultitrackPlayer::setTempo(double bpm)
{
    // Opening a song resets this to 0, so the tempo has to be set after the song is opened.
    tempo_.store(bpm, std::memory_order_relaxed);
    qDebug() << "tracker got midi tempo: " << bpm;
}
