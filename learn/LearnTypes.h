#pragma once
// The learn notes of one track around the song position, as the hand view
// receives them. Plain records, free of Qt.

#include <cstdint>
#include <vector>

struct Note {
    uint32_t start = 0;  // tick of the note-on
    uint32_t length = 0; // ticks from note-on to note-off
    uint8_t key = 0;
    uint8_t velocity = 0;
};

struct MidiWindow {
    uint32_t from = 0;
    uint32_t to = 0;
    std::vector<Note> notes;
    int32_t lowest = 127; // lowest key of the track
    int32_t highest = 0;  // highest key of the track
};
