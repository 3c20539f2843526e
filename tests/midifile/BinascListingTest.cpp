/*
 * Lists bytes as text with Binasc, compares the text with exact expected lines, and converts it
 * back to check that nothing was lost. The helpers carry the flow: list sets up a converter for
 * one style and collects result, text and error output, and backToBytes feeds a listing through a
 * fresh converter. Fixed examples pin down the format, damaged input pins down the error messages,
 * and random input checks the round trip.
 */
#include "WriteTestSupport.h"

#include "midifile/Binasc.h"
#include "midifile/MidiFile.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace writetest;

namespace {

// Keeps the return value, the text and the error output of one run together, as a failed run is
// told apart by all three.
struct Listing {
    int result;
    std::string text;
    std::string errors;
};

// Ascii lists words only, Hex only byte values, and Both puts a line of characters under each hex
// row. The two Midi styles list events, with or without a remark after each line.
enum class Style { Ascii, Hex, Both, Midi, MidiComments };

Binasc configured(Style style, int lineBytes = 25, int lineLength = 75)
{
    Binasc b;
    b.setLineBytes(lineBytes);
    b.setLineLength(lineLength);
    // The byte setting is on for the two MIDI styles as well; only Ascii turns it off.
    b.setBytes(style != Style::Ascii);
    b.setComments(style == Style::Both || style == Style::MidiComments);
    b.setMidi(style == Style::Midi || style == Style::MidiComments);
    return b;
}

Listing list(const Bytes& input, Style style, int lineBytes = 25, int lineLength = 75)
{
    Binasc b = configured(style, lineBytes, lineLength);
    std::istringstream in(str(input));
    std::ostringstream out;
    // Must exist before the conversion starts, since messages written to the error stream earlier
    // would not be caught.
    CerrCapture err;
    const int result = b.readFromBinary(out, in);
    return {result, out.str(), err.text()};
}

// The text converted back to bytes; fails the test on any word error.
Bytes backToBytes(const std::string& text)
{
    // A converter with default settings is enough for each style, because the words themselves say
    // how they are to be read. Remarks after a semicolon add no bytes.
    Binasc b;
    std::istringstream in(text);
    std::ostringstream out;
    CerrCapture err;
    EXPECT_EQ(b.writeToBinary(out, in), 1);
    EXPECT_EQ(err.text(), "");
    return bytes(out.str());
}

// One track of 19 bytes: a tempo of 500000 microseconds, a note-on, the same key with velocity 0
// after 480 ticks (83 60), and the end of the track. The second note event leaves out its status
// byte and so relies on running status.
const Bytes kExample = smf(0, 480, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 0x3C, 0x64,
                                     0x83, 0x60, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}});

} // namespace

TEST(BinascListing, PlainStyles)
{
    // A row that is exactly full ends the text; no empty row follows the fourth byte.
    EXPECT_EQ(list(bytes("MThd"), Style::Hex, 2).text, "4d 54 \n68 64 \n");
    EXPECT_EQ(list(bytes("MThd!"), Style::Hex, 2).text, "4d 54 \n68 64 \n21 \n");
    EXPECT_EQ(list(bytes("MThd"), Style::Both).text, " 4d 54 68 64 \n; M  T  h  d \n\n");
    // In the character line each byte takes three columns. The line feed has no printable form and
    // leaves its column blank, which keeps the line from being broken in the middle.
    EXPECT_EQ(list({0x41, 0x0A, 0x42}, Style::Both, 2).text, " 41 0a \n; A    \n\n 42 \n; B \n\n");

    const Bytes words = {'a', 'b', 0, 'c', 'd', ' ', 'e', 'f'};
    // Both the zero byte and the space end a word. With a line length of 5, "ab cd" just fits, and
    // the next word moves to a new line.
    EXPECT_EQ(list(words, Style::Ascii).text, "ab cd ef\n");
    EXPECT_EQ(list(words, Style::Ascii, 25, 5).text, "ab cd\nef\n");
    EXPECT_EQ(list({0x01, 0x20, 0xFF}, Style::Ascii).text, "");

    // Empty input counts as a failure only in the hex style; the other two return 1 and write
    // nothing.
    const Listing hexEmpty = list({}, Style::Hex);
    EXPECT_EQ(hexEmpty.result, 0);
    EXPECT_EQ(hexEmpty.errors, "End of the file right away!\n");
    const Listing bothEmpty = list({}, Style::Both);
    EXPECT_EQ(bothEmpty.result, 1);
    EXPECT_EQ(bothEmpty.text, "");
    EXPECT_EQ(list({}, Style::Ascii).result, 1);
}

// Rows and words far longer than the usual line must not be cut or run past a buffer.
TEST(BinascListing, LongRowsAndWordsAreWrittenWhole)
{
    Bytes row(300);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<unsigned char>('A' + i % 26);
    for (int lineBytes : {100, 300}) {
        SCOPED_TRACE(lineBytes);
        const Listing both = list(row, Style::Both, lineBytes);
        std::istringstream lines(both.text);
        std::string hexLine, charLine, blank;
        std::getline(lines, hexLine);
        std::getline(lines, charLine);
        std::getline(lines, blank);
        // One leading character and three columns for each byte, so a row of 100 bytes is 301
        // characters long. The character line has the same width, which keeps the two lines
        // aligned.
        EXPECT_EQ(hexLine.size(), 1u + 3u * static_cast<size_t>(lineBytes));
        EXPECT_EQ(charLine.size(), 1u + 3u * static_cast<size_t>(lineBytes));
        EXPECT_EQ(charLine.substr(0, 7), "; A  B ");
        EXPECT_EQ(backToBytes(both.text), row);
    }
    const std::string word(1000, 'w');
    // A word of 1000 letters exceeds the line length of 75 and gets a line to itself instead of
    // being split.
    EXPECT_EQ(list(bytes("ab " + word + " cd"), Style::Ascii).text, "ab\n" + word + "\ncd\n");
}

TEST(BinascListing, MidiListingOfTheExample)
{
    const Listing commented = list(kExample, Style::MidiComments);
    EXPECT_EQ(commented.result, 1);
    // A number before the quote mark is a size in bytes, so 4'19 is 19 written in four bytes. A
    // leading v marks a variable-length quantity and t a tempo in beats per minute: 60000000 /
    // 500000 = 120. The four spaces in the second note line stand where the status byte was left
    // out, so running status survives the way back.
    EXPECT_EQ(commented.text,
              "\"MThd\"\t\t\t; MIDI header chunk marker\n"
              "4'6\t\t\t; bytes to follow in header chunk\n"
              "2'0\t\t\t; file format: Type-0 (single track)\n"
              "2'1\t\t\t; number of tracks\n"
              "2'480\t\t\t; ticks per quarter note\n"
              "\n"
              ";;; TRACK 0 ----------------------------------\n"
              "\"MTrk\"\t\t\t; MIDI track chunk marker\n"
              "4'19\t\t\t; bytes to follow in track chunk\n"
              "v0\tff 51 v3 t120\t; tempo\n"
              "v0\t90 '60 '100\t; note-on C4\n"
              "v480\t    '60 '0\t; note-off C4\n"
              "v0\tff 2f v0\t; end-of-track\n");
    const Listing plain = list(kExample, Style::Midi);
    EXPECT_EQ(plain.text,
              "\"MThd\"\n4'6\n2'0\n2'1\n2'480\n\n;;; TRACK 0 ----------------------------------\n"
              "\"MTrk\"\n4'19\nv0\tff 51 v3 t120\nv0\t90 '60 '100\nv480\t    '60 '0\nv0\tff 2f v0\n");
    EXPECT_EQ(backToBytes(commented.text), kExample);
    EXPECT_EQ(backToBytes(plain.text), kExample);
}

TEST(BinascListing, MidiListingHeaderForms)
{
    // A division with its high bit set holds two separate bytes: E7 read as signed is -25, and 28
    // is 40. They are listed as two one-byte numbers instead of ticks per quarter note.
    Bytes smpte = smf(1, 0xE728, {{0x00, 0xFF, 0x2F, 0x00}});
    const Listing s = list(smpte, Style::MidiComments);
    EXPECT_NE(s.text.find("2'1\t\t\t; file format: Type-1 (multitrack)\n"), std::string::npos);
    EXPECT_NE(s.text.find("1'-25\t\t\t; SMPTE frames/second\n1'40\t\t\t; subframes per frame\n"),
              std::string::npos);
    EXPECT_EQ(backToBytes(s.text), smpte);

    // The header claims 8 bytes where 6 are known, so AB 01 is left over. These bytes are listed
    // as plain hex, and their remark appears even in the style without comments.
    Bytes longHeader = {'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 2, 0, 0, 0, 96, 0xAB, 0x01};
    const Listing h = list(longHeader, Style::Midi);
    EXPECT_EQ(h.result, 1);
    EXPECT_EQ(h.text, "\"MThd\"\n4'8\n2'2\n2'0\n2'96\nab01\t\t\t; unknown header bytes\n");
    EXPECT_NE(list(longHeader, Style::MidiComments).text.find("Type-2 (multisegment)"), std::string::npos);
}

// Each case places one event at the start of a track and compares its whole line. The data bytes
// of a note are listed as signed numbers, so key 85 hex becomes -123. Meta events with a length
// other than the usual one, and a tempo of 0, which has no beats per minute, fall back to plain
// hex bytes.
TEST(BinascListing, MidiEventLines)
{
    struct Case {
        const char* what;
        Bytes body;
        std::string line; // the listing line of the first event, comment included
    };
    const std::vector<Case> cases = {
        {"note-on of velocity 0", {0x00, 0x91, 0x45, 0x00}, "v0\t91 '69 '0\t; note-off A4"},
        {"note-off", {0x81, 0x00, 0x80, 0x00, 0x7F}, "v128\t80 '0 '127\t; note-off C-1"},
        {"after-touch", {0x00, 0xA0, 0x7F, 0x01}, "v0\ta0 '127 '1\t; after-touch"},
        {"controller", {0x00, 0xB3, 0x40, 0x7F}, "v0\tb3 '64 '127\t; controller"},
        {"patch", {0x00, 0xC0, 0x05}, "v0\tc0 '5\t; patch-change"},
        {"pressure", {0x00, 0xD0, 0x05}, "v0\td0 '5\t; channel pressure"},
        {"bend", {0x00, 0xE0, 0x00, 0x40}, "v0\te0 '0 '64\t; pitch-bend"},
        {"key above 127", {0x00, 0x90, 0x85, 0x40}, "v0\t90 '-123 '64\t; note-on -11"},
        {"sysex", {0x00, 0xF0, 0x03, 0x7D, 0x01, 0xF7}, "v0\tf0 v3 7d 01 f7\t; "},
        {"text", {0x00, 0xFF, 0x03, 0x02, 'h', 'i'}, "v0\tff 3 v2 \"hi\"\t; track name"},
        {"sequence number", {0x00, 0xFF, 0x00, 0x02, 0x01, 0x02}, "v0\tff 0 v2 2'258\t; sequence number"},
        {"sequence number of length 0", {0x00, 0xFF, 0x00, 0x00}, "v0\tff 0 v0\t; sequence number"},
        {"tempo of another length", {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}, "v0\tff 51 v2 07 a1\t; tempo"},
        {"tempo of 0", {0x00, 0xFF, 0x51, 0x03, 0, 0, 0}, "v0\tff 51 v3 00 00 00\t; tempo"},
        {"tempo with six digits", {0x00, 0xFF, 0x51, 0x03, 0x08, 0xCD, 0x9B}, "v0\tff 51 v3 t104\t; tempo"},
        {"key signature", {0x00, 0xFF, 0x59, 0x02, 0xFD, 0x01}, "v0\tff 59 v2 '253 '1\t; key signature"},
        {"time signature", {0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8}, "v0\tff 58 v4 '4 '2 '24 '8\t; time signature"},
        {"port", {0x00, 0xFF, 0x21, 0x01, 0x03}, "v0\tff 21 v1 '3\t; MIDI port"},
        {"sequencer meta", {0x00, 0xFF, 0x7F, 0x02, 0x00, 0x41}, "v0\tff 7f v2 00 41\t; system exclusive"},
        {"unknown meta", {0x00, 0xFF, 0x60, 0x01, 0xEE}, "v0\tff 60 v1 ee\t; meta-message"},
        {"one-byte system message", {0x00, 0xF8}, "v0\tf8\t; "},
        {"F1 does not swallow the next byte", {0x00, 0xF1}, "v0\tf1\t; "},
        {"FE goes on", {0x00, 0xFE}, "v0\tfe\t; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes body = c.body;
        // The end-of-track event has to follow, since a track that stops before it is reported as
        // an unexpected end of file.
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        const Bytes input = smf(0, 96, {body});
        const Listing l = list(input, Style::MidiComments);
        ASSERT_EQ(l.result, 1) << l.errors;
        EXPECT_EQ(l.errors, "");
        const std::string marker = "; bytes to follow in track chunk\n";
        // The first event line begins right after the remark on the chunk length, so the text
        // between there and the next line break is the line under test.
        const size_t start = l.text.find(marker) + marker.size();
        EXPECT_EQ(l.text.substr(start, l.text.find('\n', start) - start), c.line);
        // 08 CD 9B is 576923 microseconds, or about 104.00001 beats per minute. Six digits print
        // that as 104, so the small remainder is no longer in the text.
        if (std::string(c.what) != "tempo with six digits") { // 104 bpm comes back 1 us off
            EXPECT_EQ(backToBytes(l.text), input);
        }
    }
}

// Texts go between quotes unless a byte of theirs would not come back from
// there; those are listed as hex bytes. Either way every style converts back.
TEST(BinascListing, TextEventsConvertBack)
{
    // These 128 values are the smallest case here that needs a length of two bytes.
    Bytes highBytes;
    for (int b = 0x80; b <= 0xFF; ++b)
        highBytes.push_back(static_cast<unsigned char>(b));
    Bytes long300(300);
    for (size_t i = 0; i < long300.size(); ++i)
        long300[i] = static_cast<unsigned char>('a' + i % 26);
    // The zero byte is the very last of 300, so the choice between quotes and hex has to look at
    // the whole text before anything is written.
    Bytes longWithNul = long300;
    longWithNul[299] = 0x00;
    // A backslash matters only at the end, where it would stand directly before the closing quote;
    // inside the text it stays quoted. An empty data string at a non-empty text means that only
    // the round trip is checked, not the line.
    const struct {
        const char* what;
        Bytes text;
        std::string data; // as the MIDI listing writes it after the length
    } cases[] = {
        {"NUL alone", {0x00}, " 00"},
        {"NUL inside", bytes(std::string("a\0b", 3)), " 61 00 62"},
        {"quote", bytes("say \"hi\""), " 73 61 79 20 22 68 69 22"},
        {"carriage return", bytes("a\rb"), " 61 0d 62"},
        {"line feed", bytes("a\nb"), " 61 0a 62"},
        {"last backslash", bytes("dir\\"), " 64 69 72 5c"},
        {"backslash inside", bytes("a\\b"), " \"a\\b\""},
        {"tab and semicolon", bytes("a\t;b #c"), " \"a\t;b #c\""},
        {"bytes 0x80 to 0xFF", highBytes, " \"" + str(highBytes) + "\""},
        {"empty", {}, " \"\""},
        {"300 bytes", long300, " \"" + str(long300) + "\""},
        {"300 bytes ending in NUL", longWithNul, ""},
    };
    for (const auto& c : cases) {
        for (int type : {0x01, 0x06, 0x09, 0x0F}) {
            SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(type));
            Bytes body = {0x00, 0xFF, static_cast<unsigned char>(type)};
            // The upper part of the length goes first with its continuation bit set: 300 is 2 *
            // 128 + 44, so the bytes are 82 2C. Two bytes are enough below 16384.
            if (c.text.size() >= 128)
                body.push_back(static_cast<unsigned char>(0x80 | (c.text.size() >> 7)));
            body.push_back(static_cast<unsigned char>(c.text.size() & 0x7F));
            // A note with a delta of 16 follows the text. If the text were read back one byte too
            // long or too short, this event would be damaged too.
            body = concat({body, c.text, {0x10, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}});
            const Bytes input = smf(1, 96, {{0x00, 0xFF, 0x2F, 0x00}, body});
            for (Style style : {Style::Hex, Style::Both, Style::Midi, Style::MidiComments}) {
                const Listing l = list(input, style);
                ASSERT_EQ(l.result, 1) << l.errors;
                EXPECT_EQ(backToBytes(l.text), input);
            }
            // The listing writes the type in hex while to_string writes decimal, and the two agree
            // only up to 9. Type 0F therefore takes part in the round trip alone.
            if (type <= 0x09 && !c.data.empty()) {
                const std::string line = "v0\tff " + std::to_string(type) + " v" + std::to_string(c.text.size()) + c.data
                    + "\t; " + (type == 0x01 ? "text" : type == 0x06 ? "marker" : "device name") + "\n";
                EXPECT_NE(list(input, Style::MidiComments).text.find(line), std::string::npos) << line;
            }
        }
    }
}

// A multitrack file whose first track opens with a marker of one NUL byte,
// with more events after it; its listings read back as the same file.
TEST(BinascListing, NulMarkerFileReadsBackFromItsListing)
{
    // The first delta of two bytes, 87 40, is 7 * 128 + 64 = 960 ticks. With longer deltas, a
    // second tempo and another marker behind the zero byte, a slip there would spread to later
    // events.
    const Bytes tempoTrack = {0x00, 0xFF, 0x03, 0x05, 't', 'h', 'e', 'm', 'e', 0x00, 0xFF, 0x06, 0x01, 0x00,
                              0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x51, 0x03, 0x07,
                              0xA1, 0x20, 0x87, 0x40, 0xFF, 0x06, 0x04, 'l', 'o', 'o', 'p', 0x83, 0x60, 0xFF,
                              0x51, 0x03, 0x09, 0x27, 0xC0, 0x8F, 0x00, 0xFF, 0x2F, 0x00};
    // Repeated note events spell out their status byte, the form in which the writer gives them
    // back in the comparison below.
    const Bytes part = {0x00, 0xC0, 0x30, 0x00, 0x90, 0x3C, 0x50, 0x83, 0x60, 0x90, 0x3C, 0x00, 0x00, 0x90,
                        0x43, 0x50, 0x83, 0x60, 0x80, 0x43, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes input = smf(1, 480, {tempoTrack, part});
    MidiFile original;
    ASSERT_TRUE(readBytes(original, input));
    // Shows first that reading and writing alone keep the bytes, so that a later difference must
    // come from the listing.
    ASSERT_EQ(written(original), input);

    for (bool comments : {false, true}) {
        SCOPED_TRACE(comments);
        std::ostringstream text;
        ASSERT_EQ(comments ? original.writeBinascWithComments(text) : original.writeBinasc(text), 1);
        EXPECT_NE(text.str().find(comments ? "v0\tff 6 v1 00\t; marker\n" : "v0\tff 6 v1 00\n"),
                  std::string::npos);
        EXPECT_EQ(backToBytes(text.str()), input);

        MidiFile again;
        CerrCapture err;
        std::istringstream in(text.str());
        // The same read call that takes binary files also accepts the listing as text.
        ASSERT_EQ(again.read(in), 1) << err.text();
        // Compares the events first and the written bytes after that, so that a failure shows
        // whether an event changed or only its encoding.
        EXPECT_EQ(records(again), records(original));
        EXPECT_EQ(written(again), input);
    }
}

TEST(BinascListing, SystemMessagesKeepTheTrackInStep)
{
    // F8 and F1 are followed by events that must still be listed as events.
    const Bytes input = smf(0, 96, {{0x00, 0xF8, 0x00, 0xF1, 0x05, 0x90, 0x3C, 0x40, 0x00, 0xFE,
                                     0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00}});
    // If F1 took the byte after it as data, the delta 05 would be gone and 90 would be read as the
    // start of the next delta.
    const Listing l = list(input, Style::MidiComments);
    ASSERT_EQ(l.result, 1);
    EXPECT_NE(l.text.find("v5\t90 '60 '64\t; note-on C4\n"), std::string::npos);
    EXPECT_NE(l.text.find("v0\tff 2f v0\t; end-of-track\n"), std::string::npos);
    // The size remark would appear if the bytes counted for the events differed from the chunk
    // length.
    EXPECT_EQ(l.text.find("SIZE ERROR"), std::string::npos);
    EXPECT_EQ(backToBytes(l.text), input);
}

// On failure the result is 0 and the output stays empty, even when the fault comes after several
// good events, so a caller never gets half a listing.
TEST(BinascListing, MidiListingFaults)
{
    const std::string eof = "Error: unexpected end of file.\n";
    // The header chunk takes bytes 0 to 13 and the track chunk's marker and length take 14 to 21,
    // so the first event begins at 22. The cuts below are placed by these offsets: 10 is inside
    // the header, 14 just before the track, and 26 right after the length of the tempo event.
    const Bytes full = kExample;
    const std::vector<std::tuple<const char*, Bytes, std::string>> cases = {
        {"empty", {}, "End of the file right away!\n"},
        {"not a MIDI file", bytes("MXhd"), "Not a MIDI file T\n"},
        {"cut in the marker", bytes("MTh"), eof},
        {"cut in the header", Bytes(full.begin(), full.begin() + 10), eof},
        {"header length beyond the input", {'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 96}, eof},
        {"cut before the track", Bytes(full.begin(), full.begin() + 14), eof},
        {"wrong track marker", concat({Bytes(full.begin(), full.begin() + 14), bytes("MTrx")}),
         "Not a MIDI file k\n"},
        {"cut in a delta", concat({Bytes(full.begin(), full.begin() + 22), {0xFF, 0xFF}}), eof},
        {"cut in meta data", Bytes(full.begin(), full.begin() + 26), eof},
        {"cut before the end-of-track", Bytes(full.begin(), full.end() - 4), eof},
        {"huge meta length", smf(0, 96, {{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}}), eof},
        {"huge sysex length", smf(0, 96, {{0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}}), eof},
        {"second track missing", smf(1, 96, {{0x00, 0xFF, 0x2F, 0x00}, {}}), eof},
    };
    // The lengths close to the largest possible value must end in the same message as a short cut,
    // without waiting for data that is not there.
    for (const auto& [what, input, error] : cases) {
        SCOPED_TRACE(what);
        for (Style style : {Style::Midi, Style::MidiComments}) {
            const Listing l = list(input, style);
            EXPECT_EQ(l.result, 0);
            EXPECT_EQ(l.text, "");
            EXPECT_EQ(l.errors, error);
        }
    }
}

TEST(BinascListing, TrackSizeError)
{
    Bytes input = kExample;
    // Byte 21 is the lowest of the four length bytes of the track chunk, which held 19 before.
    input[21] = 25; // the chunk claims more bytes than its events hold
    const Listing l = list(input, Style::Midi);
    // A wrong chunk length is not a failure. The events are listed up to the end-of-track, the
    // claimed 25 stays in the text, and the remark gives the 19 bytes counted.
    EXPECT_EQ(l.result, 1);
    EXPECT_NE(l.text.find("4'25\n"), std::string::npos);
    EXPECT_NE(l.text.find("v0\tff 2f v0\n; TRACK SIZE ERROR, ACTUAL SIZE: 19\n"), std::string::npos);
}

// Middle C is key 60, so key 0 lies in octave -1. Negative keys give only an octave number, worked
// out with division toward zero: -1 / 12 - 1 = -1 and -13 / 12 - 1 = -2.
TEST(BinascListing, PitchNamesAndQuantities)
{
    const std::vector<std::pair<int, std::string>> names = {
        {60, "C4"}, {0, "C-1"}, {127, "G9"}, {61, "C#4"}, {70, "A#4"}, {-1, "-1"}, {-13, "-2"}};
    for (const auto& [key, name] : names)
        EXPECT_EQ(Binasc::keyToPitchName(key), name) << key;

    Binasc b;
    // Each entry holds the input, the expected value and the number of bytes consumed. 83 60 is 3
    // * 128 + 96 = 480. Five bytes can hold more than an int: 8F FF FF FF 7F would be 4294967295
    // and is held at the largest int as well. The input of six bytes stops after five and leaves
    // the last one unread.
    const std::vector<std::tuple<Bytes, int, int>> vlqs = {
        {{0x00}, 0, 1},
        {{0x83, 0x60}, 480, 2},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, 4},
        {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFF, 5},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFF, 5}, // beyond int: held at INT_MAX
        {{0x81, 0x80, 0x80, 0x80, 0x80, 0x00}, 0x10000000, 5}, // five bytes at most
        {{0x81}, -1, 1},
        {{}, -1, 0},
    };
    for (const auto& [input, value, consumed] : vlqs) {
        SCOPED_TRACE(hexOf(input));
        std::istringstream in(str(input));
        // The count is also right on failure: a quantity cut after one byte returns -1 with a
        // count of 1, and an empty stream returns -1 with a count of 0.
        int count = 0;
        EXPECT_EQ(b.getVLV(in, count), value);
        EXPECT_EQ(count, consumed);
    }
}

TEST(BinascListing, FileForms)
{
    Binasc b;
    std::ostringstream out;
    CerrCapture err;
    EXPECT_EQ(b.readFromBinary(out, std::string("/nonexistent/in.mid")), 0);
    // Both paths are unusable here, yet only the input is named: it is opened first, and the
    // output is not tried after that.
    EXPECT_EQ(b.readFromBinary(std::string("/nonexistent/out.txt"), std::string("/nonexistent/in.mid")), 0);
    // A readable input stream lets the call get as far as opening the output, which then fails.
    std::istringstream in("x");
    EXPECT_EQ(b.readFromBinary(std::string("/nonexistent/out.txt"), in), 0);
    EXPECT_EQ(err.text(), "Cannot open /nonexistent/in.mid for reading in binasc.\n"
                          "Cannot open /nonexistent/in.mid for reading in binasc.\n"
                          "Cannot open /nonexistent/out.txt for writing in binasc.\n");
}

// Property: the hex and both listings give back the bytes of any input at any
// row width.
TEST(BinascListing, HexAndBothListingsConvertBack)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 400; ++round) {
        // Sizes start at 1 because the hex style reports empty input as a failure. Row widths from
        // -2 upward include zero and negative values, and widths above the size put the whole
        // input in one row.
        const int size = std::uniform_int_distribution<int>(1, 600)(rng);
        const int lineBytes = std::uniform_int_distribution<int>(-2, 400)(rng);
        Bytes input(static_cast<size_t>(size));
        for (unsigned char& c : input)
            c = static_cast<unsigned char>(rng());
        SCOPED_TRACE(lineBytes);
        EXPECT_EQ(backToBytes(list(input, Style::Hex, lineBytes).text), input);
        EXPECT_EQ(backToBytes(list(input, Style::Both, lineBytes).text), input);
    }
}

// Property: the MIDI listings of well-formed files give back their bytes.
TEST(BinascListing, MidiListingsOfWellFormedFilesConvertBack)
{
    std::mt19937 rng(1234);
    GeneratorSettings settings;
    // A tempo is listed with six digits and may not come back to the same microsecond, so the
    // generator is asked for tempos that the text can carry.
    settings.listableTempos = true;
    for (int round = 0; round < 400; ++round) {
        // Odd rounds turn this setting on and even rounds turn it off, so both kinds of generated
        // files get 200 rounds.
        settings.anyTextBytes = round % 2 == 1;
        SCOPED_TRACE(round);
        MidiFile file = generateFile(rng, settings);
        // The comparison is made with the bytes the writer produced for the generated file, so the
        // listing is judged on its own against a complete file.
        const Bytes input = written(file);
        for (Style style : {Style::Midi, Style::MidiComments}) {
            const Listing l = list(input, style);
            ASSERT_EQ(l.result, 1) << l.errors;
            ASSERT_EQ(backToBytes(l.text), input);
        }
    }
}
