// Song folders through the core: stems, the learn file and its windows at
// the song position, the song's instrument and mapping, the text file.

#include "CoreTestSupport.h"
#include "../platform/HostileFiles.h"

#include "platform/ByteIO.h"
#include "sound/tracks/InstrumentCodec.h"
#include "sound/tracks/StemFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace coretest;

namespace {

// Appends one MIDI file chunk: a four-character id, the body length and the body. The length is
// big-endian in this format while the writer is little-endian, so it goes out byte by byte from
// the top; a body of 6 gives 0 0 0 6.
void chunk(vplat::LeWriter& w, const char* id, const std::vector<uint8_t>& body)
{
    w.bytes(id, 4);
    const uint32_t n = uint32_t(body.size());
    for (int s = 24; s >= 0; s -= 8)
        w.u8(uint8_t(n >> s));
    w.bytes(body);
}

// A format-1 file: track 0 with the tempo (none for 0), track 1 with notes
// 60 at tick 0 and 62 at tick 960, a quarter long each.
QByteArray smf(int ticksPerQuarter, uint32_t microsPerQuarter)
{
    vplat::LeWriter file;
    // Format 1, two tracks, then the ticks per quarter with the high byte first: 480 is 0x01E0, so
    // 1 and 224.
    std::vector<uint8_t> header = {0, 1, 0, 2, uint8_t(ticksPerQuarter >> 8), uint8_t(ticksPerQuarter)};
    chunk(file, "MThd", header);
    std::vector<uint8_t> tempo;
    // With 0 the tempo event is left out and the track holds just its end marker, so the reader
    // has to fall back on its default tempo.
    if (microsPerQuarter)
        tempo = {0, 0xFF, 0x51, 3, uint8_t(microsPerQuarter >> 16), uint8_t(microsPerQuarter >> 8),
                 uint8_t(microsPerQuarter)};
    tempo.insert(tempo.end(), {0, 0xFF, 0x2F, 0});
    chunk(file, "MTrk", tempo);
    // Deltas of 480 are 0x83 0x60 as variable-length numbers.
    chunk(file, "MTrk", {0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x83, 0x60, 0x90, 62, 100,
                         0x83, 0x60, 0x80, 62, 0, 0, 0xFF, 0x2F, 0});
    // The bytes are copied with their length, so zeros inside survive and the result outlives the
    // local writer.
    return QByteArray(reinterpret_cast<const char*>(file.data().data()), int(file.data().size()));
}

// The defaults describe a complete song. Tests fill in the leading members in order, so a new
// member belongs at the end, or their initialisers would change meaning.
struct SongFolder {
    QString path;
    int stems = 5;
    bool midi = true;
    // 117.39 bpm: the reader takes the three tempo bytes as signed values,
    // 8 * 65536 - 51 * 256 - 115 = 511117 microseconds per quarter.
    uint32_t tempo = 0x08CD8D;
    bool text = true;
};

// Writes a pitched instrument with the given number of sines at 220 Hz, 440 Hz and so on. The
// tests tell instruments apart by this number, through getSampleAmount. An existing file at the
// path is replaced.
void writeInstrument(const QString& path, int samples)
{
    InstrumentData d;
    d.mode = VelmoraSamplerModePitched;
    for (int i = 0; i < samples; ++i) {
        VelmoraSampleMemory s = sineSample(220.0 * (i + 1));
        // The sine is cut to 2000 frames and the loop spans them all, so its end has to follow
        // this length.
        s.frames.resize(2000);
        s.loop = {1, 0, 2000};
        d.samples.push_back(s);
    }
    d.hasIdFeed = d.hasEnvelopeReverb = d.hasVolumes = true;
    d.idFeed = samples;
    // One volume for each sample; the list is sized from the same count as the samples.
    d.volumes.assign(size_t(samples), 1.0f);
    // A failed ASSERT leaves this helper but not its caller, so the test goes on with an
    // incomplete folder after reporting the failure. The same holds for makeSong.
    ASSERT_EQ(InstrumentCodec::writeFile(path, d, InstrumentForm::Opus), InstrumentCodec::SaveResult::Saved);
}

// Fills a folder with what the song loader looks for. The maps argument needs its trailing slash,
// since file names are appended to it directly. QFile::copy does not overwrite, so the folder must
// not hold these mappings yet.
void makeSong(const SongFolder& f, const QString& maps)
{
    QDir().mkpath(f.path);
    const char* stems[] = {"1 Drums", "2 Bass", "3 Keys", "4 Guitar", "5 Trumpet"};
    // The stem count may be at most 5, the length of the name table. The constant level of 0.1
    // makes an unmuted stem measurable, and 96000 frames is the song length the tests expect.
    for (int i = 0; i < f.stems; ++i)
        ASSERT_TRUE(vtracks::writeStemFile(f.path + "/" + stems[i] + ".VTRACK",
                                           std::vector<StereoFrame>(size_t(96000), StereoFrame{0.1f, 0.1f})));
    if (f.midi) {
        ASSERT_TRUE(writeFile(f.path + "/song.mid", smf(480, f.tempo)));
    }
    // Instrument 0 gets two samples and the others one, so a sample count of 2 shows that it was
    // instrument 0 that loaded.
    writeInstrument(f.path + "/inst_0_band.vl2", 2);
    for (int i = 1; i <= 5; ++i)
        writeInstrument(f.path + QString("/inst_%1_part.vl2").arg(i), 1);
    ASSERT_TRUE(QFile::copy(maps + "bandMode.vls", f.path + "/map_0_band.vls"));
    ASSERT_TRUE(QFile::copy(maps + "drumsMode.vls", f.path + "/map_1_drums.vls"));
    ASSERT_TRUE(QFile::copy(maps + "playMode.vls", f.path + "/map_2_keys.vls"));
    if (f.text) {
        ASSERT_TRUE(writeFile(f.path + "/info.txt",
                              QString("Bäume im Wind\nVelmora Band\n2026\nFolk\nhttps://example.org/song\n").toUtf8()));
    }
}

} // namespace

TEST(CoreSongs, OpeningAFolderLoadsStemsLearnFileInstrumentAndMapping)
{
    CoreRig r;
    const SongFolder f{r.home.root() + "/song"};
    makeSong(f, r.dataPath() + "/maps/");
    // Band mode and a transpose of 24 are set up before loading, so the offset 0 that opening a
    // song sends is a real reset. Band mode also has to be on for note 12 to work as a mute key
    // further down.
    r.core->setBandMode(true);
    r.core->MidiPlay(0, 21, 100);
    r.sig->clear();
    const SongTrackTypeInfo info = r.core->loadMultritrackFolder(f.path);
    EXPECT_EQ(r.sig->signalsOnly().first(), "SendTemporalOffset 0");
    EXPECT_EQ(r.core->getBandTranspose(), 0);

    // The expected kinds in stem order: drums 0, bass 1, keys 7, guitar 2 and trumpet 11. They
    // come from the stem names, since the audio in the files is identical.
    const int kinds[5] = {0, 1, 7, 2, 11};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(info.trackType[i], kinds[i]) << i;
    EXPECT_TRUE(info.hasLearnMidi);
    EXPECT_EQ(info.songLength, 96000);
    ASSERT_EQ(info.soundFiles.size(), 6);
    EXPECT_EQ(info.soundFiles.first(), f.path + "/inst_0_band.vl2");
    ASSERT_EQ(info.mapFiles.size(), 3);
    EXPECT_EQ(info.mapFiles.last(), f.path + "/map_2_keys.vls");
    EXPECT_EQ(r.core->getCurrentSoundName(), "inst_0_band.vl2");
    EXPECT_EQ(r.audio().getSampleAmount(), 2);
    EXPECT_EQ(r.core->getCurrentStateName(), "map_0_band.vls");
    EXPECT_EQ(r.core->getNodeAt(0).note, 21) << "the band layout";
    EXPECT_EQ(r.audio().getMappingState(), r.core->getState());
    EXPECT_EQ(r.core->getLearnPlayer()->core().getSongLength(), 96000u);

    MultitrackPlayer* player = r.audio().getPlayer();
    EXPECT_TRUE(player->isPlaying());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(player->track(i)->isMuted()) << "stems start muted without a mixer file";
    // The player is running, so this silence comes from the mutes and not from a stopped song.
    EXPECT_LT(rms(r.render(4096)), 1e-6);
    r.core->MidiPlay(0, 12, 100);
    EXPECT_GT(rms(r.render(4096)), 1e-3) << "note 12 unmutes the drums";

    // The learn windows follow the song position.
    r.render(44100 - 8192);
    ASSERT_EQ(r.audio().getFramePosition(), 44100u);
    const MidiWindow w = r.core->getMidiWindow(0);
    // One second at 511117 microseconds per quarter is 1.9565 quarters, and times 480 ticks that
    // is 939.1, so tick 939. Reading the tempo bytes as unsigned would give a lower tick.
    EXPECT_EQ(w.from, 939u);
    EXPECT_EQ(w.to, 946u);
    EXPECT_EQ(w.lowest, 60);
    EXPECT_EQ(w.highest, 62);
    // 1000 frames are about 21 ticks at this tempo, enough to move the start of the window.
    r.render(1000);
    EXPECT_GT(r.core->getMidiWindow(0).from, 939u);

    const SongTextInfo text = r.core->getSongTextInfo(f.path);
    EXPECT_TRUE(text.found);
    EXPECT_EQ(text.title, QString("Bäume im Wind")) << "UTF-8 whatever the locale";
    EXPECT_EQ(text.link, "https://example.org/song");
}

TEST(CoreSongs, FolderVariants)
{
    CoreRig r;
    const QString maps = r.dataPath() + "/maps/";

    // Three stems: the other places hold no kind. No tempo: 120 bpm.
    SongFolder three{r.home.root() + "/three", 3, true, 0};
    makeSong(three, maps);
    SongTrackTypeInfo info = r.core->loadMultritrackFolder(three.path);
    EXPECT_EQ(info.trackType[3], SongTrackNone);
    EXPECT_EQ(info.trackType[4], SongTrackNone);
    r.render(44100);
    // At 120 bpm a quarter lasts half a second, so one second is two quarters or 2 * 480 = 960
    // ticks.
    EXPECT_EQ(r.core->getMidiWindow(1).from, 960u);

    // No stems: the instrument and the mapping still load.
    SongFolder none{r.home.root() + "/none", 0, false};
    makeSong(none, maps);
    // Loads another mapping first, so that finding map_0_band.vls afterwards proves the folder's
    // own mapping was read even without stems.
    r.core->LoadState(maps + "playMode.vls");
    // The last song's learn notes must still be there at this point, or the check that they are
    // dropped would prove nothing.
    ASSERT_TRUE(r.core->getLearnPlayer()->isLoaded());
    info = r.core->loadMultritrackFolder(none.path);
    EXPECT_FALSE(info.hasLearnMidi);
    EXPECT_FALSE(r.core->getLearnPlayer()->isLoaded()) << "the last song's learn notes are not this one's";
    EXPECT_TRUE(r.core->getMidiWindow(1).notes.empty());
    EXPECT_EQ(info.trackType[0], SongTrackNone);
    EXPECT_EQ(r.core->getCurrentStateName(), "map_0_band.vls");
    EXPECT_EQ(r.audio().getSampleAmount(), 2);
    // The previous song had been played for a second, so 0 shows that the position was reset as
    // well.
    EXPECT_EQ(r.audio().getFramePosition(), 0u);

    // A file without ticks per quarter stays at tick 0.
    const QString flat = r.home.root() + "/no-division";
    QDir().mkpath(flat);
    // With 0 ticks per quarter, time cannot be turned into ticks. The file still loads, and the
    // window stays at the start after a whole second.
    ASSERT_TRUE(writeFile(flat + "/song.mid", smf(0, 0x08CD8D)));
    vtracks::writeStemFile(flat + "/Drums.VTRACK", std::vector<StereoFrame>(96000));
    r.core->loadMultritrackFolder(flat);
    r.render(44100);
    ASSERT_TRUE(r.core->getLearnPlayer()->isLoaded());
    EXPECT_EQ(r.core->getMidiWindow(0).from, 0u);

    // Song.MIDI alone is the learn file; an unreadable one still counts.
    const QString upper = r.home.root() + "/upper";
    QDir().mkpath(upper);
    ASSERT_TRUE(writeFile(upper + "/Song.MIDI", smf(480, 0x07A120)));
    EXPECT_TRUE(r.core->loadMultritrackFolder(upper).hasLearnMidi);
    EXPECT_TRUE(r.core->getLearnPlayer()->isLoaded());
    // hasLearnMidi reports that a learn file was found, not that it could be read; the empty
    // window is what shows the failed parse.
    ASSERT_TRUE(writeFile(upper + "/Song.MIDI", "garbage"));
    EXPECT_TRUE(r.core->loadMultritrackFolder(upper).hasLearnMidi);
    EXPECT_EQ(r.core->getMidiWindow(0).notes.size(), 0u);
}

TEST(CoreSongs, ALearnFileThatIsNoRegularFileIsNotRead)
{
    CoreRig r;
    const SongFolder f{r.home.root() + "/song"};
    makeSong(f, r.dataPath() + "/maps/");
    const QString good = r.home.root() + "/good.mid";
    ASSERT_TRUE(writeFile(good, smf(480, f.tempo)));
    const QString learn = f.path + "/song.mid";
    for (const hostile::Case& c : hostile::kCases) {
        SCOPED_TRACE(c.name);
        // Each pass starts again from a regular file, because the pass before left its own kind of
        // entry at this path.
        ASSERT_TRUE(QFile::remove(learn));
        ASSERT_TRUE(QFile::copy(good, learn));
        // The good file is loaded first, so a refusal in the second load must also drop learn
        // notes that were there.
        r.core->loadMultritrackFolder(f.path);
        ASSERT_TRUE(r.core->getLearnPlayer()->isLoaded());
        ASSERT_TRUE(hostile::make(c.kind, learn, good, LearnMidiPlayer::kMaxFileBytes));
        clearLog();
        SongTrackTypeInfo info;
        {
            // The inner scope limits the watchdog to this one load, the step that would hang if
            // the reader opened a FIFO or read without end.
            hostile::Watchdog watchdog(10, c.name);
            info = r.core->loadMultritrackFolder(f.path);
        }
        // The listing passes over a FIFO itself; anything else listed is
        // refused by the reader.
        if (c.refused && c.kind != hostile::Kind::Fifo) {
            EXPECT_EQ(countLines("midi file refused: "), 1);
        }
        EXPECT_EQ(r.core->getLearnPlayer()->isLoaded(), !c.refused);
        // At the start of the song the window holds just note 60, which begins at tick 0; note 62
        // does not begin until tick 960.
        EXPECT_EQ(r.core->getMidiWindow(0).notes.size(), c.refused ? 0u : 1u);
        // The rest of the song opened: stems, instrument and mapping.
        EXPECT_EQ(info.songLength, 96000);
        EXPECT_EQ(r.core->getCurrentSoundName(), "inst_0_band.vl2");
        EXPECT_EQ(r.core->getCurrentStateName(), "map_0_band.vls");
        r.core->MidiPlay(0, 12, 100);
        const std::vector<float> out = r.render(4096);
        EXPECT_GT(rms(out), 1e-3);
        // A single NaN or infinity in the block is enough to fail, which the level check alone
        // would not make clear.
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(CoreSongs, AFolderOverTheMemoryBudgetChangesNothing)
{
    CoreRig r;
    const QString maps = r.dataPath() + "/maps/";
    SongFolder first{r.home.root() + "/first"};
    makeSong(first, maps);
    r.core->loadMultritrackFolder(first.path);
    MultitrackPlayer& player = *r.audio().getPlayer();
    // Stem 0 is made audible so that there is sound to lose if the refused folder disturbed the
    // playing song.
    player.Mute(0, false);
    player.SetVol(0, 1.0f);
    r.render(4096);

    // A stem more than the budget holds, and an instrument of its own.
    SongFolder second{r.home.root() + "/second", 5, true, 0x07A120, false};
    makeSong(second, maps);
    // Replaces the two-sample instrument with one of three, so the sample count tells whose
    // instrument is loaded: 2 after the refusal, 3 after the real opening.
    writeInstrument(second.path + "/inst_0_band.vl2", 3);
    ASSERT_TRUE(vtracks::writeStemFile(second.path + "/6 Piano.VTRACK",
                                       std::vector<StereoFrame>(size_t(96000), StereoFrame{0.1f, 0.1f})));
    // The budget becomes exactly what the five loaded stems take. The second folder has those five
    // lengths and a sixth stem, so it has to go over.
    player.setMemoryBudget(player.songBytes());
    const QString state = r.core->getCurrentStateName();
    // Mapping name and position are noted before the attempt; the position must later be exactly
    // 8192 frames on, so neither a restart nor a pause goes unnoticed.
    const uint64_t at = r.audio().getFramePosition();
    r.sig->clear();
    clearLog();
    const SongTrackTypeInfo info = r.core->loadMultritrackFolder(second.path);
    EXPECT_TRUE(info.refused);
    EXPECT_EQ(countLines("song folder refused: " + second.path), 1);
    // No signal at all may go out, so the refusal has to be decided before the transpose reset
    // that opening a song otherwise sends first.
    EXPECT_TRUE(r.sig->events.isEmpty()) << r.sig->events.join(" | ").toStdString();
    EXPECT_EQ(player.trackCount(), 5);
    EXPECT_EQ(r.audio().getSampleAmount(), 2) << "the first song's instrument stays";
    EXPECT_EQ(r.core->getCurrentStateName(), state);
    r.core->MidiPlay(0, 69, 110);
    const std::vector<float> out = r.render(8192);
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(rms(out), 1e-3);
    EXPECT_EQ(r.audio().getFramePosition(), at + 8192) << "the first song plays on";

    // With room for it the same folder opens whole.
    player.setMemoryBudget(MultitrackPlayer::kSongMemoryBudget);
    EXPECT_FALSE(r.core->loadMultritrackFolder(second.path).refused);
    EXPECT_EQ(player.trackCount(), 6);
    EXPECT_EQ(r.audio().getSampleAmount(), 3);
    EXPECT_TRUE(allFinite(r.render(4096)));
}

TEST(CoreSongs, TextFiles)
{
    CoreRig r({false, true});
    const QString folder = r.home.root() + "/texts";
    QDir().mkpath(folder);
    SongTextInfo t = r.core->getSongTextInfo(folder);
    EXPECT_FALSE(t.found);

    ASSERT_TRUE(writeFile(folder + "/notes.txt", "notes\n"));
    // The lines are read in the order title, artist, year, genre and link. This file stops after
    // the third, without a line end, so the year must still be read and the last two stay empty.
    ASSERT_TRUE(writeFile(folder + "/info.TXT", "Title\nArtist\n1999"));
    clearLog();
    t = r.core->getSongTextInfo(folder);
    EXPECT_TRUE(t.found);
    EXPECT_EQ(t.title, "Title") << "info.TXT sorts before notes.txt";
    EXPECT_EQ(t.year, "1999");
    EXPECT_TRUE(t.genre.isEmpty());
    EXPECT_TRUE(t.link.isEmpty());
    EXPECT_EQ(countLines("all text fields founds!"), 0);

    // A text that is a FIFO, a link to an endless device or far too large is
    // not read.
    for (const char* kind : {"fifo", "zero", "huge"}) {
        const QString other = r.home.root() + "/" + kind;
        QDir().mkpath(other);
        const QString info = other + "/info.txt";
        if (QByteArray(kind) == "fifo")
            ASSERT_EQ(mkfifo(info.toUtf8().constData(), 0600), 0);
        else if (QByteArray(kind) == "zero")
            ASSERT_TRUE(QFile::link("/dev/zero", info));
        else
            ASSERT_TRUE(writeFile(info, QByteArray(2 << 20, 'a')));
        clearLog();
        EXPECT_FALSE(r.core->getSongTextInfo(other).found) << kind;
        // The folder listing may pass over a FIFO before any read.
        EXPECT_EQ(countLines("failed to open text file: ") + countLines("no text info file found!"), 1) << kind;
    }
}

TEST(CoreSongs, BuiltinSongOpens)
{
    CoreRig r;
    const QString song = r.core->getSongsPath() + VelmoraCore::builtinSongNames().first();
    // Without stem files the test is skipped, not failed, since a build may come without these
    // songs.
    if (QDir(song).entryList({"*.VTRACK"}, QDir::Files).isEmpty())
        GTEST_SKIP() << "the built-in songs are not in this build";
    const SongTrackTypeInfo info = r.core->loadMultritrackFolder(song);
    EXPECT_TRUE(info.hasLearnMidi);
    EXPECT_EQ(r.audio().getPlayer()->trackCount(), 5);
    EXPECT_TRUE(r.core->getCurrentSoundName().startsWith("inst_0_"));
    EXPECT_TRUE(r.core->getCurrentStateName().startsWith("map_0_"));
    EXPECT_TRUE(r.core->getSongTextInfo(song).found);
    for (int i = 0; i < 5; ++i)
        r.core->MidiPlay(0, (int[]){12, 14, 16, 17, 19}[i], 100);
    EXPECT_GT(rms(r.render(44100)), 1e-4);
    // After a second of rendering the window must have left tick 0, so the learn file has a usable
    // tick division and follows the song.
    EXPECT_GT(r.core->getMidiWindow(0).from, 0u);
}
