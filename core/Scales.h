#pragma once
// Scale vocabulary (24 interval sets, note names, note-name parsing) and the
// layout of a scale over the sensors of a mapping state.
//
// GUI thread only for the layout functions (they write the state they are
// given); the vocabulary functions are pure and may be called anywhere.

#include "VelmoraMappingTypes.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

// A key 0..11 with the octave that lays its scale where a transposed key
// would lie.
struct KeyAndOctave {
    int key = 0;
    int octave = 4;
};

// The tones of one scale kind: `count` semitone offsets above the key.
struct ScaleSet {
    int32_t count = 0;
    std::vector<int> intervals;
    VelmoraPresetScale kind = VelmoraScaleMajor;
};

class Scales : public QObject {
    Q_OBJECT
public:
    static constexpr int kKindCount = 24;

    explicit Scales(QObject* parent = nullptr);

    // The interval set of a kind; a kind outside 0..23 gives count 0.
    static ScaleSet GenerateScale(VelmoraPresetScale kind);
    // The name of a kind ("Major", ...); empty outside 0..23.
    static QString ScaleLabel(int kind);

    // Flat name of the note's pitch class ("D♭"); sharp names ("C♯") with the
    // flag. A negative note that is not a multiple of 12 gives an empty text.
    static QString NoteToName(int note);
    static QString NoteToName(int note, bool sharp);
    // Flat name with the octave, middle C (60) being "C4"; empty for a
    // negative note.
    static QString NoteToNameWithOctave(int note);
    // The MIDI note written as letter, optional "b" or "#", octave digit
    // ("C4" 60, "Db4" 61, "H2" 47); -1 for text it cannot read.
    static int TextToNote(const QString& text);
    // Gives 0 for every text; note names are parsed by TextToNote.
    static int NameToNote(const QString& text);

    // The key 0..11 and the octave for a transposition of `transposition`
    // semitones from C (any count, negative ones included) at `octave`, such
    // that CreateScale lays every note where it lies for key `transposition`
    // itself. Transpositions from -6 to 17 keep the octave.
    static KeyAndOctave KeyForTransposition(int transposition, int octave);

    // Generates the state's scale (`scalePreset`, `key`, `octave`), stores it
    // in `scaleSize` and `intervals`, and lays it over the nodes in the fixed
    // pattern for its number of tones; with `mat` it then rearranges the
    // result into the mat's piano-like layout. Nodes the state does not hold
    // are neither read nor written.
    static void CreateScale(VelmoraSensorsState& state, bool mat);
    // Shifts every node's note by 12 per octave between `previousOctave` and
    // the state's `octave`, whatever the node's kind.
    static void TransposeScale(VelmoraSensorsState& state, int32_t previousOctave);
};
