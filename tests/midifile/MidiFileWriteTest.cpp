/*
 * Checks the writing side of MidiFile, from single numbers up to whole files, mostly by comparing
 * exact bytes spelled as hex text. The usual path is to build a MidiFile in memory, write it to a
 * byte vector, compare those bytes, and often read them back and compare again. Failure tests look
 * at the return value, at the text sent to the error stream, and at what is left in the output.
 * Each test builds its own objects, and tests that need files on disk work in a temporary folder
 * that is deleted afterwards.
 */
#include "WriteTestSupport.h"

#include "midifile/MidiFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <streambuf>

using namespace writetest;

namespace {

// Returns an empty vector when the file can't be opened, so a missing file shows up as a mismatch
// in the comparison and not as an exception.
Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal. The resulting name is copied into m_path before the array goes out
        // of scope.
        char pattern[] = "/tmp/midiwrite-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A stream buffer that refuses every byte, like a full disk.
class FullBuffer : public std::streambuf {
protected:
    // No put area is ever set, so single characters arrive here while block writes go to xsputn.
    // Both must refuse, or one style of output would appear to succeed.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

} // namespace

TEST(MidiFileWrite, GoldenBytes)
{
    MidiFile empty;
    // With no events added there is still one track, and its 4 bytes are a zero delta followed by
    // the end-of-track. The default resolution 0x78 is 120 ticks per quarter note.
    EXPECT_EQ(hexOf(written(empty)),
              "4D 54 68 64 00 00 00 06 00 00 00 01 00 78 4D 54 72 6B 00 00 00 04 00 FF 2F 00");

    MidiFile two;
    two.setTPQ(480);
    two.addTrack();
    const Bytes twoBytes = written(two);
    // Bytes 8 to 13 hold format, track count and resolution. A second track turns the format into
    // 1, and 480 is 0x01E0.
    EXPECT_EQ(hexOf(Bytes(twoBytes.begin() + 8, twoBytes.begin() + 14)), "00 01 00 02 01 E0");

    MidiFile notes;
    notes.addNoteOn(0, 0, 0, 60, 64);
    notes.addNoteOff(0, 480, 0, 60, 0);
    const Bytes noteBytes = written(notes);
    // Offset 18 skips the 14-byte header and the track tag, so the slice starts at the track
    // length. The length 0x0D is 4 + 5 + 4 bytes, and the delta 480 = 3 * 128 + 96 becomes 83 60.
    EXPECT_EQ(hexOf(Bytes(noteBytes.begin() + 18, noteBytes.end())),
              "00 00 00 0D 00 90 3C 40 83 60 80 3C 00 00 FF 2F 00");
    // Writing needs deltas, but the caller's file must still hold absolute ticks afterwards.
    EXPECT_TRUE(notes.isAbsoluteTicks());
    EXPECT_EQ(notes[0][1].tick, 480);

    MidiFile sysex;
    Bytes message = {0xF0, 0x7D, 0x01, 0xF7};
    sysex.addEvent(0, 0, message);
    const Bytes sysexBytes = written(sysex);
    // Offset 22 skips the track length too. The 03 inserted after F0 counts the bytes that follow
    // it, including the closing F7.
    EXPECT_EQ(hexOf(Bytes(sysexBytes.begin() + 22, sysexBytes.end())), "00 F0 03 7D 01 F7 00 FF 2F 00");
}

TEST(MidiFileWrite, DeltaTicksAreWrittenAsTheyStand)
{
    MidiFile file;
    file.addNoteOn(0, 100, 0, 60, 64);
    file.addNoteOff(0, 300, 0, 60);
    const Bytes absolute = written(file);
    file.deltaTicks();
    EXPECT_EQ(written(file), absolute);
    EXPECT_TRUE(file.isDeltaTicks());
    // The ticks 100 and 300 became the deltas 100 and 200. If the writer took differences again,
    // the second delta would come out as 100 and the bytes would differ.
    EXPECT_EQ(file[0][1].tick, 200);
}

TEST(MidiFileWrite, EveryTrackEndsWithExactlyOneEndOfTrack)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, Bytes>> events; // absolute tick, message
        std::string body;                          // expected track bytes
    };
    // In the first case the end-of-track at 100 vanishes and the note-off is measured from tick 0:
    // 200 = 1 * 128 + 72, hence 81 48. The text and SysEx cases show that an end-of-track can't be
    // recognised by the last three bytes of a message. In the last case the empty message at 10
    // doesn't split the delta, so 20 is written whole as 14.
    const std::vector<Case> cases = {
        {"an end-of-track in mid-list is dropped; later events keep their time",
         {{0, {0x90, 0x3C, 0x40}}, {100, {0xFF, 0x2F, 0x00}}, {200, {0x80, 0x3C, 0x00}}},
         "00 90 3C 40 81 48 80 3C 00 00 FF 2F 00"},
        {"the closing end-of-track keeps its time",
         {{0, {0x90, 0x3C, 0x40}}, {480, {0x80, 0x3C, 0x00}}, {960, {0xFF, 0x2F, 0x00}}},
         "00 90 3C 40 83 60 80 3C 00 83 60 FF 2F 00"},
        {"a last text ending in FF 2F x still gets its end-of-track",
         {{0, {0xFF, 0x05, 0x03, 0xFF, 0x2F, 0x61}}},
         "00 FF 05 03 FF 2F 61 00 FF 2F 00"},
        {"a SysEx ending in FF 2F x still gets its end-of-track",
         {{0, {0xF0, 0x7D, 0xFF, 0x2F, 0x00}}},
         "00 F0 04 7D FF 2F 00 00 FF 2F 00"},
        {"an empty message is not written and moves nothing",
         {{10, {}}, {20, {0x90, 0x3C, 0x40}}},
         "14 90 3C 40 00 FF 2F 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiFile file;
        // The pair is taken by copy, which makes message a modifiable vector although c is const.
        for (auto [tick, message] : c.events)
            file.addEvent(0, tick, message);
        const Bytes out = written(file);
        EXPECT_EQ(hexOf(Bytes(out.begin() + 22, out.end())), c.body);

        MidiFile back;
        ASSERT_TRUE(readBytes(back, out));
        // back() needs at least one event, so an empty track has to stop the test here.
        ASSERT_GT(back[0].size(), 0);
        EXPECT_TRUE(back[0].back().isEndOfTrack());
        int ends = 0;
        for (int i = 0; i < back[0].size(); ++i)
            ends += back[0][i].isEndOfTrack() ? 1 : 0;
        EXPECT_EQ(ends, 1);
    }
}

TEST(MidiFileWrite, VariableLengthQuantities)
{
    // Each byte carries 7 bits, highest group first, with the top bit set on all but the last. The
    // rows sit on both sides of each length change: 0x7F fits in one byte, while 0x80 = 1 * 128 +
    // 0 needs 81 00.
    const std::vector<std::pair<long, std::string>> table = {
        {0, "00"},
        {0x7F, "7F"},
        {0x80, "81 00"},
        {0x3FFF, "FF 7F"},
        {0x4000, "81 80 00"},
        {0x1FFFFF, "FF FF 7F"},
        {0x200000, "81 80 80 00"},
        {0x0FFFFFFF, "FF FF FF 7F"},
        {0x10000000, "81 80 80 80 00"},
        {0x7FFFFFFFFL, "FF FF FF FF 7F"},
        {0x800000000L, "00"}, // bits above 35 are lost
    };
    for (const auto& [value, expected] : table) {
        SCOPED_TRACE(value);
        Bytes out;
        MidiFile::writeVLValue(value, out);
        EXPECT_EQ(hexOf(out), expected);
        // makeVLV fills a four-byte buffer, which holds 4 * 7 = 28 bits. Larger values are
        // therefore tried with writeVLValue only.
        if (value < (1L << 28)) {
            unsigned char buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
            const int n = MidiFile::makeVLV(buffer, static_cast<int>(value));
            EXPECT_EQ(hexOf(Bytes(buffer, buffer + n)), expected);
        }
    }
    // These are the nearest values outside the range on either side. Both give a single zero byte
    // and a message.
    for (int bad : {-1, 1 << 28}) {
        SCOPED_TRACE(bad);
        CerrCapture err;
        unsigned char buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(MidiFile::makeVLV(buffer, bad), 1);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(err.text(), "Error: number too large to handle\n");
    }
}

TEST(MidiFileWrite, NegativeDeltaFailsBeforeWritingAnything)
{
    TempDir dir;
    const std::string path = dir.file("kept.mid");
    { std::ofstream(path) << "old contents"; }

    // The block above closes its stream, so the old contents are on disk before any write is
    // tried.
    MidiFile file;
    file.addTrack();
    file.addNoteOn(1, 480, 0, 60, 64);
    file.addNoteOn(1, 240, 0, 62, 64); // appended out of order
    CerrCapture err;
    std::ostringstream out;
    EXPECT_EQ(file.write(out), 0);
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(file.write(path), 0);
    EXPECT_EQ(str(fileBytes(path)), "old contents");
    std::ostringstream hex;
    EXPECT_EQ(file.writeHex(hex), 0);
    EXPECT_TRUE(hex.str().empty());
    // Several writes have failed by now, so only the first line of the captured text is compared.
    EXPECT_EQ(err.text().substr(0, err.text().find('\n') + 1), "Error: negative delta time in track 1\n");
    EXPECT_EQ(file[1][0].tick, 480);
    EXPECT_EQ(file[1][1].tick, 240);
    EXPECT_TRUE(file.isAbsoluteTicks());

    // Sorting gives ticks 240 and 480, so both deltas are 240 and the write goes through. Using
    // the same stream again shows that the refused write left it usable.
    file.sortTracks();
    EXPECT_EQ(file.write(out), 1);
}

TEST(MidiFileWrite, MessagesThatWouldNotReadBackAreRefused)
{
    // The flag tells whether the message may be written. FF 01 81 is refused because its length
    // byte announces another byte that never comes.
    const std::vector<std::pair<Bytes, bool>> cases = {
        {{0x90, 0x3C}, false},                   // a note cut short
        {{0x90, 0x3C, 0x40, 0x00}, false},       // a note with a stray byte
        {{0xC0}, false},
        {{0xC0, 0x05, 0x07}, false},
        {{0x3C, 0x40}, false},                   // no status byte
        {{0xF8, 0x00}, false},
        {{0xFF, 0x01, 0x05, 'a'}, false},        // the length says more than there is
        {{0xFF, 0x01, 0x00, 'a'}, false},        // and less
        {{0xFF, 0x01}, false},
        {{0xFF, 0x01, 0x81}, false},
        {{0xF8}, true},
        {{0xFF, 0x01, 0x80, 0x00}, true},        // a long-winded length of 0 still reads back
        {{0xF0}, true},
        {{0xC0, 0x05}, true},
    };
    for (const auto& [message, good] : cases) {
        SCOPED_TRACE(hexOf(message));
        MidiFile file;
        // A valid note goes first so that the message under test has index 1, the number expected
        // in the error text.
        file.addNoteOn(0, 0, 0, 60, 64);
        Bytes m = message;
        file.addEvent(0, 10, m);
        CerrCapture err;
        std::ostringstream out;
        EXPECT_EQ(file.write(out), good ? 1 : 0);
        if (good) {
            MidiFile back;
            ASSERT_TRUE(readBytes(back, bytes(out.str())));
            EXPECT_EQ(written(back), bytes(out.str()));
        } else {
            EXPECT_EQ(err.text(), "Error: malformed message 1 in track 0\n");
            EXPECT_EQ(out.str(), "");
        }
    }
}

TEST(MidiFileWrite, StreamAndFileFailuresAnswerZero)
{
    MidiFile file;
    file.addNoteOn(0, 0, 0, 60, 64);
    {
        FullBuffer full;
        std::ostream out(&full);
        CerrCapture err;
        EXPECT_EQ(file.write(out), 0);
        EXPECT_EQ(file.writeHex(out, 4), 0);
        EXPECT_EQ(file.writeBinasc(out), 0);
    }
    {
        CerrCapture err;
        EXPECT_EQ(file.write("/nonexistent-folder/x.mid"), 0);
        EXPECT_EQ(err.text(), "Error: could not write: /nonexistent-folder/x.mid\n");
    }
    // This device opens normally but fails writes with a disk-full error, so it covers failures
    // after a successful open. Systems without it skip the block.
    if (std::filesystem::exists("/dev/full")) {
        CerrCapture err;
        EXPECT_EQ(file.write("/dev/full"), 0);
        EXPECT_EQ(file.writeBinasc("/dev/full"), 0);
        EXPECT_EQ(err.text(), "Error: could not write: /dev/full\nError: could not write: /dev/full\n");
    }
}

TEST(MidiFileWrite, NamedFormsWriteWhatTheStreamFormsWrite)
{
    TempDir dir;
    MidiFile file;
    file.addTrack();
    file.addTempo(0, 0, 100.0);
    file.addNoteOn(1, 0, 1, 60, 90);
    file.addNoteOff(1, 120, 1, 60);
    { std::ofstream(dir.file("a.mid")) << "replaced"; }

    // The file already exists with other text, so this also shows that its contents are replaced
    // and not appended to.
    EXPECT_EQ(file.write(dir.file("a.mid")), 1);
    EXPECT_EQ(fileBytes(dir.file("a.mid")), written(file));

    std::ostringstream hex, binasc, commented, streamed;
    file.writeHex(hex, 16);
    file.writeBinasc(binasc);
    file.writeBinascWithComments(commented);
    streamed << file;
    EXPECT_EQ(commented.str(), streamed.str());

    EXPECT_EQ(file.writeHex(dir.file("a.hex"), 16), 1);
    EXPECT_EQ(file.writeBinasc(std::string(dir.file("a.txt"))), 1);
    EXPECT_EQ(file.writeBinascWithComments(dir.file("b.txt").c_str()), 1);
    EXPECT_EQ(str(fileBytes(dir.file("a.hex"))), hex.str());
    EXPECT_EQ(str(fileBytes(dir.file("a.txt"))), binasc.str());
    EXPECT_EQ(str(fileBytes(dir.file("b.txt"))), commented.str());
    // Only the finished files are left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")),
                            std::filesystem::directory_iterator()), 4);

    // Every text form reads back as the same file.
    for (const std::string& text : {hex.str(), binasc.str(), commented.str()}) {
        // read is given no hint about which text form it receives. Comparing the rewritten bytes
        // ignores differences in layout between the forms.
        MidiFile back;
        std::istringstream in(text);
        ASSERT_EQ(back.read(in), 1);
        EXPECT_EQ(written(back), written(file));
    }
}

TEST(MidiFileWrite, NamedWritersSetTheReadStatus)
{
    TempDir dir;
    MidiFile file;
    {
        CerrCapture err;
        // The explicit length 8 is needed because the literal contains zero bytes, at which the
        // string would otherwise end.
        std::istringstream junk(std::string("MThd\0\0\0\x08", 8));
        file.read(junk);
    }
    // The failed read must really have left the status at 0, or the check after the write would
    // prove nothing.
    ASSERT_EQ(file.status(), 0);
    EXPECT_EQ(file.write(dir.file("x.mid")), 1);
    EXPECT_EQ(file.status(), 1);
}

TEST(MidiFileWrite, HexListingWidths)
{
    MidiFile empty;
    std::ostringstream four, zero, negative;
    empty.writeHex(four, 4);
    empty.writeHex(zero, 0);
    empty.writeHex(negative, -1);
    // The file has 26 bytes, so width 4 gives six full lines and a last one of two. Width 0 puts
    // everything on one line without a final newline, and -1 breaks after 25 bytes.
    EXPECT_EQ(four.str(),
              "4d 54 68 64\n00 00 00 06\n00 00 00 01\n00 78 4d 54\n72 6b 00 00\n00 04 00 ff\n2f 00\n");
    EXPECT_EQ(zero.str(), "4d 54 68 64 00 00 00 06 00 00 00 01 00 78 4d 54 72 6b 00 00 00 04 00 ff 2f 00");
    EXPECT_EQ(negative.str(),
              "4d 54 68 64 00 00 00 06 00 00 00 01 00 78 4d 54 72 6b 00 00 00 04 00 ff 2f\n00\n");
}

TEST(MidiFileWrite, ByteOrderWriters)
{
    std::ostringstream out;
    MidiFile::writeBigEndianUShort(out, 0x1234);
    MidiFile::writeLittleEndianUShort(out, 0x1234);
    MidiFile::writeBigEndianShort(out, -2);
    MidiFile::writeLittleEndianShort(out, -2);
    // Only the low 32 bits are written, so the upper half 11223344 doesn't appear in the expected
    // bytes.
    MidiFile::writeBigEndianULong(out, 0x1122334455667788ull);
    MidiFile::writeLittleEndianULong(out, 0x11223344ull);
    MidiFile::writeBigEndianLong(out, -2);
    MidiFile::writeLittleEndianLong(out, -2);
    MidiFile::writeBigEndianFloat(out, 1.0f);
    MidiFile::writeLittleEndianFloat(out, 1.0f);
    MidiFile::writeBigEndianDouble(out, 1.0);
    MidiFile::writeLittleEndianDouble(out, 1.0);
    EXPECT_EQ(hexOf(bytes(out.str())),
              "12 34 34 12 FF FE FE FF 55 66 77 88 44 33 22 11 FF FF FF FE FE FF FF FF "
              "3F 80 00 00 00 00 80 3F 3F F0 00 00 00 00 00 00 00 00 00 00 00 00 F0 3F");
}

TEST(MidiFileWrite, RunningStatusIsExpandedOnRewrite)
{
    // The second note omits its 90 and relies on the status before it. The rewrite puts it back,
    // which makes the track 12 bytes long where it was 11.
    const Bytes compressed = smf(0, 96, {{0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x00, 0xFF, 0x2F, 0x00}});
    MidiFile file;
    ASSERT_TRUE(readBytes(file, compressed));
    EXPECT_EQ(written(file),
              smf(0, 96, {{0x00, 0x90, 0x3C, 0x40, 0x10, 0x90, 0x3E, 0x40, 0x00, 0xFF, 0x2F, 0x00}}));
}

// Round trips on generated well-formed files.
TEST(MidiFileWrite, ReadOfWriteGivesTheFileBack)
{
    // The fixed seed makes every run draw the same sequence, so a failing round number can be
    // reproduced.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        MidiFile original = generateFile(rng);
        const Bytes out = written(original);
        MidiFile back;
        ASSERT_TRUE(readBytes(back, out));
        EXPECT_EQ(back.getTPQ(), original.getTPQ());
        // Events are compared before bytes, so a mismatch is reported as a differing event first.
        // A failed ASSERT also ends the remaining rounds.
        ASSERT_EQ(records(back), records(original));
        // Canonical bytes come back unchanged.
        ASSERT_EQ(written(back), out);
    }
}
