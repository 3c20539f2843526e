// The song player: instrument kinds from stem names, opening a folder with
// its mixer file, the mix on rendered frames, the master ramp, the learn
// track and the metronome. The test thread plays the render thread by
// calling ProcessCommands and OutputTracks itself.

#include "SongFixtures.h"
#include "platform/ByteIO.h"
#include "platform/SafeFile.h"
#include "sound/MultitrackPlayer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SongTrackKinds, LastMatchingKeywordGroupDecides)
{
    const struct {
        const char* name;
        int kind;
    } table[] = {
        {"Drums", 0}, {"loop1_drums", 0}, {"Bass", 1}, {"Loop2_Bass", 1}, {"Kontrabasso", 4},
        {"Läskibasso", 4}, {"Fiddle", 15}, {"Cello", 16}, {"Banjo", 3}, {"Guitar samples", 2},
        {"Piano", 5}, {"Synth lead", 6}, {"organ", 7}, {"Trumpet", 11}, {"TBone", 10},
        {"Flute", 12}, {"Sax", 13}, {"Harmonica", 9}, {"Accordion", 14}, {"Marimba", 17},
        {"vocals", 8}, {"Kick", 18}, {"HiHat", 20}, {"Crash", 21}, {"Perc", 22},
        {"Shaker", 23}, {"Snare", 24}, {"nothing known", 7}, {"", 7},
        // Short keywords inside longer names win because later groups override.
        {"Bassdrum", 24}, {"Upright Bass", 5}, {"harpsichord", 6}, {"Trap", 8}, {"Tomato", 19},
        {"hihat with percussion", 22}, {"Toms", 19},
    };
    for (const auto& row : table)
        EXPECT_EQ(int(songTrackTypeOf(QString::fromUtf8(row.name))), row.kind) << row.name;
}

struct Song {
    QTemporaryDir dir;
    QStringList names;
    std::vector<std::vector<StereoFrame>> exact;
    QString path() const { return dir.path(); }
    // A stem with exact frames, handed to the player decoded by open().
    void stem(const char* name, const std::vector<StereoFrame>& frames)
    {
        names << QString::fromUtf8(name);
        exact.push_back(frames);
    }
    // Opens the exact stems with the folder's mixer file.
    SongTrackTypeInfo open(MultitrackPlayer& p) const { return p.OpenDecoded(path(), names, exact, 44100); }
    void opusStem(const char* name, size_t frames)
    {
        ASSERT_TRUE(vtracks::writeStemFile(dir.filePath(QString::fromUtf8(name)),
                                           songtest::constantFrames(frames, 0.1f, 0.1f)));
    }
};

// Pulls frames as the render thread does.
std::vector<StereoFrame> render(MultitrackPlayer& p, size_t frames)
{
    p.ProcessCommands();
    std::vector<StereoFrame> out(frames);
    for (StereoFrame& f : out)
        f = p.OutputTracks();
    p.PublishState();
    return out;
}

TEST(MultitrackPlayer, OpenFolderTypesFiveStemsAndFindsTheLongest)
{
    Song s;
    s.opusStem("Loop2_Bass.VTRACK", 960);
    s.opusStem("loop1_drums.vtrack", 2880);
    s.opusStem("m_keys.VTRACK", 2880);
    s.opusStem("n_guitar.VTRACK", 960);
    s.opusStem("o_trumpet.VTRACK", 960);
    s.opusStem("p_snare.VTRACK", 960);
    ASSERT_TRUE(QDir(s.path()).mkdir(QStringLiteral("q_flute.vtrack"))); // folders match the filter too
    MultitrackPlayer p(32768);
    QStringList sent;
    QObject::connect(&p, &MultitrackPlayer::sendNames, [&](QStringList n) { sent = n; });
    const SongTrackTypeInfo info = p.OpenFolder(s.path(), 44100);
    EXPECT_FALSE(info.hasLearnMidi);
    const int want[5] = {0, 1, 7, 2, 11};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(int(info.trackType[i]), want[i]) << i;
    EXPECT_EQ(info.songLength, 2880);
    ASSERT_EQ(sent.size(), 7);
    EXPECT_EQ(sent[0].toStdString(), "loop1_drums.vtrack");
    EXPECT_EQ(sent[6].toStdString(), "q_flute.vtrack");
    EXPECT_EQ(p.trackCount(), 7);
    EXPECT_FALSE(p.track(6)->isLoaded()); // the folder is a silent track
    EXPECT_TRUE(info.mapFiles.isEmpty());

    // Equal lengths keep the earlier track as the longest: position follows track 0 (drums).
    p.Play();
    render(p, 100);
    EXPECT_EQ(p.getFramePos(), 100u);

    Song three;
    three.opusStem("a.VTRACK", 960);
    three.opusStem("b.VTRACK", 2880);
    three.opusStem("c.VTRACK", 2880);
    const SongTrackTypeInfo i3 = p.OpenFolder(three.path(), 44100);
    EXPECT_EQ(int(i3.trackType[3]), -1);
    EXPECT_EQ(int(i3.trackType[4]), -1);
    EXPECT_EQ(i3.songLength, 2880);
    EXPECT_FALSE(p.isPlaying()) << "a new song starts paused";

    QTemporaryDir empty;
    const SongTrackTypeInfo none = p.OpenFolder(empty.path(), 44100);
    EXPECT_EQ(none.songLength, 0);
    EXPECT_EQ(int(none.trackType[0]), -1);
    EXPECT_EQ(p.trackCount(), 0);
    EXPECT_EQ(p.getFramePos(), 0u);
}

TEST(MultitrackPlayer, StemSuffixesInAnyLetterCaseAreStems)
{
    Song s;
    const char* names[] = {"a.VTRACK", "b.vtrack", "c.VTrack", "d.Vtrack", "e.vTrAcK", "f.take2.VTrack"};
    for (size_t k = 0; k < 6; ++k)
        s.opusStem(names[k], 960 * (k + 1));
    MultitrackPlayer p(32768);
    p.OpenFolder(s.path(), 44100);
    ASSERT_EQ(p.trackCount(), 6);
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(p.track(k)->isLoaded()) << names[k];
        EXPECT_EQ(p.track(k)->getTotalFrames(), 960u * unsigned(k + 1)) << names[k];
    }
}

TEST(MultitrackPlayer, AFolderOverTheMemoryBudgetLeavesTheSongPlaying)
{
    Song first;
    first.opusStem("a.VTRACK", 9600);
    MultitrackPlayer p(32768);
    EXPECT_EQ(p.memoryBudget(), MultitrackPlayer::kSongMemoryBudget);
    p.OpenFolder(first.path(), 44100);
    p.Mute(0, false);
    p.SetVol(0, 1.0f);
    p.Play();
    render(p, 1000);
    EXPECT_EQ(p.songBytes(), 9600u * sizeof(StereoFrame));

    Song big; // three stems, 230400 bytes decoded
    for (const char* n : {"a.VTRACK", "b.VTRACK", "c.VTRACK"})
        big.opusStem(n, 9600);
    // Tiny files declaring long stems: each backs a second of concealment.
    Song hostile;
    for (const char* n : {"1.VTRACK", "2.VTRACK", "3.VTRACK", "4.VTRACK"}) {
        vplat::LeWriter w;
        w.i32(2);
        w.i32(1 << 26);
        ASSERT_TRUE(vplat::writeFileAtomically(hostile.dir.filePath(QString::fromLatin1(n)), w.data()));
    }
    const uint64_t bigBytes = 3 * 9600 * sizeof(StereoFrame);
    const uint64_t hostileBytes = 4 * uint64_t(vtracks::kMaxConcealFrames) * sizeof(StereoFrame);
    const struct {
        const char* what;
        const Song& song;
        uint64_t budget;
    } refused[] = {
        {"one byte short", big, bigBytes - 1},
        {"a budget for one stem", big, 9600 * sizeof(StereoFrame)},
        {"concealment over the budget", hostile, hostileBytes - 1},
        {"no budget", big, 0},
    };
    for (const auto& c : refused) {
        p.setMemoryBudget(c.budget);
        const unsigned long at = p.getFramePos();
        const SongTrackTypeInfo info = p.OpenFolder(c.song.path(), 44100);
        EXPECT_TRUE(info.refused) << c.what;
        EXPECT_EQ(info.trackType[0], SongTrackNone) << c.what;
        EXPECT_EQ(p.trackCount(), 1) << c.what;
        EXPECT_EQ(p.names(), QStringList{"a.VTRACK"}) << c.what;
        EXPECT_EQ(p.songBytes(), 9600u * sizeof(StereoFrame)) << c.what;
        EXPECT_TRUE(p.isPlaying()) << c.what;
        const std::vector<StereoFrame> out = render(p, 100);
        EXPECT_EQ(p.getFramePos(), at + 100) << "the old song plays on after " << c.what;
        EXPECT_NE(out[99].first, 0.0f) << c.what;
    }

    p.setMemoryBudget(bigBytes);
    EXPECT_FALSE(p.OpenFolder(big.path(), 44100).refused);
    EXPECT_EQ(p.trackCount(), 3);
    EXPECT_EQ(p.songBytes(), bigBytes);
    p.setMemoryBudget(MultitrackPlayer::kSongMemoryBudget);
    EXPECT_FALSE(p.OpenFolder(hostile.path(), 44100).refused);
    EXPECT_EQ(p.trackCount(), 4);
    EXPECT_EQ(p.songBytes(), hostileBytes);
}

TEST(MultitrackPlayer, MixerFileSettingsAndDefaults)
{
    Song s;
    for (const char* n : {"a.VTRACK", "b.VTRACK", "c.VTRACK", "d.VTRACK", "e.VTRACK"})
        s.stem(n, songtest::constantFrames(64, 0.5f, 0.5f));
    songtest::writeMixConf(s.path(), 3, {{0.9f, 0.1f, 0, 0}, {0.8f, -0.2f, 1, 1}, {0.7f, 0.3f, 0, 0}});
    MultitrackPlayer p(32768);
    s.open(p);
    ASSERT_EQ(p.trackCount(), 5);
    EXPECT_FLOAT_EQ(p.track(0)->getVolume(), 0.9f);
    EXPECT_FALSE(p.track(0)->isMuted());
    EXPECT_FLOAT_EQ(p.track(1)->getPan(), -0.2f);
    EXPECT_TRUE(p.track(1)->isMuted());
    EXPECT_TRUE(p.track(1)->isSolo());
    for (int i : {3, 4}) { // beyond the file's records: the track defaults
        EXPECT_TRUE(p.track(i)->isMuted());
        EXPECT_FLOAT_EQ(p.track(i)->getVolume(), 0.5f);
    }

    // A count the file cannot back applies what is there, and quickly.
    songtest::writeMixConf(s.path(), 0x7FFFFFFF, {{0.2f, 0, 0, 0}, {0.3f, 0, 0, 0}});
    s.open(p);
    EXPECT_FLOAT_EQ(p.track(1)->getVolume(), 0.3f);
    EXPECT_FLOAT_EQ(p.track(2)->getVolume(), 0.5f);
    songtest::writeMixConf(s.path(), -1, {{0.2f, 0, 0, 0}});
    s.open(p);
    EXPECT_FLOAT_EQ(p.track(0)->getVolume(), 0.5f);

    // saveConf writes every track's record; reopening applies them.
    p.SetVol(4, 0.125f);
    p.Mute(4, false);
    p.saveConf();
    s.open(p);
    EXPECT_FLOAT_EQ(p.track(4)->getVolume(), 0.125f);
    EXPECT_FALSE(p.track(4)->isMuted());

    // Without a mixer file every stem starts muted: silence while playing.
    QFile::remove(QDir(s.path()).filePath(QStringLiteral("mix.conf")));
    s.open(p);
    p.Play();
    for (const StereoFrame& f : render(p, 600)) {
        ASSERT_EQ(f.first, 0.0f);
        ASSERT_EQ(f.second, 0.0f);
    }
}

struct MixRig {
    Song s;
    MultitrackPlayer p{32768};
    MixRig()
    {
        s.stem("a.VTRACK", songtest::constantFrames(5000, 0.5f, 0.25f));
        s.stem("b.VTRACK", songtest::constantFrames(5000, 0.125f, 0.0625f));
        s.open(p);
        p.Mute(0, false);
        p.SetVol(0, 1.0f);
        p.SetVol(1, 1.0f);
        p.Play();
        render(p, 1000); // the master ramp settles at 1
    }
    StereoFrame next() { return render(p, 1)[0]; }
};

TEST(MultitrackPlayer, VolumePanMuteAndSoloOnTheOutput)
{
    MixRig r;
    StereoFrame f = r.next();
    EXPECT_FLOAT_EQ(f.first, 0.5f);
    EXPECT_FLOAT_EQ(f.second, 0.25f);

    r.p.SetVol(0, 0.5f);
    f = r.next();
    EXPECT_FLOAT_EQ(f.first, 0.25f);
    EXPECT_FLOAT_EQ(f.second, 0.125f);
    r.p.SetVol(0, 1.0f);

    // Linear pan, 1 at the centre: +1 silences the left, -0.5 halves the right.
    r.p.SetPan(0, 1.0f);
    f = r.next();
    EXPECT_FLOAT_EQ(f.first, 0.5f);
    EXPECT_FLOAT_EQ(f.second, 0.0f);
    r.p.SetPan(0, -0.5f);
    f = r.next();
    EXPECT_FLOAT_EQ(f.first, 0.25f);
    EXPECT_FLOAT_EQ(f.second, 0.25f);
    r.p.SetPan(0, 0.0f);

    r.p.ToggleMute(1); // now both sound
    f = r.next();
    EXPECT_FLOAT_EQ(f.first, 0.625f);
    EXPECT_FLOAT_EQ(f.second, 0.3125f);

    r.p.Solo(1, true);
    f = r.next();
    EXPECT_FLOAT_EQ(f.first, 0.125f);
    EXPECT_TRUE(r.p.track(1)->isSolo());
    r.p.Solo(1, false);
    f = r.next();
    EXPECT_FLOAT_EQ(f.first, 0.625f);
    EXPECT_FALSE(r.p.track(1)->isSolo());

    // Learn mode 2 plays the learn track at 0.3 of the level; mode 0 ends it.
    r.p.SetLearnMode(0, 2);
    f = r.next();
    EXPECT_FLOAT_EQ(f.first, 0.5f * 0.3f + 0.125f);
    r.p.SetLearnMode(0, 0);
    f = r.next();
    EXPECT_FLOAT_EQ(f.first, 0.625f);
    r.p.SetLearnMode(1, 1); // track 1 alone
    EXPECT_FLOAT_EQ(r.next().first, 0.125f);
    r.p.SetLearnMode(1, 3); // track 1 muted, the rest on
    EXPECT_FLOAT_EQ(r.next().first, 0.5f);

    // Out-of-range indices change nothing.
    for (int bad : {-1, 2, 99}) {
        r.p.Mute(bad, true);
        r.p.ToggleMute(bad);
        r.p.SetVol(bad, 0);
        r.p.Solo(bad, true);
    }
    EXPECT_FLOAT_EQ(r.next().first, 0.5f);

    // Pause holds the positions; Play continues from them.
    const unsigned long at = r.p.getFramePos();
    r.p.Pause();
    EXPECT_EQ(render(r.p, 10)[9].first, 0.0f);
    EXPECT_EQ(r.p.getFramePos(), at);
    r.p.Play();
    render(r.p, 10);
    EXPECT_EQ(r.p.getFramePos(), at + 10);
    // Seeking puts every track at the frame.
    r.p.Seek(0);
    render(r.p, 3);
    EXPECT_EQ(r.p.getFramePos(), 3u);
}

TEST(MultitrackPlayer, MasterRampReachesItsTargetOnFrame501)
{
    Song s;
    s.stem("a.VTRACK", songtest::constantFrames(2000, 1.0f, 1.0f));
    MultitrackPlayer p(32768);
    s.open(p);
    p.Mute(0, false);
    p.SetVol(0, 1.0f);
    p.Play();
    const std::vector<StereoFrame> out = render(p, 600);
    EXPECT_NEAR(out[0].first, 0.501f, 1e-6);
    EXPECT_LT(out[499].first, 1.0f);
    EXPECT_EQ(out[500].first, 1.0f);
    EXPECT_EQ(out[599].first, 1.0f);
    p.SetMainVol(0.25f);
    const std::vector<StereoFrame> down = render(p, 800);
    EXPECT_NEAR(down[0].first, 0.999f, 1e-6);
    EXPECT_EQ(down[799].first, 0.25f);
}

// Blocks added through AddTracks give what OutputTracks gives frame by
// frame: silence while no song plays, with the master ramp still moving
// (the song then starts at the level it reached), and the song's mix once
// it plays.
TEST(MultitrackPlayer, BlocksMatchFramesWithAndWithoutASongPlaying)
{
    Song s;
    s.stem("a.VTRACK", songtest::constantFrames(3000, 0.5f, -0.25f));
    auto script = [&](bool blocks) {
        MultitrackPlayer p(32768);
        std::vector<float> left, right;
        auto pull = [&](unsigned n) {
            std::vector<float> l(n, 0.125f), r(n, -0.125f);
            p.ProcessCommands();
            if (blocks) {
                p.AddTracks(l.data(), r.data(), n);
            } else {
                for (unsigned i = 0; i < n; ++i) {
                    const StereoFrame f = p.OutputTracks();
                    l[i] += f.second;
                    r[i] += f.first;
                }
            }
            p.PublishState();
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        };
        p.SetMainVol(0.9f);
        pull(100); // no song: only the ramp moves, part of the way
        s.open(p);
        p.Mute(0, false);
        p.SetVol(0, 1.0f);
        pull(150); // a song, not playing
        p.Play();
        pull(512);
        p.SetMainVol(0.2f);
        pull(700);
        p.Pause();
        pull(300);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    const std::vector<float> frames = script(false);
    const std::vector<float> blocks = script(true);
    ASSERT_EQ(frames.size(), blocks.size());
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], blocks[i]) << "value " << i;
    EXPECT_NE(frames[250], 0.125f) << "the song did not play";
}

TEST(MultitrackPlayer, MetronomeAt120BeatsPerMinute)
{
    Song s;
    s.stem("a.VTRACK", songtest::constantFrames(100000, 0.0f, 0.0f));
    MultitrackPlayer p(32768);
    s.open(p);
    int emitted = 0;
    QObject::connect(&p, &MultitrackPlayer::MetroTick, [&] { ++emitted; });
    p.Play();
    render(p, 50000);
    EXPECT_EQ(p.metroTicks(), 0u) << "no tempo, no metronome";

    s.open(p);
    p.setTempo(120);
    p.Play();
    render(p, 22050);
    EXPECT_EQ(p.metroTicks(), 0u);
    render(p, 1); // a beat lasts the first whole frame past 22050
    EXPECT_EQ(p.metroTicks(), 1u);
    render(p, 2 * 22051);
    EXPECT_EQ(p.metroTicks(), 3u);
    EXPECT_EQ(emitted, 0) << "nothing is emitted on the render side";
    p.collectRenderResults();
    EXPECT_EQ(emitted, 3);
    p.collectRenderResults();
    EXPECT_EQ(emitted, 3);

    // The grid restarts when track 0 wraps.
    Song shortSong;
    shortSong.stem("a.VTRACK", songtest::constantFrames(30000, 0.0f, 0.0f));
    MultitrackPlayer q(32768);
    shortSong.open(q);
    q.setTempo(120);
    q.Play();
    render(q, 30000 + 22050);
    EXPECT_EQ(q.metroTicks(), 1u);
    render(q, 1);
    EXPECT_EQ(q.metroTicks(), 2u);
}

} // namespace
