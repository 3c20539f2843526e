/*
 * Exercises how MidiFile reads Standard MIDI data from streams, hex text and named files, and what
 * it holds after success or failure. Tests mostly put a file together from header, chunk and track
 * bodies, read it through readBytes while CerrCapture holds back the error output, and compare
 * events, status and the exact report. The later tests turn to hostile input: memory is measured
 * with alloccount in a child process, and inputs are cut at many places. The last ones check that
 * a stream parsed in windows gives the same as one taken whole, and that read events can outlive
 * their file.
 */
#include "AllocCounter.h"
#include "CerrCapture.h"
#include "SmfBuilder.h"

#include "midifile/MidiFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

using namespace smftest;

namespace {

// The end-of-track meta with its own delta of 0, so that it falls on the tick of the event before
// it. Track bodies below are closed by appending it.
const Bytes kEot = {0x00, 0xFF, 0x2F, 0x00};

// Returns what read returns, 1 or 0. The string stream can tell its length, unlike
// UnseekableBuffer further down.
int readBytes(MidiFile& file, const Bytes& bytes)
{
    std::istringstream in(str(bytes));
    return file.read(in);
}

// Takes the message bytes alone; tick, track and sequence number have to be compared separately.
Bytes eventBytes(const MidiEvent& e) { return Bytes(e.begin(), e.end()); }

// Two tracks at 480 tpq: a tempo track and a part; notes of both tracks
// share tick 480.
Bytes twoTrackFile()
{
    // The delta 83 60 is 3 * 128 + 96 = 480, so this track's notes fall on 480 and 960.
    const Bytes t0 = Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // tempo at 0
                           0x83, 0x60, 0x90, 0x3C, 0x40,            // on at 480
                           0x83, 0x60, 0x80, 0x3C, 0x00}            // off at 960
        + kEot;
    // The delta 87 40 is 7 * 128 + 64 = 960, which takes tick 480 to 1440. Two of the messages
    // leave out their status byte and rely on the 0x91 before them.
    const Bytes t1 = Bytes{0x00, 0xFF, 0x03, 0x02, 'p', 'n', // name at 0
                           0x83, 0x60, 0x91, 0x40, 0x50,     // on at 480
                           0x00, 0x41, 0x50,                 // running status at 480
                           0x87, 0x40, 0x40, 0x00}           // (running) velocity 0 at 1440
        + kEot;
    return file(1, 480, {t0, t1});
}

TEST(MidiFileRead, FormatOneFileReadsWithAbsoluteTicksAndSequence)
{
    MidiFile f;
    ASSERT_EQ(readBytes(f, twoTrackFile()), 1);
    EXPECT_EQ(f.status(), 1);
    EXPECT_EQ(f.getTicksPerQuarterNote(), 480);
    ASSERT_EQ(f.getNumTracks(), 2);
    EXPECT_TRUE(f.isAbsoluteTicks());
    EXPECT_TRUE(f.hasSplitTracks());
    ASSERT_EQ(f.getEventCount(0), 4);
    ASSERT_EQ(f.getEventCount(1), 5);
    const int ticks0[] = {0, 480, 960, 960};
    const int ticks1[] = {0, 480, 480, 1440, 1440};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f[0][i].tick, ticks0[i]);
        // Sequence numbers start at 1, so 0 can stand for an event that has not been numbered.
        EXPECT_EQ(f[0][i].seq, i + 1);
        EXPECT_EQ(f[0][i].track, 0);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f[1][i].tick, ticks1[i]);
        EXPECT_EQ(f[1][i].seq, i + 5); // numbering runs on from track 0
        EXPECT_EQ(f[1][i].track, 1);
        EXPECT_FALSE(f[1][i].isLinked());
        EXPECT_EQ(f[1][i].seconds, 0.0);
    }
    // Running status is resolved on reading: the stored event has its status byte even where the
    // file left it out.
    EXPECT_EQ(eventBytes(f[1][2]), Bytes({0x91, 0x41, 0x50}));
    EXPECT_EQ(eventBytes(f[1][3]), Bytes({0x91, 0x40, 0x00}));
    EXPECT_EQ(eventBytes(f[1][1]), Bytes({0x91, 0x40, 0x50}));
    EXPECT_EQ(eventBytes(f[0][0]), Bytes({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
}

// At tick 480 the three note-ons stay in the order track 0, 1, 1. The end of track 0, at 960, ends
// up in the middle of the joined list, before the events of track 1 at 1440.
TEST(MidiFileRead, JoinKeepsTrackOrderAtEqualTicks)
{
    MidiFile f;
    ASSERT_EQ(readBytes(f, twoTrackFile()), 1);
    f.joinTracks();
    EXPECT_TRUE(f.hasJoinedTracks());
    ASSERT_EQ(f.getNumTracks(), 1);
    ASSERT_EQ(f.getEventCount(0), 9);
    // tick, track, first byte
    const int expected[9][3] = {{0, 0, 0xFF},    {0, 1, 0xFF},    {480, 0, 0x90},  {480, 1, 0x91},  {480, 1, 0x91},
                                {960, 0, 0x80},  {960, 0, 0xFF},  {1440, 1, 0x91}, {1440, 1, 0xFF}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(f[0][i].tick, expected[i][0]) << i;
        EXPECT_EQ(f[0][i].track, expected[i][1]) << i;
        EXPECT_EQ(f[0][i][0], expected[i][2]) << i;
    }
    // Joining a joined file must do nothing at all, so the addresses are compared and not just the
    // contents.
    std::vector<const MidiEvent*> before;
    for (int i = 0; i < f[0].size(); ++i)
        before.push_back(&f[0][i]);
    f.joinTracks();
    for (int i = 0; i < f[0].size(); ++i)
        EXPECT_EQ(&f[0][i], before[static_cast<size_t>(i)]);
}

TEST(MidiFileRead, DeltaAndAbsoluteTicks)
{
    MidiFile f;
    ASSERT_EQ(readBytes(f, twoTrackFile()), 1);
    f.deltaTicks();
    EXPECT_TRUE(f.isDeltaTicks());
    // The differences of 0, 480, 480, 1440, 1440; the first event counts from 0.
    const int deltas1[] = {0, 480, 0, 960, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f[1][i].tick, deltas1[i]);
    f.deltaTicks(); // already delta: unchanged
    EXPECT_EQ(f[1][3].tick, 960);

    // Joining delta ticks sorts by absolute time and gives delta ticks back.
    MidiFile joined(f);
    joined.joinTracks();
    EXPECT_TRUE(joined.isDeltaTicks());
    // Adding up the deltas as they come restores absolute ticks across both former tracks, whose
    // deltas had to be worked out anew for the joined order.
    int sum = 0;
    std::vector<int> absolute;
    for (int i = 0; i < joined[0].size(); ++i)
        absolute.push_back(sum += joined[0][i].tick);
    EXPECT_EQ(absolute, std::vector<int>({0, 0, 480, 480, 480, 960, 960, 1440, 1440}));

    f.absoluteTicks();
    const int ticks1[] = {0, 480, 480, 1440, 1440};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f[1][i].tick, ticks1[i]);

    f.clearSequence();
    EXPECT_EQ(f[1][0].seq, 0);
    f.markSequence();
    // Numbering runs through the tracks again from 1, so the first event of track 1 follows the
    // four of track 0.
    EXPECT_EQ(f[1][0].seq, 5);
}

TEST(MidiFileRead, CopiesMovesAndClearing)
{
    MidiFile f;
    ASSERT_EQ(readBytes(f, twoTrackFile()), 1);
    // Links are pointers between events of this file. In a copy they would point back into the
    // original, so a copy starts without them.
    f[0].linkNotePairs();
    MidiFile copy(f);
    ASSERT_EQ(copy.getNumTracks(), 2);
    EXPECT_NE(&copy[0][1], &f[0][1]);
    EXPECT_FALSE(copy[0][1].isLinked());
    EXPECT_TRUE(f[0][1].isLinked());

    // The address shows that a move hands over the events themselves and doesn't copy them.
    MidiEvent* first = &f[0][0];
    MidiFile moved(std::move(f));
    EXPECT_EQ(&moved[0][0], first);
    // The file moved from is left like a new one, with a single empty list, so it can still be
    // asked and used.
    EXPECT_EQ(f.getNumTracks(), 1);
    EXPECT_EQ(f.getEventCount(0), 0);

    MidiFile assigned;
    assigned = copy;
    EXPECT_EQ(assigned.getEventCount(1), 5);
    assigned = std::move(moved);
    EXPECT_EQ(&assigned[0][0], first);

    // Joined and delta are both put in place first, so that clear has a state to undo.
    assigned.joinTracks();
    assigned.deltaTicks();
    assigned.clear();
    EXPECT_EQ(assigned.getNumTracks(), 1);
    EXPECT_EQ(assigned.getEventCount(0), 0);
    EXPECT_TRUE(assigned.hasSplitTracks());
    EXPECT_TRUE(assigned.isAbsoluteTicks());
    EXPECT_EQ(assigned.getTicksPerQuarterNote(), 480);
}

TEST(MidiFileRead, FormatZeroWithRunningStatus)
{
    MidiFile f;
    // The second note and the second program change leave out their status bytes. A program change
    // takes one data byte, so the 07 after C2 05 is a complete message once its delta is read.
    const Bytes body = Bytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40, 0x60, 0xC2, 0x05, 0x00, 0x07} + kEot;
    ASSERT_EQ(readBytes(f, file(0, 96, {body})), 1);
    ASSERT_EQ(f.getEventCount(0), 5);
    EXPECT_EQ(eventBytes(f[0][0]), Bytes({0x90, 0x3C, 0x40}));
    EXPECT_EQ(eventBytes(f[0][1]), Bytes({0x90, 0x3E, 0x40}));
    EXPECT_EQ(eventBytes(f[0][2]), Bytes({0xC2, 0x05}));
    EXPECT_EQ(eventBytes(f[0][3]), Bytes({0xC2, 0x07}));
    EXPECT_EQ(f[0][2].tick, 0x60);
}

// events lists what the file holds afterwards, also when result is 0: events read before a fault
// remain. report is the complete error output, and empty means that nothing may be printed.
struct MessageCase {
    const char* name;
    Bytes body;
    int result;
    std::vector<Bytes> events;
    std::string report;
};

TEST(MidiFileRead, MessageForms)
{
    std::string text200(200, 'w');
    const Bytes meta200 = Bytes{0x00, 0xFF, 0x01, 0x81, 0x48} + Bytes(text200.begin(), text200.end());
    Bytes meta200Event = Bytes{0xFF, 0x01, 0x81, 0x48} + Bytes(text200.begin(), text200.end());
    // A meta keeps its length bytes, while a SysEx drops them: F0 05 7D ... is stored as F0 7D
    // .... The length 8F FF FF 7F stands for 33554431 bytes; the event then keeps the few that
    // exist and the read still succeeds. A data byte without a usable running status fails the
    // read instead.
    const MessageCase cases[] = {
        {"sysex keeps no length", Bytes{0x00, 0xF0, 0x05, 0x7D, 0x01, 0x02, 0x03, 0xF7} + kEot, 1,
         {{0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7}, {0xFF, 0x2F, 0x00}}, ""},
        {"escaped sysex", Bytes{0x00, 0xF7, 0x02, 0x01, 0x02} + kEot, 1, {{0xF7, 0x01, 0x02}, {0xFF, 0x2F, 0x00}},
         ""},
        {"a long text and the next event", meta200 + Bytes{0x00, 0x90, 1, 2} + kEot, 1,
         {meta200Event, {0x90, 1, 2}, {0xFF, 0x2F, 0x00}}, ""},
        {"system bytes are one-byte messages", Bytes{0x00, 0xF8, 0x00, 0xFE, 0x00, 0xF1} + kEot, 1,
         {{0xF8}, {0xFE}, {0xF1}, {0xFF, 0x2F, 0x00}}, ""},
        {"a data byte after a meta", Bytes{0x00, 0xFF, 0x01, 0x00, 0x00, 0x40, 0x40} + kEot, 0, {{0xFF, 0x01, 0x00}},
         "Error: running status not permitted with meta and sysex event.\n"},
        {"a data byte with no command", Bytes{0x00, 0x40, 0x40} + kEot, 0, {},
         "Error: running command with no previous command\n"},
        {"a five-byte delta counts as 0", Bytes{0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8} + kEot, 1,
         {{0xF8}, {0xF8}, {0xFF, 0x2F, 0x00}}, "Error: VLV value was too long\n"},
        {"bytes after the end of track are not read", kEot + Bytes{0x00, 0x90, 1, 2}, 1, {{0xFF, 0x2F, 0x00}}, ""},
        {"a last track without end of track", Bytes{0x00, 0x90, 1, 2}, 1, {{0x90, 1, 2}}, ""},
        {"a meta length past the end", Bytes{0x00, 0xFF, 0x05, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}, 1,
         {{0xFF, 0x05, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}}, "Error: unexpected end of file.\n"},
        {"a sysex length past the end", Bytes{0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 1}, 1, {{0xF0, 1}},
         "Error: unexpected end of file.\n"},
        {"a note cut after its key", Bytes{0x00, 0x90, 0x3C}, 1, {{0x90, 0x3C, 0x00}},
         "Error: unexpected end of file.\n"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The chunk length is taken from the body, which may be cut short.
        MidiFile f;
        CerrCapture err;
        EXPECT_EQ(readBytes(f, file(0, 480, {c.body})), c.result);
        EXPECT_EQ(f.status(), c.result);
        EXPECT_EQ(err.text(), c.report);
        std::vector<Bytes> events;
        for (int i = 0; i < f.getEventCount(0); ++i)
            events.push_back(eventBytes(f[0][i]));
        EXPECT_EQ(events, c.events);
    }
}

TEST(MidiFileRead, TicksPastTheIntRangeFailTheRead)
{
    // Deltas of 0x0FFFFFFF: the sum passes INT32_MAX on the ninth.
    Bytes body;
    // Each round is one four-byte delta and a one-byte message. Eight deltas make 2147483640,
    // seven below the largest int, so the ninth can't be added.
    for (int i = 0; i < 9; ++i)
        body = body + Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0xF8};
    MidiFile f;
    CerrCapture err;
    EXPECT_EQ(readBytes(f, file(0, 480, {body + kEot})), 0);
    EXPECT_EQ(f.status(), 0);
    EXPECT_EQ(err.text(), "Error: tick value out of range\n");
    ASSERT_EQ(f.getEventCount(0), 8); // the events read so far stay
    // The product still fits an int, so the expected value doesn't overflow either.
    EXPECT_EQ(f[0][7].tick, 8 * 0x0FFFFFFF);
}

TEST(MidiFileRead, HeaderFaultsKeepTheEarlierContents)
{
    // The second size has its top bit set and is extended with its sign to 64 bits, which is why
    // the report shows 2^64 - 2^31. In the fourth letter's place 'x' is reported by its code, 120.
    struct Case {
        const char* name;
        Bytes bytes;
        std::string report;
    } cases[] = {
        {"header length 8", header(1, 1, 480, 8) + Bytes{0, 0},
         "File x.mid is not a MIDI 1.0 Standard MIDI file.\nThe header size is 8 bytes.\n"},
        {"header length with the top bit", header(1, 1, 480, 0x80000000u),
         "File x.mid is not a MIDI 1.0 Standard MIDI file.\nThe header size is 18446744071562067968 bytes.\n"},
        {"format 2", header(2, 1, 480), "Error: cannot handle a type-2 MIDI file\n"},
        {"format 0 with two tracks", header(0, 2, 480),
         "Error: Type 0 MIDI file can only contain one track\nInstead track count is: 2\n"},
        {"not a header", Bytes{'M', 'T', 'h', 'x'},
         "File x.mid is not a MIDI file\nExpecting 'd' at first byte but got '120'\n"},
        {"a cut header", Bytes{'M', 'T'},
         "In file x.mid: unexpected end of file.\nExpecting 'h' at first byte, but found nothing.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile f;
        // The good file comes first, so that the checks below can see whether a bad header
        // disturbed its tracks or its division.
        ASSERT_EQ(readBytes(f, twoTrackFile()), 1);
        // Reports name the last part of the path, hence x.mid in the expected texts.
        f.setFilename("/some/folder/x.mid");
        CerrCapture err;
        EXPECT_EQ(readBytes(f, c.bytes), 0);
        EXPECT_EQ(f.status(), 0);
        EXPECT_EQ(err.text(), c.report);
        EXPECT_EQ(f.getNumTracks(), 2);
        EXPECT_EQ(f.getEventCount(1), 5);
        EXPECT_EQ(f.getTicksPerQuarterNote(), 480);
    }
}

TEST(MidiFileRead, TrackChunkFaults)
{
    // No file name is set, which leaves a gap in the reports. In the padded case reading stops at
    // the end-of-track event and doesn't skip to the chunk's stated length, so the spare 0 is met
    // where the next chunk's 'M' should be. tracks counts the lists that exist after the fault.
    struct Case {
        const char* name;
        Bytes bytes;
        std::string report;
        int tracks;
    } cases[] = {
        {"an alien chunk", header(1, 1, 480) + Bytes{'X', 'F', 'I', 'H', 0, 0, 0, 0},
         "File  is not a MIDI file\nExpecting 'M' at first byte in track but got '88'\n", 1},
        {"a missing track", header(1, 2, 480) + chunk(kEot),
         "In file : unexpected end of file.\nExpecting 'M' at first byte in track, but found nothing.\n", 2},
        {"a padded chunk", header(1, 2, 480) + chunk(kEot + Bytes{0}) + chunk(kEot),
         "File  is not a MIDI file\nExpecting 'M' at first byte in track but got '0'\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile f;
        CerrCapture err;
        EXPECT_EQ(readBytes(f, c.bytes), 0);
        EXPECT_EQ(f.status(), 0);
        EXPECT_EQ(err.text(), c.report);
        EXPECT_EQ(f.getNumTracks(), c.tracks);
    }
}

TEST(MidiFileRead, Sources)
{
    // An empty stream goes to the text conversion, which gives no bytes.
    {
        MidiFile f;
        CerrCapture err;
        std::istringstream empty;
        EXPECT_EQ(f.read(empty), 0);
        EXPECT_EQ(f.status(), 0);
        EXPECT_EQ(err.text(), "Bad MIDI data input\n");
    }
    // Hex-word text reads like the bytes it spells.
    {
        const Bytes bytes = twoTrackFile();
        std::ostringstream text;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Two hex digits and the closing null need three of the four places.
            char word[4];
            std::snprintf(word, sizeof word, "%02x", bytes[i]);
            // Sixteen words go on a line, so the text reading has to carry on over line ends.
            text << word << (i % 16 == 15 ? "\n" : " ");
        }
        MidiFile fromText, fromBytes;
        std::istringstream in(text.str());
        ASSERT_EQ(fromText.read(in), 1);
        ASSERT_EQ(readBytes(fromBytes, bytes), 1);
        ASSERT_EQ(fromText.getNumTracks(), 2);
        for (int t = 0; t < 2; ++t) {
            ASSERT_EQ(fromText.getEventCount(t), fromBytes.getEventCount(t));
            for (int i = 0; i < fromText.getEventCount(t); ++i) {
                EXPECT_EQ(eventBytes(fromText[t][i]), eventBytes(fromBytes[t][i]));
                EXPECT_EQ(fromText[t][i].tick, fromBytes[t][i].tick);
            }
        }
    }
    // Text with a failed word is not read, even when the rest spells a file.
    {
        MidiFile f;
        CerrCapture err;
        std::istringstream in("4d 54 68 64 00 00 00 06 00 00 00 01 01 e0\n4d 54 72 6b 00 00 00 04 zz\n00 ff 2f 00\n");
        EXPECT_EQ(f.read(in), 0);
        EXPECT_EQ(f.status(), 0);
    }
    // A missing file fails silently.
    {
        MidiFile f;
        CerrCapture err;
        EXPECT_EQ(f.read("/nonexistent/folder/song.mid"), 0);
        EXPECT_EQ(f.status(), 0);
        EXPECT_EQ(err.text(), "");
        // The name is recorded without its folder, even though nothing could be opened.
        EXPECT_STREQ(f.getFilename(), "song.mid");
    }
    // The reading constructors report the real outcome.
    {
        CerrCapture err;
        MidiFile missing("/nonexistent/folder/song.mid");
        EXPECT_EQ(missing.status(), 0);
        std::istringstream bad(str(header(2, 1, 480)));
        MidiFile badFile(bad);
        EXPECT_EQ(badFile.status(), 0);
        std::istringstream good(str(twoTrackFile()));
        MidiFile goodFile(good);
        EXPECT_EQ(goodFile.status(), 1);
        EXPECT_EQ(goodFile.getNumTracks(), 2);
    }
    // A header of 0 tracks leaves one empty list.
    {
        MidiFile f;
        EXPECT_EQ(readBytes(f, header(1, 0, 480)), 1);
        EXPECT_EQ(f.getNumTracks(), 1);
        EXPECT_EQ(f.getEventCount(0), 0);
        // No result is checked; both calls only have to come through a file without events.
        f.joinTracks();
        f.deltaTicks();
    }
    // SMPTE division: stored raw, with its report.
    {
        MidiFile f;
        CerrCapture err;
        // The high byte E7 is 231, or -25 as a signed byte, which means 25 frames a second; the
        // low byte 28 is 40 parts of a frame. The division stays the raw 0xE728, 59176.
        EXPECT_EQ(readBytes(f, file(1, 0xE728, {kEot})), 1);
        EXPECT_EQ(f.getTicksPerQuarterNote(), 59176);
        EXPECT_EQ(err.text(),
                  "Warning: unknown FPS: 231\nSetting FPS to 25\nSMPTE ticks: 59176 ticks/sec\n"
                  "SMPTE frames per second: 25\nSMPTE frame resolution per frame: 40\n");
    }
}

// eventcompare must classify with the size-checked predicates: a two-byte
// 0x90 message added by hand is an "other" message, not a note.
TEST(MidiFileRead, EventOrder)
{
    struct Ev {
        int tick, seq;
        Bytes bytes;
    };
    // Apart from one event at tick 4 they share tick 5, so sequence number and then kind decide.
    // The messages of one or two bytes and the empty one must be sorted without reading bytes they
    // don't have.
    const std::vector<Ev> events = {
        {5, 0, {0xFF, 0x2F, 0x00}}, {5, 0, {0x90, 60, 1}}, {5, 0, {0x80, 60, 0}}, {5, 0, {0x90}},
        {5, 0, {0x90, 60}},         {5, 0, {0xFF, 0x01, 0x00}}, {5, 0, {}},       {5, 0, {0xFF}},
        {5, 0, {0x90, 61, 0}},      {4, 9, {0xFF, 0x2F, 0x00}}, {5, -1, {0x90, 60, 1}},
    };
    MidiEventList list;
    for (const Ev& e : events) {
        Bytes bytes = e.bytes;
        MidiEvent copy(e.tick, 0, bytes);
        copy.seq = e.seq;
        list.push_back(copy);
    }
    // The list's data is an array of pointers, so pointers are what gets moved and what
    // eventcompare is handed. qsort doesn't keep the order of equal elements, which is why the
    // short messages and the two note-offs are accepted in either order.
    std::qsort(list.data(), static_cast<size_t>(list.size()), sizeof(MidiEvent*), eventcompare);
    std::vector<Bytes> order;
    for (int i = 0; i < list.size(); ++i)
        order.push_back(eventBytes(list[i]));
    ASSERT_EQ(order.size(), 11u);
    EXPECT_EQ(order[0], Bytes({0xFF, 0x2F, 0x00}));  // tick 4
    // A lower sequence number beats kind: this note-on comes before the meta although notes
    // otherwise follow metas.
    EXPECT_EQ(order[1], Bytes({0x90, 60, 1}));       // seq -1
    EXPECT_EQ(order[2], Bytes({0xFF, 0x01, 0x00}));  // meta
    for (int i = 3; i < 7; ++i)                       // other messages, short ones among them
        EXPECT_LE(order[static_cast<size_t>(i)].size(), 2u) << i;
    EXPECT_TRUE(order[7] == Bytes({0x80, 60, 0}) || order[7] == Bytes({0x90, 61, 0}));
    EXPECT_TRUE(order[8] == Bytes({0x80, 60, 0}) || order[8] == Bytes({0x90, 61, 0}));
    EXPECT_EQ(order[9], Bytes({0x90, 60, 1}));
    EXPECT_EQ(order[10], Bytes({0xFF, 0x2F, 0x00}));
}

TEST(MidiFileRead, LowLevelStreamReaders)
{
    MidiFile f;
    CerrCapture err;
    // The first value is 3 * 128 + 96 = 480 in two bytes. The second has five bytes that each
    // announce another, so it is reported and counts as 0.
    std::istringstream vlq(std::string("\x83\x60\xFF\xFF\xFF\xFF\xFF", 7));
    EXPECT_EQ(f.readVLValue(vlq), 480u);
    EXPECT_EQ(f.readVLValue(vlq), 0u);
    EXPECT_EQ(err.text(), "Error: VLV value was too long\n");
    // The leading byte carries a single 1, moved up by four groups of seven bits.
    EXPECT_EQ(MidiFile::unpackVLV(0x81, 0x80, 0x80, 0x80, 0x00), 1u << 28);
    // The first byte has its top bit clear and ends the value, so the byte after it is ignored.
    EXPECT_EQ(MidiFile::unpackVLV(0x7F, 0xFF), 0x7Fu);

    err.reset();
    // The length is given because the text contains zero bytes, which would otherwise end it.
    std::istringstream words(std::string("\x80\x00\x00\x01\x01\xE0\x05", 7));
    // Bytes are taken high first, giving 0x80000001, and the set top bit fills the upper half of
    // the 64-bit result.
    EXPECT_EQ(f.readLittleEndian4Bytes(words), 0xFFFFFFFF80000001ull);
    EXPECT_EQ(f.readLittleEndian2Bytes(words), 0x01E0);
    EXPECT_EQ(f.readByte(words), 5);
    // Nothing is left to read: the answer is 0 with a report, so the value by itself doesn't tell
    // an end from a real zero byte.
    EXPECT_EQ(f.readByte(words), 0);
    EXPECT_EQ(err.text(), "Error: unexpected end of file.\n");

    std::istringstream messages(std::string("\x90\x3C\x40\x3E\x40\xFF\x03\x01x", 9));
    std::vector<unsigned char> message;
    // The caller carries the running status from one call to the next. The first message sets it
    // to 0x90, which completes 3E 40 into a note; the meta then replaces it with 0xFF.
    unsigned char running = 0;
    EXPECT_EQ(f.extractMidiData(messages, message, running), 1);
    EXPECT_EQ(message, Bytes({0x90, 0x3C, 0x40}));
    EXPECT_EQ(f.extractMidiData(messages, message, running), 1);
    EXPECT_EQ(message, Bytes({0x90, 0x3E, 0x40}));
    EXPECT_EQ(f.extractMidiData(messages, message, running), 1);
    EXPECT_EQ(message, Bytes({0xFF, 0x03, 0x01, 'x'}));
    EXPECT_EQ(running, 0xFF);
}

// ---- hostile input ----------------------------------------------------------------------

// Runs a read in a child process with a time limit and checks that it stays
// within the given memory while reading.
void expectBoundedRead(const Bytes& bytes, size_t maxBytes)
{
    // The child exits with 0 within the limit and with 3 above it; a read that hangs is ended by
    // the alarm's signal, which is no normal exit and fails the check too. The peak is measured
    // against what was in use before the read, so the test's own input doesn't count. Joining and
    // linking are included, as they may allocate as well. Reports are dropped by taking away the
    // buffer of cerr.
    EXPECT_EXIT(
        {
            alarm(20);
            std::cerr.rdbuf(nullptr);
            alloccount::resetPeak();
            const size_t before = alloccount::current();
            {
                MidiFile f;
                readBytes(f, bytes);
                f.joinTracks();
                for (int t = 0; t < f.getNumTracks(); ++t)
                    f[t].linkNotePairs();
            }
            std::_Exit(alloccount::peak() - before <= maxBytes ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MidiFileHostile, HugeCountsAndLengthsStayBounded)
{
    // In this style the child starts the test program afresh instead of carrying on from a fork,
    // which can go wrong once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t kLimit = size_t(64) << 20;
    // Each input is small but claims or suggests a great deal, such as 65535 tracks or 33554431
    // bytes of text. The last two aren't MIDI headers and so go to the text conversion.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"65535 tracks and no data", header(1, 65535, 480)},
        {"chunk length 7FFFFFFF", header(1, 1, 480) + Bytes{'M', 'T', 'r', 'k', 0x7F, 0xFF, 0xFF, 0xFF} + kEot},
        {"chunk length 80000000", header(1, 1, 480) + Bytes{'M', 'T', 'r', 'k', 0x80, 0x00, 0x00, 0x00} + kEot},
        {"meta length 8F FF FF 7F at the end",
         header(0, 1, 480) + Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9, 0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F}},
        {"sysex length FF FF FF FF 7F", header(0, 1, 480) + chunk(Bytes{0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
        {"binary garbage through the text fallback", Bytes(300000, 0xFE)},
        {"one endless text line", Bytes(300000, '1')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBoundedRead(c.bytes, kLimit);
    }
    // Many real empty tracks: memory follows the input, not the header.
    Bytes many = header(1, 65535, 480);
    // A chunk head of eight bytes and four bytes of body: 12 bytes a track, about 786,000 for the
    // lot.
    const Bytes empty = chunk(kEot);
    for (int i = 0; i < 65535; ++i)
        many.insert(many.end(), empty.begin(), empty.end());
    // 48 MiB over 65535 tracks leaves some 768 bytes for each, input included where the reader
    // copies it.
    expectBoundedRead(many, size_t(48) << 20);
}

TEST(MidiFileHostile, EveryTruncationEnds)
{
    const Bytes whole = twoTrackFile();
    // Runs from an empty input to one byte short of the whole. No result is prescribed, since some
    // cuts can still read; what counts is that status agrees, a list exists and the later calls
    // end.
    for (size_t n = 0; n < whole.size(); ++n) {
        MidiFile f;
        CerrCapture err;
        const int result = readBytes(f, Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
        EXPECT_EQ(f.status(), result);
        EXPECT_GE(f.getNumTracks(), 1);
        f.joinTracks();
        f[0].linkNotePairs();
    }
}

TEST(MidiFileHostile, ADirectoryNamedLikeAFileEnds)
{
    // The process number keeps runs that share the temporary folder apart.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velmora-dir-" + std::to_string(getpid()) + ".mid");
    std::filesystem::create_directory(dir);
    MidiFile f;
    CerrCapture err;
    EXPECT_EQ(f.read(dir.string()), 0);
    EXPECT_EQ(f.status(), 0);
    std::filesystem::remove(dir);
}

// Reading by name opens only a regular file of at most kMaxFileBytes: a
// FIFO or a device would block the read or never end it. Links are
// followed, so a link to a FIFO is refused too, and a file at the limit
// still reads.
TEST(MidiFileHostile, OnlyBoundedRegularFilesAreReadByName)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("velmora-names-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path fifo = dir / "fifo.mid";
    // Nobody ever writes to this FIFO, so opening it for reading in the ordinary way would wait
    // without end.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = dir / "link.mid";
    fs::create_symlink(fifo, link);
    const fs::path folder = dir / "folder.mid";
    fs::create_directory(folder);
    // Sparse files: a valid file padded to the limit, and one byte more.
    const fs::path atLimit = dir / "at-limit.mid";
    const fs::path tooLarge = dir / "too-large.mid";
    for (const fs::path& p : {atLimit, tooLarge}) {
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // disk before the next line changes the file's size.
        std::ofstream(p, std::ios::binary) << str(twoTrackFile());
        // The added bytes are zeros behind the last track. They take the file to the size limit
        // but are no part of the music, so the file at the limit still reads as two tracks.
        fs::resize_file(p, MidiFile::kMaxFileBytes + (p == tooLarge ? 1 : 0));
    }

    struct Case {
        fs::path path;
        int result;
        std::string report;
    };
    const std::vector<Case> cases = {
        {fifo, 0, "File " + fifo.string() + " is not a regular file\n"},
        {link, 0, "File " + link.string() + " is not a regular file\n"},
        {folder, 0, "File " + folder.string() + " is not a regular file\n"},
        {"/dev/zero", 0, "File /dev/zero is not a regular file\n"},
        {tooLarge, 0, "File " + tooLarge.string() + " is larger than 64 MiB and is not read\n"},
        {atLimit, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        MidiFile f;
        // The refused files must leave these contents alone. The file at the limit holds the same
        // music, so the counts below fit both outcomes.
        ASSERT_EQ(readBytes(f, twoTrackFile()), 1);
        CerrCapture err;
        EXPECT_EQ(f.read(c.path.string()), c.result);
        EXPECT_EQ(f.status(), c.result);
        EXPECT_EQ(err.text(), c.report);
        // The name is taken over even when the file is refused.
        EXPECT_STREQ(f.getFilename(), c.path.filename().c_str());
        // A refused file leaves the earlier contents in place.
        ASSERT_EQ(f.getNumTracks(), 2);
        EXPECT_EQ(f.getEventCount(1), 5);
    }
    fs::remove_all(dir);
}

} // namespace

// ---- event storage -------------------------------------------------------------------------

// Channel messages far from the end of the input and at its very end give
// the same events: the common messages are taken straight from the input,
// the last few bytes the long way.
TEST(MidiFileRead, MessagesReadTheSameAnywhereInTheInput)
{
    struct Case {
        const char* name;
        Bytes body;
    };
    // The cases mix one- and two-byte messages, running status and deltas of up to five bytes. The
    // last one fails on purpose, as a meta ends the running status; both readings must then fail
    // alike.
    const Case cases[] = {
        {"note with status", {0x00, 0x93, 0x3C, 0x40}},
        {"running note", {0x00, 0x93, 0x3C, 0x40, 0x10, 0x3E, 0x00}},
        {"program and running program", {0x05, 0xC2, 0x07, 0x05, 0x09}},
        {"pressure and running pressure", {0x05, 0xD1, 0x40, 0x00, 0x41}},
        {"bend with a two-byte delta", {0x81, 0x00, 0xE4, 0x00, 0x40}},
        {"four-byte delta", {0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 0x07, 0x64}},
        {"five-byte delta", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x40}},
        {"status-like data after running status", {0x00, 0x90, 0x3C, 0x40, 0x00, 0x85, 0x3C, 0x00}},
        {"running status after a meta", {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x06, 0x01, 'x', 0x00, 0x3C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At the end: the input stops right after the messages.
        MidiFile atEnd;
        CerrCapture endErr;
        // A last track may lack its end event, so the body can stop right at the end of the input.
        const int endResult = readBytes(atEnd, file(0, 480, {c.body}));
        // Far from it: an end of track and spare bytes follow.
        MidiFile inside;
        CerrCapture insideErr;
        // The spare zeros lie behind the last track and are never parsed; they just keep the end
        // of the input away from the messages.
        const int insideResult = readBytes(inside, file(0, 480, {c.body + kEot}) + Bytes(16, 0));
        EXPECT_EQ(endResult, insideResult);
        EXPECT_EQ(endErr.text(), insideErr.text());
        // The appended end of track makes one event more, unless the read failed before getting
        // there.
        ASSERT_EQ(inside.getEventCount(0), atEnd.getEventCount(0) + (insideResult ? 1 : 0));
        for (int i = 0; i < atEnd.getEventCount(0); ++i) {
            EXPECT_EQ(eventBytes(inside[0][i]), eventBytes(atEnd[0][i])) << i;
            EXPECT_EQ(inside[0][i].tick, atEnd[0][i].tick) << i;
            EXPECT_EQ(inside[0][i].seq, insideResult ? i + 1 : 0) << "a failed read numbers nothing: " << i;
        }
    }
}

namespace {

// A stream that cannot tell its length, so the reader takes it whole.
struct UnseekableBuffer : std::streambuf {
    explicit UnseekableBuffer(const std::string& bytes) : m_bytes(bytes)
    {
        // The get area points into this object's own string, so a copy of the buffer would go on
        // reading the first one's bytes; pass it by reference. Seeking is not overridden, and the
        // base class answers it with failure.
        char* p = &m_bytes[0];
        setg(p, p, p + m_bytes.size());
    }
    std::string m_bytes;
};

// Writes exactly width bytes, padding with empty groups, so the length of a delta can be chosen
// apart from its value: 5 in three bytes is 80 80 05. Bits beyond 7 * width are lost.
void appendVlq(Bytes& out, uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(((value >> (7 * i)) & 0x7F) | (i ? 0x80 : 0)));
}

// Every kind of message, with deltas of one to four bytes, over more than
// one window of a stream read in pieces; a meta and a SysEx longer than a
// window; a text meta of `shift` bytes first moves every later message.
Bytes piecesFile(int shift)
{
    // shift also serves as the one-byte length of the text, so it must stay below 128.
    Bytes body = {0x00, 0xFF, 0x01, static_cast<unsigned char>(shift)};
    body.insert(body.end(), static_cast<size_t>(shift), 't');
    const auto add = [&body](std::initializer_list<unsigned char> bytes) { body.insert(body.end(), bytes); };
    for (int i = 0; i < 40000; ++i) {
        // Values stay under 97 and fit one byte; the width alone varies, from one to four bytes,
        // in step with i.
        appendVlq(body, static_cast<uint32_t>(i % 97), 1 + i % 4);
        switch (i % 11) {
        case 0: add({0xB0, 0x07, static_cast<unsigned char>(i % 128)}); break;
        case 1: add({0xC2, static_cast<unsigned char>(i % 128)}); break;
        // Relies on the program change that case 1 wrote just before. Moving or adding a case
        // between the two would change what this byte means.
        case 2: add({0x05}); break; // running status: one data byte
        case 3: add({0xFF, 0x06, 0x03, 'c', 'u', 'e'}); break;
        case 4: add({0xF0, 0x02, 0x7E, 0xF7}); break;
        default:
            add({0x91, static_cast<unsigned char>(i % 128), 0x40});
            // A second note without a status byte, velocity 0 and delta 0, follows the one above
            // on the same channel.
            add({0x00, static_cast<unsigned char>(i % 100), 0x00}); // running status
            break;
        }
        // About 155,000 bytes come before this point, so the edges at 65536 and 131072 fall among
        // short messages. 20000 leaves 2 when divided by 11, so the long messages don't come
        // between cases 1 and 2 and break their running status.
        if (i == 20000) {
            // 84 E2 20 is 4 * 16384 + 98 * 128 + 32 = 78112, more than the 65536 of a window.
            add({0x00, 0xFF, 0x7F, 0x84, 0xE2, 0x20}); // 78,112 bytes
            body.insert(body.end(), 78112, 0x55);
            add({0x00, 0xF0, 0x84, 0xE2, 0x20});
            body.insert(body.end(), 78112, 0x11);
        }
    }
    return file(1, 480, {body + kEot, Bytes{0x00, 0x90, 0x3C, 0x40} + kEot});
}

struct Outcome {
    int result;
    std::string report;
    // For each track the events as bytes, tick, track field and sequence number, copied out so
    // that they remain when the file is gone.
    std::vector<std::vector<std::tuple<Bytes, int, int, int>>> tracks;
};

// Takes a bare stream buffer, so that the same steps run on one that can tell its length and on
// one that can't.
Outcome readThrough(std::streambuf& buffer)
{
    Outcome o;
    MidiFile f;
    CerrCapture err;
    std::istream in(&buffer);
    o.result = f.read(in);
    o.report = err.text();
    for (int t = 0; t < f.getNumTracks(); ++t) {
        o.tracks.emplace_back();
        for (int i = 0; i < f.getEventCount(t); ++i)
            o.tracks.back().emplace_back(eventBytes(f[t][i]), f[t][i].tick, f[t][i].track, f[t][i].seq);
    }
    return o;
}

} // namespace

// A stream of known length is parsed a window at a time; the result is the
// same as from the whole input in memory wherever the window edges fall,
// and so are the faults of an input cut anywhere.
TEST(MidiFileRead, StreamsReadInPiecesReadLikeTheWholeInput)
{
    // Each shift moves the messages one byte against the window edges, so an edge gets to fall on
    // different parts of a message.
    for (int shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE(shift);
        const std::string whole = str(piecesFile(shift));
        std::vector<size_t> cuts = {whole.size()};
        // Nine cuts around each place, from four bytes before to four after. For the last place
        // that is from eight bytes before the end, where the events of the second track begin, to
        // the whole input.
        for (size_t edge : {size_t(65536), size_t(131072), whole.size() - 4})
            for (size_t d = 0; d < 9; ++d)
                cuts.push_back(edge - 4 + d);
        for (size_t cut : cuts) {
            SCOPED_TRACE(cut);
            const std::string bytes = whole.substr(0, cut);
            std::stringbuf seekable(bytes);
            UnseekableBuffer unseekable(bytes);
            const Outcome pieces = readThrough(seekable);
            const Outcome reference = readThrough(unseekable);
            // Cut inside the first track, the read fails.
            if (cut == whole.size() || cut < 200000) {
                // Near the end the cut is in the last track, which may read even without its end
                // event, so there it is enough that both ways agree.
                EXPECT_EQ(pieces.result, cut == whole.size() ? 1 : 0);
            }
            EXPECT_EQ(pieces.result, reference.result);
            EXPECT_EQ(pieces.report, reference.report);
            ASSERT_EQ(pieces.tracks.size(), reference.tracks.size());
            for (size_t t = 0; t < pieces.tracks.size(); ++t)
                ASSERT_TRUE(pieces.tracks[t] == reference.tracks[t]) << "track " << t;
        }
    }
}

// The events of a read outlive the file they came in: moved to a list of
// their own, freed in any order and on another thread, and once the last
// one is gone all the memory the read took is given back.
TEST(MidiFileRead, ReadEventsLiveAndDieOnTheirOwn)
{
    Bytes body;
    for (int i = 0; i < 3000; ++i)
        body = body + Bytes{0x00, 0x90, static_cast<unsigned char>(i % 100), 0x40};
    const Bytes bytes = file(1, 480, {body + kEot, body + kEot});
    // Taken once the input exists, so the difference measures the memory of the reading alone.
    const size_t before = alloccount::current();
    {
        MidiFile f;
        ASSERT_EQ(readBytes(f, bytes), 1);
        ASSERT_EQ(f.getEventCount(1), 3001);
        // Every other event of track 1 moves to a list of its own.
        auto* kept = new MidiEventList;
        MidiEventList rest;
        // The pointers themselves are passed on, odd indexes to kept and even ones to rest. The
        // end of track is number 3000 and goes to rest, so kept holds 1500 notes.
        for (int i = 0; i < f.getEventCount(1); ++i) {
            if (i % 2)
                kept->push_back_no_copy(&f[1][i]);
            else
                rest.push_back_no_copy(&f[1][i]);
        }
        // Makes the track let go of its events without freeing them. Otherwise the track and the
        // new lists would free the same events.
        f[1].detach();
        f[0].linkNotePairs();
        // Copies and assignments between read events and events of their
        // own (on the stack, in a vector, made with new) keep each where it
        // lives.
        {
            MidiEvent onStack = f[0][0];
            f[0][1] = onStack;
            auto* own = new MidiEvent(f[0][2]);
            f[0][3] = *own;
            onStack = f[0][4];
            // The source goes away right after being assigned from, so f[0][3] must have bytes of
            // its own by now.
            delete own;
            std::vector<MidiEvent> copies(3, f[0][5]);
            copies[1] = f[0][6];
            f[0][7] = copies[2];
            EXPECT_EQ(eventBytes(f[0][7]), eventBytes(f[0][5]));
            EXPECT_EQ(eventBytes(onStack), eventBytes(f[0][4]));
        }
        f.clear(); // the file goes first
        for (int i = 0; i < kept->size(); ++i) {
            // Entry i of kept was event 2 * i + 1 of the track, and its key was that index modulo
            // 100.
            ASSERT_EQ(eventBytes((*kept)[i]), Bytes({0x90, static_cast<unsigned char>((2 * i + 1) % 100), 0x40}))
                << i;
            // Track 0 used up numbers 1 to 3001, so event j of track 1 has number 3001 + j + 1;
            // with j = 2 * i + 1 that is the value here.
            ASSERT_EQ((*kept)[i].seq, 3001 + 2 * i + 2) << i;
        }
        rest.clear();
        // The last events are freed on a thread that didn't make them, after the file and the
        // other list are gone. The join keeps the count below from being taken too early.
        std::thread([kept] { delete kept; }).join();
    }
    EXPECT_EQ(alloccount::current(), before);

    // Read on a worker, freed here.
    MidiFile* made = nullptr;
    // The pointer is captured by reference and set on the worker; the join makes it ready for use
    // here. The worker has ended by the time its events are read and freed.
    std::thread([&] {
        made = new MidiFile;
        readBytes(*made, bytes);
    }).join();
    ASSERT_EQ(made->getEventCount(0), 3001);
    delete made;
    EXPECT_EQ(alloccount::current(), before);
}
