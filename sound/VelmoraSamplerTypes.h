#pragma once
// Records the sampler shares with the core, the instrument files and the
// editors. They travel by value (also in queued Qt signals).

#include "sound/StereoFrame.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct VelmoraSamplerLoopInfo {
    int32_t loop = 0;      // non-zero: the sample loops (1, 2 and 3 all loop alike)
    int32_t loopStart = 0; // frame
    int32_t loopEnd = 0;   // frame
};

// Attack and decay count in steps of 200 frames, release in steps of 500.
struct VelmoraEnvelope {
    int32_t attack = 5;
    int32_t decay = 20;
    float sustain = 0.9f; // 0..1
    int32_t release = 20;
};

// mix runs from -1 (dry) to 1 (wet).
struct VelmoraSamplerReverb {
    float roomSize = 0.5f;
    float damp = 0.5f;
    float width = 0.8f;
    float mix = -1.0f;
};

// 0 pitched instrument, 1 one-shot per note; other values (files may hold
// any 32-bit value) play nothing.
enum VelmoraSamplerMode : int32_t {
    VelmoraSamplerModePitched = 0,
    VelmoraSamplerModeOneShot = 1
};

// What controller 1 does: 1 raises the voice level, 2 closes the voice
// filter, any other value does nothing.
enum VelmoraSamplerModwheelMode : int32_t {
    VelmoraModwheelNone = 0,
    VelmoraModwheelLevel = 1,
    VelmoraModwheelFilter = 2
};

// One sample of the bank.
struct VelmoraSampleMemory {
    std::vector<StereoFrame> frames; // at the output rate
    double baseFrequency = 0.0;      // Hz, the pitch at speed 1
    VelmoraSamplerLoopInfo loop;
    QString name;
    int32_t note = 0;  // the note it is mapped to in one-shot mode
    int32_t start = 0; // frame where playing starts
    int32_t id = 0;    // given by the sampler when the sample is added
    float volume = 1.0f; // linear, applied squared
};

// One row of the sample map; row i and record i describe the same sample.
struct VelmoraSampleMapEntry {
    int32_t id = 0;
    VelmoraSamplerLoopInfo loop;
    double baseFrequency = 0.0;
    int32_t note = 0;
    int32_t start = 0;
    float volume = 1.0f;
};

// Waveform outline of one sample for the editors.
struct VelmoraSampleOverview {
    std::vector<float> points;
    int32_t frameCount = 0;
};

// The editors' copy of the bank, exchanged whole with the core and the
// interface. Entry i of entries, overviews, names and ids is the same sample.
struct VelmoraLayerView {
    int32_t valid = 0; // 1 when built by the sampler
    VelmoraSamplerMode mode = VelmoraSamplerModePitched;
    std::vector<VelmoraSampleMapEntry> entries;
    std::vector<VelmoraSampleOverview> overviews;
    QStringList names;
    std::vector<int32_t> ids;
};

// The interface's names for the same rows.
using VelmoraLayerMapRow = VelmoraSampleMapEntry;
using VelmoraLayerOverview = VelmoraSampleOverview;

// Play position of one sounding voice: its note and its position relative to
// its loop bounds.
struct SamplerPlayHead {
    int32_t note = 0;
    float position = 0.0f;
};

// One entry per playing voice, in voice order.
struct SamplerPlayHeads {
    std::vector<SamplerPlayHead> heads;
};

// Registers the records above for queued signals; safe to call repeatedly.
void velmoraRegisterSamplerTypes();

Q_DECLARE_METATYPE(VelmoraSamplerMode)
Q_DECLARE_METATYPE(VelmoraSamplerModwheelMode)
Q_DECLARE_METATYPE(VelmoraSampleMemory)
Q_DECLARE_METATYPE(VelmoraLayerView)
Q_DECLARE_METATYPE(VelmoraEnvelope)
Q_DECLARE_METATYPE(VelmoraSamplerReverb)
Q_DECLARE_METATYPE(SamplerPlayHeads)
