#pragma once
// The instrument kinds of a song's tracks: the name the learn-track selector
// shows for each, and the preset instrument that stands in when a song
// brings no instrument file for that track.

#include "sound/MultitrackPlayer.h"
#include "ui/SamplerPresetPatch.h"

#include <array>

struct SongKind {
    const char* name;
    SamplerPresetPatch fallback;
};

// Indexed by SongTrackType.
inline constexpr std::array<SongKind, 25> kSongKinds = {{
    {"Drums", PresetDrums},
    {"Bass", PresetBass},
    {"Guitar", PresetGuitar},
    {"Banjo", PresetGuitar},
    {"Contrabass", PresetBass},
    {"Piano", PresetEpiano},
    {"Synth", PresetEpiano},
    {"Keyboard", PresetEpiano},
    {"Vocals", PresetVocalAa},
    {"Harmonica", PresetFlute},
    {"Trombone", PresetFlute},
    {"Trumpet", PresetFlute},
    {"Flute", PresetFlute},
    {"Sax", PresetFlute},
    {"Accordion", PresetFlute},
    {"Violin", PresetFlute},
    {"Cello", PresetFlute},
    {"Xylophone", PresetMarimba},
    {"Bassdrum", PresetDrums},
    {"Toms", PresetDrums},
    {"Hi-Hat", PresetDrums},
    {"Cymbals", PresetDrums},
    {"Percussion", PresetDrums},
    {"Shaker", PresetDrums},
    {"Snare", PresetDrums},
}};

// A track place holds a kind when its value lies in the table; a place past
// the song's stems holds none.
inline constexpr bool isSongKind(int type)
{
    return type >= 0 && type < int(kSongKinds.size());
}
