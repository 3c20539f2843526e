/*
 * Feeds short text listings to Binasc and checks three things: the bytes written, the text
 * reported on std::cerr and the 1 or 0 returned. The table tests go through convert, which runs
 * one text through a fresh converter and gathers all three, while tokenError builds the usual form
 * of the expected report. Two tests also hand whole listings to MidiFile::read, because a listing
 * with a bad word must fail there as well. The last tests cover file names in place of streams,
 * the settings and the endian writers.
 */
#include "CerrCapture.h"

#include "midifile/Binasc.h"
#include "midifile/MidiFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

// The three outcomes are kept together because a failure does not mean empty output: a quoted abc
// without its closing quote still writes 61 62 63, yet returns 0 and leaves a report.
struct Converted {
    int result;
    Bytes bytes;
    std::string report;
};

Converted convert(const std::string& text)
{
    // The guard must exist before the conversion runs, and its text must be read before it goes
    // out of scope; otherwise the report would reach the real std::cerr and be lost to the test.
    CerrCapture err;
    Binasc binasc;
    std::istringstream in(text);
    std::ostringstream out;
    Converted c;
    c.result = binasc.writeToBinary(out, in);
    const std::string s = out.str();
    c.bytes.assign(s.begin(), s.end());
    c.report = err.text();
    return c;
}

std::string tokenError(const std::string& word, const std::string& message)
{
    // The line number is fixed at 1, so this fits only input whose failing word stands on the
    // first line. Tests that fail on a later line spell their report out.
    return "Error on line 1 at token: " + word + "\n" + message + "\n";
}

// The bytes are checked for failing lines too. Words before the failing one keep their output and
// words after it are dropped, so 00 zz 01 expects just 00.
struct LineCase {
    std::string line;
    Bytes bytes;
    std::string report; // empty: the line converts without a report
};

// Each line converts on its own to its bytes and report; a report means 0.
void expectLines(const std::vector<LineCase>& cases)
{
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        const Converted got = convert(c.line + "\n");
        EXPECT_EQ(got.bytes, c.bytes);
        EXPECT_EQ(got.report, c.report);
        EXPECT_EQ(got.result, c.report.empty() ? 1 : 0);
    }
}

TEST(BinascToBinary, LineForms)
{
    // Digits of 0 and 1 are read as binary once a word has three or more of them or a comma: 10 is
    // hex 0x10, but 100 is 0x04, and 11,0 puts 3 in the high half and 0 in the low half for 0x30.
    // 300 is 0x012C, so 1'300 keeps the low byte 2C, 2'300 writes 01 2C and the u form swaps them.
    // t120 stores 60000000 / 120 = 500000 microseconds, 0x07A120. v480 is 3 * 128 + 96, hence 83
    // 60.
    const std::vector<LineCase> cases = {
        {"4d 54 68 64", {0x4D, 0x54, 0x68, 0x64}, ""},
        {"4D 4d", {0x4D, 0x4D}, ""},
        {"10", {0x10}, ""},
        {"100", {0x04}, ""},
        {"1,1", {0x11}, ""},
        {"11,0", {0x30}, ""},
        {"11111111", {0xFF}, ""},
        {"111111111", {}, tokenError("111111111", "too many digits in binary number")},
        {"'255", {0xFF}, ""},
        {"'256", {}, tokenError("'256", "Decimal number out of range from 0 to 255")},
        {"'-1", {0xFF}, ""},
        {"'-129", {}, tokenError("'-129", "Decimal number out of range from -128 to 127")},
        {"1'300", {0x2C}, ""},
        {"2'300", {0x01, 0x2C}, ""},
        {"2u'300", {0x2C, 0x01}, ""},
        {"u2'300", {0x2C, 0x01}, ""},
        {"3'-1", {}, tokenError("3'-1", "negative decimal numbers cannot be stored in 3 bytes")},
        {"3'70000", {0x01, 0x11, 0x70}, ""},
        {"4'-1", {0xFF, 0xFF, 0xFF, 0xFF}, ""},
        {"4u'1", {0x01, 0x00, 0x00, 0x00}, ""},
        {"'1.0", {0x3F, 0x80, 0x00, 0x00}, ""},
        {"u'1.0", {0x00, 0x00, 0x80, 0x3F}, ""},
        {"8'1.0", {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, ""},
        {"8'1", {}, tokenError("8'1", "only floating-point numbers can use 8 bytes")},
        {"2'1.5", {}, tokenError("2'1.5", "floating-point numbers can be only 4 or 8 bytes")},
        {"t120", {0x07, 0xA1, 0x20}, ""},
        {"t-120", {0x07, 0xA1, 0x20}, ""},
        {"p0", {0x00, 0x40}, ""},
        {"p1", {0x7F, 0x7F}, ""},
        {"p-1", {0x00, 0x00}, ""},
        {"p0.5", {0x7F, 0x5F}, ""},
        {"p5", {0x7F, 0x7F}, ""},
        {"\"MThd\"", {0x4D, 0x54, 0x68, 0x64}, ""},
        {"\"a\\\"b\"", {0x61, 0x22, 0x62}, ""},
        {"\"a\\b\"", {0x61, 0x5C, 0x62}, ""},
        {"\"ab\"cd", {0x61, 0x62, 0xCD}, ""},
        {"\"abc", {0x61, 0x62, 0x63}, tokenError("\"abc", "quoted text not closed before the end of the line")},
        {"+A", {0x41}, ""},
        {"+", {0x20}, ""},
        {"+AB", {}, tokenError("+AB", "character byte word is too long -- specify only one character")},
        {"4d ; comment 00", {0x4D}, ""},
        {"# 00", {}, ""},
        {"01 // 02", {0x01}, ""},
        {"4d;", {}, tokenError("4d;", "Invalid character in binary number (character is 4)")},
        {"fff", {}, tokenError("fff", "Invalid character in binary number (character is f)")},
        {"00 zz 01", {0x00}, tokenError("zz", "Invalid character in hexadecimal number.")},
        {"1,1,1", {}, tokenError("1,1,1", "extra comma in binary number")},
        {",11", {}, tokenError(",11", "cannot start binary number with a comma")},
        {"11,", {}, tokenError("11,", "cannot end binary number with a comma")},
        {"11111,1", {}, tokenError("11111,1", "too many digits to left of comma")},
        {"1,11111", {}, tokenError("1,11111", "too many digits to right of comma")},
        {"v0", {0x00}, ""},
        {"v128", {0x81, 0x00}, ""},
        {"v480", {0x83, 0x60}, ""},
        {"v268435455", {0xFF, 0xFF, 0xFF, 0x7F}, ""},
        {"v268435456", {0x81, 0x80, 0x80, 0x80, 0x00}, ""},
        {"v12x", {0x0C}, ""},
        {"v", {}, "Error on line: 1: 'v' needs to be followed immediately by a decimal digit\n"},
        {"vx", {}, "Error on line: 1: 'v' needs to be followed immediately by a decimal digit\n"},
        {"tx", {}, "Error on line: 1: 't' needs to be followed immediately by a floating-point number\n"},
        {"px", {}, "Error on line: 1: 'p' needs to be followed immediately by a floating-point number\n"},
        {"\t 7f\t", {0x7F}, ""},
    };
    // Some rows pin tolerant readings that a stricter parser would break: t-120 equals t120, v12x
    // stops at the x and gives 0C, p5 is held at the top value 7F 7F, and cd right after a closing
    // quote is read as a hex byte. A comment sign counts only at the start of a word, so 4d; is an
    // error while 4d ; is not.
    expectLines(cases);
}

// The first broken rule of a decimal word is the one reported.
TEST(BinascToBinary, DecimalRules)
{
    // Each word has one row because the order of the checks decides the message. In '1x the
    // position is counted from zero with the quote as character 0, so the x is character number 2.
    const std::pair<std::string, std::string> cases[] = {
        {"1'-", "there must be a decimal number after the quote"},
        {"''5", "extra quote in decimal number"},
        {"5'1", "cannot have numbers before quote in decimal number"},
        {"12'5", "invalid byte specificaton before quote in decimal number"},
        {"'1u", "cannot have endian specified after quote"},
        {"uu'1", "extra \"u\" in decimal number"},
        {"'1..0", "extra period in decimal number"},
        {"'--1", "cannot have more than two minus signs in number"},
        {"'1-", "minus sign must immediately follow quote mark"},
        {".'1", "cannot have decimal marker before quote"},
        {"'1x", "Invalid character in decimal number (character number 2)"},
        {"2'", "there must be a decimal number after the quote"},
    };
    for (const auto& [word, message] : cases) {
        SCOPED_TRACE(word);
        const Converted got = convert(word + "\n");
        EXPECT_EQ(got.report, tokenError(word, message));
        // A malformed word must be rejected before any of its bytes are written, unlike a quoted
        // text, which may fail after its output.
        EXPECT_TRUE(got.bytes.empty());
        EXPECT_EQ(got.result, 0);
    }
}

// Numbers outside what the word can hold give a defined error, never UB.
TEST(BinascToBinary, OutOfRangeNumbers)
{
    // A tempo that parses but cannot be used gets the same message as a missing number. That
    // covers t0, which would divide by zero, and t1e-300, whose quotient is far too large for an
    // integer.
    const std::string tempoError = "Error on line: 1: 't' needs to be followed immediately by a floating-point number\n";
    // Several rows sit one step past a limit: 4294967296 is 2^32, -2147483649 is one below the
    // smallest signed 32-bit value, and v2147483648 is one above the largest. The last row is 1e50
    // in four bytes, more than a float can hold.
    const std::pair<std::string, std::string> cases[] = {
        {"t0", tempoError},
        {"t.", tempoError},
        {"t+", tempoError},
        {"t-", tempoError},
        {"t+nan", tempoError},
        {"t1e-300", tempoError},
        {"t1e999", tempoError},
        {"p+nan", "Error on line: 1: 'p' needs to be followed immediately by a floating-point number\n"},
        {"'99999999999", tokenError("'99999999999", "Decimal number out of range")},
        {"4'4294967296", tokenError("4'4294967296", "Decimal number out of range")},
        {"4'-2147483649", tokenError("4'-2147483649", "Decimal number out of range")},
        {"v99999999999", "Error on line: 1: 'v' needs to be followed immediately by a decimal digit\n"},
        {"v2147483648", "Error on line: 1: 'v' needs to be followed immediately by a decimal digit\n"},
        {"'1" + std::string(50, '0') + ".0", tokenError("'1" + std::string(50, '0') + ".0", "Decimal number out of range")},
    };
    for (const auto& [word, message] : cases) {
        SCOPED_TRACE(word);
        const Converted got = convert(word + "\n");
        EXPECT_EQ(got.report, message);
        EXPECT_TRUE(got.bytes.empty());
        EXPECT_EQ(got.result, 0);
    }
    // The limits themselves convert.
    EXPECT_EQ(convert("4'2147483647\n").bytes, Bytes({0x7F, 0xFF, 0xFF, 0xFF}));
    // 2147483647 has 31 bits, which split into four groups of seven and a top group of three. The
    // top group is 7, and with the continuation bit it becomes 87.
    EXPECT_EQ(convert("v2147483647\n").bytes, Bytes({0x87, 0xFF, 0xFF, 0xFF, 0x7F}));
    // The same 1e50 that fails as a four-byte float fits a double, so only the size of the output
    // is checked.
    EXPECT_EQ(convert("8'1" + std::string(50, '0') + ".0\n").bytes.size(), 8u);
    // 60000000 / 0.03 is 2000000000, or 0x77359400. Three bytes are stored, so the leading 77 is
    // dropped and 35 94 00 remains.
    EXPECT_EQ(convert("t0.03\n").bytes, Bytes({0x35, 0x94, 0x00})); // 2e9 µs, low 24 bits
}

TEST(BinascToBinary, LineHandling)
{
    // An error ends its line only; the result tells of it.
    Converted c = convert("01 zz 02\n03\n");
    // 02 is missing because it follows zz on the same line, while 03 shows that reading goes on
    // with the next line.
    EXPECT_EQ(c.bytes, Bytes({0x01, 0x03}));
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.report, tokenError("zz", "Invalid character in hexadecimal number."));

    c = convert("01\n02");
    EXPECT_EQ(c.bytes, Bytes({0x01, 0x02})) << "a last line without a line end is converted";
    EXPECT_EQ(c.result, 1);

    c = convert("01 02\r\n03\r\n\"ab\"\r\n");
    EXPECT_EQ(c.bytes, Bytes({0x01, 0x02, 0x03, 'a', 'b'})) << "CRLF converts like LF";
    EXPECT_EQ(c.result, 1);

    // The first loop makes one unbroken word of 5000 characters, the second adds 1700 separate
    // bytes behind it. Both are long enough to show up a reader with a fixed line or word buffer.
    std::string longLine;
    for (int i = 0; i < 2500; ++i)
        longLine += "7f";
    for (int i = 0; i < 1700; ++i)
        longLine += " 7f";
    c = convert(longLine + "\n01\n");
    EXPECT_EQ(c.result, 0) << "a 5000-character word is one word";
    EXPECT_EQ(c.bytes, Bytes({0x01}));
    // Cutting off the first 5000 characters leaves just the 1700 valid bytes, which with the 01 on
    // the next line make 1701.
    c = convert(longLine.substr(5000) + "\n01\n");
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.bytes.size(), 1701u);

    // The length 13 is given because a string built from the bare literal would end at the NUL.
    // The 03 behind the NUL is lost without an error, and 04 on the next line still converts.
    c = convert(std::string("01 02\0 03\n04\n", 13));
    EXPECT_EQ(c.bytes, Bytes({0x01, 0x02, 0x04})) << "a NUL cuts the line";

    c = convert("");
    EXPECT_EQ(c.result, 1);
    EXPECT_TRUE(c.bytes.empty());

    // Line numbers count every line.
    c = convert("01\n\n# note\nzz\n");
    EXPECT_EQ(c.report, "Error on line 4 at token: zz\nInvalid character in hexadecimal number.\n");
}

// The reader's text fallback: a failed word fails the whole read.
TEST(BinascToBinary, MidiFileReadOfTextWithAnError)
{
    // The lengths have to agree with the bytes for the read to succeed: 4'6 covers the three
    // two-byte header fields, and 4'4 covers v0 ff 2f 00.
    const std::string good = "\"MThd\" 4'6 2'0 2'1 2'480\n\"MTrk\" 4'4\nv0 ff 2f 00\n";
    MidiFile f;
    CerrCapture err;
    std::istringstream in(good);
    // This stops the test on failure, since the checks below index into the track.
    ASSERT_EQ(f.read(in), 1);
    EXPECT_EQ(f.getTicksPerQuarterNote(), 480);
    ASSERT_EQ(f.getEventCount(0), 1);
    EXPECT_TRUE(f[0][0].isEndOfTrack());

    // The same MidiFile is used again, so its status has to follow this failed read and not the
    // good one before it.
    std::istringstream bad("\"MThd\" 4'6 2'0 2'1 2'480\n\"MTrk\" 4'4 zz\nv0 ff 2f 00\n");
    EXPECT_EQ(f.read(bad), 0);
    EXPECT_EQ(f.status(), 0);
}

// A quoted text is taken whole or the conversion fails: it must close on its
// line, and after a v length it must give that many bytes, by itself or with
// the words after it on the line.
TEST(BinascToBinary, QuotedTextsAreTakenWhole)
{
    const std::string open = "quoted text not closed before the end of the line";
    // A length is met by adding up what follows: v5 takes two bytes from the text and three from
    // 01 02 03. Once it is met, later words are free, as after v3 with abc. An escaped quote
    // counts as one byte and does not close the text, so the last row reports an open text
    // although its three bytes match v3. A mismatch is found after the bytes are out, so they stay
    // in the output, and the report names the first text.
    const std::vector<LineCase> cases = {
        {"v3 \"abc\"", {0x03, 'a', 'b', 'c'}, ""},
        {"v0 \"\"", {0x00}, ""},
        {"v5 \"ab\" 01 02 03 ; the rest of the data", {0x05, 'a', 'b', 1, 2, 3}, ""},
        {"v2 \"a\" \"b\"", {0x02, 'a', 'b'}, ""},
        {"v3 \"abc\" v0 ff 2f v0", {0x03, 'a', 'b', 'c', 0x00, 0xFF, 0x2F, 0x00}, ""},
        {"ff 3 v2 \"a\\\"\"", {0xFF, 0x03, 0x02, 'a', '"'}, ""},
        {"\"MThd\" 4'6", {'M', 'T', 'h', 'd', 0, 0, 0, 6}, ""},
        {"v1 \"\"\t; marker", {0x01}, tokenError("\"\"", "quoted text holds 0 bytes where its length says 1")},
        {"v4 \"x\" \"\"", {0x04, 'x'}, tokenError("\"x\"", "quoted text holds 1 bytes where its length says 4")},
        {"v2 \"abc\"", {0x02, 'a', 'b', 'c'}, tokenError("\"abc\"", "quoted text holds 3 bytes where its length says 2")},
        {"v0\tff 6 v1 \"", {0x00, 0xFF, 0x06, 0x01}, tokenError("\"", open)},
        {"ff 1 v3 \"ab\\\"", {0xFF, 0x01, 0x03, 'a', 'b', '"'}, tokenError("\"ab\\\"", open)},
    };
    expectLines(cases);
}

// Listings whose texts were written raw: a NUL cuts the marker's line, a
// line feed splits it, a quote ends the text early. None of them reads.
TEST(BinascToBinary, ListingsWithCutTextsFail)
{
    const std::string head = "\"MThd\"\n4'6\n2'0\n2'1\n2'96\n\n;;; TRACK 0 ----\n\"MTrk\"\n";
    const std::string end = "v0\tff 2f v0\t; end-of-track\n";
    const struct {
        const char* what;
        std::string text;
        std::string report;
    } cases[] = {
        {"NUL", head + "4'9\n" + "v0\tff 6 v1 \"" + std::string(1, '\0') + "\"\t; marker\n" + end,
         "Error on line 10 at token: \"\nquoted text not closed before the end of the line\n"},
        {"line feed", head + "4'10\nv0\tff 6 v2 \"a\nb\"\t; marker\n" + end,
         "Error on line 10 at token: \"a\nquoted text not closed before the end of the line\n"},
        {"quote", head + "4'12\nv0\tff 1 v4 \"x\" \"\"\t; text\n" + end,
         "Error on line 10 at token: \"x\"\nquoted text holds 1 bytes where its length says 4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Converted got = convert(c.text);
        EXPECT_EQ(got.result, 0);
        EXPECT_EQ(got.report.substr(0, c.report.size()), c.report);

        MidiFile file;
        CerrCapture err;
        std::istringstream in(c.text);
        EXPECT_EQ(file.read(in), 0);
        EXPECT_EQ(file.status(), 0);
    }
}

TEST(BinascToBinary, FileForms)
{
    // The process id keeps test runs at the same time out of each other's directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velmora-binasc-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.txt").string();
    const std::string out = (dir / "out.bin").string();
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // converter opens it.
    std::ofstream(in) << "41 42\n+C";

    Binasc binasc;
    EXPECT_EQ(binasc.writeToBinary(out, in), 1);
    std::ifstream result(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(result), {}), "ABC");

    CerrCapture err;
    EXPECT_EQ(binasc.writeToBinary(out, (dir / "missing.txt").string()), 0);
    EXPECT_EQ(err.text(), "Cannot open " + (dir / "missing.txt").string() + " for reading in binasc.\n");
    // Without the reset the text of the first failure would still be in the buffer for the next
    // check.
    err.reset();
    EXPECT_EQ(binasc.writeToBinary((dir / "no/such/out.bin").string(), in), 0);
    EXPECT_NE(err.text().find((dir / "no/such/out.bin").string()), std::string::npos);
    std::ostringstream sink;
    // Together with convert, these calls cover the four pairings of file name and stream for
    // output and input.
    EXPECT_EQ(binasc.writeToBinary(sink, in), 1);
    EXPECT_EQ(sink.str(), "ABC");
    std::istringstream text("44\n");
    EXPECT_EQ(binasc.writeToBinary(out, text), 1);
    std::filesystem::remove_all(dir);
}

TEST(BinascToBinary, SettingsAndEndianWriters)
{
    Binasc b;
    EXPECT_EQ(b.getBytes(), 1);
    EXPECT_EQ(b.getComments(), 0);
    EXPECT_EQ(b.getMidi(), 0);
    EXPECT_EQ(b.getLineLength(), 75);
    EXPECT_EQ(b.getLineBytes(), 25);
    // A setter returns the value now in force: 5 becomes 1, and a line length of 0 or a byte count
    // of -3 is not taken.
    EXPECT_EQ(b.setComments(5), 1);
    EXPECT_EQ(b.setMidi(0), 0);
    EXPECT_EQ(b.setLineLength(0), 75);
    EXPECT_EQ(b.setLineLength(40), 40);
    EXPECT_EQ(b.setLineBytes(-3), 25);

    // The long writers put out four bytes, so of 0x1122334455667788 only the low half 55 66 77 88
    // appears. -2 as a 16-bit value is FF FE, and 1.0f is 0x3F800000 written from its low byte up.
    std::ostringstream out;
    Binasc::writeBigEndianShort(out, -2);
    Binasc::writeLittleEndianUShort(out, 0x1234);
    Binasc::writeBigEndianLong(out, 0x1122334455667788LL);
    Binasc::writeLittleEndianULong(out, 0x01020304u);
    Binasc::writeLittleEndianFloat(out, 1.0f);
    const std::string s = out.str();
    EXPECT_EQ(Bytes(s.begin(), s.end()), Bytes({0xFF, 0xFE, 0x34, 0x12, 0x55, 0x66, 0x77, 0x88, 0x04, 0x03, 0x02,
                                                0x01, 0x00, 0x00, 0x80, 0x3F}));
}

} // namespace
