#pragma once
// The sensor mapping records: one sensor node, the node kinds, the action
// numbers and one mapping state of the instrument's sensors.
//
// All of them are plain values. They are copied into signals, into the audio
// engine and into the device link, never shared by reference, so any thread
// may hold its own copy.

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

// Node kind. The underlying type is fixed so that any 32-bit value read from
// a file or a device answer is a valid value of the type.
enum VelmoraSensorNodeType : int32_t {
    VelmoraNodeNote = 0,             // note on/off, plays `note`
    VelmoraNodeControl = 1,          // control change, sends `control`
    VelmoraNodeAction = 2,           // device action, `action`
    VelmoraNodeGyroControl = 3,      // gyro control change, `control`
    VelmoraNodeGyroBend = 4,         // gyro bend, `action`
    VelmoraNodeGyroAction = 5,       // gyro action
    VelmoraNodeFurther = 6,          // a further kind without a name
    VelmoraNodeEmptySlot = 100       // wire marker of an empty node slot; never in a state
};

// Action numbers carried by action nodes; the device carries them out.
enum VelmoraSensorAction : int32_t {
    VelmoraActionTransposeUp = 0,
    VelmoraActionTransposeDown = 1,
    VelmoraActionOctaveUpTemporal = 2,
    VelmoraActionOctaveDownTemporal = 3,
    VelmoraActionOctaveUp = 4,
    VelmoraActionOctaveDown = 5,
    VelmoraActionBendUp = 6,
    VelmoraActionBendDown = 7,
    VelmoraActionPreviousSound = 8,
    VelmoraActionNextSound = 9,
    VelmoraActionReverse = 10,
    VelmoraActionSpeedUp = 11,
    VelmoraActionSpeedDown = 12,
    VelmoraActionRecordSample = 13
};

// Scale kinds laid over the sensors (see Scales.h for their intervals).
enum VelmoraPresetScale : int32_t {
    VelmoraScaleMajor = 0,
    VelmoraScaleNaturalMinor = 1,
    VelmoraScaleHarmonicMinor = 2,
    VelmoraScaleMelodicMinor = 3,
    VelmoraScalePentatonicMajor = 4,
    VelmoraScalePentatonicMinor = 5,
    VelmoraScalePentatonicBluesMajor = 6,
    VelmoraScalePentatonicBluesMinor = 7,
    VelmoraScalePentatonicEgyptian = 8,
    VelmoraScaleWholeTone = 9,
    VelmoraScaleIonian = 10,
    VelmoraScaleLydian = 11,
    VelmoraScaleMixolydian = 12,
    VelmoraScaleDorian = 13,
    VelmoraScalePhrygian = 14,
    VelmoraScaleAeolian = 15,
    VelmoraScaleBlues = 16,
    VelmoraScaleHungarianGypsy = 17,
    VelmoraScalePhrygianDominant = 18,
    VelmoraScaleLydianDominant = 19,
    VelmoraScaleUkrainianDorian = 20,
    VelmoraScaleMajorLocrian = 21,
    VelmoraScaleDoubleHarmonic = 22,
    VelmoraScaleChromatic = 23
};

// One sensor's mapping: six signed 32-bit fields in this order.
struct VelmoraSensorNode {
    int32_t index = 0;                       // position in its state, 0..23
    VelmoraSensorNodeType type = VelmoraNodeNote;
    int32_t action = 0;                      // used by the action kinds
    int32_t control = 0;                     // controller number, control kinds
    int32_t note = 0;                        // MIDI note, note kind
    int32_t extra = -1;                      // stored in mapping files, interpreted by nothing

    // Every field defined (zero, `extra` -1): views fill such nodes later,
    // and an undefined value must never reach a file or the device.
    VelmoraSensorNode() = default;
    // `index` and `type` as given, action 0, control 1, note 48, extra -1.
    VelmoraSensorNode(int index, VelmoraSensorNodeType type);

    // The field that the node's kind uses, shifted left by 8 bits, with the
    // low byte of `type` below it; kinds outside 0..6 give the low byte of
    // `type` alone. Computed on unsigned bits, so negative fields pack
    // without overflow.
    int32_t getAsBytes() const;

    bool operator==(const VelmoraSensorNode& o) const;
    bool operator!=(const VelmoraSensorNode& o) const { return !(*this == o); }
};

// One mapping state: all sensors plus the scale that was laid over them.
struct VelmoraSensorsState {
    std::vector<VelmoraSensorNode> nodes;    // 24 in every state the program builds
    int32_t headerWord = 0;                  // carried in mapping files, not interpreted
    int32_t stateIndex = 0;
    int32_t octave = 4;
    int32_t key = 0;                         // 0 = C; transposition may leave 0..11
    VelmoraPresetScale scalePreset = VelmoraScaleMajor;
    std::array<uint8_t, 12> intervals{};     // first `scaleSize` entries of the last generated scale
    int32_t scaleSize = 7;

    bool operator==(const VelmoraSensorsState& o) const;
    bool operator!=(const VelmoraSensorsState& o) const { return !(*this == o); }
};

namespace velmora {

// The sensor editor's names of the node kinds (0..5; kind 6 has none) and of
// the actions (0..13). A number outside gives an empty text.
QString nodeTypeLabel(int type);
QStringList nodeTypeLabels();
QString actionLabel(int action);
QStringList actionLabels();

// Registers every record of the core that travels in queued signals under
// its own name ("VelmoraSensorsState", "VelmoraSensorNode",
// "VelmoraCalibration", "VelmoraBendSettings", "VelmoraGyroSettings", ...).
// Safe to call more than once and from any thread.
void registerMetaTypes();

} // namespace velmora

Q_DECLARE_METATYPE(VelmoraSensorNode)
Q_DECLARE_METATYPE(VelmoraSensorsState)
