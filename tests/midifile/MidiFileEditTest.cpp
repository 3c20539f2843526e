/*
 * Exercises how MidiFile converts between ticks and seconds, adds events, and merges, splits,
 * sorts and links tracks. Most tests build a small file in memory, apply an operation and compare
 * ticks, bytes or seconds with values worked out by hand. Two property tests get random files from
 * tempoFile, which notes each tempo change in a TempoReference while adding it; one compares the
 * seconds with that reference, the other writes the files to disk and compares them with what
 * python3-mido computes. Where an operation must leave events alone, arrangement is taken before
 * and after it.
 */
#include "WriteTestSupport.h"

#include "midifile/MidiFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>

using namespace writetest;

namespace {

// Packs the low 24 bits of micro, high byte first, behind the tempo meta's type and length. 500000
// is 0x07A120 and so ends in 07 A1 20. Bits above the 24th are dropped, so callers keep to
// 0xFFFFFF at most; 0 is allowed and serves the zero-tempo test.
Bytes tempoBytes(int micro)
{
    return {0xFF, 0x51, 0x03, static_cast<unsigned char>(micro >> 16), static_cast<unsigned char>(micro >> 8),
            static_cast<unsigned char>(micro)};
}

// The order of the events of a track as (tick, bytes), for comparing
// arrangements before and after an operation.
std::vector<std::vector<std::pair<int, Bytes>>> arrangement(const MidiFile& file)
{
    // Sequence numbers, seconds and track fields are left out, so files that differ in those alone
    // compare equal. Ticks are taken as stored, so the same music in delta and in absolute form
    // compares unequal.
    std::vector<std::vector<std::pair<int, Bytes>>> out;
    for (int t = 0; t < file.getTrackCount(); ++t) {
        out.emplace_back();
        for (int i = 0; i < file[t].size(); ++i)
            out.back().emplace_back(file[t][i].tick, Bytes(file[t][i].begin(), file[t][i].end()));
    }
    return out;
}

// Seconds at a tick worked out from the tempo changes alone: each tempo
// applies to the ticks after its own, 120 beats a minute before the first.
struct TempoReference {
    int tpq;
    // The walk in seconds() relies on the map's ascending key order; tempoFile fills it by
    // assignment, which is what makes a later tempo at the same tick replace an earlier one.
    std::map<int, int> changes; // tick -> microseconds per quarter (the last at a tick wins)

    // Adds up whole stretches between changes, then the open stretch up to the tick. With tpq 480
    // and changes {0: 1000000, 480: 500000}, tick 960 gives 0 for the empty stretch at 0, 1.0 for
    // ticks 0 to 480, and 0.5 for the rest: 1.5 seconds.
    double seconds(long tick) const
    {
        double total = 0.0;
        long from = 0;
        int micro = 500000;
        for (const auto& [at, next] : changes) {
            // A change at the queried tick affects later ticks alone, so the walk can stop on
            // equality; the return line then counts the stretch up to the tick at the tempo in
            // force before it.
            if (at >= tick)
                break;
            // The cast comes before the multiplication, so ticks times microseconds is worked out
            // in double and no later division cuts off a fraction.
            total += static_cast<double>(at - from) * micro / 1e6 / tpq;
            from = at;
            micro = next;
        }
        return total + static_cast<double>(tick - from) * micro / 1e6 / tpq;
    }
};

// A file with notes in several tracks and tempo changes in track 0.
MidiFile tempoFile(std::mt19937& rng, TempoReference& reference)
{
    // Both bounds are inclusive. The generator is held by reference, so each pick advances the
    // caller's sequence and successive rounds get different files from one seed.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    MidiFile file;
    reference.tpq = pick(24, 960);
    reference.changes.clear();
    file.setTPQ(reference.tpq);
    const int tracks = pick(1, 4);
    // A new file already has one track, so one fewer is added; for a single track this passes 0,
    // which adds nothing.
    file.addTrack(tracks - 1);
    for (int t = 0; t < tracks; ++t) {
        // One track in four starts a little after tick 0, so the stretch before its first event
        // has to be counted as well.
        int tick = pick(0, 3) == 0 ? pick(1, 100) : 0;
        for (int n = pick(1, 60); n > 0; --n) {
            if (t == 0 && pick(0, 3) == 0) {
                // One tempo in five comes from the whole 24-bit range, the others from 200000 to
                // 1500000, which is 300 down to 40 beats a minute. Zero is kept out because the
                // time map passes over such a tempo while the reference would apply it.
                const int micro = pick(0, 4) == 0 ? pick(1, 0xFFFFFF) : pick(200000, 1500000);
                Bytes tempo = tempoBytes(micro);
                file.addEvent(0, tick, tempo);
                // Two tempos can fall on the same tick, since the tick stands still about one time
                // in three. Events are added in that order, so the overwritten entry matches the
                // tempo that ends up last in the track.
                reference.changes[tick] = micro;
            } else {
                file.addNoteOn(t, tick, t, pick(0, 127), pick(1, 127));
            }
            tick += pick(0, 2) == 0 ? 0 : pick(1, 2000);
        }
        // Each track gets an end event even when it has no other use for one, so the list of ticks
        // gathered from a generated file is never empty.
        Bytes end = {0xFF, 0x2F, 0x00};
        file.addEvent(t, tick, end);
    }
    return file;
}

// Only makes up a name and creates nothing; whoever writes the file also removes it. The random
// number keeps test runs that share the temporary folder apart.
std::string uniquePath(const std::string& stem)
{
    std::random_device device;
    return (std::filesystem::temp_directory_path() / (stem + std::to_string(device()) + ".mid")).string();
}

} // namespace

// ---- time map ---------------------------------------------------------------

TEST(MidiFileTimeMap, TimesFromTheDivisionAndTempos)
{
    MidiFile plain;
    plain.setTPQ(480);
    plain.addNoteOn(0, 0, 0, 60, 64);
    plain.addNoteOn(0, 960, 0, 62, 64);
    plain.addNoteOff(0, 1920, 0, 62);
    // Without a tempo event 120 beats a minute apply: 960 ticks are two quarters of half a second
    // each.
    EXPECT_DOUBLE_EQ(plain.getTimeInSeconds(960), 1.0);
    // The two-argument form takes a track and an event index, not a tick: event 1 of track 0 lies
    // at tick 960.
    EXPECT_DOUBLE_EQ(plain.getTimeInSeconds(0, 1), 1.0);
    // The seconds field is filled in by the map that the queries above caused to be built; no
    // explicit build is needed first.
    EXPECT_DOUBLE_EQ(plain[0][2].seconds, 2.0);
    EXPECT_DOUBLE_EQ(plain.getTotalTimeInQuarters(), 4.0);
    EXPECT_DOUBLE_EQ(plain.getTotalTimeInSeconds(), 2.0);
    EXPECT_EQ(plain.getTotalTimeInTicks(), 1920);

    MidiFile tempo;
    tempo.setTPQ(480);
    // 0x0F4240 is 1000000 microseconds per quarter, so 480 ticks last one second.
    Bytes sixty = {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};
    tempo.addEvent(0, 0, sixty);
    tempo.addNoteOn(0, 480, 0, 60, 64);
    tempo.addNoteOn(0, 960, 0, 60, 64);
    EXPECT_DOUBLE_EQ(tempo.getTimeInSeconds(480), 1.0);
    EXPECT_DOUBLE_EQ(tempo.getTimeInSeconds(960), 2.0);
    tempo.addTempo(0, 480, 120.0); // applies from the next later tick
    // addTempo appended the event behind the note at 960, so the list must be put back in tick
    // order. Tick 960 then costs 1.0 second up to 480 and 0.5 after it.
    tempo.sortTracks();
    EXPECT_DOUBLE_EQ(tempo.getTimeInSeconds(480), 1.0);
    EXPECT_DOUBLE_EQ(tempo.getTimeInSeconds(960), 1.5);
}

// With 1000 ticks per quarter at 60 beats a minute a tick is a millisecond, so the expected values
// can be read off directly. The last event, at tick 1000, ends the range: it still converts, while
// 1001 gives -1.
TEST(MidiFileTimeMap, InterpolationAndItsLimits)
{
    MidiFile file;
    file.setTPQ(1000);
    file.addTempo(0, 0, 60.0);
    file.addNoteOn(0, 1000, 0, 60, 64);
    const std::vector<std::pair<int, double>> seconds = {
        {0, 0.0}, {600, 0.6}, {1000, 1.0}, {1001, -1.0}, {-1, -1.0}};
    for (const auto& [tick, expected] : seconds) {
        EXPECT_DOUBLE_EQ(file.getTimeInSeconds(tick), expected) << tick;
        EXPECT_DOUBLE_EQ(file.linearSecondInterpolationAtTick(tick), expected) << tick;
    }
    // Fractions of a tick are cut, not rounded: 0.9999 seconds is tick 999.9 and gives 999.
    // Not-a-number and infinity get the same -1 as other times out of range.
    const std::vector<std::pair<double, int>> ticks = {
        {0.25, 250}, {0.0, 0}, {1.0, 1000}, {0.9999, 999}, {1.5, -1}, {-0.1, -1},
        {std::numeric_limits<double>::quiet_NaN(), -1}, {HUGE_VAL, -1}};
    for (const auto& [time, expected] : ticks) {
        EXPECT_EQ(file.getAbsoluteTickTime(time), expected) << time;
        EXPECT_EQ(file.linearTickInterpolationAtSecond(time), expected) << time;
    }

    MidiFile late; // nothing before the first event's tick can be converted
    late.setTPQ(480);
    late.addNoteOn(0, 480, 0, 60, 64);
    late.addNoteOn(0, 960, 0, 60, 64);
    // The silent stretch before the first event still counts, so tick 480 is at 0.5 seconds. Tick
    // 100 and 0.25 seconds, which would be tick 240, lie before that event and give -1.
    EXPECT_DOUBLE_EQ(late.getTimeInSeconds(480), 0.5);
    EXPECT_DOUBLE_EQ(late.getTimeInSeconds(100), -1.0);
    EXPECT_EQ(late.getAbsoluteTickTime(0.25), -1);
}

// Building the map needs the events of all tracks in absolute time order, which the file itself
// may not have. Each case has a property that a careless join, sort and split on the file would
// lose.
TEST(MidiFileTimeMap, QueriesLeaveTheTracksAsTheyAre)
{
    struct Case {
        const char* what;
        std::function<void(MidiFile&)> prepare;
    };
    const std::vector<Case> cases = {
        {"split, delta ticks, trailing empty track",
         [](MidiFile& f) {
             // Four tracks, the last without events: rebuilding the lists from the events' track
             // fields would have no trace of it.
             f.addTrack(3);
             f.addTempo(0, 0, 90.0);
             f.addNoteOn(1, 0, 0, 60, 64);
             f.addNoteOff(1, 480, 0, 60);
             f.addNoteOn(2, 240, 1, 64, 64);
             f.addNoteOn(2, 240, 1, 67, 64);
             f.deltaTicks();
         }},
        {"every event of both tracks says track 0",
         [](MidiFile& f) {
             f.addTrack();
             f.addNoteOn(0, 100, 0, 60, 64);
             // The event is pushed straight into list 1 while its track field says 0. Splitting by
             // track fields would move it to list 0.
             MidiEvent e;
             e.makeNoteOn(0, 61, 64);
             e.tick = 50;
             e.track = 0;
             f[1].push_back(e);
         }},
        {"unsorted list", [](MidiFile& f) {
             // Tick 900 stands before tick 100 and has to stay there, so a sort left in place
             // would show.
             f.addNoteOn(0, 900, 0, 60, 64);
             f.addNoteOn(0, 100, 0, 61, 64);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiFile file;
        file.setTPQ(480);
        c.prepare(file);
        const auto before = arrangement(file);
        const bool delta = file.isDeltaTicks();
        // The return values don't matter here; the calls are made for their effect on the tracks,
        // which has to be none.
        file.getTimeInSeconds(240);
        file.getAbsoluteTickTime(0.1);
        file.getTotalTimeInSeconds();
        file.buildTimeMap();
        EXPECT_EQ(arrangement(file), before);
        EXPECT_EQ(file.isDeltaTicks(), delta);
        EXPECT_TRUE(file.hasSplitTracks());
    }

    MidiFile split;
    split.setTPQ(480);
    split.addTrack();
    split.addTempo(0, 0, 60.0);
    split.addNoteOn(1, 240, 0, 60, 64);
    split.addNoteOff(1, 480, 0, 60);
    split.deltaTicks();
    split.buildTimeMap();
    // The tempo in track 0 governs track 1 too: 240 ticks at one second per 480 are 0.5. The
    // second note also stores a delta of 240, but its seconds count from the start of the file,
    // hence 1.0.
    EXPECT_DOUBLE_EQ(split[1][0].seconds, 0.5);
    EXPECT_DOUBLE_EQ(split[1][1].seconds, 1.0);
}

// Covers files for which no time can be worked out. Conversions answer -1, whereas the total
// length of a file without events is 0.
TEST(MidiFileTimeMap, NothingToDivideBy)
{
    MidiFile empty;
    EXPECT_DOUBLE_EQ(empty.getTimeInSeconds(0), -1.0);
    EXPECT_EQ(empty.getAbsoluteTickTime(0.0), -1);
    EXPECT_DOUBLE_EQ(empty.linearSecondInterpolationAtTick(0), -1.0);
    EXPECT_EQ(empty.linearTickInterpolationAtSecond(0.0), -1);
    EXPECT_DOUBLE_EQ(empty.getTotalTimeInSeconds(), 0.0);
    EXPECT_DOUBLE_EQ(empty.getTimeInSeconds(0, 0), -1.0);

    // A file whose header gives a division of 0.
    MidiFile zero;
    // A note-on at tick 0 and its note-off 0x60, or 96, ticks later, followed by the end of track.
    ASSERT_TRUE(readBytes(zero, smf(0, 0, {{0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}})));
    ASSERT_EQ(zero.getTPQ(), 0);
    EXPECT_DOUBLE_EQ(zero.getTimeInSeconds(96), -1.0);
    EXPECT_EQ(zero.getAbsoluteTickTime(0.5), -1);
    EXPECT_DOUBLE_EQ(zero.getTotalTimeInQuarters(), -1.0);
    EXPECT_DOUBLE_EQ(zero.getTotalTimeInSeconds(), -1.0);
    zero.setTPQ(0); // refused
    EXPECT_EQ(zero.getTPQ(), 0);
    // A usable division repairs the file: 96 ticks are now one quarter of 0.5 seconds. The failed
    // answers given under division 0 must not be remembered.
    zero.setTPQ(96);
    EXPECT_DOUBLE_EQ(zero.getTimeInSeconds(96), 0.5);

    // A tempo of 0 would stop time: it is passed over.
    MidiFile stopped;
    stopped.setTPQ(480);
    Bytes zeroTempo = tempoBytes(0);
    stopped.addEvent(0, 0, zeroTempo);
    stopped.addNoteOn(0, 480, 0, 60, 64);
    stopped.addNoteOn(0, 960, 0, 60, 64);
    EXPECT_DOUBLE_EQ(stopped.getTimeInSeconds(480), 0.5);
    // At the default tempo 0.75 seconds are one and a half quarters, so 720 ticks.
    EXPECT_EQ(stopped.getAbsoluteTickTime(0.75), 720);
}

// A query between the changes makes sure that a map exists each time, so a change that failed to
// discard it would give the earlier answer.
TEST(MidiFileTimeMap, ChangesThatMakeTheMapStale)
{
    MidiFile file;
    file.setTPQ(480);
    file.addTrack();
    file.addTempo(1, 0, 60.0);
    file.addNoteOn(0, 480, 0, 60, 64);
    EXPECT_DOUBLE_EQ(file.getTimeInSeconds(480), 1.0);

    // Half the ticks per quarter makes tick 480 two quarters, at one second each from the tempo in
    // track 1.
    file.setTPQ(240);
    EXPECT_DOUBLE_EQ(file.getTimeInSeconds(480), 2.0);
    // The two quarters remain, but at the default half second each.
    file.deleteTrack(1); // the tempo goes with its track
    EXPECT_DOUBLE_EQ(file.getTimeInSeconds(480), 1.0);
    file.setMillisecondTicks(); // taken as ticks per quarter as well
    EXPECT_EQ(file.getTPQ(), 59176);
    EXPECT_DOUBLE_EQ(file.getTimeInSeconds(480), 480 * 0.5 / 59176);
    file.setTPQ(480);
    file.addNoteOn(0, 960, 0, 60, 64);
    EXPECT_DOUBLE_EQ(file.getTotalTimeInSeconds(), 1.0);
}

// The original runs at 60 beats a minute up to tick 480 and at 240 after it. Tick 720 is therefore
// 1.0 plus half a quarter of 0.25 seconds, 1.125 in all.
TEST(MidiFileTimeMap, CopiesAnswerLikeTheirOriginal)
{
    MidiFile original;
    original.setTPQ(480);
    original.addTempo(0, 0, 60.0);
    original.addTempo(0, 480, 240.0);
    original.addNoteOn(0, 960, 0, 60, 64);
    original.buildTimeMap();

    // By its own map tick 960 would be ten quarters, or 5 seconds, so an assignment that kept this
    // map would be noticed.
    MidiFile other; // a target with a map of its own
    other.setTPQ(96);
    other.addNoteOn(0, 960, 0, 60, 64);
    other.buildTimeMap();

    MidiFile copy(original);
    other = original;
    MidiFile moved(std::move(copy));
    for (MidiFile* file : {&other, &moved}) {
        for (int tick : {0, 240, 480, 720, 960}) {
            EXPECT_DOUBLE_EQ(file->getTimeInSeconds(tick), original.getTimeInSeconds(tick)) << tick;
        }
        EXPECT_DOUBLE_EQ(file->getTimeInSeconds(720), 1.125);
    }
}

// Property: against a reference worked out from the tempo changes alone.
TEST(MidiFileTimeMap, MatchesAReferenceOnGeneratedFiles)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        TempoReference reference;
        MidiFile file = tempoFile(rng, reference);
        file.buildTimeMap();
        std::vector<int> ticks;
        for (int t = 0; t < file.getTrackCount(); ++t)
            for (int i = 0; i < file[t].size(); ++i) {
                const MidiEvent& e = file[t][i];
                // The tolerance is 1e-9 near the start and grows with the time itself, as rounding
                // errors add up over long files.
                ASSERT_NEAR(e.seconds, reference.seconds(e.tick), 1e-9 * (1 + e.seconds));
                ticks.push_back(e.tick);
            }
        std::sort(ticks.begin(), ticks.end());
        // Events of several tracks often share a tick; each tick is asked about once.
        ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
        double previous = -1.0;
        for (int tick : ticks) {
            const double s = file.getTimeInSeconds(tick);
            ASSERT_GE(s, previous);
            previous = s;
            // At an event's own tick the way back must be exact, with no allowance for rounding.
            ASSERT_EQ(file.getAbsoluteTickTime(s), tick);
        }
        // Between the event ticks, too.
        for (int n = 0; n < 50; ++n) {
            const int tick = std::uniform_int_distribution<int>(ticks.front(), ticks.back())(rng);
            const double s = file.getTimeInSeconds(tick);
            ASSERT_NEAR(s, reference.seconds(tick), 1e-9 * (1 + s));
            const int back = file.getAbsoluteTickTime(s);
            // Between events the seconds may fall a hair short of a whole tick and be cut to the
            // one below, so a difference of one is accepted.
            ASSERT_LE(std::abs(back - tick), 1);
        }
    }
}

// Property: the same seconds as python3-mido gives for every event.
TEST(MidiFileTimeMap, AgreesWithMido)
{
    // The Debian interpreter first: its packages hold python3-mido.
    std::string python;
    // Each candidate is tried by importing the module, since an interpreter on its own is not
    // enough. An exit status of 0 picks it and ends the search.
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        if (std::system((std::string(candidate) + " -c 'import mido' >/dev/null 2>&1").c_str()) == 0) {
            python = candidate;
            break;
        }
    }
    if (python.empty())
        GTEST_SKIP() << "python3-mido is not installed";
    // The merged tracks give each message's delta in ticks, and iterating the file gives the same
    // messages with deltas in seconds, so zip pairs the two and running sums make both absolute.
    // repr prints enough digits to restore the exact double.
    const char* script =
        "import sys, mido\n"
        "mid = mido.MidiFile(sys.argv[1])\n"
        "tick = 0; sec = 0.0\n"
        "for raw, timed in zip(mido.merge_tracks(mid.tracks), mid):\n"
        "    tick += raw.time; sec += timed.time\n"
        "    print(tick, repr(sec))\n";
    const std::string scriptPath = uniquePath("timemap-mido-") + ".py";
    { std::ofstream(scriptPath) << script; }

    std::mt19937 rng(4242);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TempoReference reference;
        MidiFile file = tempoFile(rng, reference);
        const std::string path = uniquePath("timemap-");
        ASSERT_EQ(file.write(path), 1);
        const std::string command = python + " " + scriptPath + " " + path;
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        size_t got;
        // Reads until the script closes its output. Closing the pipe earlier could break the
        // script off in the middle of a write.
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        // A status of 0 means that the script got through the whole file; the file can be removed
        // once this call has waited for it to finish.
        ASSERT_EQ(::pclose(pipe), 0);
        std::filesystem::remove(path);

        std::istringstream lines(output);
        long tick;
        double seconds;
        int compared = 0;
        while (lines >> tick >> seconds) {
            ASSERT_NEAR(file.getTimeInSeconds(static_cast<int>(tick)), seconds, 1e-9 * (1 + seconds)) << tick;
            ++compared;
        }
        // Output that doesn't parse would end the loop at once, and the round would pass with
        // nothing compared.
        EXPECT_GT(compared, 0);
    }
    std::filesystem::remove(scriptPath);
}

// ---- adders -----------------------------------------------------------------

TEST(MidiFileEdit, AddersBuildTheirMessages)
{
    const std::string long200(200, 't');
    // 81 48 is the length 200 as a variable-length value: 1 * 128 + 72. One length byte holds no
    // more than 127.
    Bytes head200 = {0xFF, 0x01, 0x81, 0x48};
    Bytes lyric200 = {0xFF, 0x05, 0x81, 0x48};
    head200.insert(head200.end(), long200.begin(), long200.end());
    lyric200.insert(lyric200.end(), long200.begin(), long200.end());

    // add returns the index of the new event, and expected holds the complete message, including a
    // meta event's length bytes.
    struct Case {
        const char* what;
        std::function<int(MidiFile&)> add;
        Bytes expected;
    };
    // A bend is a 14-bit value sent low seven bits first: 1.0 gives 7F 7F, or 16383, and the
    // centre 00 40, or 64 * 128 = 8192. Values and channels out of range are held at the nearest
    // limit. A meta type loses its top bit, so 0xA1 becomes 0x21.
    const std::vector<Case> cases = {
        {"bend 1.0", [](MidiFile& f) { return f.addPitchBend(0, 0, 0, 1.0); }, {0xE0, 0x7F, 0x7F}},
        {"bend 0.0", [](MidiFile& f) { return f.addPitchBend(0, 0, 0, 0.0); }, {0xE0, 0x00, 0x40}},
        {"bend -1.0", [](MidiFile& f) { return f.addPitchBend(0, 0, 0, -1.0); }, {0xE0, 0x00, 0x00}},
        {"bend 2.0 is held", [](MidiFile& f) { return f.addPitchBend(0, 0, 0, 2.0); }, {0xE0, 0x7F, 0x7F}},
        {"bend 1e300", [](MidiFile& f) { return f.addPitchBend(0, 0, 0, 1e300); }, {0xE0, 0x7F, 0x7F}},
        {"bend -1e300", [](MidiFile& f) { return f.addPitchBend(0, 0, 0, -1e300); }, {0xE0, 0x00, 0x00}},
        {"bend NaN is the centre",
         [](MidiFile& f) { return f.addPitchBend(0, 0, 0, std::numeric_limits<double>::quiet_NaN()); },
         {0xE0, 0x00, 0x40}},
        {"bend channel 20 is held", [](MidiFile& f) { return f.addPitchBend(0, 0, 20, 0.0); }, {0xEF, 0x00, 0x40}},
        {"bend channel -3 is held", [](MidiFile& f) { return f.addPitchBend(0, 0, -3, 0.0); }, {0xE0, 0x00, 0x40}},
        {"meta of 200 bytes",
         [&](MidiFile& f) { return f.addMetaEvent(0, 0, 1, long200.c_str()); }, head200},
        {"lyric of 200 bytes", [&](MidiFile& f) { return f.addLyric(0, 0, long200); }, lyric200},
        {"meta type keeps 7 bits",
         [](MidiFile& f) { Bytes d = {1}; return f.addMetaEvent(0, 0, 0xA1, d); }, {0xFF, 0x21, 0x01, 0x01}},
        {"empty meta text", [](MidiFile& f) { return f.addMetaEvent(0, 0, 6, nullptr); }, {0xFF, 0x06, 0x00}},
        {"copyright", [](MidiFile& f) { return f.addCopyright(0, 0, "c"); }, {0xFF, 0x02, 0x01, 'c'}},
        {"track name", [](MidiFile& f) { return f.addTrackName(0, 0, "n"); }, {0xFF, 0x03, 0x01, 'n'}},
        {"instrument", [](MidiFile& f) { return f.addInstrumentName(0, 0, "i"); }, {0xFF, 0x04, 0x01, 'i'}},
        {"marker", [](MidiFile& f) { return f.addMarker(0, 0, "m"); }, {0xFF, 0x06, 0x01, 'm'}},
        {"cue", [](MidiFile& f) { return f.addCue(0, 0, "q"); }, {0xFF, 0x07, 0x01, 'q'}},
        {"tempo", [](MidiFile& f) { return f.addTempo(0, 0, 120.0); }, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
        {"note-on", [](MidiFile& f) { return f.addNoteOn(0, 0, 2, 60, 100); }, {0x92, 0x3C, 0x64}},
        {"note-off", [](MidiFile& f) { return f.addNoteOff(0, 0, 2, 60, 5); }, {0x82, 0x3C, 0x05}},
        {"note-off as note-on", [](MidiFile& f) { return f.addNoteOff(0, 0, 2, 60); }, {0x92, 0x3C, 0x00}},
        {"controller", [](MidiFile& f) { return f.addController(0, 0, 1, 64, 127); }, {0xB1, 0x40, 0x7F}},
        {"patch", [](MidiFile& f) { return f.addPatchChange(0, 0, 3, 5); }, {0xC3, 0x05}},
        {"timbre", [](MidiFile& f) { return f.addTimbre(0, 0, 3, 5); }, {0xC3, 0x05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiFile file;
        // With one note already present the new event must be number 1, which tells a real index
        // from a plain 0.
        file.addNoteOn(0, 0, 0, 1, 1);
        ASSERT_EQ(c.add(file), 1);
        EXPECT_EQ(Bytes(file[0][1].begin(), file[0][1].end()), c.expected);
        EXPECT_EQ(file[0][1].track, 0);
    }
}

TEST(MidiFileEdit, AddersRefuseWhatTheyCannotAdd)
{
    MidiFile file;
    Bytes data = {0x90, 0x3C, 0x40};
    // A new file has track 0 alone, so 1, -1 and 5 name no list.
    EXPECT_EQ(file.addEvent(1, 0, data), -1);
    EXPECT_EQ(file.addEvent(-1, 0, data), -1);
    EXPECT_EQ(file.addNoteOn(5, 0, 0, 60, 64), -1);
    EXPECT_EQ(file.addTempo(0, 0, 0.0), -1);
    EXPECT_EQ(file.addTempo(0, 0, -5.0), -1);
    MidiEvent stray(0x90, 0x3C, 0x40);
    stray.track = 7;
    EXPECT_EQ(file.addEvent(stray), -1);
    // A refusal must leave nothing behind, not even an empty event.
    EXPECT_EQ(file[0].size(), 0);

    // addEvent of an event keeps its fields, and goes to list 0 when joined.
    file.addTrack();
    stray.track = 1;
    stray.tick = 33;
    stray.seq = 9;
    stray.seconds = 2.5;
    ASSERT_EQ(file.addEvent(stray), 0);
    EXPECT_EQ(file[1][0].tick, 33);
    EXPECT_EQ(file[1][0].seq, 9);
    EXPECT_DOUBLE_EQ(file[1][0].seconds, 2.5);
    file.joinTracks();
    // A joined file has a single list, so a track field that names no list is no obstacle: the
    // event goes behind the joined one as number 1 and keeps its field.
    stray.track = 5;
    EXPECT_EQ(file.addEvent(stray), 1);
    EXPECT_EQ(file[0][1].track, 5);
}

// ---- tracks -----------------------------------------------------------------

TEST(MidiFileEdit, MergeTracks)
{
    // Makes the same file anew for each part, because a merge changes the file it works on.
    auto threeTracks = []() {
        MidiFile f;
        f.addTrack(2);
        f.addNoteOn(0, 0, 0, 60, 64);
        f.addNoteOn(0, 200, 0, 61, 64);
        f.addNoteOn(1, 100, 1, 70, 64);
        f.addNoteOn(1, 300, 1, 71, 64);
        f.addNoteOn(2, 50, 2, 80, 64);
        return f;
    };
    MidiFile file = threeTracks();
    // The notes of both tracks are interleaved by tick, take track field 0, and the former track 2
    // moves up to place 1.
    file.mergeTracks(0, 1);
    ASSERT_EQ(file.getTrackCount(), 2);
    std::vector<int> ticks, fields;
    for (int i = 0; i < file[0].size(); ++i) {
        ticks.push_back(file[0][i].tick);
        fields.push_back(file[0][i].track);
    }
    EXPECT_EQ(ticks, (std::vector<int>{0, 100, 200, 300}));
    EXPECT_EQ(fields, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(file[1][0].getKeyNumber(), 80);

    MidiFile reversed = threeTracks();
    reversed.mergeTracks(2, 0); // the merged track moves down one place
    ASSERT_EQ(reversed.getTrackCount(), 2);
    EXPECT_EQ(reversed[0][0].getKeyNumber(), 70);
    ASSERT_EQ(reversed[1].size(), 3);
    EXPECT_EQ(reversed[1][0].getKeyNumber(), 60);
    EXPECT_EQ(reversed[1][1].getKeyNumber(), 80);
    // The events keep the number the target had when the merge was asked for, although its list is
    // now at place 1.
    EXPECT_EQ(reversed[1][0].track, 2);

    MidiFile delta = threeTracks();
    delta.deltaTicks();
    delta.mergeTracks(0, 2);
    EXPECT_TRUE(delta.isDeltaTicks());
    EXPECT_EQ(delta[0][1].tick, 50);  // 0, 50, 200 as deltas
    EXPECT_EQ(delta[0][2].tick, 150);

    // The same track twice, a track past the last and a negative one: each pair leaves the file
    // untouched.
    for (auto [a, b] : std::vector<std::pair<int, int>>{{1, 1}, {0, 3}, {-1, 0}}) {
        MidiFile same = threeTracks();
        same.mergeTracks(a, b);
        EXPECT_EQ(same.getTrackCount(), 3) << a << "," << b;
        EXPECT_EQ(arrangement(same), arrangement(threeTracks()));
    }
}

TEST(MidiFileEdit, DeleteAndAddTracks)
{
    MidiFile one;
    one.addNoteOn(0, 0, 0, 60, 64);
    // A file keeps at least one track, so deleting the last one does nothing, and its event stays.
    one.deleteTrack(0);
    EXPECT_EQ(one.getTrackCount(), 1);
    EXPECT_EQ(one[0].size(), 1);

    MidiFile three;
    // The return value is the index of the last track, not the count: two more make three tracks,
    // hence 2. Zero and negative amounts add none and answer the same.
    EXPECT_EQ(three.addTrack(2), 2);
    EXPECT_EQ(three.addTrack(0), 2);
    EXPECT_EQ(three.addTrack(-4), 2);
    three.addNoteOn(2, 0, 0, 62, 64);
    three.deleteTrack(1);
    // Two tracks are left at this point, so 5 and -1 name none and change nothing.
    three.deleteTrack(5);
    three.deleteTrack(-1);
    ASSERT_EQ(three.getTrackCount(), 2);
    EXPECT_EQ(three[1][0].getKeyNumber(), 62);
    EXPECT_EQ(three.addTrack(), 2);
}

TEST(MidiFileEdit, SplitByTrack)
{
    MidiFile file;
    file.addTrack(2);
    // Ticks run against the track order, so the joined list is sorted by time to tracks 0, 1, 2
    // and the split has to tell the events apart by their fields.
    file.addNoteOn(2, 480, 0, 60, 100);
    file.addNoteOn(0, 0, 0, 50, 100);
    file.addNoteOn(1, 240, 0, 55, 100);
    const auto before = arrangement(file);
    file.joinTracks();
    ASSERT_TRUE(file.hasJoinedTracks());
    // The joined file has one list, so the count comes from the events: the highest track field,
    // 2, plus one.
    EXPECT_EQ(file.getTrackCountAsType1(), 3);
    EXPECT_EQ(file.getSplitTrack(2), 2);
    EXPECT_EQ(file.getSplitTrack(0, 1), 1);
    EXPECT_EQ(file.getSplitTrack(0, 9), -1);
    // Splitting in delta form has to go through absolute ticks, because an event's predecessor in
    // the joined list is not its predecessor in its own track.
    file.deltaTicks();
    file.splitTracks();
    ASSERT_TRUE(file.hasSplitTracks());
    EXPECT_TRUE(file.isDeltaTicks());
    file.absoluteTicks();
    EXPECT_EQ(arrangement(file), before);
    EXPECT_EQ(file.getTrackCountAsType1(), 3);
    EXPECT_EQ(file.getSplitTrack(1, 0), 1);
    EXPECT_EQ(file.getSplitTrack(0), 0);
    EXPECT_EQ(Bytes(file[2][0].begin(), file[2][0].end()), (Bytes{0x90, 0x3C, 0x64}));
    EXPECT_EQ(file[2][0].track, 2);
}

TEST(MidiFileEdit, SplitRefusesTrackFieldsWithoutAList)
{
    // -1 can't index a list, and 70000 would call for 70001 of them. The whole split is refused
    // and both events stay in the joined list.
    for (int field : {-1, 70000}) {
        SCOPED_TRACE(field);
        MidiFile file;
        file.addTrack();
        file.addNoteOn(0, 0, 0, 60, 64);
        file.addNoteOn(1, 10, 0, 61, 64);
        file.joinTracks();
        file[0][1].track = field;
        file.splitTracks();
        EXPECT_TRUE(file.hasJoinedTracks());
        EXPECT_EQ(file.getTrackCount(), 1);
        EXPECT_EQ(file[0].size(), 2);
    }
    // The second track had no events, so after the join nothing records that it existed.
    MidiFile single; // all events of track 0: nothing to split
    single.addTrack();
    single.addNoteOn(0, 0, 0, 60, 64);
    single.joinTracks();
    single.splitTracks();
    EXPECT_TRUE(single.hasJoinedTracks());
}

// Channel events go to the track one above their channel and the rest to track 0, so channel 9
// lands in track 10. The highest channel in use sets the count, 11, and the channels between get
// empty tracks.
TEST(MidiFileEdit, SplitByChannel)
{
    MidiFile file;
    file.addTrack();
    file.addTempo(0, 0, 100.0);
    file.addNoteOn(0, 10, 0, 60, 64);
    file.addNoteOn(1, 20, 9, 36, 64);
    file.addTrackName(1, 0, "drums");
    file.addNoteOff(1, 30, 9, 36);
    Bytes sysex = {0xF0, 0x01, 0xF7};
    file.addEvent(1, 5, sysex);
    file.deltaTicks();
    file.splitTracksByChannel();
    ASSERT_EQ(file.getTrackCount(), 11);
    EXPECT_TRUE(file.hasSplitTracks());
    EXPECT_TRUE(file.isDeltaTicks());
    file.absoluteTicks();
    EXPECT_EQ(file[0].size(), 3); // tempo, name, SysEx
    for (int i = 0; i < file[0].size(); ++i)
        EXPECT_GE(file[0][i][0], 0xF0);
    ASSERT_EQ(file[1].size(), 1);
    EXPECT_EQ(file[1][0].getKeyNumber(), 60);
    for (int t = 2; t <= 9; ++t)
        EXPECT_EQ(file[t].size(), 0) << t;
    ASSERT_EQ(file[10].size(), 2);
    EXPECT_EQ(file[10][0].tick, 20);
    EXPECT_EQ(file[10][1].tick, 30);
    EXPECT_EQ(file[10][0].track, 1); // track fields stay

    MidiFile metaOnly; // no channel events: two tracks
    metaOnly.addTrack();
    metaOnly.addTempo(1, 0, 100.0);
    metaOnly.splitTracksByChannel();
    EXPECT_EQ(metaOnly.getTrackCount(), 2);

    MidiFile format0; // a single list that was never joined stays as it is
    format0.addNoteOn(0, 0, 3, 60, 64);
    format0.splitTracksByChannel();
    EXPECT_EQ(format0.getTrackCount(), 1);
}

TEST(MidiFileEdit, SortOrdersByTickThenKind)
{
    MidiFile file;
    file.addNoteOn(0, 10, 0, 60, 64);
    file.addNoteOff(0, 0, 0, 61);
    Bytes end = {0xFF, 0x2F, 0x00};
    file.addEvent(0, 10, end);
    file.addController(0, 10, 0, 7, 100);
    // The explicit velocity makes this a real 0x80 message; the note-off at tick 0 gives none and
    // is stored as a 0x90 with velocity 0.
    file.addNoteOff(0, 10, 0, 60, 0);
    file.addTempo(0, 10, 120.0);
    file.addNoteOn(0, 5, 0, 62, 64);
    file.sortTracks();
    std::vector<std::string> order;
    for (int i = 0; i < file[0].size(); ++i)
        order.push_back(std::to_string(file[0][i].tick) + ":" + hexOf(Bytes(file[0][i].begin(), file[0][i].begin() + 1)));
    // At tick 10 the tempo comes first, then the controller, the note-off, the note-on and last
    // the end of track. A note thus ends before the same key starts again. Both metas read FF
    // here, so the checks below tell them apart.
    EXPECT_EQ(order, (std::vector<std::string>{"0:90", "5:90", "10:FF", "10:B0", "10:80", "10:90", "10:FF"}));
    EXPECT_TRUE(file[0].back().isEndOfTrack());
    EXPECT_TRUE(file[0][2].isTempo());
}

TEST(MidiFileEdit, LinksAcrossTheFile)
{
    MidiFile file;
    file.addTrack();
    file.addNoteOn(0, 0, 0, 60, 64);
    file.addNoteOff(0, 480, 0, 60);
    file.addNoteOn(1, 0, 0, 60, 64);
    file.addNoteOff(1, 240, 0, 60);
    // Both tracks play the same key on the same channel at the same time. Pairs are sought within
    // a track, or the durations of 480 and 240 would get mixed up.
    EXPECT_EQ(file.linkNotePairs(), 2);
    EXPECT_EQ(file[0][0].getTickDuration(), 480);
    EXPECT_EQ(file[1][0].getTickDuration(), 240);
    EXPECT_EQ(file.linkEventPairs(), 2);
    file.clearLinks();
    EXPECT_FALSE(file[0][0].isLinked());
    EXPECT_FALSE(file[1][1].isLinked());
}
