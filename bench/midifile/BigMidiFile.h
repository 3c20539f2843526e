#pragma once
// A generated Standard MIDI File of 16 tracks and about one million events,
// shaped like a dense song: notes with running status, controllers, pitch
// bends, program changes, a few tempo and text metas. Deterministic, so
// every benchmark run parses the same bytes.

#include <cstdint>
#include <random>
#include <vector>

namespace benchmidi {

inline void putVlq(std::vector<unsigned char>& out, uint32_t value)
{
    unsigned char groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
    } while (value);
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(groups[i] | (i ? 0x80 : 0)));
}

inline void putBe(std::vector<unsigned char>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Returns the file; *events receives the number of events it holds
// (end-of-track events included).
inline std::vector<unsigned char> makeBigMidiFile(int tracks = 16, int eventsPerTrack = 62500, long* events = nullptr)
{
    std::mt19937 rng(1234);
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd'};
    putBe(file, 6, 4);
    putBe(file, 1, 2);
    putBe(file, static_cast<uint32_t>(tracks), 2);
    putBe(file, 480, 2);
    long total = 0;
    for (int t = 0; t < tracks; ++t) {
        std::vector<unsigned char> body;
        body.reserve(static_cast<size_t>(eventsPerTrack) * 4);
        const int channel = t % 16;
        int running = 0;
        int written = 0;
        // Track name, and a tempo on the first track.
        body.insert(body.end(), {0x00, 0xFF, 0x03, 0x05, 't', 'r', 'a', 'c', 'k'});
        ++written;
        if (t == 0) {
            body.insert(body.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
            ++written;
        }
        while (written < eventsPerTrack - 1) {
            const unsigned r = rng() % 100;
            putVlq(body, rng() % 4 == 0 ? 0 : rng() % 240);
            if (r < 80) {
                // A note-on, or its end as a velocity-0 note-on.
                const int status = 0x90 | channel;
                if (running != status)
                    body.push_back(static_cast<unsigned char>(status));
                running = status;
                body.push_back(static_cast<unsigned char>(36 + rng() % 60));
                body.push_back(static_cast<unsigned char>(r < 45 ? 1 + rng() % 127 : 0));
            } else if (r < 90) {
                running = 0xB0 | channel;
                body.insert(body.end(), {static_cast<unsigned char>(running), static_cast<unsigned char>(rng() % 120),
                                         static_cast<unsigned char>(rng() % 128)});
            } else if (r < 97) {
                running = 0xE0 | channel;
                body.insert(body.end(), {static_cast<unsigned char>(running), static_cast<unsigned char>(rng() % 128),
                                         static_cast<unsigned char>(rng() % 128)});
            } else if (r < 99) {
                running = 0xC0 | channel;
                body.insert(body.end(), {static_cast<unsigned char>(running), static_cast<unsigned char>(rng() % 128)});
            } else {
                body.insert(body.end(), {0xFF, 0x06, 0x04, 'c', 'u', 'e', '!'});
                running = 0;
            }
            ++written;
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        ++written;
        total += written;
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        putBe(file, static_cast<uint32_t>(body.size()), 4);
        file.insert(file.end(), body.begin(), body.end());
    }
    if (events)
        *events = total;
    return file;
}

} // namespace benchmidi
