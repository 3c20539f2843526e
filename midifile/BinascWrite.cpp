// Binasc, bytes to text: the ASCII, hex, hex-with-characters and MIDI file
// listings.
#include "midifile/Binasc.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Messages go to standard error, so a listing sent to standard output is not mixed with them.
void report(const std::string& line) { std::cerr << line << std::endl; }

const char kHexDigits[] = "0123456789abcdef";

std::string hex2(unsigned value)
{
    // Bits above the low eight are dropped, and the leading zero is kept: 0x4D gives "4d", 0x05
    // gives "05".
    std::string out(2, '0');
    out[0] = kHexDigits[(value >> 4) & 0xF];
    out[1] = kHexDigits[value & 0xF];
    return out;
}

std::string hexNoPad(unsigned value)
{
    // Used for the meta type, where a value below 16 takes one digit: 0x03 gives "3", 0x2F gives
    // "2f".
    return value < 0x10 ? std::string(1, kHexDigits[value]) : hex2(value);
}

// The text of one event line. Numbers are written as a default-formatted
// stream writes them (a double with six significant digits), without the
// cost of a stream per event.
struct LineText {
    std::string text;
    LineText& operator<<(const std::string& s) { text += s; return *this; }
    LineText& operator<<(const char* s) { text += s; return *this; }
    LineText& operator<<(char c) { text += c; return *this; }
    LineText& operator<<(int v) { text += std::to_string(v); return *this; }
    LineText& operator<<(unsigned v) { text += std::to_string(v); return *this; }
    LineText& operator<<(unsigned long v) { text += std::to_string(v); return *this; }
    LineText& operator<<(unsigned long long v) { text += std::to_string(v); return *this; }
    LineText& operator<<(double v)
    {
        // Six significant digits with sign, point and exponent, such as "-1.79769e+308", fit well
        // within the 32 characters.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        text += buffer;
        return *this;
    }
};

// A fixed ASCII range, so listings do not change with the locale as they could with isprint.
bool isPrintable(int byte) { return byte >= 0x20 && byte <= 0x7E; }

// Takes one byte of a track, counting it; false at the end of the input.
bool takeByte(std::istream& input, int& trackBytes, int& byte)
{
    // The int result keeps a 0xFF byte (255) apart from the end-of-file value, which a char could
    // not do.
    const int c = input.get();
    if (c == std::char_traits<char>::eof())
        return false;
    // Counted only after a successful read, so the total never includes the failed attempt at the
    // end of the input.
    ++trackBytes;
    byte = c & 0xFF;
    return true;
}

// A variable-length quantity of at most five bytes, summed in 64 bits.
bool takeVlq(std::istream& input, int& trackBytes, uint64_t& value)
{
    value = 0;
    for (int i = 0; i < 5; ++i) {
        int byte = 0;
        if (!takeByte(input, trackBytes, byte))
            return false;
        // Seven bits per byte, most significant first: 81 48 gives (1 << 7) | 0x48 = 200. A clear
        // top bit marks the last byte. After a fifth byte the loop stops even if its top bit is
        // set, and the next read starts at the byte behind it.
        value = (value << 7) | static_cast<uint64_t>(byte & 0x7F);
        if (!(byte & 0x80))
            break;
    }
    return true;
}

// Header fields, which do not count towards a track.
bool takeBigEndian(std::istream& input, int count, uint64_t& value)
{
    int ignored = 0;
    value = 0;
    for (int i = 0; i < count; ++i) {
        int byte = 0;
        if (!takeByte(input, ignored, byte))
            return false;
        // The most significant byte comes first: 01 E0 gives (1 << 8) | 0xE0 = 480.
        value = (value << 8) | static_cast<uint64_t>(byte);
    }
    return true;
}

const char* metaLabel(int type)
{
    switch (type) {
    case 0x00: return "sequence number";
    case 0x01: return "text";
    case 0x02: return "copyright notice";
    case 0x03: return "track name";
    case 0x04: return "instrument name";
    case 0x05: return "lyric";
    case 0x06: return "marker";
    case 0x07: return "cue point";
    case 0x08: return "program name";
    case 0x09: return "device name";
    case 0x20: return "MIDI channel prefix";
    case 0x21: return "MIDI port";
    case 0x2F: return "end-of-track";
    case 0x51: return "tempo";
    case 0x54: return "SMPTE offset";
    case 0x58: return "time signature";
    case 0x59: return "key signature";
    case 0x7F: return "system exclusive";
    default: return "meta-message";
    }
}

// Whether a text comes back whole from between quotes: a NUL cuts the line it
// stands on, a line feed ends the line, a carriage return is lost wherever the
// listing's line ends are changed, a quote ends the text, and a last backslash
// would escape the closing quote.
bool quotable(const std::string& text)
{
    // The empty() test must come first, since back() on an empty string is undefined. An empty
    // text passes and is listed as two quotes.
    if (!text.empty() && text.back() == '\\')
        return false;
    // The explicit length of 4 is needed because the set begins with a NUL; without it the string
    // would be built empty and nothing would be found.
    return text.find_first_of(std::string("\0\"\n\r", 4)) == std::string::npos;
}

// The data length the listing expects of a fixed-size meta type, or -1.
int fixedMetaSize(int type)
{
    switch (type) {
    case 0x00: return 2;
    case 0x20:
    case 0x21: return 1;
    case 0x51: return 3;
    case 0x54: return 5;
    case 0x58: return 4;
    case 0x59: return 2;
    // Text types, end-of-track (2F) and unknown types land here, so the caller accepts whatever
    // length they carry.
    default: return -1;
    }
}

const char* formatName(uint64_t format)
{
    switch (format) {
    case 0: return "single track";
    case 1: return "multitrack";
    case 2: return "multisegment";
    default: return "unknown";
    }
}

} // namespace

// ---- file and stream forms ----------------------------------------------------------

int Binasc::readFromBinary(const std::string& outfile, const std::string& infile)
{
    // Binary mode keeps the platform from translating line ends, which would alter the bytes being
    // listed.
    std::ifstream input(infile, std::ios::in | std::ios::binary);
    if (!input.is_open()) {
        report("Cannot open " + infile + " for reading in binasc.");
        return 0;
    }
    return readFromBinary(outfile, input);
}

int Binasc::readFromBinary(const std::string& outfile, std::istream& input)
{
    // Opening empties an existing file before the input has been examined, so a conversion that
    // then fails does not leave the old listing in place.
    std::ofstream output(outfile, std::ios::out | std::ios::trunc);
    if (!output.is_open()) {
        report("Cannot open " + outfile + " for writing in binasc.");
        return 0;
    }
    const int result = readFromBinary(output, input);
    // Closing flushes what is still buffered, so a write error that shows only now, such as a full
    // disk, still turns the result into 0.
    output.close();
    return output.fail() ? 0 : result;
}

int Binasc::readFromBinary(std::ostream& out, const std::string& infile)
{
    std::ifstream input(infile, std::ios::in | std::ios::binary);
    if (!input.is_open()) {
        report("Cannot open " + infile + " for reading in binasc.");
        return 0;
    }
    return readFromBinary(out, input);
}

int Binasc::readFromBinary(std::ostream& out, std::istream& input)
{
    // The MIDI style wins over the other flags and consults m_comments itself. Comments without
    // bytes or MIDI fall through to the ASCII style.
    if (m_midi)
        return outputStyleMidi(out, input);
    if (m_bytes && m_comments) {
        outputStyleBoth(out, input);
        return 1;
    }
    if (m_bytes)
        return outputStyleBinary(out, input);
    outputStyleAscii(out, input);
    return 1;
}

// ---- plain styles -------------------------------------------------------------------

int Binasc::outputStyleAscii(std::ostream& out, std::istream& input)
{
    std::string word;
    int lineLength = 0;
    bool anyWord = false;
    // Writes the collected word, if there is one. The early return on an empty word makes a run of
    // separators count as a single break.
    auto flushWord = [&]() {
        if (word.empty())
            return;
        const int length = static_cast<int>(word.size());
        // The space about to be added is not in the sum, hence >= rather than >. With a limit of
        // 10 and 5 characters on the line, a word of 4 fits (5 + 1 + 4 = 10) and one of 5 starts a
        // new line. Words are never split, so one longer than the limit overruns it.
        if (lineLength + length >= m_lineLength) {
            out << '\n' << word;
            lineLength = length;
        } else {
            if (anyWord) {
                out << ' ';
                ++lineLength;
            }
            out << word;
            lineLength += length;
        }
        anyWord = true;
        word.clear();
    };
    int c;
    while ((c = input.get()) != std::char_traits<char>::eof()) {
        if (isPrintable(c) && c != ' ')
            word += static_cast<char>(c);
        else
            flushWord();
    }
    // Input that ends in a printable character has no separator behind its last word, so that word
    // is still pending here.
    flushWord();
    if (anyWord)
        out << '\n';
    return 1;
}

int Binasc::outputStyleBinary(std::ostream& out, std::istream& input)
{
    // The first byte is read ahead of the loop so that empty input can be reported as a failure;
    // the loop then starts with that byte.
    int c = input.get();
    if (c == std::char_traits<char>::eof()) {
        report("End of the file right away!");
        return 0;
    }
    int inLine = 0;
    for (; c != std::char_traits<char>::eof(); c = input.get()) {
        out << hex2(static_cast<unsigned>(c)) << ' ';
        if (++inLine == m_lineBytes) {
            out << '\n';
            inLine = 0;
        }
    }
    // A full row has already been ended inside the loop; only a partial last row still needs its
    // line end.
    if (inLine != 0)
        out << '\n';
    return 1;
}

int Binasc::outputStyleBoth(std::ostream& out, std::istream& input)
{
    std::string hexLine;
    std::string charLine;
    int inRow = 0;
    auto flushRow = [&]() {
        // Both lines spend one column on their first character and three on each byte, so a
        // character stands under the second digit of its hex pair: " 4d " above "; M ". The
        // semicolon makes the second line a comment.
        out << ' ' << hexLine << '\n' << ';' << charLine << "\n\n";
        hexLine.clear();
        charLine.clear();
        inRow = 0;
    };
    int c;
    while ((c = input.get()) != std::char_traits<char>::eof()) {
        hexLine += hex2(static_cast<unsigned>(c));
        hexLine += ' ';
        charLine += ' ';
        // Unprintable bytes become a blank, which keeps the columns aligned.
        charLine += isPrintable(c) ? static_cast<char>(c) : ' ';
        charLine += ' ';
        if (++inRow == m_lineBytes)
            flushRow();
    }
    if (inRow != 0)
        flushRow();
    return 1;
}

// ---- MIDI listing -------------------------------------------------------------------

std::string Binasc::keyToPitchName(int key)
{
    static const char* const names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                          "F#", "G",  "G#", "A",  "A#", "B"};
    // Key 60 gives 60 / 12 - 1 = 4, hence "C4"; key 0 gives "C-1".
    const std::string octave = std::to_string(key / 12 - 1);
    // The remainder of a negative key can be negative and would index before the table, so such a
    // key gets the octave number alone.
    if (key < 0)
        return octave;
    return names[key % 12] + octave;
}

int Binasc::getVLV(std::istream& input, int& trackBytes)
{
    uint64_t value = 0;
    if (!takeVlq(input, trackBytes, value))
        return -1;
    // Five bytes can hold 35 bits, more than an int. Clamping keeps a large quantity from turning
    // negative and being mistaken for the -1 that reports the end of the input.
    return value > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

int Binasc::readMidiEvent(std::ostream& out, std::istream& input, int& trackBytes, int& command)
{
    // Returns 1 to go on, 0 after end-of-track and -1 when the input runs out. The text is
    // gathered here and written at the very end, so an event cut short leaves nothing in the
    // output.
    LineText line;
    std::string label;
    int result = 1;

    uint64_t delta = 0;
    if (!takeVlq(input, trackBytes, delta))
        return -1;
    line << 'v' << delta << '\t';

    int byte = 0;
    if (!takeByte(input, trackBytes, byte))
        return -1;
    int first = -1; // the first data byte, once read
    // Running status: the byte is already data, and the command from the caller stays in force.
    // Blanks stand where the status digits would be. After 90 3C 40, the bytes 00 3C 00 are a
    // second event under 90.
    if (byte < 0x80) {
        line << "   ";
        first = byte;
    } else {
        line << hex2(static_cast<unsigned>(byte));
        // System and meta statuses are stored as well, which is why the cases below allow for a
        // pending data byte under them.
        command = byte;
    }

    // Hands out the pending byte first, once, and then reads from the stream. The pending byte was
    // counted when it was read, so it is not counted again.
    auto data = [&](int& value) {
        if (first >= 0) {
            value = first;
            first = -1;
            return true;
        }
        return takeByte(input, trackBytes, value);
    };
    // Data is listed as a signed decimal: 3C gives '60, while a byte of C8 gives '-56.
    auto signedData = [](int value) { return " '" + std::to_string(static_cast<int>(static_cast<signed char>(value))); };
    auto signedKey = [](int value) { return static_cast<int>(static_cast<signed char>(value)); };

    // Channel messages lose their channel, so 93 is handled as 90; system statuses are kept whole.
    // A command still at 0, with no status seen yet in the track, reaches the default case.
    const int kind = command < 0xF0 ? (command & 0xF0) : command;
    int p1 = 0;
    int p2 = 0;
    switch (kind) {
    case 0x80:
    case 0x90:
        // The || guarantees that the first data byte is taken before the second.
        if (!data(p1) || !data(p2))
            return -1;
        line << signedData(p1) << signedData(p2);
        // A note-on of velocity 0 is labelled as a note-off, which is what it means in MIDI; the
        // status digits on the line remain those of the note-on.
        label = (kind == 0x90 && p2 != 0 ? "note-on " : "note-off ") + keyToPitchName(signedKey(p1));
        break;
    case 0xA0:
    case 0xB0:
    case 0xE0:
        if (!data(p1) || !data(p2))
            return -1;
        line << signedData(p1) << signedData(p2);
        label = kind == 0xA0 ? "after-touch" : kind == 0xB0 ? "controller" : "pitch-bend";
        break;
    case 0xC0:
    case 0xD0:
        if (!data(p1))
            return -1;
        line << signedData(p1);
        label = kind == 0xC0 ? "patch-change" : "channel pressure";
        break;
    case 0xF0:
    case 0xF7: {
        // A data byte under a system-exclusive running status is the first
        // byte of its length.
        if (first >= 0) {
            // The byte goes back so that takeVlq can read the length from its start, and the count
            // drops by one because takeVlq will count it again.
            input.putback(static_cast<char>(first));
            --trackBytes;
            first = -1;
        }
        uint64_t length = 0;
        if (!takeVlq(input, trackBytes, length))
            return -1;
        line << " v" << length;
        for (uint64_t i = 0; i < length; ++i) {
            int b = 0;
            if (!takeByte(input, trackBytes, b))
                return -1;
            line << ' ' << hex2(static_cast<unsigned>(b));
        }
        break;
    }
    case 0xFF: {
        int type = 0;
        if (!data(type))
            return -1;
        uint64_t length = 0;
        if (!takeVlq(input, trackBytes, length))
            return -1;
        line << ' ' << hexNoPad(static_cast<unsigned>(type)) << " v" << length;
        label = metaLabel(type);
        // The data is collected before it is formatted, since the notation depends on the length
        // and the whole content.
        std::string bytes;
        for (uint64_t i = 0; i < length; ++i) {
            int b = 0;
            if (!takeByte(input, trackBytes, b))
                return -1;
            bytes += static_cast<char>(b);
        }
        auto u = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
        const int fixed = fixedMetaSize(type);
        const bool standardLength = fixed < 0 || static_cast<uint64_t>(fixed) == length;
        uint64_t micro = 0;
        // Exactly three bytes are present here, so the three indexes are valid: 07 A1 20 gives
        // 500000 microseconds per quarter note.
        if (type == 0x51 && standardLength)
            micro = (u(0) << 16) | (u(1) << 8) | u(2);
        const bool text = type >= 0x01 && type <= 0x09;
        if (text && quotable(bytes)) {
            line << " \"" << bytes << '"';
        } else if (text || !standardLength || (type == 0x51 && micro == 0)) {
            // A fixed-size meta of another length (or a tempo of 0) is listed
            // byte by byte so the rest of the track stays in step, and so is
            // a text that quotes could not carry back.
            for (size_t i = 0; i < bytes.size(); ++i)
                line << ' ' << hex2(u(i));
        } else if (type == 0x00) {
            // Two bytes joined as one big-endian number: 01 02 gives 2'258.
            line << " 2'" << ((u(0) << 8) | u(1));
        } else if (type == 0x51) {
            // Microseconds per quarter note become beats per minute: 500000 gives t120, and 700000
            // gives t85.7143. A tempo of 0 was caught above, so there is no division by zero.
            line << " t" << 60000000.0 / static_cast<double>(micro);
        } else if (fixed > 0) {
            // Reached by the remaining fixed-size types at their expected length. The bytes are
            // unsigned here, so FF is listed as '255.
            for (size_t i = 0; i < bytes.size(); ++i)
                line << " '" << u(i);
        } else {
            // End-of-track, type 7F and unknown types, whose data has no notation of its own.
            for (size_t i = 0; i < bytes.size(); ++i)
                line << ' ' << hex2(u(i));
        }
        // End-of-track stops the caller's loop whatever data length it carried.
        if (type == 0x2F)
            result = 0;
        break;
    }
    default:
        // Any other system status (F1 to FE) is a message of its one byte. A
        // data byte under such a status, or under none, is kept as a plain
        // byte so that nothing of the track is lost.
        if (first >= 0)
            line << hex2(static_cast<unsigned>(first));
        break;
    }

    out << line.text;
    // System-exclusive events and those of the default case set no label, so nothing follows their
    // semicolon.
    if (m_comments)
        out << "\t; " << label;
    return result;
}

int Binasc::outputStyleMidi(std::ostream& out, std::istream& input)
{
    // The whole listing is built here and copied to the output on success only, so a failure at
    // any point leaves the caller's stream untouched.
    std::ostringstream listing;
    const char* truncated = "Error: unexpected end of file.";
    // Ends the current line even when comments are off, so each header field needs this call after
    // it.
    auto comment = [&](const std::string& text) {
        if (m_comments)
            listing << "\t\t\t; " << text;
        listing << '\n';
    };

    int c = input.get();
    if (c == std::char_traits<char>::eof()) {
        report("End of the file right away!");
        return 0;
    }
    const char* marker = "MThd";
    for (int i = 0; i < 4; ++i) {
        // The first byte was already read by the empty-input test, so only the other three are
        // fetched here.
        if (i > 0)
            c = input.get();
        if (c == std::char_traits<char>::eof()) {
            report(truncated);
            return 0;
        }
        if (c != marker[i]) {
            report(std::string("Not a MIDI file ") + marker[i]);
            return 0;
        }
    }
    listing << "\"MThd\"";
    comment("MIDI header chunk marker");

    uint64_t headerLength = 0;
    uint64_t format = 0;
    uint64_t trackCount = 0;
    uint64_t division = 0;
    // The || runs left to right and so keeps the fields in file order; the first one cut short
    // stops the rest.
    if (!takeBigEndian(input, 4, headerLength) || !takeBigEndian(input, 2, format)
        || !takeBigEndian(input, 2, trackCount) || !takeBigEndian(input, 2, division)) {
        report(truncated);
        return 0;
    }
    listing << "4'" << headerLength;
    comment("bytes to follow in header chunk");
    listing << "2'" << format;
    comment("file format: Type-" + std::to_string(format) + " (" + formatName(format) + ")");
    listing << "2'" << trackCount;
    comment("number of tracks");
    // The top bit selects SMPTE time. The high byte is then the negated frame rate in two's
    // complement and the low byte the subframes: E728 gives 256 - 231 = 25, listed as 1'-25, and
    // 0x28, listed as 1'40. With the bit clear the value is one number, so 0060 is 2'96.
    if (division & 0x8000) {
        listing << "1'-" << (256 - (division >> 8));
        comment("SMPTE frames/second");
        listing << "1'" << (division & 0xFF);
        comment("subframes per frame");
    } else {
        listing << "2'" << division;
        comment("ticks per quarter note");
    }
    if (headerLength > 6) {
        int ignored = 0;
        // Format, track count and division have used up six bytes of the header, so the count of
        // extra ones starts there.
        for (uint64_t i = 6; i < headerLength; ++i) {
            int b = 0;
            if (!takeByte(input, ignored, b)) {
                report(truncated);
                return 0;
            }
            listing << hex2(static_cast<unsigned>(b));
        }
        listing << "\t\t\t; unknown header bytes\n";
    }

    for (uint64_t track = 0; track < trackCount; ++track) {
        listing << "\n;;; TRACK " << track << " ----------------------------------\n";
        const char* chunk = "MTrk";
        const char* mismatch[4] = {"Not a MIDI file M2", "Not a MIDI file T2", "Not a MIDI file r",
                                   "Not a MIDI file k"};
        for (int i = 0; i < 4; ++i) {
            c = input.get();
            if (c == std::char_traits<char>::eof()) {
                report(truncated);
                return 0;
            }
            if (c != chunk[i]) {
                report(mismatch[i]);
                return 0;
            }
        }
        listing << "\"MTrk\"";
        comment("MIDI track chunk marker");
        uint64_t trackLength = 0;
        if (!takeBigEndian(input, 4, trackLength)) {
            report(truncated);
            return 0;
        }
        listing << "4'" << trackLength;
        comment("bytes to follow in track chunk");

        // Both start afresh for each track: the count is compared with this track's length, and a
        // running status must not carry over from the track before.
        int trackBytes = 0;
        int command = 0;
        // The end-of-track event, not the stated length, ends the loop, so a wrong length does not
        // stop the listing.
        for (;;) {
            const int more = readMidiEvent(listing, input, trackBytes, command);
            if (more < 0) {
                report(truncated);
                return 0;
            }
            listing << '\n';
            if (more == 0)
                break;
        }
        // A mismatch is noted in a comment line and the conversion goes on. The count takes in
        // delta times, statuses and data, but not the chunk marker or the length field.
        if (static_cast<uint64_t>(trackBytes) != trackLength)
            listing << "; TRACK SIZE ERROR, ACTUAL SIZE: " << trackBytes << '\n';
    }

    out << listing.str();
    return 1;
}
