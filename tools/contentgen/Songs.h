#pragma once
// The eight built-in songs as note data: per song its tempo, its five parts
// (stem name, instrument, notes), the band instrument and the mappings it
// brings. The stems are rendered from these notes and the MIDI file holds
// the same notes, so what lights up in learn mode is what the stem plays.

#include "tools/contentgen/Instruments.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace contentgen {

constexpr int kTicksPerQuarter = 480;

// The silence before a song's first note, in frames at least: more than the
// stem codec's delay and the fades that join a stem's end to its start.
constexpr int kLeadInFrames = 1024;

struct SongNote {
    uint32_t tick = 0;
    uint32_t length = 0;
    int key = 60;
    int velocity = 100;
};

struct SongPart {
    std::string stem;       // base name of the stem file; its keywords give the kind
    std::string instrument; // base name of the part's instrument file
    InstrumentRecipe recipe;
    int channel = 0;
    bool held = false; // held chords or roots, played bound
    std::vector<SongNote> notes;
};

// One sensor of a mapping file: type, action, control, extra, note.
struct MapNode {
    int32_t type = 0, action = 0, control = 0, extra = -1, note = 48;
};

struct SongMap {
    std::string file;         // without extension
    std::array<int32_t, 9> header{}; // the words after the version
    std::array<MapNode, 24> nodes{};
};

struct Song {
    std::string folder;
    std::string title, artist, year, genre;
    std::string link; // a page about the song; empty for our own songs
    uint32_t microsPerQuarter = 500000; // every byte below 0x80
    int beatsPerBar = 4;
    int bars = 16;
    uint32_t leadInTicks = 0; // every note comes this much after its place in the bar
    std::array<SongPart, 5> parts;
    std::string bandInstrument; // base name of inst_0
    InstrumentRecipe bandRecipe;
    std::vector<SongMap> maps; // map_0 (the band) first, then one per part that needs its own
    uint32_t lengthTicks() const { return uint32_t(bars * beatsPerBar * kTicksPerQuarter); }
    double bpm() const { return 60000000.0 / double(microsPerQuarter); }
    // The frame of a tick at the engine rate, rounded to the nearest frame.
    uint64_t frameOf(uint32_t tick) const;
    // The song's length in frames: its bars, rounded up to whole 960-frame
    // packets so the stem's loop and the song's loop coincide.
    uint64_t lengthFrames() const;
};

// The microseconds per quarter nearest to `bpm` whose three bytes are all
// below 0x80, so that a reader taking them as signed bytes still finds the
// true tempo.
uint32_t tempoWithSmallBytes(double bpm);

const std::vector<Song>& builtInSongs();

} // namespace contentgen
