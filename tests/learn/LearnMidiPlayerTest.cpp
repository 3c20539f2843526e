/*
 * Builds small MIDI files from raw bytes, loads them through LearnMidiPlayer or straight into
 * LearnCore, and checks the tempo, the note lists and the notes shown around a tick. The fixture
 * tests go through a file on disk and the SendTempo signal. The LearnCore tests skip the disk:
 * they fill a MidiFile by hand, call beginLoad and then load, and query the result. The search for
 * the current note is also compared with a plain linear search on random songs.
 */
#include "../midifile/SmfBuilder.h"
#include "../platform/HostileFiles.h"

#include "learn/LearnMidiPlayer.h"
#include "midifile/MidiFile.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <fstream>
#include <random>

using namespace smftest;

namespace {

// The end-of-track event with a delta of 0; both track builders below append it, so their callers
// list only the events under test.
const Bytes kEot = {0x00, 0xFF, 0x2F, 0x00};

class LearnTest : public ::testing::Test {
protected:
    // Writes a file into the temporary folder and returns its path.
    QString writeFile(const QString& name, const Bytes& bytes)
    {
        // The stream is closed, and so flushed, when this function returns; the caller can load
        // the path at once. A name used again replaces the earlier file, which the loops over
        // cases rely on.
        const QString path = m_dir.filePath(name);
        std::ofstream out(path.toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Each test gets its own fixture object and with it a fresh folder, which is removed together
    // with its files when the test ends.
    QTemporaryDir m_dir;
};

// The length byte is taken from the size of the given data, so a tempo of two or four bytes is
// still a well-formed meta event and only its length is unusual. One length byte is enough for
// sizes below 128.
Bytes tempoTrack(std::vector<Bytes> tempos)
{
    Bytes body;
    for (const Bytes& t : tempos)
        body = body + Bytes{0x00, 0xFF, 0x51, static_cast<unsigned char>(t.size())} + t;
    return body + kEot;
}

// A note on at `on` and off at `off` (absolute ticks, in order).
Bytes notesTrack(const std::vector<std::array<int, 4>>& notes) // {tick, status, key, velocity}
{
    Bytes body;
    int last = 0;
    for (const auto& n : notes) {
        int delta = n[0] - last;
        last = n[0];
        // The delta is cut into groups of seven bits from the low end, each put in front of the
        // last. Only the group made first, which ends up last, lacks the continuation bit: 480
        // gives 0x60, then 0x83 in front, so 83 60. The loop body runs once even for a delta of 0,
        // which needs its single zero byte.
        Bytes vlq;
        do {
            vlq.insert(vlq.begin(), static_cast<unsigned char>((delta & 0x7F) | (vlq.empty() ? 0 : 0x80)));
            delta >>= 7;
        } while (delta > 0);
        body = body + vlq + Bytes{static_cast<unsigned char>(n[1]), static_cast<unsigned char>(n[2]),
                                  static_cast<unsigned char>(n[3])};
    }
    return body + kEot;
}

TEST_F(LearnTest, TempoReadings)
{
    // The expected divisors treat the second and third bytes as signed. For 08 CD 9B that is 8 *
    // 65536 - 51 * 256 - 101 = 511131, and for 07 A1 20 it is 458752 - 24320 + 32 = 434464, not
    // 500000. 0C 5F 3B has no high bit set in its bytes, so both readings give 810811. FF FF FF
    // sums to -65793 and leaves the default of 120 in place without a signal.
    struct Case {
        const char* name;
        std::vector<Bytes> tempos;
        double tempo;
        int emits;
    } cases[] = {
        {"08 CD 9B read signed", {{0x08, 0xCD, 0x9B}}, 60000000.0 / 511131, 1},
        {"0C 5F 3B", {{0x0C, 0x5F, 0x3B}}, 60000000.0 / 810811, 1},
        {"07 A1 20 read signed", {{0x07, 0xA1, 0x20}}, 60000000.0 / 434464, 1},
        {"a zero sum is passed over", {{0x00, 0x00, 0x00}}, 120.0, 0},
        {"a negative sum is passed over", {{0xFF, 0xFF, 0xFF}}, 120.0, 0},
        {"the next positive tempo counts", {{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x07, 0xA1, 0x20}},
         60000000.0 / 434464, 1},
        {"only the first tempo is sent", {{0x08, 0xCD, 0x9B}, {0x07, 0xA1, 0x20}}, 60000000.0 / 511131, 1},
        {"a tempo of two data bytes is passed over", {{0x07, 0xA1}}, 120.0, 0},
        {"a tempo of four data bytes reads the first three", {{0x0C, 0x5F, 0x3B, 0x01}}, 60000000.0 / 810811, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LearnMidiPlayer player;
        // The spy has to be connected before LoadFile, because the tempo is sent during the load
        // and the count is read right after it.
        QSignalSpy spy(&player, &LearnMidiPlayer::SendTempo);
        ASSERT_TRUE(player.LoadFile(writeFile("t.mid", file(1, 480, {tempoTrack(c.tempos)}))));
        EXPECT_TRUE(player.isLoaded());
        EXPECT_NEAR(player.getTempo(), c.tempo, 1e-9);
        ASSERT_EQ(spy.count(), c.emits);
        if (c.emits) {
            EXPECT_NEAR(spy.at(0).at(0).toDouble(), c.tempo, 1e-9);
        }
    }
    // Ties the divisors in the table to plain decimal tempos, so that the quotients are not only
    // compared with themselves.
    EXPECT_NEAR(60000000.0 / 511131, 117.39, 0.005);
    EXPECT_NEAR(60000000.0 / 810811, 74.0, 0.005);
    EXPECT_NEAR(60000000.0 / 434464, 138.10, 0.005);
}

// One player loads four paths in a row, so that state left over from an earlier load would show in
// a later check.
TEST_F(LearnTest, LoadSequenceResetsTheTempoAndTheLoadedFlag)
{
    LearnMidiPlayer player;
    EXPECT_FALSE(player.isLoaded());
    EXPECT_EQ(player.getTempo(), 120.0);
    QSignalSpy spy(&player, &LearnMidiPlayer::SendTempo);

    // 0F 42 40 has no high bit in its bytes, so the signed reading changes nothing: 983040 + 16896
    // + 64 = 1000000.
    const Bytes a = file(1, 96, {tempoTrack({{0x0F, 0x42, 0x40}}), notesTrack({{0, 0x90, 60, 100}, {96, 0x80, 60, 0}})});
    ASSERT_TRUE(player.LoadFile(writeFile("a.mid", a))); // 1000000 µs: 60 bpm
    EXPECT_DOUBLE_EQ(player.getTempo(), 60.0);
    EXPECT_EQ(player.getTicksPerQuarterNote(), 96);
    EXPECT_EQ(player.getCurrent(0, 0).notes.size(), 1u);

    // The header chunk breaks off inside its length field. The failed load must also drop the
    // notes of the first song, not just return false.
    EXPECT_FALSE(player.LoadFile(writeFile("b.mid", Bytes{'M', 'T', 'h', 'd', 0, 0})));
    EXPECT_FALSE(player.isLoaded());
    EXPECT_TRUE(player.getCurrent(0, 0).notes.empty());
    EXPECT_FALSE(player.LoadFile(m_dir.filePath("missing.mid")));

    const Bytes c = file(1, 480, {notesTrack({{0, 0x90, 62, 100}, {480, 0x80, 62, 0}})});
    ASSERT_TRUE(player.LoadFile(writeFile("c.mid", c)));
    EXPECT_TRUE(player.isLoaded());
    EXPECT_EQ(player.getTempo(), 120.0) << "a file without a tempo does not keep the last song's";
    // Of the four loads only the first sends a tempo: two fail, and the last song has none. The
    // return to 120 is therefore not signalled.
    EXPECT_EQ(spy.count(), 1);
    player.setSongLength(44100);
    EXPECT_EQ(player.core().getSongLength(), 44100u);
}

// Each case starts from a player that already holds a good song. A refused file must clear that
// song, while an accepted one must show its single note again.
TEST_F(LearnTest, OnlyRegularFilesOfBoundedSizeAreRead)
{
    const Bytes song = file(1, 96, {tempoTrack({{0x0F, 0x42, 0x40}}), notesTrack({{0, 0x90, 60, 100}, {96, 0x80, 60, 0}})});
    const QString good = writeFile("good.mid", song);
    for (const hostile::Case& c : hostile::kCases) {
        SCOPED_TRACE(c.name);
        LearnMidiPlayer player;
        ASSERT_TRUE(player.LoadFile(good));
        const QString path = m_dir.filePath("case.mid");
        ASSERT_TRUE(hostile::make(c.kind, path, good, LearnMidiPlayer::kMaxFileBytes));
        // Created after the case file has been made, so that its lifetime spans the load and the
        // checks but not the setup.
        hostile::Watchdog watchdog(10, c.name);
        EXPECT_EQ(player.LoadFile(path), !c.refused);
        // A song whose learn file cannot be read shows no notes, never the
        // last song's.
        EXPECT_EQ(player.isLoaded(), !c.refused);
        EXPECT_EQ(player.getCurrent(0, 0).notes.size(), c.refused ? 0u : 1u);
    }
}

TEST_F(LearnTest, PairingAndListsByTrack)
{
    // Track 0: tempo only; tracks 1..5: one part each, all on channel 0;
    // track 1 also shows overlapping note-ons and a note of length 0.
    std::vector<Bytes> tracks = {tempoTrack({{0x07, 0xA1, 0x20}})};
    // Only two of these events pairs become notes. The note-on at 100 restarts key 60, a note-on
    // of velocity 0 ends key 61 at its own start, the note-off for key 70 has nothing to end, and
    // key 72 is never ended, so it is not listed.
    tracks.push_back(notesTrack({{0, 0x90, 60, 90}, {100, 0x90, 60, 91}, {200, 0x80, 60, 0}, {300, 0x90, 61, 50},
                                 {300, 0x90, 61, 0}, {400, 0x80, 70, 0}, {500, 0x90, 72, 10}}));
    for (int part = 2; part <= 5; ++part)
        tracks.push_back(notesTrack({{10 * part, 0x90, 40 + part, 64}, {10 * part + 5, 0x80, 40 + part, 64}}));
    LearnMidiPlayer player;
    ASSERT_TRUE(player.LoadFile(writeFile("parts.mid", file(1, 480, tracks))));
    const LearnCore& core = player.core();

    const std::vector<Note>& list0 = core.list(0).notes;
    ASSERT_EQ(list0.size(), 2u);
    EXPECT_EQ(list0[0].start, 100u); // the second note-on replaced the first
    EXPECT_EQ(list0[0].length, 100u);
    EXPECT_EQ(list0[0].key, 60);
    EXPECT_EQ(list0[0].velocity, 91);
    EXPECT_EQ(list0[1].start, 300u); // length 0 is kept
    EXPECT_EQ(list0[1].length, 0u);
    // The key range covers listed notes only; the unended key 72 would otherwise raise the highest
    // key.
    EXPECT_EQ(core.list(0).lowest, 60);
    EXPECT_EQ(core.list(0).highest, 61);
    EXPECT_EQ(core.list(0).firstStart, 100u);
    EXPECT_EQ(core.list(0).firstEnd, 200u);
    EXPECT_EQ(core.list(0).lastStart, 300u);
    for (int part = 2; part <= 5; ++part) {
        const LearnCore::NoteList& list = core.list(part - 1);
        ASSERT_EQ(list.notes.size(), 1u) << part;
        EXPECT_EQ(list.notes[0].key, 40 + part);
        EXPECT_EQ(list.notes[0].start, static_cast<uint32_t>(10 * part));
        EXPECT_EQ(list.notes[0].length, 5u);
    }
    // An empty list has its range the wrong way round, 127 down to 0, so callers must look at the
    // notes before using the range.
    EXPECT_TRUE(core.list(5).notes.empty());
    EXPECT_EQ(core.list(5).lowest, 127);
    EXPECT_EQ(core.list(5).highest, 0);

    // The list index is the track number less one, held between 0 and 15. Tracks 0 and 1 therefore
    // share list 0, and tracks from 16 up share list 15.
    const std::pair<int, int> mapping[] = {{0, 0}, {1, 0}, {2, 1}, {16, 15}, {17, 15}, {400, 15}, {-1, 0}};
    for (const auto& [track, list] : mapping)
        EXPECT_EQ(LearnCore::listIndexOfTrack(track), list) << track;
}

// Events the reader can produce that are shorter than their kind suggests
// must never be read past their end.
TEST(LearnCore, HostileEvents)
{
    // The events all go into row 0 of the file, yet the notes of track 2 are found in list 1: the
    // track number stored in the event picks the list, not the row.
    MidiFile f;
    auto add = [&](int tick, int track, Bytes bytes) {
        MidiEvent e(tick, track, bytes);
        f[0].push_back(e);
    };
    add(0, 0, {0xF0});                   // a sysex of length 0
    add(0, 0, {0xF8});                   // a lone system byte
    add(0, 0, {0xFF, 0x51, 0x03, 0x07}); // a tempo cut at the end of the file
    add(0, 0, {0xFF, 0x03, 0x85});       // a name whose length runs past the message
    add(0, 0, {0xFF, 0x03, 0x8F, 0xFF}); // and one whose length never ends
    add(0, 0, {0xFF, 0x03, 0x05, 'a'});  // a name shorter than its length
    // Neither the key above 127 nor the note-on without a velocity may produce a note, so key 61
    // is the only one left in list 1.
    add(0, 2, {0x90, 0x85, 0x40});       // key above 127
    add(10, 2, {0x80, 0x85, 0x00});
    add(0, 2, {0x90, 60});               // a short note-on
    add(20, 2, {0x90, 61, 1});
    add(30, 2, {0x80, 61, 0});
    LearnCore core;
    std::vector<std::string> log;
    core.beginLoad();
    // With the only tempo event cut short, load returns false and the tempo stays at 120. The
    // notes are still collected, so this false does not mean an empty song.
    EXPECT_FALSE(core.load(f, [&](const std::string& line) { log.push_back(line); }));
    EXPECT_EQ(core.getTempo(), 120.0);
    ASSERT_EQ(core.list(1).notes.size(), 1u);
    EXPECT_EQ(core.list(1).notes[0].key, 61);
    // A name is logged only as far as its bytes reach, here one letter out of five. A length that
    // never ends gives an empty name.
    EXPECT_NE(std::find(log.begin(), log.end(), "track 0 name:  a"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "track 0 name:  "), log.end());
}

MidiWindow current(const LearnCore& core, uint32_t tick, int list) { return core.getCurrent(tick, list); }

// Turns notes into a loaded core without a file. The track number goes into the events, so the
// default of 1 fills list 0.
LearnCore coreWith(const std::vector<std::array<int, 3>>& notes, int track = 1) // {start, length, key}
{
    MidiFile f;
    std::vector<std::pair<int, Bytes>> events;
    for (const auto& n : notes) {
        events.push_back({n[0], {0x90, static_cast<unsigned char>(n[2]), 100}});
        events.push_back({n[0] + n[1], {0x80, static_cast<unsigned char>(n[2]), 0}});
    }
    // Notes may overlap, so their on and off events have to be merged by tick. The sort must be
    // stable: a note of length 0 has both events at the same tick, and its note-on has to stay in
    // front of its note-off.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [tick, bytes] : events) {
        MidiEvent e(tick, track, bytes);
        f[0].push_back(e);
    }
    LearnCore core;
    core.beginLoad();
    // An empty log function is accepted. The result is not checked, since these songs hold no
    // tempo event.
    core.load(f, nullptr);
    return core;
}

// The first note is shown from tick 0 until 7 ticks after its end, however far ahead it starts.
// Later notes are shown from 7 ticks before their start up to, but not including, 7 ticks after
// their end.
TEST(LearnCore, WindowTolerances)
{
    const LearnCore first = coreWith({{480, 240, 60}, {2000, 100, 62}});
    for (uint32_t tick : {0u, 1u, 479u, 480u, 720u, 727u}) {
        const MidiWindow w = current(first, tick, 0);
        EXPECT_EQ(w.from, tick);
        EXPECT_EQ(w.to, tick + 7);
        ASSERT_EQ(w.notes.size(), 1u) << tick;
        EXPECT_EQ(w.notes[0].start, 480u) << tick;
        // The range is that of the list as a whole, so the highest key is 62 although the window
        // holds only key 60.
        EXPECT_EQ(w.lowest, 60);
        EXPECT_EQ(w.highest, 62);
    }
    EXPECT_TRUE(current(first, 728, 0).notes.empty()) << "728 starts the scan, and nothing is near";
    // The second note runs from 2000 to 2100. At 1993 the window reaches exactly 2000, at 1992
    // only 1999; at 2106 the tick is still below 2100 + 7, at 2107 it is not.
    EXPECT_EQ(current(first, 1993, 0).notes.at(0).start, 2000u);
    EXPECT_TRUE(current(first, 1992, 0).notes.empty());
    EXPECT_EQ(current(first, 2106, 0).notes.at(0).start, 2000u);
    EXPECT_TRUE(current(first, 2107, 0).notes.empty());

    // At 1500 the shorter note has been over since 960, so the scan must step past it to the
    // longer one that started at the same tick.
    const LearnCore chord = coreWith({{0, 960, 60}, {0, 2000, 64}});
    const MidiWindow held = current(chord, 1500, 0);
    ASSERT_EQ(held.notes.size(), 1u);
    EXPECT_EQ(held.notes[0].length, 2000u);

    const LearnCore none = coreWith({});
    const MidiWindow empty = current(none, 1234, 0);
    EXPECT_EQ(empty.from, 1234u);
    EXPECT_EQ(empty.to, 1241u);
    EXPECT_TRUE(empty.notes.empty());
    EXPECT_EQ(empty.lowest, 127);
    EXPECT_EQ(empty.highest, 0);

    // A list index outside 0 to 15 gives the same answer as an empty list, and the window still
    // carries the requested end.
    for (int list : {-1, 16, 1000}) {
        const MidiWindow c = first.getCurrent(500, list);
        EXPECT_TRUE(c.notes.empty());
        EXPECT_EQ(c.lowest, 127);
        EXPECT_EQ(c.highest, 0);
        const MidiWindow w = first.getWindow(0, 5000, list);
        EXPECT_TRUE(w.notes.empty());
        EXPECT_EQ(w.lowest, 127);
        EXPECT_EQ(w.highest, 0);
        EXPECT_EQ(w.to, 5000u);
    }
    LearnCore unloaded;
    EXPECT_TRUE(unloaded.getCurrent(0, 0).notes.empty());
}

// A note belongs to the range when it starts before the end and stops at or after the beginning.
// The note from 50 to 60 is thus in 60..200 but not in 61..201, and the note at 200 is in the
// second range but not in the first.
TEST(LearnCore, WindowOfARange)
{
    const LearnCore core = coreWith({{0, 100, 60}, {50, 10, 61}, {200, 50, 62}, {400, 0, 63}});
    auto starts = [&](uint32_t from, uint32_t to) {
        std::vector<uint32_t> out;
        for (const Note& n : core.getWindow(from, to, 0).notes)
            out.push_back(n.start);
        return out;
    };
    EXPECT_EQ(starts(0, 1), std::vector<uint32_t>({0}));
    EXPECT_EQ(starts(60, 200), std::vector<uint32_t>({0, 50}));
    EXPECT_EQ(starts(61, 201), std::vector<uint32_t>({0, 200}));
    EXPECT_EQ(starts(250, 400), std::vector<uint32_t>({200}));
    // A note of length 0 is found when the range begins on its tick, as its end equals the
    // beginning.
    EXPECT_EQ(starts(400, 401), std::vector<uint32_t>({400}));
    EXPECT_TRUE(starts(401, 1000).empty());
}

// The reference: the first-note rule, then a linear search of the whole
// list for the first note in start order within the tolerance.
std::vector<Note> referenceCurrent(const LearnCore& core, uint32_t tick, int list)
{
    // The notes come from the core's own list, so this checks the search alone and not how notes
    // were paired.
    const LearnCore::NoteList& l = core.list(list);
    if (l.notes.empty())
        return {};
    // Signed 64-bit arithmetic keeps ticks below 7 from wrapping round to huge values, which would
    // skip the first-note rule.
    if (int64_t(tick) - 7 <= int64_t(l.firstEnd))
        return {l.notes.front()};
    for (const Note& n : l.notes)
        if (uint64_t(n.start) <= uint64_t(tick) + 7 && uint64_t(n.start) + n.length + 7 > tick)
            return {n};
    return {};
}

// The seed is fixed, so a failing round and tick can be reproduced.
TEST(LearnCore, CurrentMatchesABruteForceReference)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::array<int, 3>> notes;
        int start = static_cast<int>(rng() % 50);
        const int count = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < count; ++i) {
            // Starts never go down, and a step of 0 puts notes on the same tick. Odd rounds draw
            // lengths up to 399, so that long notes reach over many later starts; even rounds stay
            // below 30 and leave gaps.
            start += static_cast<int>(rng() % 40);
            notes.push_back({start, static_cast<int>(rng() % (round % 2 ? 400 : 30)), 30 + static_cast<int>(rng() % 60)});
        }
        const LearnCore core = coreWith(notes, 1 + round % 3);
        const int list = round % 3 == 2 ? 1 : 0;
        // The last note ends less than 400 ticks after its start, so running on to 500 also covers
        // the stretch where nothing is near.
        for (uint32_t tick = 0; tick < static_cast<uint32_t>(start + 500); ++tick) {
            const std::vector<Note> expected = referenceCurrent(core, tick, list);
            const MidiWindow got = core.getCurrent(tick, list);
            ASSERT_EQ(got.notes.size(), expected.size()) << "round " << round << " tick " << tick;
            if (!expected.empty()) {
                ASSERT_EQ(got.notes[0].start, expected[0].start) << "round " << round << " tick " << tick;
                ASSERT_EQ(got.notes[0].length, expected[0].length);
                ASSERT_EQ(got.notes[0].key, expected[0].key);
            }
        }
    }
}

} // namespace
