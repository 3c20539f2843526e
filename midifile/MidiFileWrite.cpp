// MidiFile, writing: Standard MIDI File bytes, hex text and binasc listings,
// the variable-length-quantity builders and the byte-order writers.
#include "midifile/Binasc.h"
#include "midifile/MidiFile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace {

// Failure text goes to standard error; the write methods then tell their caller with a return of
// 0.
void report(const std::string& line) { std::cerr << line << std::endl; }

// Appends the low-order bytes of value, highest first, and drops whatever lies above them. A value
// of 480 in 2 bytes becomes 0x01 0xE0.
void putBigEndian(std::vector<unsigned char>& out, uint64_t value, int bytes)
{
    // The counter has to be signed: the loop ends when shift steps from 0 to -8.
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

// Works on the raw memory of value, so integers and floating-point numbers share one path. It
// writes sizeof(T) bytes, so the caller's type fixes the width in the output.
template <typename T>
std::ostream& writeBytes(std::ostream& out, T value, bool bigEndian)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // The host is little-endian or big-endian; find out once.
    const uint16_t probe = 1;
    // On a little-endian host the low byte of 1 comes first in memory, so first is 1; on a
    // big-endian host it is 0.
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    const bool hostLittle = first == 1;
    // Equal flags mean the host order and the requested order differ: a little-endian host asked
    // for big-endian, or the reverse. Only then are the bytes mirrored.
    if (hostLittle == bigEndian) {
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    out.write(reinterpret_cast<const char*>(bytes), sizeof(T));
    return out;
}

// The suffix goes after the whole name, so the temporary file lands in the destination's directory
// and the later rename stays within one file system.
std::string temporaryNameFor(const std::string& name)
{
    std::random_device device;
    std::ostringstream suffix;
    suffix << ".tmp-" << std::hex << device() << device();
    return name + suffix.str();
}

// Whether a message reads back as itself from a Standard MIDI File: channel
// messages of their command's length, system messages of one byte, metas
// whose length field matches their data. Anything else would make the reader
// lose step with the rest of the track.
bool writable(const MidiEvent& event)
{
    // The event must not be empty; write() skips empty messages before it asks.
    const int command = event[0];
    const size_t size = event.size();
    if (command < 0x80)
        return false; // a data byte where the status belongs
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
    // commands two.
    if (command < 0xF0)
        return size == ((command & 0xF0) == 0xC0 || (command & 0xF0) == 0xD0 ? 2u : 3u);
    // System exclusive messages may have any size, because write() computes and inserts their
    // length itself.
    if (command == 0xF0 || command == 0xF7)
        return true;
    if (command != 0xFF)
        return size == 1;
    if (size < 3)
        return false;
    // Decodes the length field from byte 2 on, seven bits per byte, until a byte without the high
    // bit. For FF 03 02 41 42 the length is 2 and 5 - 2 - 1 bytes follow, so it passes. A fourth
    // length byte that still has its high bit set is refused.
    uint64_t length = 0;
    size_t i = 2;
    for (int n = 0; n < 4; ++n, ++i) {
        if (i >= size)
            return false;
        length = (length << 7) | (event[i] & 0x7F);
        if (!(event[i] & 0x80))
            return length == size - i - 1;
    }
    return false;
}

} // namespace

// ---- Standard MIDI File -------------------------------------------------------------

int MidiFile::write(std::ostream& out)
{
    const size_t trackCount = m_tracks.size();
    // The header stores the track count in 16 bits, so a larger count cannot be represented.
    if (trackCount > 0xFFFF) {
        report("Error: too many tracks to write: " + std::to_string(trackCount));
        return 0;
    }
    // The whole file is built in memory first, so that a fault found in a
    // later track leaves the stream untouched.
    std::vector<unsigned char> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0,
                                        static_cast<unsigned char>(trackCount == 1 ? 0 : 1)};
    putBigEndian(bytes, trackCount, 2);
    // The mask keeps the low 16 bits, which for a negative division is its two's-complement
    // pattern.
    putBigEndian(bytes, static_cast<uint64_t>(m_ticksPerQuarterNote) & 0xFFFF, 2);

    std::vector<unsigned char> chunk;
    chunk.reserve(123456);
    const bool absolute = isAbsoluteTicks();
    for (size_t t = 0; t < trackCount; ++t) {
        const std::vector<MidiEvent*>& events = m_tracks[t]->m_events;
        chunk.clear();
        // Deltas are taken between the events actually written, in 64 bits,
        // so a dropped end-of-track or an empty message moves no later event.
        int64_t tick = 0;
        int64_t written = 0;
        int64_t closing = -1; // tick of a closing end-of-track, if the list has one
        for (size_t i = 0; i < events.size(); ++i) {
            const MidiEvent& event = *events[i];
            // In delta mode ticks are summed, skipped events included: deltas 0, 480, 240 give 0,
            // 480, 720. If the middle event is empty, the third is written with a delta of 720.
            tick = absolute || i == 0 ? event.tick : tick + event.tick;
            if (event.empty())
                continue;
            // End-of-track events are not copied. One in last position supplies the closing time;
            // one earlier in the list is dropped, since a reader would stop there.
            if (event.isEndOfTrack()) {
                if (i + 1 == events.size())
                    closing = tick;
                continue;
            }
            if (!writable(event)) {
                report("Error: malformed message " + std::to_string(i) + " in track " + std::to_string(t));
                return 0;
            }
            const int64_t delta = tick - written;
            // A delta cannot be negative in the file, so an absolute-tick list that is out of time
            // order is refused. Sort the track before writing.
            if (delta < 0) {
                report("Error: negative delta time in track " + std::to_string(t));
                return 0;
            }
            writeVLValue(static_cast<long>(delta), chunk);
            const int command = event[0];
            // In memory a system exclusive message has no length field, but the file needs one
            // after the status byte: F0 7E 7F F7 is written as F0 03 7E 7F F7.
            if (command == 0xF0 || command == 0xF7) {
                chunk.push_back(static_cast<unsigned char>(command));
                writeVLValue(static_cast<long>(event.size() - 1), chunk);
                chunk.insert(chunk.end(), event.begin() + 1, event.end());
            } else {
                chunk.insert(chunk.end(), event.begin(), event.end());
            }
            written = tick;
        }
        // Exactly one end-of-track closes the chunk, at the time of the list's
        // own closing one when it has one.
        int64_t closingDelta = closing >= 0 ? closing - written : 0;
        if (closingDelta < 0) {
            report("Error: negative delta time in track " + std::to_string(t));
            return 0;
        }
        writeVLValue(static_cast<long>(closingDelta), chunk);
        chunk.insert(chunk.end(), {0xFF, 0x2F, 0x00});

        bytes.insert(bytes.end(), {'M', 'T', 'r', 'k'});
        // The length precedes the data but is known only once the track is encoded, hence the
        // separate chunk buffer.
        putBigEndian(bytes, chunk.size(), 4);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }

    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing first lets an error in the underlying device show in the stream state tested next.
    out.flush();
    if (!out) {
        report("Error: could not write the MIDI data to its stream");
        return 0;
    }
    return 1;
}

// A null or empty filename fails with a report. Success sets m_readStatus to 1; failure leaves it
// as it was.
int MidiFile::saveToFile(const char* filename, const std::string& content)
{
    const std::string name = filename ? filename : "";
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(name);
    // Special files (devices, pipes) and links are written in place; a
    // regular file is replaced only once its successor is complete.
    const bool exists = fs::exists(path, error);
    // is_regular_file follows links, so links need their own test; renaming over one would replace
    // the link and not the file it points to.
    const bool inPlace = exists && (!fs::is_regular_file(path, error) || fs::is_symlink(path, error));
    const std::string target = inPlace ? name : temporaryNameFor(name);
    bool ok = !name.empty();
    if (ok) {
        std::ofstream file(target, std::ios::out | std::ios::binary | std::ios::trunc);
        ok = file.is_open();
        if (ok) {
            file.write(content.data(), static_cast<std::streamsize>(content.size()));
            // Buffered data may reach the disk only on close, so the failure test has to come
            // after it.
            file.close();
            ok = !file.fail();
        }
    }
    if (ok && !inPlace) {
        // The successor takes over the old file's permissions. The rename sets error anew, so a
        // failed permission change alone does not fail the save.
        if (exists)
            fs::permissions(target, fs::status(path, error).permissions(), error);
        fs::rename(target, path, error);
        ok = !error;
    }
    if (!ok) {
        // Only the temporary file is removed; an in-place target belongs to the user.
        if (!inPlace && !name.empty())
            fs::remove(target, error);
        report("Error: could not write: " + name);
        return 0;
    }
    m_readStatus = 1;
    return 1;
}

// Encoding into memory first means a track that cannot be written never touches the file on disk.
int MidiFile::write(const char* filename)
{
    std::ostringstream content;
    if (!write(content))
        return 0;
    return saveToFile(filename, content.str());
}

int MidiFile::write(const std::string& filename) { return write(filename.c_str()); }

// ---- hex and binasc text ------------------------------------------------------------

int MidiFile::writeHex(std::ostream& out, int width)
{
    std::ostringstream smf;
    if (!write(smf))
        return 0;
    const std::string bytes = smf.str();
    // A negative width selects 25 bytes per line; 0 puts everything on one line without a final
    // newline.
    if (width < 0)
        width = 25;
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3 + 1);
    for (size_t k = 0; k < bytes.size(); ++k) {
        const unsigned value = static_cast<unsigned char>(bytes[k]);
        text += digits[value >> 4];
        text += digits[value & 0xF];
        // The last byte gets no separator here. With width 2, the bytes 4d 54 68 64 become two
        // lines of two.
        if (k + 1 < bytes.size())
            text += width != 0 && (k + 1) % static_cast<size_t>(width) == 0 ? '\n' : ' ';
    }
    if (width != 0)
        text += '\n';
    out << text;
    return out ? 1 : 0;
}

int MidiFile::writeHex(const char* filename, int width)
{
    std::ostringstream content;
    if (!writeHex(content, width))
        return 0;
    return saveToFile(filename, content.str());
}

int MidiFile::writeHex(const std::string& filename, int width) { return writeHex(filename.c_str(), width); }

int MidiFile::writeBinasc(std::ostream& out)
{
    std::stringstream smf;
    if (!write(smf))
        return 0;
    // Set as soon as the encoding succeeds, whatever the Binasc conversion then returns.
    m_readStatus = 1;
    Binasc binasc;
    binasc.setMidiOn();
    return binasc.readFromBinary(out, smf) && out ? 1 : 0;
}

int MidiFile::writeBinascWithComments(std::ostream& out)
{
    std::stringstream smf;
    if (!write(smf))
        return 0;
    m_readStatus = 1;
    Binasc binasc;
    binasc.setMidiOn();
    binasc.setCommentsOn();
    return binasc.readFromBinary(out, smf) && out ? 1 : 0;
}

int MidiFile::writeBinasc(const char* filename)
{
    std::ostringstream content;
    if (!writeBinasc(content))
        return 0;
    return saveToFile(filename, content.str());
}

int MidiFile::writeBinasc(const std::string& filename) { return writeBinasc(filename.c_str()); }

int MidiFile::writeBinascWithComments(const char* filename)
{
    std::ostringstream content;
    if (!writeBinascWithComments(content))
        return 0;
    return saveToFile(filename, content.str());
}

int MidiFile::writeBinascWithComments(const std::string& filename)
{
    return writeBinascWithComments(filename.c_str());
}

// Takes a non-const file because writing updates m_readStatus. The result is dropped, so an
// encoding failure shows only on standard error.
std::ostream& operator<<(std::ostream& out, MidiFile& file)
{
    file.writeBinascWithComments(out);
    return out;
}

// ---- variable-length quantities -----------------------------------------------------

void MidiFile::writeVLValue(long value, std::vector<unsigned char>& out)
{
    // Splits the value into five 7-bit groups, highest first, and marks all but the last with
    // 0x80. 480 gives the groups 3 and 0x60, written as 0x83 0x60.
    const unsigned long bits = static_cast<unsigned long>(value);
    unsigned char groups[5];
    for (int i = 0; i < 5; ++i)
        groups[i] = static_cast<unsigned char>((bits >> (7 * (4 - i))) & 0x7F);
    int start = 0;
    // Stops at the last group even if it is zero, so 0 still yields one byte.
    while (start < 4 && groups[start] == 0)
        ++start;
    for (int i = start; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(groups[i] | 0x80));
    out.push_back(groups[4]);
}

// The buffer needs room for four bytes, the most a number below 2^28 takes. Outside that range a
// single zero byte is stored and 1 returned.
int MidiFile::makeVLV(unsigned char* buffer, int number)
{
    if (number < 0 || number >= (1 << 28)) {
        report("Error: number too large to handle");
        buffer[0] = 0;
        return 1;
    }
    std::vector<unsigned char> bytes;
    writeVLValue(number, bytes);
    std::memcpy(buffer, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

// ---- byte-order writers -------------------------------------------------------------

std::ostream& MidiFile::writeBigEndianUShort(std::ostream& out, uint16_t value) { return writeBytes(out, value, true); }
std::ostream& MidiFile::writeLittleEndianUShort(std::ostream& out, uint16_t value) { return writeBytes(out, value, false); }
std::ostream& MidiFile::writeBigEndianShort(std::ostream& out, int16_t value) { return writeBytes(out, value, true); }
std::ostream& MidiFile::writeLittleEndianShort(std::ostream& out, int16_t value) { return writeBytes(out, value, false); }
// Writes four bytes despite the 64-bit parameter; the upper half is discarded.
std::ostream& MidiFile::writeBigEndianULong(std::ostream& out, uint64_t value)
{
    return writeBytes(out, static_cast<uint32_t>(value), true);
}
std::ostream& MidiFile::writeLittleEndianULong(std::ostream& out, uint64_t value)
{
    return writeBytes(out, static_cast<uint32_t>(value), false);
}
// The cast keeps the two's-complement bits, so -2 is written as FF FF FF FE.
std::ostream& MidiFile::writeBigEndianLong(std::ostream& out, int64_t value)
{
    return writeBytes(out, static_cast<uint32_t>(value), true);
}
std::ostream& MidiFile::writeLittleEndianLong(std::ostream& out, int64_t value)
{
    return writeBytes(out, static_cast<uint32_t>(value), false);
}
std::ostream& MidiFile::writeBigEndianFloat(std::ostream& out, float value) { return writeBytes(out, value, true); }
std::ostream& MidiFile::writeLittleEndianFloat(std::ostream& out, float value) { return writeBytes(out, value, false); }
std::ostream& MidiFile::writeBigEndianDouble(std::ostream& out, double value) { return writeBytes(out, value, true); }
std::ostream& MidiFile::writeLittleEndianDouble(std::ostream& out, double value) { return writeBytes(out, value, false); }
