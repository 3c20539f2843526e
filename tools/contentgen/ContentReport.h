#pragma once
// What a player hears of the written content, measured on the files as the
// program reads them: the loudness of each preset at C4 or of each hit, the
// steps between neighbouring keys, how each sample ends, its loop seams and
// held pitch; for each song its loudness, the band instrument played live
// against it, its peak with everything at full, how its stems join at the
// loop, and the drops of its held parts at note changes.

#include "tools/contentgen/Songs.h"

#include <QString>

#include <string>
#include <vector>

namespace contentgen {

// One sample as it stands in the file.
struct SampleFigures {
    std::string name;
    double seconds = 0.0;
    double endLevel = -200.0;  // before its last fade, against its peak (dB); -200 for a loop
    double loudness = 0.0;     // played for a second (LUFS), against the kit's median for a hit
};

struct PresetFigures {
    std::string name;
    bool kit = false;
    double loudness = 0.0;       // at C4, or the median hit (LUFS, as stored)
    double hitSpread = 0.0;      // largest distance of a hit from the kit's median (LU)
    double keyStep = 0.0;        // largest level step between neighbouring keys played live (dB)
    int keyStepAt = 0;           // the upper key of that step
    double endLevel = -200.0;    // highest level at the end of a sample without loop (dB from its peak)
    std::string endSample;
    double seamBurst = -200.0;   // highest seam energy above 5 kHz over the span a period earlier (dB)
    std::string seamSample;
    double loopCents = 0.0;      // largest pitch distance over a loop from the stored base frequency
    std::string centsSample;
    double shortestCrash = 0.0;  // seconds, the crash cymbals of a kit
    std::vector<SampleFigures> samples;  // only when asked for
};

struct SongFigures {
    std::string folder;
    double loudness = 0.0;      // the mix at the player's start volumes (LUFS)
    double liveOffset = 0.0;    // the band instrument at velocity 100 minus the mix (dB)
    double fullPeak = 0.0;      // the mix with every stem and the main volume at 1.0
    double joinRatio = 0.0;     // largest loop step over its neighbouring steps, of all stems
    double firstNoteFrame = 0;  // the first note of the song, in frames
    double heldDrop = 0.0;      // deepest drop at a note change of a held part (dB)
    std::string heldDropPart;
};

// `eachSample` also fills in the figures of each sample.
PresetFigures presetFigures(const QString& file, const std::string& name, bool eachSample);
SongFigures songFigures(const QString& folder, const Song& song);

} // namespace contentgen
