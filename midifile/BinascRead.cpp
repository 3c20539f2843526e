// Binasc settings and the text-to-bytes direction.

#include "midifile/Binasc.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

namespace {

void report(const std::string& line) { std::cerr << line << std::endl; }

void tokenError(int lineNumber, const std::string& word, const std::string& message)
{
    report("Error on line " + std::to_string(lineNumber) + " at token: " + word);
    report(message);
}

// Masking to the low byte lets callers pass a wider value.
void put(std::ostream& out, int byte) { out.put(static_cast<char>(byte & 0xFF)); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Setting bit 0x20 folds upper case onto lower, so 'B' is read as 'b' and gives 1 + 10 = 11. The
// result has meaning only for a character that passed isHexDigit().
int hexValue(char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Writes the low count bytes of value, highest first: 500000 with a count of 3 gives 07 A1 20.
// Callers pass unsigned types, so no sign bits are shifted in.
template <typename U>
std::ostream& writeBig(std::ostream& out, U value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        put(out, static_cast<int>((value >> (8 * i)) & 0xFF));
    return out;
}

// The counterpart with the lowest byte first: 500000 with a count of 3 gives 20 A1 07.
template <typename U>
std::ostream& writeLittle(std::ostream& out, U value, int count)
{
    for (int i = 0; i < count; ++i)
        put(out, static_cast<int>((value >> (8 * i)) & 0xFF));
    return out;
}

// The leading number of text as a double; false when there is none.
bool leadingDouble(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // When nothing converts, strtod returns 0 and leaves end at begin. processMidiTempoWord()
    // relies on that 0 rather than on the returned flag.
    value = std::strtod(begin, &end);
    return end != begin;
}

// A quoted text starting at index: the opening quote is consumed, a backslash
// directly before a quote gives the quote, and the text ends at the next
// quote, which is consumed too. Returns the index after it, or the length of
// the line when the line ends first (closed is then false).
int takeQuoted(std::string& word, const std::string& input, int index, bool& closed)
{
    const int length = static_cast<int>(input.size());
    closed = false;
    int i = index + 1;
    while (i < length) {
        const char c = input[static_cast<size_t>(i)];
        // Other backslashes are kept as text. A text cannot end in a backslash, because the quote
        // after it is then taken as a character and the text stays open.
        if (c == '\\' && i + 1 < length && input[static_cast<size_t>(i) + 1] == '"') {
            word.push_back('"');
            i += 2;
            continue;
        }
        if (c == '"') {
            closed = true;
            return i + 1;
        }
        word.push_back(c);
        ++i;
    }
    return length;
}

// The number of a v word: the digits after the v, up to the first other
// character. False without a digit or beyond the 32-bit signed range.
bool vlvNumber(const std::string& word, uint64_t& value)
{
    value = 0;
    if (word.size() < 2 || !isDigit(word[1]))
        return false;
    for (size_t i = 1; i < word.size() && isDigit(word[i]); ++i) {
        value = value * 10 + static_cast<uint64_t>(word[i] - '0');
        // Tested after each digit, so value is at most 2147483647 before it is multiplied by ten;
        // the 64-bit sum cannot overflow however many digits the word has.
        if (value > static_cast<uint64_t>(INT32_MAX))
            return false;
    }
    return true;
}

} // namespace

// ---- settings ---------------------------------------------------------------------

int Binasc::setBytes(int state) { return m_bytes = state ? 1 : 0; }
void Binasc::setBytesOn() { m_bytes = 1; }
void Binasc::setBytesOff() { m_bytes = 0; }
int Binasc::getBytes() const { return m_bytes; }
// Any nonzero state is stored as 1, and the stored value is returned, as in the other setters that
// take a state.
int Binasc::setComments(int state) { return m_comments = state ? 1 : 0; }
void Binasc::setCommentsOn() { m_comments = 1; }
void Binasc::setCommentsOff() { m_comments = 0; }
int Binasc::getComments() const { return m_comments; }
int Binasc::setMidi(int state) { return m_midi = state ? 1 : 0; }
void Binasc::setMidiOn() { m_midi = 1; }
void Binasc::setMidiOff() { m_midi = 0; }
int Binasc::getMidi() const { return m_midi; }
// A length of zero or less puts the default of 75 back; the value now in effect is returned.
int Binasc::setLineLength(int length) { return m_lineLength = length > 0 ? length : 75; }
int Binasc::getLineLength() const { return m_lineLength; }
int Binasc::setLineBytes(int length) { return m_lineBytes = length > 0 ? length : 25; }
int Binasc::getLineBytes() const { return m_lineBytes; }

// ---- text to bytes -------------------------------------------------------------------

int Binasc::writeToBinary(const std::string& outfile, const std::string& infile)
{
    // The input is opened first, so that a wrong input name does not empty an existing output
    // file.
    std::ifstream input(infile, std::ios::in | std::ios::binary);
    if (!input.is_open()) {
        report("Cannot open " + infile + " for reading in binasc.");
        return 0;
    }
    std::ofstream output(outfile, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!output.is_open()) {
        report("Cannot open " + outfile + " for writing in binasc.");
        return 0;
    }
    const int result = writeToBinary(output, input);
    // Closing flushes what is still buffered, so a write error such as a full disk may show only
    // afterwards. It turns a good conversion into a 0.
    output.close();
    return output.fail() ? 0 : result;
}

int Binasc::writeToBinary(const std::string& outfile, std::istream& input)
{
    std::ofstream output(outfile, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!output.is_open()) {
        report("Cannot open " + outfile + " for writing in binasc.");
        return 0;
    }
    const int result = writeToBinary(output, input);
    output.close();
    return output.fail() ? 0 : result;
}

int Binasc::writeToBinary(std::ostream& out, const std::string& infile)
{
    std::ifstream input(infile, std::ios::in | std::ios::binary);
    if (!input.is_open()) {
        report("Cannot open " + infile + " for reading in binasc.");
        return 0;
    }
    // The output stream belongs to the caller. It is not checked here, so a write error shows only
    // in the stream's own state.
    return writeToBinary(out, input);
}

int Binasc::writeToBinary(std::ostream& out, std::istream& input)
{
    // Whole lines of any length; the loop ends on any stream failure, and a
    // last line without a line end is converted too.
    std::string line;
    int lineNumber = 0;
    int result = 1;
    while (std::getline(input, line)) {
        ++lineNumber;
        // A line counts only up to its first NUL byte; what follows on that line is not converted.
        const size_t nul = line.find('\0');
        if (nul != std::string::npos)
            line.resize(nul);
        // A bad line does not stop the loop, so one run reports the first failure of each bad
        // line.
        if (!processLine(out, line, lineNumber))
            result = 0;
    }
    return result;
}

// Walks the line word by word, choosing the converter by a word's first character or else by its
// content; the first failure ends the line. Bytes go straight to out until a quoted text misses
// its announced length. From then on they are gathered, and each exit goes through finish() so
// that they are not lost.
int Binasc::processLine(std::ostream& out, const std::string& input, int lineNumber)
{
    // A quoted text directly after a v word is data of that length, as the
    // text of a meta event is. It must give that many bytes by itself, or
    // together with the words that follow it on the line; when it does not
    // by itself, the rest of the line is gathered to be counted. Whatever
    // converted is handed on, also when a word fails.
    struct LengthCheck {
        uint64_t length;
        uint64_t start; // the gathered bytes before the text
        // Used only in the message; the check itself measures the gathered bytes from start.
        uint64_t textBytes;
        int from, to; // the text's place in the line
    };
    std::vector<LengthCheck> checks;
    std::optional<std::ostringstream> gathered;
    std::ostream* target = &out;
    const auto finish = [&](int result) {
        if (gathered) {
            const std::string bytes = gathered->str();
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        return result;
    };
    const auto gatheredSize = [&]() { return gathered ? static_cast<uint64_t>(gathered->tellp()) : 0; };
    // Set by a good v word and kept across white space. The next word or quoted text uses it up.
    bool lengthBefore = false;
    uint64_t length = 0;

    const int size = static_cast<int>(input.size());
    std::string word;
    int i = 0;
    while (i < size) {
        const char c = input[static_cast<size_t>(i)];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        // These marks count only where a word would begin. Inside a word they are ordinary
        // characters, so 4d; is handed on as a three-character word and refused.
        if (c == '#' || c == ';' || c == '/')
            break;
        if (c == '"') {
            bool closed = false;
            word.clear();
            const int next = takeQuoted(word, input, i, closed);
            // A text of exactly the announced length needs no later check. With v5 "ab" 01 02 03
            // the text gives 2 of 5 bytes, so it is noted and the three words after it complete
            // the count.
            const bool counted = closed && lengthBefore && word.size() != length;
            if (counted && !gathered) {
                gathered.emplace();
                // Everything converted earlier on this line is already in out, so appending the
                // gathered bytes at the end keeps the order.
                target = &*gathered;
            }
            const uint64_t start = gatheredSize();
            // Written before the test for a closing quote, so the characters of an unclosed text
            // still reach the output although the line fails.
            target->write(word.data(), static_cast<std::streamsize>(word.size()));
            if (!closed) {
                tokenError(lineNumber, input.substr(static_cast<size_t>(i)),
                           "quoted text not closed before the end of the line");
                return finish(0);
            }
            if (counted)
                checks.push_back({length, start, word.size(), i, next});
            lengthBefore = false;
            i = next;
            continue;
        }
        i = getWord(word, input, " \n\t\r", i);
        std::ostream& to = *target;
        int ok = 0;
        switch (c) {
        case '+': ok = processAsciiWord(to, word, lineNumber); break;
        case 'p': ok = processMidiPitchBendWord(to, word, lineNumber); break;
        case 't': ok = processMidiTempoWord(to, word, lineNumber); break;
        case 'v': ok = processVlvWord(to, word, lineNumber); break;
        default:
            // The order of these tests matters. The apostrophe is looked for first, since 2'300
            // would otherwise count as binary by its size. After that the size decides: 10 is
            // hexadecimal and gives 16, while 010 is binary and gives 2.
            if (word.find('\'') != std::string::npos)
                ok = processDecimalWord(to, word, lineNumber);
            else if (word.find(',') != std::string::npos || word.size() >= 3)
                ok = processBinaryWord(to, word, lineNumber);
            else
                ok = processHexWord(to, word, lineNumber);
            break;
        }
        if (!ok)
            return finish(0);
        lengthBefore = c == 'v' && vlvNumber(word, length);
    }
    // Each check measures from its own text to the end of the line, so with two of them the span
    // of the first includes that of the second.
    const uint64_t total = gatheredSize();
    for (const LengthCheck& check : checks) {
        if (total - check.start != check.length) {
            const std::string token =
                input.substr(static_cast<size_t>(check.from), static_cast<size_t>(check.to - check.from));
            tokenError(lineNumber, token,
                       "quoted text holds " + std::to_string(check.textBytes) + " bytes where its length says "
                           + std::to_string(check.length));
            return finish(0);
        }
    }
    return finish(1);
}

int Binasc::getWord(std::string& word, const std::string& input, const std::string& terminators, int index)
{
    word.clear();
    const int length = static_cast<int>(input.size());
    // A negative index reads from the start of the line. One at or past the end comes back
    // unchanged with an empty word.
    if (index < 0)
        index = 0;
    if (index >= length)
        return index;
    // A quote among the terminators selects the quoted form: the character at index is skipped as
    // the opening quote. Whether the text closed is not passed on, which is why processLine()
    // calls takeQuoted() itself.
    if (terminators.find('"') != std::string::npos) {
        bool closed = false;
        return takeQuoted(word, input, index, closed);
    }
    for (int i = index; i < length; ++i) {
        const char c = input[static_cast<size_t>(i)];
        // The terminator is consumed too, so the caller goes on directly behind it.
        if (terminators.find(c) != std::string::npos)
            return i + 1;
        word.push_back(c);
    }
    return length;
}

// Expects the text with its quotes already removed and writes it unchanged; an empty word writes
// nothing.
int Binasc::processStringWord(std::ostream& out, const std::string& word, int)
{
    out.write(word.data(), static_cast<std::streamsize>(word.size()));
    return 1;
}

int Binasc::processAsciiWord(std::ostream& out, const std::string& word, int lineNumber)
{
    if (word.empty() || word[0] != '+') {
        tokenError(lineNumber, word, "character byte must start with '+' sign: " + word);
        return 0;
    }
    if (word.size() >= 3) {
        tokenError(lineNumber, word, "character byte word is too long -- specify only one character");
        return 0;
    }
    // A lone plus sign stands for a space, since a space ends the word and so cannot be part of
    // it.
    put(out, word.size() == 2 ? static_cast<unsigned char>(word[1]) : ' ');
    return 1;
}

int Binasc::processHexWord(std::ostream& out, const std::string& word, int lineNumber)
{
    if (word.size() >= 3) {
        tokenError(lineNumber, word, "Size of hexadecimal number is too large.  Max is ff.");
        return 0;
    }
    if (word.empty() || !isHexDigit(word[0]) || (word.size() == 2 && !isHexDigit(word[1]))) {
        tokenError(lineNumber, word, "Invalid character in hexadecimal number.");
        return 0;
    }
    // A single digit is a whole byte: a gives 0A, and 4d gives 4 * 16 + 13 = 77.
    int value = hexValue(word[0]);
    if (word.size() == 2)
        value = value * 16 + hexValue(word[1]);
    put(out, value);
    return 1;
}

int Binasc::processBinaryWord(std::ostream& out, const std::string& word, int lineNumber)
{
    int comma = -1;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c == ',') {
            if (comma >= 0) {
                tokenError(lineNumber, word, "extra comma in binary number");
                return 0;
            }
            comma = static_cast<int>(i);
        } else if (c != '0' && c != '1') {
            tokenError(lineNumber, word, std::string("Invalid character in binary number (character is ") + c + ")");
            return 0;
        }
    }
    // Reads the digits in [from, to), highest bit first. The loop above has already ensured that
    // they are 0 or 1, and the ranges passed below leave out the comma.
    auto bits = [&](size_t from, size_t to) {
        int value = 0;
        for (size_t i = from; i < to; ++i)
            value = value * 2 + (word[i] - '0');
        return value;
    };
    if (comma >= 0) {
        if (comma == 0) {
            tokenError(lineNumber, word, "cannot start binary number with a comma");
            return 0;
        }
        if (comma == static_cast<int>(word.size()) - 1) {
            tokenError(lineNumber, word, "cannot end binary number with a comma");
            return 0;
        }
        const size_t left = static_cast<size_t>(comma);
        const size_t right = word.size() - left - 1;
        if (left > 4) {
            tokenError(lineNumber, word, "too many digits to left of comma");
            return 0;
        }
        if (right > 4) {
            tokenError(lineNumber, word, "too many digits to right of comma");
            return 0;
        }
        // Each side is a half byte of its own, filled up with zeros on the left: 10,11 gives (2 <<
        // 4) | 3 = 35.
        put(out, (bits(0, left) << 4) | bits(left + 1, word.size()));
        return 1;
    }
    if (word.size() > 8) {
        tokenError(lineNumber, word, "too many digits in binary number");
        return 0;
    }
    // Without a comma the digits form one number, so short words are filled up on the left: 101
    // gives 5.
    put(out, bits(0, word.size()));
    return 1;
}

// The form is an optional byte count and an optional u, in either order, then an apostrophe and
// the number. The loop only checks the form and notes its parts; nothing is written before the
// checks for that form have passed. 2'300 gives 01 2C, and 2u'300 gives 2C 01.
int Binasc::processDecimalWord(std::ostream& out, const std::string& word, int lineNumber)
{
    int quote = -1;
    int byteCount = 0; // 0: none given
    bool littleEndian = false;
    bool minus = false;
    bool period = false;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        const bool afterQuote = quote >= 0;
        if (c == '\'') {
            if (afterQuote) {
                tokenError(lineNumber, word, "extra quote in decimal number");
                return 0;
            }
            quote = static_cast<int>(i);
        } else if (c == '-') {
            if (minus) {
                tokenError(lineNumber, word, "cannot have more than two minus signs in number");
                return 0;
            }
            if (!afterQuote || static_cast<int>(i) != quote + 1) {
                tokenError(lineNumber, word, "minus sign must immediately follow quote mark");
                return 0;
            }
            minus = true;
        } else if (c == '.') {
            if (!afterQuote) {
                tokenError(lineNumber, word, "cannot have decimal marker before quote");
                return 0;
            }
            if (period) {
                tokenError(lineNumber, word, "extra period in decimal number");
                return 0;
            }
            period = true;
        } else if (isDigit(c)) {
            if (!afterQuote) {
                // This leaves 1, 2, 3, 4 and 8 as byte counts. Because 0 is refused, a byteCount
                // of 0 can mean that none was given.
                if (c == '0' || c == '5' || c == '6' || c == '7' || c == '9') {
                    tokenError(lineNumber, word, "cannot have numbers before quote in decimal number");
                    return 0;
                }
                if (byteCount != 0) {
                    tokenError(lineNumber, word, "invalid byte specificaton before quote in decimal number");
                    return 0;
                }
                byteCount = c - '0';
            }
        } else if (c == 'u' || c == 'U') {
            if (afterQuote) {
                tokenError(lineNumber, word, "cannot have endian specified after quote");
                return 0;
            }
            if (littleEndian) {
                tokenError(lineNumber, word, "extra \"u\" in decimal number");
                return 0;
            }
            littleEndian = true;
        } else {
            tokenError(lineNumber, word,
                       "Invalid character in decimal number (character number " + std::to_string(i) + ")");
            return 0;
        }
    }
    if (quote < 0) {
        tokenError(lineNumber, word, "there must be a quote to signify a decimal number");
        return 0;
    }
    const std::string number = word.substr(static_cast<size_t>(quote) + 1);
    // A lone minus sign or period carries no number either.
    if (number.find_first_of("0123456789") == std::string::npos) {
        tokenError(lineNumber, word, "there must be a decimal number after the quote");
        return 0;
    }
    // The period alone marks a floating-point number: 8'5.0 is accepted, 8'5 is not.
    if (byteCount == 8 && !period) {
        tokenError(lineNumber, word, "only floating-point numbers can use 8 bytes");
        return 0;
    }

    if (period) {
        if (byteCount != 0 && byteCount != 4 && byteCount != 8) {
            tokenError(lineNumber, word, "floating-point numbers can be only 4 or 8 bytes");
            return 0;
        }
        const double value = std::strtod(number.c_str(), nullptr);
        if (byteCount == 8) {
            littleEndian ? writeLittleEndianDouble(out, value) : writeBigEndianDouble(out, value);
            return 1;
        }
        // A double beyond FLT_MAX has no defined conversion to float, so it is refused before the
        // cast.
        if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) {
            tokenError(lineNumber, word, "Decimal number out of range");
            return 0;
        }
        // Reached with a count of 4 or with none, so '1.5 is also written in four bytes, as 3F C0
        // 00 00.
        const float single = static_cast<float>(value);
        littleEndian ? writeLittleEndianFloat(out, single) : writeBigEndianFloat(out, single);
        return 1;
    }

    // strtoll reports overflow through errno but does not clear it on success, so an old ERANGE
    // would refuse a good number.
    errno = 0;
    const long long parsed = std::strtoll(number.c_str(), nullptr, 10);
    // The signed 32-bit range holds for every byte count: 4'3000000000 is refused although its
    // bits would fit in four bytes.
    if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
        tokenError(lineNumber, word, "Decimal number out of range");
        return 0;
    }
    const int32_t value = static_cast<int32_t>(parsed);
    // The conversion is modulo 2^32 and gives the two's complement pattern, so 2'-2 is written as
    // FF FE.
    const uint32_t bits = static_cast<uint32_t>(value);
    switch (byteCount) {
    case 0:
        // Without a count the minus sign picks the range of the single byte: '200 and '-56 are
        // both accepted, and both give C8.
        if (!minus && (value < 0 || value > 255)) {
            tokenError(lineNumber, word, "Decimal number out of range from 0 to 255");
            return 0;
        }
        if (minus && (value < -128 || value > 127)) {
            tokenError(lineNumber, word, "Decimal number out of range from -128 to 127");
            return 0;
        }
        put(out, static_cast<int>(bits & 0xFF));
        return 1;
    // An explicit count writes that many low bytes of the pattern: 1'300 gives 2C.
    case 1: put(out, static_cast<int>(bits & 0xFF)); return 1;
    case 2:
        littleEndian ? writeLittle(out, bits, 2) : writeBig(out, bits, 2);
        return 1;
    case 3:
        if (minus) {
            tokenError(lineNumber, word, "negative decimal numbers cannot be stored in 3 bytes");
            return 0;
        }
        littleEndian ? writeLittle(out, bits, 3) : writeBig(out, bits, 3);
        return 1;
    // Only a count of 4 arrives here; 8 without a period was refused above.
    default:
        littleEndian ? writeLittle(out, bits, 4) : writeBig(out, bits, 4);
        return 1;
    }
}

int Binasc::processVlvWord(std::ostream& out, const std::string& word, int lineNumber)
{
    const auto fail = [&]() {
        report("Error on line: " + std::to_string(lineNumber)
               + ": 'v' needs to be followed immediately by a decimal digit");
        return 0;
    };
    uint64_t value = 0;
    if (!vlvNumber(word, value))
        return fail();
    // Five groups of seven bits hold 35 bits, enough for the 31 bits that vlvNumber() lets
    // through.
    unsigned char groups[5];
    int count = 0;
    // Groups come out lowest first. Testing at the end makes v0 give one group instead of none.
    do {
        groups[count++] = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    // Written in reverse, with 0x80 on all bytes but the last to say that more follow: v128 has
    // the groups 0 and 1 and gives 81 00.
    for (int i = count - 1; i >= 0; --i)
        put(out, groups[i] | (i > 0 ? 0x80 : 0x00));
    return 1;
}

int Binasc::processMidiTempoWord(std::ostream& out, const std::string& word, int lineNumber)
{
    const auto fail = [&]() {
        report("Error on line: " + std::to_string(lineNumber)
               + ": 't' needs to be followed immediately by a floating-point number");
        return 0;
    };
    // The first character test keeps out what strtod would take by itself, such as tinf. A sign
    // still lets t+inf through, hence the test for a finite value below.
    if (word.size() < 2 || !(isDigit(word[1]) || word[1] == '+' || word[1] == '-' || word[1] == '.'))
        return fail();
    double bpm = 0.0;
    leadingDouble(word.substr(1), bpm);
    // The sign is dropped, so t-120 equals t120. A word such as t+ has left 0 here and is refused
    // next.
    bpm = std::fabs(bpm);
    // A tempo of 0 (or no number at all), a non-finite tempo, and one so
    // slow that its microsecond count leaves the int range are refused.
    if (!std::isfinite(bpm) || bpm <= 0.0)
        return fail();
    // Microseconds per quarter note; the added half rounds when the cast cuts the fraction. t120
    // gives 500000, written as 07 A1 20.
    const double micro = 60000000.0 / bpm + 0.5;
    if (!(micro < 2147483648.0))
        return fail();
    const uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(micro));
    writeBig(out, value, 3);
    return 1;
}

int Binasc::processMidiPitchBendWord(std::ostream& out, const std::string& word, int lineNumber)
{
    const auto fail = [&]() {
        report("Error on line: " + std::to_string(lineNumber)
               + ": 'p' needs to be followed immediately by a floating-point number");
        return 0;
    };
    if (word.size() < 2 || !(isDigit(word[1]) || word[1] == '+' || word[1] == '-' || word[1] == '.'))
        return fail();
    double amount = 0.0;
    leadingDouble(word.substr(1), amount);
    // A NaN compares false with both limits below, so it would pass them and reach the cast to
    // int, which is undefined for it. Infinities are simply limited to 1 or -1.
    if (std::isnan(amount))
        return fail();
    if (amount > 1.0)
        amount = 1.0;
    if (amount < -1.0)
        amount = -1.0;
    // Maps -1 to 1 onto the 14-bit range: -1 gives 0.5, cut to 0; 0 gives 8192; 1 gives 16383.5,
    // cut to 16383.
    const int value = static_cast<int>(amount * 8191.5 + 8192.0);
    // MIDI sends the low seven bits first, so p0 gives 00 40.
    put(out, value & 0x7F);
    put(out, (value >> 7) & 0x7F);
    return 1;
}

// ---- endian writers ---------------------------------------------------------------------

std::ostream& Binasc::writeBigEndianShort(std::ostream& out, int16_t value)
{
    // Going through the unsigned type keeps the bit pattern, so -2 gives FF FE.
    return writeBig(out, static_cast<uint16_t>(value), 2);
}
std::ostream& Binasc::writeLittleEndianShort(std::ostream& out, int16_t value)
{
    return writeLittle(out, static_cast<uint16_t>(value), 2);
}
std::ostream& Binasc::writeBigEndianUShort(std::ostream& out, uint16_t value) { return writeBig(out, value, 2); }
std::ostream& Binasc::writeLittleEndianUShort(std::ostream& out, uint16_t value) { return writeLittle(out, value, 2); }
std::ostream& Binasc::writeBigEndianLong(std::ostream& out, int64_t value)
{
    // Long means four bytes here although the parameter has 64 bits. The low half is written, so
    // -1 gives FF FF FF FF.
    return writeBig(out, static_cast<uint64_t>(value), 4);
}
std::ostream& Binasc::writeLittleEndianLong(std::ostream& out, int64_t value)
{
    return writeLittle(out, static_cast<uint64_t>(value), 4);
}
std::ostream& Binasc::writeBigEndianULong(std::ostream& out, uint64_t value) { return writeBig(out, value, 4); }
std::ostream& Binasc::writeLittleEndianULong(std::ostream& out, uint64_t value) { return writeLittle(out, value, 4); }

std::ostream& Binasc::writeBigEndianFloat(std::ostream& out, float value)
{
    // memcpy takes over the bit pattern without the aliasing trouble of a pointer cast. The shifts
    // in writeBig() then make the byte order independent of the machine: 1.0 gives 3F 80 00 00.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return writeBig(out, bits, 4);
}

std::ostream& Binasc::writeLittleEndianFloat(std::ostream& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return writeLittle(out, bits, 4);
}

std::ostream& Binasc::writeBigEndianDouble(std::ostream& out, double value)
{
    // All eight bytes go out here, so the pattern needs a 64-bit type; 1.0 gives 3F F0 and six
    // zero bytes.
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return writeBig(out, bits, 8);
}

std::ostream& Binasc::writeLittleEndianDouble(std::ostream& out, double value)
{
    // The same pattern with the lowest byte first: 1.0 gives six zero bytes, then F0 3F.
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return writeLittle(out, bits, 8);
}
