// MidiFile: construction, reading, states, joining and event order.

#include "midifile/Binasc.h"
#include "midifile/MidiFile.h"

#include "midifile/EventStorage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

namespace {

void report(const std::string& line) { std::cerr << line << std::endl; }

// The shift by 20 turns bytes into whole MiB, dropping any remainder, so a limit of 3 * 1048576
// bytes would print as 3.
void reportTooLarge(const char* path)
{
    report("File " + std::string(path) + " is larger than " + std::to_string(MidiFile::kMaxFileBytes >> 20)
           + " MiB and is not read");
}

// The largest number of events one track list reserves up front. Real files
// stay far below it; reservations beyond it are left to growth.
constexpr size_t kMaxReserve = size_t(1) << 22;

// Byte sources for the shared parse: the whole input in memory (the normal
// path) or a stream (the low-level readers of the public interface).
class MemorySource {
public:
    // Only borrows the bytes: the buffer has to outlive the source and every pointer taken from
    // peek().
    MemorySource(const unsigned char* data, size_t size) : m_p(data), m_end(data + size) {}
    bool atEnd() const { return m_p >= m_end; }
    // Does not check for the end, so atEnd() must have answered false first. The unsigned type
    // keeps the result in 0..255.
    int get() { return *m_p++; }
    size_t remaining() const { return static_cast<size_t>(m_end - m_p); }
    // The bytes at hand from the current one on (wanting n of them).
    size_t window(size_t) const { return remaining(); }
    uint64_t total() const { return remaining(); }
    const unsigned char* peek() const { return m_p; }
    void skip(size_t n) { m_p += n; }
    // Appends up to n bytes; returns how many there were.
    size_t take(std::vector<unsigned char>& out, uint64_t n)
    {
        // Compared as 64-bit numbers before narrowing, so a huge length taken from the input is
        // clamped to what is left instead of being cut to a small size_t.
        const size_t count = n < remaining() ? static_cast<size_t>(n) : remaining();
        out.insert(out.end(), m_p, m_p + count);
        m_p += count;
        return count;
    }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
};

// A stream of known length read a window at a time, so that a large file
// is never held whole in memory next to the events made from it.
class StreamWindow {
public:
    // The window starts empty, with both pointers null; atEnd() or window() has to run before the
    // first get() or peek().
    StreamWindow(std::streambuf& buf, uint64_t length) : m_buf(buf), m_left(length), m_window(kWindowBytes) {}
    // Not const, unlike the memory source: an empty window is refilled here, and only when that
    // brings no byte is the input at its end.
    bool atEnd() { return m_p >= m_end && !refill(1); }
    int get() { return *m_p++; }
    // May return less than `want` near the end of the input, so callers must test the result.
    // `want` must not exceed kWindowBytes: with the window already full, refill() would ask for 0
    // bytes and take the answer as the end of the stream. A refill moves the bytes, so earlier
    // peek() pointers no longer hold afterwards.
    size_t window(size_t want)
    {
        if (static_cast<size_t>(m_end - m_p) < want)
            refill(want);
        return static_cast<size_t>(m_end - m_p);
    }
    // Bytes still in the stream plus those in the window but not yet consumed; refilling shifts
    // bytes from one part to the other and leaves the sum unchanged.
    uint64_t total() const { return m_left + static_cast<uint64_t>(m_end - m_p); }
    const unsigned char* peek() const { return m_p; }
    void skip(size_t n) { m_p += n; }
    // Copies window by window, so a block larger than the window is fine. `out` grows only by
    // bytes that really arrived, so a false length in the input costs no memory.
    size_t take(std::vector<unsigned char>& out, uint64_t n)
    {
        size_t count = 0;
        while (n > 0 && !atEnd()) {
            const size_t here = static_cast<size_t>(m_end - m_p);
            const size_t k = n < here ? static_cast<size_t>(n) : here;
            out.insert(out.end(), m_p, m_p + k);
            m_p += k;
            n -= k;
            count += k;
        }
        return count;
    }

    static constexpr size_t kWindowBytes = 64 * 1024;

private:
    // Moves what is left of the window to its front and fills the rest;
    // answers whether at least `want` bytes are now at hand.
    bool refill(size_t want)
    {
        unsigned char* front = m_window.data();
        size_t have = m_p < m_end ? static_cast<size_t>(m_end - m_p) : 0;
        // The old and new places can overlap, which memmove allows and memcpy does not.
        if (have && m_p != front)
            std::memmove(front, m_p, have);
        m_p = front;
        m_end = front + have;
        while (have < want && m_left > 0) {
            const size_t room = m_window.size() - have;
            const size_t ask = m_left < room ? static_cast<size_t>(m_left) : room;
            const std::streamsize got = m_buf.sgetn(reinterpret_cast<char*>(front + have), static_cast<std::streamsize>(ask));
            // The stream ended before its promised length. Zeroing m_left makes atEnd() true from
            // here on, once the window is used up, and keeps total() from counting bytes that will
            // not come.
            if (got <= 0) {
                m_left = 0;
                break;
            }
            have += static_cast<size_t>(got);
            m_left -= static_cast<uint64_t>(got);
            m_end = front + have;
        }
        return have >= want;
    }

    std::streambuf& m_buf;
    // Bytes promised by the length but not yet taken from m_buf; those in the window are no longer
    // counted here.
    uint64_t m_left;
    std::vector<unsigned char> m_window;
    const unsigned char* m_p = nullptr;
    const unsigned char* m_end = nullptr;
};

// Has no window(), peek() or skip(), so it can serve Reader but not parse(). It buffers nothing
// between calls, so a new one can be made for each read and the stream simply continues where it
// was.
class StreamSource {
public:
    explicit StreamSource(std::istream& in) : m_in(in) {}
    bool atEnd()
    {
        // Tested before peek(), so a stream that has already failed counts as ended. The peek
        // itself is needed because a stream notices its end only when it tries to read past it.
        if (!m_in.good())
            return true;
        return m_in.peek() == std::char_traits<char>::eof();
    }
    // The mask would turn an end-of-file value of -1 into 255, so atEnd() has to be asked first.
    int get() { return m_in.get() & 0xFF; }
    size_t take(std::vector<unsigned char>& out, uint64_t n)
    {
        size_t count = 0;
        char buffer[4096];
        while (n > 0 && m_in.good()) {
            const size_t want = n < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer;
            m_in.read(buffer, static_cast<std::streamsize>(want));
            // A short read sets the stream's fail bit but still delivers bytes; gcount() tells how
            // many of the buffer are real.
            const size_t got = static_cast<size_t>(m_in.gcount());
            out.insert(out.end(), buffer, buffer + got);
            count += got;
            n -= got;
            if (got < want)
                break;
        }
        return count;
    }

private:
    std::istream& m_in;
};

// The readers over either source. Every read checks for the end of the
// input; at the end it reports and yields 0, as the file format readers do.
template <typename Source>
struct Reader {
    // The reader has no state besides this reference: position lives in the source and running
    // status with the caller.
    Source& src;

    int byte()
    {
        if (src.atEnd()) {
            report("Error: unexpected end of file.");
            return 0;
        }
        return src.get();
    }

    // Most significant byte first, for a count of at most 4. Two bytes 01 E0 give 480. Four bytes
    // are sign-extended to 64 bits, so 80 00 00 00 gives 0xFFFFFFFF80000000 while 00 00 00 06
    // stays 6. If the input ends midway the result is 0 and the bytes already read are gone.
    uint64_t bigEndian(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (src.atEnd()) {
                report("Error: unexpected end of file.");
                return 0;
            }
            value = (value << 8) | static_cast<uint32_t>(src.get());
        }
        if (count == 4)
            return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
        return value;
    }

    // Up to five bytes while the top bit is set; the bytes read are also
    // appended to *bytes when given (meta lengths keep their file form).
    uint64_t vlv(std::vector<unsigned char>* bytes = nullptr)
    {
        // Bytes that are not read stay 0; unpackVLV() stops at the first byte with a clear top bit
        // and never looks at them.
        unsigned char b[5] = {0, 0, 0, 0, 0};
        for (int i = 0; i < 5; ++i) {
            // At the end of the input byte() yields 0, whose clear top bit ends the loop, so a
            // cut-off value causes one report and not five.
            b[i] = static_cast<unsigned char>(byte());
            if (bytes)
                bytes->push_back(b[i]);
            if (!(b[i] & 0x80))
                break;
        }
        return MidiFile::unpackVLV(b[0], b[1], b[2], b[3], b[4]);
    }

    // Reads one event without its delta time and returns 1, or 0 when no status can be
    // established. `running` is both input and output: it holds the last status byte, with 0
    // meaning none yet, and must be kept by the caller between events of one track.
    int extract(std::vector<unsigned char>& message, unsigned char& running)
    {
        message.clear();
        if (src.atEnd()) {
            report("Error: unexpected end of file.");
            return 0;
        }
        const int first = src.get();
        // A byte below 0x80 is already the first data byte of an event that omits its status. The
        // remembered status is put in front: with 0x90 running, the bytes 3C 40 become 90 3C 40.
        if (first < 0x80) {
            if (running == 0) {
                report("Error: running command with no previous command");
                return 0;
            }
            // Meta and sysex events overwrite `running` as well, so a data byte directly after one
            // of them lands here until a new channel status appears.
            if (running >= 0xF0) {
                report("Error: running status not permitted with meta and sysex event.");
                return 0;
            }
            message.push_back(running);
            message.push_back(static_cast<unsigned char>(first));
        } else {
            running = static_cast<unsigned char>(first);
            message.push_back(running);
        }

        switch (running & 0xF0) {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xB0:
        case 0xE0:
            // Counting by message size serves both cases: one data byte is missing after a running
            // status, two after an explicit one.
            while (message.size() < 3)
                message.push_back(static_cast<unsigned char>(byte()));
            return 1;
        case 0xC0:
        case 0xD0:
            if (message.size() < 2)
                message.push_back(static_cast<unsigned char>(byte()));
            return 1;
        default: break;
        }

        // The sysex length is read but not stored, so the message is the status byte followed
        // directly by the data. Meta messages do keep it: FF 51 03 and three data bytes become a
        // message of six bytes.
        if (running == 0xF0 || running == 0xF7) {
            const uint64_t length = vlv();
            takeData(message, length);
        } else if (running == 0xFF) {
            message.push_back(static_cast<unsigned char>(byte()));
            const uint64_t length = vlv(&message);
            takeData(message, length);
        }
        return 1;
    }

    // A length past the end stops at the end with one report.
    void takeData(std::vector<unsigned char>& message, uint64_t length)
    {
        if (src.take(message, length) < length)
            report("Error: unexpected end of file.");
    }
};

template <typename Source>
Reader<Source> readerOf(Source& src)
{
    return Reader<Source>{src};
}

// The bytes left in a stream that can tell its length.
bool knownLength(std::streambuf& buf, uint64_t& length)
{
    // Measures by seeking to the end and then back. A stream that cannot seek makes one of these
    // calls fail, and the caller falls back to reading until the stream ends.
    const std::streampos here = buf.pubseekoff(0, std::ios::cur, std::ios::in);
    const std::streampos end = buf.pubseekoff(0, std::ios::end, std::ios::in);
    // The seek back is the last condition, so it runs only once both positions are known to be
    // valid; the stream must stand at `here` again before anyone reads from it.
    if (here == std::streampos(-1) || end == std::streampos(-1) || end < here
        || buf.pubseekpos(here, std::ios::in) != here)
        return false;
    length = static_cast<uint64_t>(std::streamoff(end - here));
    // A length that no byte vector could hold counts as unknown, since readKnown() may allocate
    // that many bytes at once.
    return length < std::vector<unsigned char>().max_size();
}

// Reads the whole stream, ending on any stream failure (a directory opened
// as a file ends here at once).
std::vector<unsigned char> slurp(std::istream& in)
{
    std::vector<unsigned char> bytes;
    char buffer[65536];
    while (in.good()) {
        in.read(buffer, sizeof buffer);
        // The last block usually comes up short and sets the fail bit, yet its bytes count; they
        // are added before the loop condition sees the failure.
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

// The ordering rank of an event at equal tick and seq.
int kindRank(const MidiEvent& e)
{
    // Tested before isMeta(), because end of track is itself a meta event and would otherwise rank
    // first instead of last at its tick.
    if (e.isEndOfTrack())
        return 4;
    if (e.isMeta())
        return 0;
    // Note-offs come before note-ons, so a key released and struck again at the same tick is not
    // cut off by its own earlier release.
    if (e.isNoteOff())
        return 2;
    if (e.isNoteOn())
        return 3;
    return 1;
}

// Orders by tick, then seq, then kind. After a successful read or markSequence() the seq values
// are distinct, so they settle ties within a tick; the kind decides only between equal seq values,
// as after clearSequence() sets them all to 0.
int compareEvents(const MidiEvent& a, const MidiEvent& b)
{
    if (a.tick != b.tick)
        return a.tick < b.tick ? -1 : 1;
    if (a.seq != b.seq)
        return a.seq < b.seq ? -1 : 1;
    const int ka = kindRank(a);
    const int kb = kindRank(b);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

} // namespace

// Has the shape qsort expects. The array elements are themselves pointers to events, so each
// argument is a pointer to such a pointer and needs one extra dereference.
int eventcompare(const void* a, const void* b)
{
    const MidiEvent* ea = *static_cast<MidiEvent* const*>(a);
    const MidiEvent* eb = *static_cast<MidiEvent* const*>(b);
    return compareEvents(*ea, *eb);
}

// ---- construction -------------------------------------------------------------

MidiFile::MidiFile() : m_tracks{new MidiEventList}, m_fileName(1, '\0') {}

// A constructor cannot return the result of read(), so the caller has to ask status(). Delegating
// to the default constructor first means the object already has its one empty track when reading
// starts.
MidiFile::MidiFile(const char* filename) : MidiFile()
{
    read(filename);
    m_timeMap.clear();
    m_timeMapValid = 0;
}

MidiFile::MidiFile(const std::string& filename) : MidiFile(filename.c_str()) {}

MidiFile::MidiFile(std::istream& input) : MidiFile()
{
    read(input);
    m_timeMap.clear();
    m_timeMapValid = 0;
}

// Each list is duplicated because the destructor deletes every list in m_tracks; two files sharing
// the pointers would delete them twice.
MidiFile::MidiFile(const MidiFile& other)
    : m_ticksPerQuarterNote(other.m_ticksPerQuarterNote),
      m_trackCount(other.m_trackCount),
      m_trackState(other.m_trackState),
      m_tickState(other.m_tickState),
      m_fileName(other.m_fileName),
      m_timeMapValid(other.m_timeMapValid),
      m_timeMap(other.m_timeMap),
      m_tempoSegments(other.m_tempoSegments),
      m_readStatus(other.m_readStatus)
{
    m_tracks.reserve(other.m_tracks.size());
    for (const MidiEventList* list : other.m_tracks)
        m_tracks.push_back(new MidiEventList(*list));
}

// Only the tracks are moved; the other fields are copied, so the source keeps its name, with the
// terminating zero getFilename() relies on, and its settings.
MidiFile::MidiFile(MidiFile&& other) noexcept
    : m_tracks(std::move(other.m_tracks)),
      m_ticksPerQuarterNote(other.m_ticksPerQuarterNote),
      m_trackCount(other.m_trackCount),
      m_trackState(other.m_trackState),
      m_tickState(other.m_tickState),
      m_fileName(other.m_fileName),
      m_timeMapValid(other.m_timeMapValid),
      m_timeMap(other.m_timeMap),
      m_tempoSegments(other.m_tempoSegments),
      m_readStatus(other.m_readStatus)
{
    // A moved-from vector has no promised content, so it is emptied and given one new list: the
    // source again has a track 0 and can be used or read into.
    other.m_tracks.clear();
    other.m_tracks.push_back(new MidiEventList);
}

MidiFile::~MidiFile()
{
    for (MidiEventList* list : m_tracks)
        delete list;
}

// The argument is taken by value, so copying or moving is finished before this object changes. The
// old lists leave with the parameter and are deleted by its destructor, and assigning a file to
// itself needs no special case.
MidiFile& MidiFile::operator=(MidiFile other)
{
    swap(*this, other);
    return *this;
}

// Assignment relies on this function, so a new data member has to be added here as well as to the
// copy and move constructors, or assignment would silently leave it behind.
void swap(MidiFile& a, MidiFile& b) noexcept
{
    using std::swap;
    swap(a.m_tracks, b.m_tracks);
    swap(a.m_ticksPerQuarterNote, b.m_ticksPerQuarterNote);
    swap(a.m_trackCount, b.m_trackCount);
    swap(a.m_trackState, b.m_trackState);
    swap(a.m_tickState, b.m_tickState);
    swap(a.m_fileName, b.m_fileName);
    swap(a.m_timeMapValid, b.m_timeMapValid);
    swap(a.m_timeMap, b.m_timeMap);
    swap(a.m_tempoSegments, b.m_tempoSegments);
    swap(a.m_readStatus, b.m_readStatus);
}

// ---- reading ------------------------------------------------------------------

int MidiFile::read(const char* filename)
{
    m_readStatus = 1;
    m_timeMapValid = 0;
    const char* path = filename ? filename : "";
    // Stored before any check so that messages from the parse can name the file. Only the part
    // after the last slash is stored; `path` still holds the full path for opening.
    setFilename(path);
    // Only a regular file of bounded size is opened: a FIFO or a device
    // would block the read or never end it.
    std::error_code error;
    const std::filesystem::file_status kind = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(kind)) {
        m_readStatus = 0;
        return 0;
    }
    if (!std::filesystem::is_regular_file(kind)) {
        report("File " + std::string(path) + " is not a regular file");
        m_readStatus = 0;
        return 0;
    }
    const std::uintmax_t length = std::filesystem::file_size(path, error);
    // On an error file_size() returns the largest possible number, so the error is tested first;
    // otherwise such a file would be reported as too large. The error itself is dealt with below,
    // before `length` is used.
    if (!error && length > kMaxFileBytes) {
        reportTooLarge(path);
        m_readStatus = 0;
        return 0;
    }
    std::ifstream input(path, std::ios::in | std::ios::binary);
    if (error || !input.is_open()) {
        m_readStatus = 0;
        return 0;
    }
    // No more than the measured length is read, whatever the file does
    // meanwhile.
    m_readStatus = readKnown(*input.rdbuf(), length);
    return m_readStatus;
}

int MidiFile::read(const std::string& filename) { return read(filename.c_str()); }

int MidiFile::read(std::istream& input)
{
    m_readStatus = 1;
    uint64_t length = 0;
    std::streambuf* buf = input.rdbuf();
    // A stream that is already failed or at its end skips this path, and slurp() then yields no
    // bytes for it.
    if (buf && input.good() && knownLength(*buf, length)) {
        m_readStatus = readKnown(*buf, length);
        // Read as a whole, as a stream of unknown length is.
        buf->pubseekoff(0, std::ios::end, std::ios::in);
        // The parse went around the istream, straight to its buffer, so the flags that reading
        // past the end would have set must be set by hand.
        input.setstate(std::ios::eofbit | std::ios::failbit);
        return m_readStatus;
    }
    m_readStatus = readData(slurp(input));
    return m_readStatus;
}

int MidiFile::readKnown(std::streambuf& buf, uint64_t length)
{
    // A Standard MIDI File is parsed as it is read; text is converted
    // whole.
    if (length > 0 && buf.sgetc() == 'M') {
        // sgetc() only looked at the first byte, so the window still begins with the 'M'.
        StreamWindow src(buf, length);
        // Loads the first bytes now, because parse() takes the 'M' with an unchecked get() and the
        // window is empty until asked.
        src.window(1);
        return parse(src);
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    const std::streamsize got = buf.sgetn(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    // Fewer bytes than measured may have arrived; the zeros that filled the rest of the vector
    // must not be parsed as data.
    bytes.resize(static_cast<size_t>(got > 0 ? got : 0));
    return readData(bytes);
}

int MidiFile::readData(const std::vector<unsigned char>& bytes)
{
    int result = 0;
    // The emptiness test guards bytes[0] and also the unchecked first get() in parse();
    // readBytes() must never be given an empty block.
    if (!bytes.empty() && bytes[0] == 'M') {
        result = readBytes(bytes.data(), bytes.size());
    } else {
        // Not a Standard MIDI File: take it as binasc text.
        std::istringstream text(std::string(bytes.begin(), bytes.end()));
        std::ostringstream binary;
        Binasc binasc;
        const int converted = binasc.writeToBinary(binary, text);
        const std::string data = binary.str();
        if (data.empty() || data[0] != 'M') {
            report("Bad MIDI data input");
            result = 0;
        } else if (!converted) {
            // Some words failed; the half-converted bytes are not read.
            result = 0;
        } else {
            result = readBytes(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        }
    }
    return result;
}

int MidiFile::readBytes(const unsigned char* data, size_t size)
{
    MemorySource src(data, size);
    return parse(src);
}

// Returns 1 on success and 0 on failure. The header is checked before clear(), so a rejected
// header leaves the previous tracks in place; a failure later on leaves whatever tracks and events
// were read so far.
template <typename Source>
int MidiFile::parse(Source& src)
{
    Reader<Source> in = readerOf(src);
    const std::string name = getFilename();

    // The caller has seen the 'M'.
    src.get();
    // The letters are compared one at a time so that the messages can tell an input that ended
    // from one with a different byte, which is printed as a number.
    static const char kHeaderLetters[3] = {'T', 'h', 'd'};
    for (char letter : kHeaderLetters) {
        if (src.atEnd()) {
            report("In file " + name + ": unexpected end of file.");
            report(std::string("Expecting '") + letter + "' at first byte, but found nothing.");
            return 0;
        }
        const int got = src.get();
        if (got != letter) {
            report("File " + name + " is not a MIDI file");
            report(std::string("Expecting '") + letter + "' at first byte but got '" + std::to_string(got) + "'");
            return 0;
        }
    }

    const uint64_t headerSize = in.bigEndian(4);
    if (headerSize != 6) {
        report("File " + name + " is not a MIDI 1.0 Standard MIDI file.");
        report("The header size is " + std::to_string(headerSize) + " bytes.");
        return 0;
    }
    const int format = static_cast<int>(in.bigEndian(2));
    if (format != 0 && format != 1) {
        report("Error: cannot handle a type-" + std::to_string(format) + " MIDI file");
        return 0;
    }
    const int trackCount = static_cast<int>(in.bigEndian(2));
    if (format == 0 && trackCount != 1) {
        report("Error: Type 0 MIDI file can only contain one track");
        report("Instead track count is: " + std::to_string(trackCount));
        return 0;
    }

    // From here on the old content is gone. This also resets the tick state to absolute and the
    // track state to split, which is how the events below are stored.
    clear();
    // Each track's list is made when its chunk begins, so a header cannot
    // make us build more lists than the input holds tracks; a file of 0
    // tracks keeps the one empty list clear() left.
    const int division = static_cast<int>(in.bigEndian(2));
    m_ticksPerQuarterNote = division;
    if (division & 0x8000) {
        // With the top bit set, the high byte is the frame rate as a negative two's complement
        // number: for 0xE728 it is 231, and 256 - 231 = 25 frames per second; the low byte 0x28
        // gives 40 ticks per frame.
        const int high = (division >> 8) & 0xFF;
        const int fps = 256 - high;
        report("Warning: unknown FPS: " + std::to_string(high));
        report("Setting FPS to " + std::to_string(fps));
        report("SMPTE ticks: " + std::to_string(m_ticksPerQuarterNote) + " ticks/sec");
        report("SMPTE frames per second: " + std::to_string(fps));
        report("SMPTE frame resolution per frame: " + std::to_string(division & 0xFF));
    }

    static const char kTrackLetters[4] = {'M', 'T', 'r', 'k'};
    const midistore::EventBlockScope eventBlocks;
    // Events are numbered in file order as they are read; a read that fails
    // leaves them unnumbered.
    int seq = 0;
    // Its destructor runs on every way out of the function, the early returns in the track loop
    // included, so none of them has to clear the numbers itself. Only the success path at the end
    // sets `keep`.
    struct Unnumber {
        MidiFile* file;
        bool keep = false;
        ~Unnumber()
        {
            if (!keep)
                file->clearSequence();
        }
    } unnumber{this};
    // With 1000 bytes left after the header, the budget for all tracks together is 501 events.
    uint64_t reserveBudget = std::min<uint64_t>(src.total() / 2 + 1, kMaxReserve);
    std::vector<unsigned char> message;
    message.reserve(64);
    unsigned char withRunning[3];
    for (int track = 0; track < trackCount; ++track) {
        // Starts anew for each track: a track whose first event lacks a status byte is an error,
        // not a continuation of the track before.
        unsigned char running = 0;
        // Track 0 uses the list that clear() left, so that m_tracks[track] exists for each track
        // number below.
        if (track > 0)
            m_tracks.push_back(new MidiEventList(MidiEventList::NoReserve{}));
        for (char letter : kTrackLetters) {
            if (src.atEnd()) {
                report("In file " + name + ": unexpected end of file.");
                report(std::string("Expecting '") + letter + "' at first byte in track, but found nothing.");
                return 0;
            }
            const int got = src.get();
            if (got != letter) {
                report("File " + name + " is not a MIDI file");
                report(std::string("Expecting '") + letter + "' at first byte in track but got '"
                       + std::to_string(got) + "'");
                return 0;
            }
        }
        // Used only to size the reservation. The track ends at its end-of-track event or with the
        // input, not after this many bytes, so a wrong chunk size does not change which events are
        // read.
        const uint64_t chunkSize = in.bigEndian(4);
        MidiEventList& list = *m_tracks[static_cast<size_t>(track)];
        // Room for 10000 events, or half the chunk length when that is more,
        // from a budget of what the whole input could hold (an event takes
        // at least two bytes): lying headers cannot reserve more than that.
        const uint64_t want = std::min<uint64_t>(std::max<uint64_t>(10000, chunkSize / 2), reserveBudget);
        list.m_events.reserve(static_cast<size_t>(want));
        // Once the budget is spent, later tracks reserve 0 and their lists grow as events arrive.
        reserveBudget -= want;

        // Kept in 64 bits: a single five-byte delta can hold 35 bits, more than the int an event
        // stores, and the range check must see the true sum.
        int64_t tick = 0;
        while (!src.atEnd()) {
            // Channel messages with a delta of up to four bytes are taken
            // straight from the input; everything else goes the long way.
            const unsigned char* bytes = nullptr;
            size_t length = 0;
            uint64_t delta = 0;
            // Up to four delta bytes, a status and two data bytes make seven, so with eight at
            // hand none of the p[] reads below needs its own check. The last few bytes of the
            // input take the long way.
            if (src.window(8) >= 8) {
                const unsigned char* p = src.peek();
                size_t n = 0;
                uint32_t value = 0;
                // Stops after four bytes with the top bit set. Then n is 4, nothing has been
                // skipped, and the five-byte delta is read again from its start by vlv().
                while (n < 4 && (p[n] & 0x80))
                    value = (value << 7) | (p[n++] & 0x7Fu);
                if (n < 4) {
                    // The last delta byte has a clear top bit and needs no mask: 83 60 gives 3 *
                    // 128 + 96 = 480.
                    value = (value << 7) | p[n++];
                    const unsigned char first = p[n];
                    if (first >= 0x80 && first < 0xF0) {
                        running = first;
                        // Points into the source's own buffer. That holds only until the next
                        // window() call, which may move the bytes; the event copies them before
                        // then.
                        bytes = p + n;
                        // The mask drops bit 0x10, so 0xC0 to 0xDF match: the two kinds of channel
                        // message with a single data byte. 0xE0 keeps its bit 0x20 and gets three
                        // bytes.
                        length = (first & 0xE0) == 0xC0 ? 2 : 3;
                        src.skip(n + length);
                    } else if (first < 0x80 && running >= 0x80 && running < 0xF0) {
                        length = (running & 0xE0) == 0xC0 ? 2 : 3;
                        withRunning[0] = running;
                        withRunning[1] = p[n];
                        // Both data bytes are copied even for a two-byte message; the extra one is
                        // within the window and ignored because `length` is 2.
                        withRunning[2] = p[n + 1];
                        bytes = withRunning;
                        // One less than the message length, since the status byte came from memory
                        // and not from the input.
                        src.skip(n + length - 1);
                    }
                    delta = value;
                }
            }
            // Nothing was consumed above in this case, so reading starts over at the delta. This
            // path takes meta and sysex events, five-byte deltas, the tail of the input and
            // missing statuses.
            if (!bytes) {
                delta = in.vlv();
                if (!in.extract(message, running))
                    return 0;
                bytes = message.data();
                length = message.size();
            }
            tick += static_cast<int64_t>(delta);
            if (tick > 2147483647LL) {
                report("Error: tick value out of range");
                return 0;
            }
            MidiEvent* event = new MidiEvent;
            // The fast path never points into `message`, so the address alone tells which way the
            // event came. A channel message read the long way goes through the general copy.
            if (bytes != message.data()) {
                // A channel message: a copy of a fixed two or three bytes
                // is cheaper than a general one.
                std::vector<unsigned char>& data = *event;
                if (length == 3)
                    data = std::vector<unsigned char>(bytes, bytes + 3);
                else
                    data = std::vector<unsigned char>(bytes, bytes + 2);
            } else {
                event->assign(bytes, bytes + length);
            }
            event->tick = static_cast<int>(tick);
            event->track = track;
            // Numbers run on across tracks and start at 1, leaving 0 to mean unnumbered. Sorting
            // by them keeps the file order among events at one tick.
            event->seq = ++seq;
            list.m_events.push_back(event);
            // End of track. The next track's letters are expected directly after this event; no
            // leftover bytes of the chunk are skipped.
            if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0x2F)
                break;
        }
    }

    m_tickState = 1;
    unnumber.keep = true;
    return 1;
}

// ---- low-level readers over streams ----------------------------------------------

int MidiFile::readByte(std::istream& input)
{
    StreamSource src(input);
    return readerOf(src).byte();
}

// Despite the name, the first byte is the most significant: 00 00 01 E0 gives 480. Values with the
// top bit set come back sign-extended to 64 bits.
uint64_t MidiFile::readLittleEndian4Bytes(std::istream& input)
{
    StreamSource src(input);
    return readerOf(src).bigEndian(4);
}

uint16_t MidiFile::readLittleEndian2Bytes(std::istream& input)
{
    StreamSource src(input);
    return static_cast<uint16_t>(readerOf(src).bigEndian(2));
}

uint64_t MidiFile::readVLValue(std::istream& input)
{
    StreamSource src(input);
    return readerOf(src).vlv();
}

// Joins seven bits per byte, first byte highest, up to the first byte with a clear top bit: 81 00
// gives 1 * 128 + 0 = 128. A fifth byte that still has its top bit set is reported and the whole
// value becomes 0, which a caller cannot tell from a real 0.
uint64_t MidiFile::unpackVLV(unsigned char a, unsigned char b, unsigned char c, unsigned char d,
                             unsigned char e)
{
    const unsigned char bytes[5] = {a, b, c, d, e};
    uint64_t value = 0;
    for (int i = 0; i < 5; ++i) {
        if (i == 4 && (bytes[i] & 0x80)) {
            report("Error: VLV value was too long");
            return 0;
        }
        value = (value << 7) | (bytes[i] & 0x7F);
        if (!(bytes[i] & 0x80))
            break;
    }
    return value;
}

// The caller keeps runningCommand from one call to the next and sets it to 0 before the first
// event of a track. The delta time must have been read already.
int MidiFile::extractMidiData(std::istream& input, std::vector<unsigned char>& message,
                              unsigned char& runningCommand)
{
    StreamSource src(input);
    return readerOf(src).extract(message, runningCommand);
}

// ---- status and name --------------------------------------------------------------

int MidiFile::status() const { return m_readStatus; }

// Keeps what follows the last '/', so "songs/a.mid" is stored as "a.mid"; null is treated as an
// empty name. The final zero is part of the vector, which lets getFilename() hand out its data as
// a C string.
void MidiFile::setFilename(const char* name)
{
    const char* text = name ? name : "";
    const char* slash = std::strrchr(text, '/');
    const char* base = slash ? slash + 1 : text;
    m_fileName.assign(base, base + std::strlen(base));
    m_fileName.push_back('\0');
}

void MidiFile::setFilename(const std::string& name) { setFilename(name.c_str()); }
// The pointer leads into m_fileName and is good only until the name is set again or the file is
// assigned to or destroyed.
const char* MidiFile::getFilename() const { return m_fileName.data(); }

// ---- tracks and events ---------------------------------------------------------------

int MidiFile::getNumTracks() const { return static_cast<int>(m_tracks.size()); }
int MidiFile::getTrackCount() const { return getNumTracks(); }
int MidiFile::size() const { return getNumTracks(); }
// No range check: track must lie between 0 and getNumTracks() - 1.
MidiEventList& MidiFile::operator[](int track) { return *m_tracks[static_cast<size_t>(track)]; }
const MidiEventList& MidiFile::operator[](int track) const { return *m_tracks[static_cast<size_t>(track)]; }
MidiEvent& MidiFile::getEvent(int track, int index) { return (*this)[track][index]; }
const MidiEvent& MidiFile::getEvent(int track, int index) const { return (*this)[track][index]; }
int MidiFile::getEventCount(int track) const { return (*this)[track].size(); }
int MidiFile::getNumEvents(int track) const { return getEventCount(track); }
int MidiFile::getTicksPerQuarterNote() const { return m_ticksPerQuarterNote; }
int MidiFile::getTPQ() const { return m_ticksPerQuarterNote; }

// ---- states and conversions ------------------------------------------------------------

int MidiFile::getTickState() const { return m_tickState; }
bool MidiFile::isAbsoluteTicks() const { return m_tickState == 1; }
bool MidiFile::isDeltaTicks() const { return m_tickState == 0; }
int MidiFile::getTrackState() const { return m_trackState; }
bool MidiFile::hasJoinedTracks() const { return m_trackState == 1; }
bool MidiFile::hasSplitTracks() const { return m_trackState == 0; }

// Replaces each delta by the running sum within its track: 0, 96, 96 becomes 0, 96, 192. The state
// test matters, because summing ticks that are already absolute would corrupt them.
void MidiFile::absoluteTicks()
{
    if (m_tickState == 1)
        return;
    for (MidiEventList* list : m_tracks) {
        // Wrapping arithmetic: a sum past the int range must not be UB.
        uint32_t sum = 0;
        for (MidiEvent* event : list->m_events) {
            sum += static_cast<uint32_t>(event->tick);
            event->tick = static_cast<int>(sum);
        }
    }
    m_tickState = 1;
}

// The inverse of absoluteTicks(): 0, 96, 192 becomes 0, 96, 96. In a track that is not in tick
// order a delta can be negative, as 100 followed by 40 gives -60; summing brings the 40 back.
void MidiFile::deltaTicks()
{
    if (m_tickState == 0)
        return;
    for (MidiEventList* list : m_tracks) {
        uint32_t previous = 0;
        for (MidiEvent* event : list->m_events) {
            // Saved before the tick is overwritten, since the next event's delta is measured from
            // the absolute value.
            const uint32_t absolute = static_cast<uint32_t>(event->tick);
            event->tick = static_cast<int>(absolute - previous);
            previous = absolute;
        }
    }
    m_tickState = 0;
}

void MidiFile::joinTracks()
{
    // A file with a single track is left alone entirely, so its track state stays split.
    if (m_trackState == 1 || m_tracks.size() <= 1)
        return;
    size_t total = 0;
    for (const MidiEventList* list : m_tracks)
        total += list->m_events.size();
    const bool wasDelta = m_tickState == 0;
    // Deltas count from the previous event of the same track, so events of different tracks can be
    // compared only by absolute ticks.
    if (wasDelta)
        absoluteTicks();

    MidiEventList* joined = new MidiEventList(MidiEventList::NoReserve{});
    // Leaves a tenth plus 32 entries to spare: 1000 events reserve room for 1132.
    joined->m_events.reserve(static_cast<size_t>(total * 0.1 + total + 32));
    // Copies the pointers, not the events, so for a moment two lists refer to each event. Each
    // event keeps the track number it was read with.
    for (const MidiEventList* list : m_tracks)
        joined->m_events.insert(joined->m_events.end(), list->m_events.begin(), list->m_events.end());
    // The old lists must go without taking their events along, as `joined` now refers to them.
    // This leaves one new empty list, which is replaced by the joined one.
    clear_no_deallocate();
    delete m_tracks[0];
    m_tracks[0] = joined;

    // Stable, so events that compare equal stay in the order they were appended: lower tracks
    // first, and in their former order within a track.
    std::stable_sort(joined->m_events.begin(), joined->m_events.end(),
                     [](const MidiEvent* a, const MidiEvent* b) { return compareEvents(*a, *b) < 0; });
    // Only after sorting, because the deltas now have to be measured between neighbours in the
    // merged list.
    if (wasDelta)
        deltaTicks();
    m_trackState = 1;
}

// Numbers from 1, one track after the other. A later joinTracks() then keeps the present order
// within each tick, with lower tracks first.
void MidiFile::markSequence()
{
    int seq = 1;
    for (MidiEventList* list : m_tracks)
        for (MidiEvent* event : list->m_events)
            event->seq = seq++;
}

void MidiFile::clearSequence()
{
    for (MidiEventList* list : m_tracks)
        for (MidiEvent* event : list->m_events)
            event->seq = 0;
}

// Leaves one empty track, never none, so that track 0 can be used right away. The file name, the
// ticks per quarter note and the read status stay as they were.
void MidiFile::clear()
{
    for (MidiEventList* list : m_tracks)
        delete list;
    m_tracks.clear();
    m_tracks.push_back(new MidiEventList);
    m_trackState = 0;
    m_tickState = 1;
    m_timeMapValid = 0;
    m_timeMap.clear();
}

void MidiFile::erase() { clear(); }

// For a caller that already holds the event pointers elsewhere, as joinTracks() does; otherwise
// nothing would refer to the events any more. Unlike clear() it leaves the track and tick states
// alone, and joinTracks() depends on that when it turns the ticks back into deltas.
void MidiFile::clear_no_deallocate()
{
    for (MidiEventList* list : m_tracks) {
        // Has to come before the delete, so that the list lets go of its events and they outlive
        // it.
        list->detach();
        delete list;
    }
    m_tracks.clear();
    m_tracks.push_back(new MidiEventList);
    m_timeMapValid = 0;
    m_timeMap.clear();
}
