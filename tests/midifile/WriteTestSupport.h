// Helpers of the writing, listing and editing tests: an error-stream capture,
// byte helpers and a generator of well-formed files.
#pragma once

#include "midifile/MidiFile.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace writetest {

using Bytes = std::vector<unsigned char>;

// Collects what the library writes to the standard error stream.
class CerrCapture {
public:
    // Swapping the buffer in the initializer needs m_buffer to be constructed already, so it has
    // to stay declared before m_old.
    CerrCapture() : m_old(std::cerr.rdbuf(m_buffer.rdbuf())) {}
    // Runs before the members are destroyed, so std::cerr never keeps a pointer to a dead buffer.
    ~CerrCapture() { std::cerr.rdbuf(m_old); }
    std::string text() const { return m_buffer.str(); }

private:
    std::ostringstream m_buffer;
    std::streambuf* m_old;
};

inline std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }
inline Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A header chunk and track chunks around the given track bodies.
inline Bytes smf(int format, int division, const std::vector<Bytes>& tracks)
{
    // The format must fit one byte, as its high byte is fixed at zero. Track count and division
    // are split into two bytes, high first: a division of 480 becomes 01 E0.
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<unsigned char>(format),
                 static_cast<unsigned char>(tracks.size() >> 8), static_cast<unsigned char>(tracks.size()),
                 static_cast<unsigned char>(division >> 8), static_cast<unsigned char>(division)};
    for (const Bytes& body : tracks) {
        const size_t n = body.size();
        // The length counts the body alone, without these eight bytes. Nothing is added to the
        // body, so a test can pass one that lacks its end-of-track.
        out.insert(out.end(), {'M', 'T', 'r', 'k', static_cast<unsigned char>(n >> 24),
                               static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 8),
                               static_cast<unsigned char>(n)});
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// A failed write is recorded as a test failure, but the function still returns what was written,
// because a fatal assertion cannot be used in a function that returns a value.
inline Bytes written(MidiFile& file)
{
    std::ostringstream out;
    EXPECT_EQ(file.write(out), 1);
    return bytes(out.str());
}

inline bool readBytes(MidiFile& file, const Bytes& data)
{
    std::istringstream in(str(data));
    return file.read(in) == 1;
}

// Two upper-case digits per byte with single spaces between: {0x90, 0x3C} gives "90 3C", and no
// bytes give an empty string.
inline std::string hexOf(const Bytes& b)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : b) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// Event contents of a file: per track, (absolute tick, track field, bytes).
struct EventRecord {
    int tick;
    int track;
    Bytes message;
    bool operator==(const EventRecord& o) const
    {
        return tick == o.tick && track == o.track && message == o.message;
    }
};

inline std::ostream& operator<<(std::ostream& out, const EventRecord& e)
{
    return out << "{" << e.tick << ", track " << e.track << ", " << hexOf(e.message) << "}";
}

// Ticks are recorded as absolute so that two files compare equal whichever tick mode they are in.
// The mode is noted before the switch and restored at the end, so the caller's file goes back to
// delta ticks if it came with them.
inline std::vector<std::vector<EventRecord>> records(MidiFile& file)
{
    const bool wasDelta = file.isDeltaTicks();
    file.absoluteTicks();
    std::vector<std::vector<EventRecord>> out;
    for (int t = 0; t < file.getTrackCount(); ++t) {
        out.emplace_back();
        for (int i = 0; i < file[t].size(); ++i) {
            const MidiEvent& e = file[t][i];
            out.back().push_back({e.tick, e.track, Bytes(e.begin(), e.end())});
        }
    }
    if (wasDelta)
        file.deltaTicks();
    return out;
}

struct GeneratorSettings {
    // Only tempos whose six-digit beats-per-minute text gives the same
    // microseconds back, so that a listing converts back exactly.
    bool listableTempos = false;
    // Texts of any byte values and of every text type (01 to 0F), instead
    // of printable texts without quotes or backslashes of types 01 to 09.
    bool anyTextBytes = false;
    // Both are inclusive upper bounds. A file gets at least one track, so maxTracks must be 1 or
    // more; maxEvents may be 0 and does not count the closing end-of-track.
    int maxTracks = 4;
    int maxEvents = 40;
};

// A well-formed file: sorted absolute ticks, every track closed by one
// end-of-track, data bytes below 0x80, texts without quotes or backslashes
// unless the settings ask for any bytes.
inline MidiFile generateFile(std::mt19937& rng, const GeneratorSettings& settings = {})
{
    // Both ends are included and lo must not exceed hi. All randomness comes from the caller's
    // rng, so a failing file can be made again from the same seed in the same build.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    MidiFile file;
    // One file in four gets an arbitrary resolution, the others a multiple of 96 up to 960. The
    // limit 0x7FFF keeps the top bit of the division clear, which would otherwise mark SMPTE time.
    file.setTPQ(pick(0, 3) == 0 ? pick(1, 0x7FFF) : 96 * pick(1, 10));
    const int tracks = pick(1, settings.maxTracks);
    // One less than wanted, since a new MidiFile already has one track.
    file.addTrack(tracks - 1);
    // Each value divides 60,000,000 evenly, so the tempo is a whole number of beats per minute:
    // 480000 is 125 and 625000 is 96.
    static const int listable[] = {500000, 1000000, 600000, 400000, 750000, 800000, 480000, 625000};
    for (int t = 0; t < tracks; ++t) {
        int tick = 0;
        const int count = pick(0, settings.maxEvents);
        for (int n = 0; n < count; ++n) {
            // The tick never goes down, which keeps the track sorted without a sorting pass. A
            // quarter of the events share the previous tick; the rest step by up to 200 or up to
            // 20000, so delta times take one, two or three bytes (three from 16384).
            tick += pick(0, 3) == 0 ? 0 : pick(0, pick(0, 1) ? 200 : 20000);
            const int channel = pick(0, 15);
            Bytes data;
            switch (pick(0, 13)) {
            // Velocity starts at 1 because a note-on with velocity 0 means a note-off.
            case 0: file.addNoteOn(t, tick, channel, pick(0, 127), pick(1, 127)); break;
            case 1: file.addNoteOff(t, tick, channel, pick(0, 127), pick(0, 127)); break;
            case 2: file.addNoteOff(t, tick, channel, pick(0, 127)); break;
            case 3: file.addController(t, tick, channel, pick(0, 127), pick(0, 127)); break;
            case 4: file.addPatchChange(t, tick, channel, pick(0, 127)); break;
            case 5: data = {static_cast<unsigned char>(0xD0 | channel), static_cast<unsigned char>(pick(0, 127))};
                    file.addEvent(t, tick, data); break;
            case 6: data = {static_cast<unsigned char>(0xA0 | channel), static_cast<unsigned char>(pick(0, 127)),
                            static_cast<unsigned char>(pick(0, 127))};
                    file.addEvent(t, tick, data); break;
            // Gives -1.0 to 1.0 in steps of 0.001, both ends included.
            case 7: file.addPitchBend(t, tick, channel, pick(-1000, 1000) / 1000.0); break;
            case 8: {
                if (settings.anyTextBytes) {
                    // A quarter of the texts have 128 bytes or more, where the length field of a
                    // meta event grows from one byte to two. The short ones include the empty
                    // text.
                    Bytes text(static_cast<size_t>(pick(0, 3) == 0 ? pick(128, 300) : pick(0, 40)));
                    for (unsigned char& c : text)
                        c = static_cast<unsigned char>(pick(0, 3) == 0 ? pick(0, 255) : pick(0x20, 0x7E));
                    file.addMetaEvent(t, tick, pick(1, 15), text);
                    break;
                }
                std::string text;
                const int length = pick(0, 3) == 0 ? pick(128, 300) : pick(0, 40);
                for (int i = 0; i < length; ++i) {
                    char c = static_cast<char>(pick(0x20, 0x7E));
                    // Replacing the character instead of dropping it keeps the chosen length.
                    // Since no character is below 0x20, the text holds no zero byte and c_str()
                    // passes it whole.
                    text += (c == '"' || c == '\\') ? 'x' : c;
                }
                file.addMetaEvent(t, tick, pick(1, 9), text.c_str());
                break;
            }
            case 9: {
                // At most 0xFFFFFF, the largest value the three tempo bytes hold, and never zero.
                // 500000 is stored as 07 A1 20.
                const int micro = settings.listableTempos ? listable[pick(0, 7)] : pick(1, 0xFFFFFF);
                data = {0xFF, 0x51, 0x03, static_cast<unsigned char>(micro >> 16),
                        static_cast<unsigned char>(micro >> 8), static_cast<unsigned char>(micro)};
                file.addEvent(t, tick, data);
                break;
            }
            case 10: {
                // Pairs of meta type and the payload length the standard fixes for it, such as 4
                // bytes for a time signature (0x58). The payload is random, so its values need not
                // make musical sense.
                static const int fixed[][2] = {{0x00, 2}, {0x20, 1}, {0x21, 1}, {0x54, 5}, {0x58, 4}, {0x59, 2}};
                const auto& kind = fixed[pick(0, 5)];
                data = {0xFF, static_cast<unsigned char>(kind[0]), static_cast<unsigned char>(kind[1])};
                for (int i = 0; i < kind[1]; ++i)
                    data.push_back(static_cast<unsigned char>(pick(0, 255)));
                file.addEvent(t, tick, data);
                break;
            }
            case 11: {
                Bytes payload;
                // The length is drawn once, as the loop's start value; drawing it in the condition
                // would change the bound on each pass.
                for (int i = pick(0, 20); i > 0; --i)
                    payload.push_back(static_cast<unsigned char>(pick(0, 255)));
                file.addMetaEvent(t, tick, pick(0, 1) ? 0x7F : pick(0x60, 0x6F), payload);
                break;
            }
            case 12: {
                // Data bytes stay below 0x80, so the final F7 is the only terminator. Unlike the
                // meta events built above, the message carries no length byte.
                data = {0xF0};
                for (int i = pick(0, 30); i > 0; --i)
                    data.push_back(static_cast<unsigned char>(pick(0, 127)));
                data.push_back(0xF7);
                file.addEvent(t, tick, data);
                break;
            }
            default: file.addNoteOn(t, tick, channel, pick(0, 127), pick(1, 127)); break;
            }
        }
        // Closes the track on its last tick or, one time in three, up to 500 ticks later, so it
        // never precedes an event. An empty track gets just this event.
        Bytes end = {0xFF, 0x2F, 0x00};
        file.addEvent(t, tick + (pick(0, 2) == 0 ? pick(1, 500) : 0), end);
    }
    return file;
}

} // namespace writetest
