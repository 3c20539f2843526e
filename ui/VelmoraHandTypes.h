#pragma once
// The hand view's records: one displayed sensor, the view modes and the
// recorded-sample marks it exchanges with the colour files.

#include <QMetaType>

#include <array>
#include <cstdint>

// One displayed sensor node: its centre in design units and what the
// mapping, the played notes and the mouse made of it.
struct HandNode {
    int32_t x = 0;
    int32_t y = 0;
    int32_t type = 0;
    int32_t action = 0;
    int32_t control = 0;
    int32_t note = 0;
    int32_t extra = 0;
    int32_t velocity = 0;
    bool pressed = false;
};

// What the circles show.
enum HandViewMode : int {
    HandViewPlay = 0,     // note names
    HandViewDrums = 1,    // drum icons
    HandViewFun = 2,      // emoji
    HandViewRecorder = 3, // record-slot numbers and colours, play heads, "Delete"
    HandViewSong = 4,     // song icons and grid labels, learn notes, metronome bar
    HandViewBand = 5      // track icons, band toggles, learn notes, metronome bar
};

// The icon set of the song view: 0 to 3; other values show none.
enum SongViewMode : int {
    SongViewSet0 = 0,
    SongViewSet1 = 1,
    SongViewSet2 = 2,
    SongViewSet3 = 3
};

// One node's recorded-sample mark.
struct RecNodeSlot {
    bool hasSample = false;
    int32_t r = 255;
    int32_t g = 255;
    int32_t b = 255;

    bool operator==(const RecNodeSlot& o) const
    {
        return hasSample == o.hasSample && r == o.r && g == o.g && b == o.b;
    }
    bool operator!=(const RecNodeSlot& o) const { return !(*this == o); }
};

// The marks of all 18 nodes, in node order.
struct RecNodeData {
    static constexpr int kSlots = 18;
    std::array<RecNodeSlot, kSlots> entries{};

    bool operator==(const RecNodeData& o) const { return entries == o.entries; }
    bool operator!=(const RecNodeData& o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(RecNodeData)
