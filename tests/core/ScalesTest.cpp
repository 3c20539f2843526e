/*
 * Checks how scale kinds become interval sets and labels, how notes turn into names and back, and
 * how CreateScale lays a scale over the nodes of a sensor state. The layout tests take a default
 * state, set preset, key and octave, call CreateScale and compare the nodes with fixed tables. The
 * glove pass runs first and writes the scale; for the mat, a second pass then rewrites nodes 1 to
 * 6 and 10 to 14 from those notes and turns nodes 7, 9 and 15 into actions. A change to the first
 * pass therefore shifts the mat tables too.
 */
#include "core/Scales.h"
#include "core/VelmoraMapping.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> notesOf(const VelmoraSensorsState& s)
{
    std::vector<int> out;
    for (const VelmoraSensorNode& n : s.nodes)
        out.push_back(n.note);
    return out;
}

std::vector<int> typesOf(const VelmoraSensorsState& s)
{
    std::vector<int> out;
    for (const VelmoraSensorNode& n : s.nodes)
        out.push_back(n.type);
    return out;
}

TEST(Scales, GenerateScaleGivesTheIntervalSetOfEachKind)
{
    struct Case { int kind; const char* label; std::vector<int> intervals; };
    const Case cases[] = {
        {0, "Major", {0, 2, 4, 5, 7, 9, 11}},
        {1, "Natural Minor", {0, 2, 3, 5, 7, 8, 10}},
        {2, "Harmonic Minor", {0, 2, 3, 5, 7, 8, 11}},
        {3, "Melodic Minor", {0, 2, 3, 5, 7, 9, 11}},
        {4, "Pentatonic Major", {0, 2, 4, 7, 9}},
        {5, "Pentatonic Minor", {0, 3, 5, 7, 10}},
        {6, "Pentatonic Blues Major Blues", {0, 2, 5, 7, 9}},
        {7, "Pentatonic Blues Minor", {0, 3, 5, 8, 10}},
        {8, "Pentatonic Egyptian", {0, 2, 5, 7, 10}},
        {9, "Whole Tone", {0, 2, 4, 6, 8, 10}},
        {10, "Ionian", {0, 2, 4, 5, 7, 9, 11}},
        {11, "Lydian", {0, 2, 4, 6, 7, 9, 11}},
        {12, "Mixolydian", {0, 2, 4, 5, 7, 9, 10}},
        {13, "Dorian", {0, 2, 3, 5, 7, 9, 10}},
        {14, "Phrygian", {0, 1, 3, 5, 7, 8, 10}},
        {15, "Aeolian", {0, 2, 3, 5, 7, 8, 10}},
        {16, "Blues", {0, 2, 3, 5, 6, 9, 10}},
        {17, "Hungarian Gypsy", {0, 2, 3, 6, 7, 8, 11}},
        {18, "Phrygian Dominant", {0, 1, 4, 5, 7, 8, 10}},
        {19, "Lydian Dominant", {0, 2, 4, 6, 7, 9, 10}},
        {20, "Ukrainian Dorian", {0, 2, 3, 6, 7, 9, 10}},
        {21, "Major Locrian", {0, 2, 4, 5, 6, 8, 10}},
        {22, "Double Harmonic", {0, 1, 4, 5, 7, 8, 11}},
        {23, "Chromatic", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {24, "", {}},
        {-1, "", {}},
        {1000, "", {}},
    };
    for (const Case& c : cases) {
        // Kinds 24, -1 and 1000 match no scale: the set is empty with count 0 and the label is
        // empty, yet set.kind still repeats the number asked for.
        const ScaleSet set = Scales::GenerateScale(static_cast<VelmoraPresetScale>(c.kind));
        EXPECT_EQ(set.intervals, c.intervals) << "kind " << c.kind;
        EXPECT_EQ(set.count, int(c.intervals.size())) << "kind " << c.kind;
        EXPECT_EQ(set.kind, c.kind);
        EXPECT_EQ(Scales::ScaleLabel(c.kind), QString::fromLatin1(c.label));
    }
}

TEST(Scales, NoteNames)
{
    // The name follows from note % 12, so 61 gives 1 and is D flat or C sharp depending on the
    // flag. In C++ -1 % 12 is -1, which has no name, while -12 % 12 is 0 and gives C.
    struct Case { int note; bool sharp; QString name; };
    const Case cases[] = {
        {60, false, "C"}, {61, false, QString::fromUtf8("D\u266D")}, {61, true, QString::fromUtf8("C\u266F")},
        {70, false, QString::fromUtf8("B\u266D")}, {70, true, QString::fromUtf8("A\u266F")},
        {66, false, QString::fromUtf8("G\u266D")}, {66, true, QString::fromUtf8("F\u266F")},
        {127, false, "G"}, {0, true, "C"}, {11, false, "B"},
        // Negative notes: the truncating remainder, empty when it is negative.
        {-1, false, ""}, {-11, true, ""}, {-12, false, "C"}, {-24, true, "C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scales::NoteToName(c.note, c.sharp), c.name) << c.note << (c.sharp ? " sharp" : " flat");
        if (!c.sharp) {
            EXPECT_EQ(Scales::NoteToName(c.note), c.name) << c.note;
        }
    }

    struct OctaveCase { int note; QString name; };
    const OctaveCase octaves[] = {
        {60, "C4"}, {61, QString::fromUtf8("D\u266D4")}, {0, "C-1"}, {11, "B-1"}, {127, "G9"}, {-1, ""},
    };
    for (const OctaveCase& c : octaves)
        EXPECT_EQ(Scales::NoteToNameWithOctave(c.note), c.name) << c.note;

    EXPECT_EQ(Scales::NameToNote("C4"), 0);
}

TEST(Scales, TextToNote)
{
    // The result is 12 * (digit + 1) plus the semitone of the letter, moved by one for # or b: Bb3
    // is 48 + 11 - 1 = 58. A raised B runs over into the next octave, 60 + 11 + 1 = 72. H is read
    // as B, and -1 means no note, as for a text without a digit.
    struct Case { QString text; int note; };
    const Case cases[] = {
        {"C4", 60}, {"A4", 69}, {"Db4", 61}, {"db4", 61}, {"H2", 47}, {"h2", 47}, {"B4", 71},
        {"B#4", 72}, {"Bb3", 58}, {"c#3", 49},
        {"C45", 72},   // the later digit wins
        {"C-1", 24},   // the minus sign is ignored
        {"C4xyz", 60}, // characters after the third are ignored
        {"G#", -1}, {"E", -1}, {"", -1},
        {"Cb4", -1},   // C lowered leaves the letters
        {"X4", -1}, {"#4", -1}, {"b", -1},
        // Unicode decimal digits count with their digit value.
        {QString::fromUtf8("C\u0664"), 60},  // Arabic-Indic four
        {QString::fromUtf8("C\u00B2"), 36},  // superscript two
        // A number character without a digit value is no digit.
        {QString::fromUtf8("C\u00BD"), -1},        // vulgar half
        {QString::fromUtf8("A\u2167"), -1},        // Roman numeral eight
        {QString::fromUtf8("C4\u00BD"), 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scales::TextToNote(c.text), c.note) << c.text.toStdString();
}

// The unscaled notes of a default state: node 0 48, node n 60 + n.
int unscaled(int n) { return n == 0 ? 48 : 60 + n; }

struct LayoutCase {
    const char* what;
    int kind, key, octave;
    bool mat;
    std::vector<int> notes;   // nodes 0..23
    std::vector<int> types;   // empty: node 0 action, the rest notes
    std::vector<int> actions; // empty: all 0
};

// The glove pass puts the tonic on node 4, three scale tones below it on nodes 1 to 3, and the
// rest rising from node 5. Nodes 16 and 17 are swapped against that rise: C major has 83, then 81,
// between 79 and 84. Seven-tone kinds fill nodes 1 to 23; the five-, six- and twelve-tone rows
// stop at node 17 and leave the later notes as they were.
TEST(Scales, CreateScaleLaysEachPattern)
{
    const std::vector<int> defaultTypes = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<int> matTypes = {2, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0,
                                       0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<int> matActions = {0, 0, 0, 0, 0, 0, 0, 4, 0, 5, 0, 0,
                                         0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // With t for the notes after the glove pass, the mat pass gives nodes 1 to 6 t4, t11, t10 - 1,
    // t10, t9 - 1 and t9, and nodes 10 to 14 t7, t8 - 1, t6, t6 - 1 and t5. For C major t4 = 60
    // and t11 = 72, hence 60, 72, 70, 71, 68, 69. Node 12 needs the old t6 = 64 although node 6
    // ends up with 69, so reading nodes already changed would lay wrong notes.
    const LayoutCase cases[] = {
        {"C major, glove", 0, 0, 4, false,
         {48, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 83, 81, 84, 86, 88, 89, 91, 93}, {}, {}},
        {"C major, mat", 0, 0, 4, true,
         {48, 60, 72, 70, 71, 68, 69, 65, 67, 69, 65, 66, 64, 63, 62, 79, 83, 81, 84, 86, 88, 89, 91, 93},
         matTypes, matActions},
        {"G major, octave 3, mat", 0, 7, 3, true,
         {48, 43, 55, 53, 54, 51, 52, 48, 50, 52, 48, 49, 47, 46, 45, 62, 66, 64, 67, 69, 71, 72, 74, 76},
         matTypes, matActions},
        {"C pentatonic, mat", 4, 0, 4, true,
         {48, 60, 76, 73, 74, 71, 72, 67, 69, 72, 67, 68, 64, 63, 62, 86, 91, 88, 78, 79, 80, 81, 82, 83},
         matTypes, matActions},
        // Keys above F lay from the key below: b = 43, five semitones under C.
        {"G major", 0, 7, 4, false,
         {48, 50, 52, 54, 55, 57, 59, 60, 62, 64, 66, 67, 69, 71, 72, 74, 78, 76, 79, 81, 83, 84, 86, 88}, {}, {}},
        {"F major, octave 3", 0, 5, 3, false,
         {48, 48, 50, 52, 53, 55, 57, 58, 60, 62, 64, 65, 67, 69, 70, 72, 76, 74, 77, 79, 81, 82, 84, 86}, {}, {}},
        {"C pentatonic", 4, 0, 4, false,
         {48, 52, 55, 57, 60, 62, 64, 67, 69, 72, 74, 76, 79, 81, 84, 86, 91, 88,
          unscaled(18), unscaled(19), unscaled(20), unscaled(21), unscaled(22), unscaled(23)}, {}, {}},
        {"C whole tone", 9, 0, 4, false,
         {48, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80, 82, 86, 84,
          unscaled(18), unscaled(19), unscaled(20), unscaled(21), unscaled(22), unscaled(23)}, {}, {}},
        {"D chromatic, octave 3", 23, 2, 3, false,
         {48, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 63, 62,
          unscaled(18), unscaled(19), unscaled(20), unscaled(21), unscaled(22), unscaled(23)}, {}, {}},
        {"C Phrygian", 14, 0, 4, false,
         {48, 55, 56, 58, 60, 61, 63, 65, 67, 68, 70, 72, 73, 75, 77, 79, 82, 80, 84, 85, 87, 89, 91, 92}, {}, {}},
        // The major third of Phrygian Dominant shows at nodes 6, 13 and 20.
        {"C Phrygian Dominant", 18, 0, 4, false,
         {48, 55, 56, 58, 60, 61, 64, 65, 67, 68, 70, 72, 73, 76, 77, 79, 82, 80, 84, 85, 88, 89, 91, 92}, {}, {}},
        // No pattern for an unknown kind, but the mat pass still runs over
        // the unscaled notes.
        {"unknown kind, mat", 24, 0, 4, true,
         {48, 64, 71, 69, 70, 68, 69, 67, 68, 69, 67, 67, 66, 65, 65, 75, 76, 77, 78, 79, 80, 81, 82, 83},
         matTypes, matActions},
    };
    for (const LayoutCase& c : cases) {
        // Each case needs a fresh state because CreateScale leaves some nodes alone: a reused one
        // would carry notes of an earlier row into nodes 18 to 23, which would then no longer be
        // 60 + n.
        VelmoraSensorsState s = VelmoraMapping::defaultState(0);
        s.scalePreset = static_cast<VelmoraPresetScale>(c.kind);
        s.key = c.key;
        s.octave = c.octave;
        Scales::CreateScale(s, c.mat);
        EXPECT_EQ(notesOf(s), c.notes) << c.what;
        EXPECT_EQ(typesOf(s), c.types.empty() ? defaultTypes : c.types) << c.what;
        std::vector<int> actions;
        for (const VelmoraSensorNode& n : s.nodes)
            actions.push_back(n.action);
        EXPECT_EQ(actions, c.actions.empty() ? std::vector<int>(24, 0) : c.actions) << c.what;
        ASSERT_EQ(s.nodes.size(), 24u);
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(s.nodes[size_t(i)].index, i);
            EXPECT_EQ(s.nodes[size_t(i)].control, 0);
            EXPECT_EQ(s.nodes[size_t(i)].extra, -1);
        }
    }
}

TEST(Scales, KeyForTranspositionGivesAKeyOfTheOctaveAndTheSameLayout)
{
    // The tonic is 12 * (octave + 1) + key, less 12 for a key above 5. Transposition 17 at octave
    // 4 gives 60 + 17 - 12 = 65, the same as key 5 at octave 4. Transposition 18 gives 66, and
    // since key 6 loses an octave itself, it needs octave 5: 72 + 6 - 12. Negative values lose
    // none: -1 gives 59, the tonic of key 11 at octave 4.
    struct Case { int t, octave, key, keyOctave; };
    const Case cases[] = {
        {0, 4, 0, 4}, {1, 4, 1, 4}, {5, 4, 5, 4}, {6, 4, 6, 4}, {11, 4, 11, 4}, {12, 4, 0, 4}, {17, 4, 5, 4},
        {18, 4, 6, 5}, {29, 4, 5, 5}, {30, 4, 6, 6}, {-1, 4, 11, 4}, {-2, 4, 10, 4}, {-6, 4, 6, 4},
        {-7, 4, 5, 3}, {-12, 4, 0, 3}, {-18, 4, 6, 3}, {-19, 4, 5, 2}, {-54, 4, 6, 0}, {-55, 4, 5, -1},
        {-1, 3, 11, 3}, {-7, 0, 5, -1},
    };
    for (const Case& c : cases) {
        const KeyAndOctave k = Scales::KeyForTransposition(c.t, c.octave);
        EXPECT_EQ(k.key, c.key) << "t " << c.t;
        EXPECT_EQ(k.octave, c.keyOctave) << "t " << c.t;
    }

    // Every kind, on the glove and the mat, lays the same notes either way.
    for (int t = -150; t <= 150; ++t) {
        const KeyAndOctave k = Scales::KeyForTransposition(t, 4);
        ASSERT_GE(k.key, 0);
        ASSERT_LE(k.key, 11);
        for (int kind = 0; kind < Scales::kKindCount; ++kind) {
            for (bool mat : {false, true}) {
                VelmoraSensorsState raw = VelmoraMapping::defaultState(0);
                raw.scalePreset = static_cast<VelmoraPresetScale>(kind);
                // Copied after the preset is set and before the key is, so the two states differ
                // in key and octave alone.
                VelmoraSensorsState inRange = raw;
                raw.key = t;
                raw.octave = 4;
                inRange.key = k.key;
                inRange.octave = k.octave;
                Scales::CreateScale(raw, mat);
                Scales::CreateScale(inRange, mat);
                ASSERT_EQ(notesOf(inRange), notesOf(raw)) << "t " << t << " kind " << kind << (mat ? " mat" : "");
            }
        }
    }
}

TEST(Scales, CreateScaleStoresTheScaleAndKeepsOtherKinds)
{
    VelmoraSensorsState s = VelmoraMapping::defaultState(0);
    s.intervals.fill(0xEE);
    s.nodes[0].type = VelmoraNodeNote;  // for 7 tones node 0 stays what it is
    s.nodes[0].note = 40;
    s.nodes[5].type = VelmoraNodeControl;
    s.nodes[5].control = 74;
    Scales::CreateScale(s, false);
    EXPECT_EQ(s.scaleSize, 7);
    EXPECT_EQ(s.nodes[0].type, VelmoraNodeNote);
    EXPECT_EQ(s.nodes[0].note, 40);
    // A control node keeps its kind and controller; only its note is laid.
    EXPECT_EQ(s.nodes[5].type, VelmoraNodeControl);
    EXPECT_EQ(s.nodes[5].control, 74);
    EXPECT_EQ(s.nodes[5].note, 62);

    s.scalePreset = VelmoraScalePentatonicMajor;
    Scales::CreateScale(s, false);
    EXPECT_EQ(s.scaleSize, 5);
    // The five new intervals overwrite entries 0 to 4. The 9 and 11 after them are left from the
    // major scale laid before, so a reader has to stop at scaleSize.
    const std::array<uint8_t, 12> expected = {0, 2, 4, 7, 9, 9, 11, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(s.intervals, expected);  // entries past the new size keep their values
    // Five tones make node 0 an action node with action 0 even though it was a note node; its note
    // 40 is left in place.
    EXPECT_EQ(s.nodes[0].type, VelmoraNodeAction);
    EXPECT_EQ(s.nodes[0].action, 0);
    EXPECT_EQ(s.nodes[0].note, 40);

    s.scalePreset = static_cast<VelmoraPresetScale>(99);
    // An unknown kind sets scaleSize to 0 but lays no notes, so the pentatonic layout stays on the
    // nodes.
    const auto before = s.nodes;
    Scales::CreateScale(s, false);
    EXPECT_EQ(s.scaleSize, 0);
    EXPECT_EQ(s.nodes, before);
}

TEST(Scales, LayoutsTouchOnlyTheNodesThatExist)
{
    // A device answer can leave fewer nodes in a state.
    VelmoraSensorsState s = VelmoraMapping::defaultState(0);
    s.nodes.resize(10);
    Scales::CreateScale(s, true);
    ASSERT_EQ(s.nodes.size(), 10u);
    // Glove pass: 55..69 on nodes 1..9. Mat pass: node 1 = t4, node 5 = t9 - 1,
    // node 6 = t9; nodes 2..4 take sources past the end and keep their notes.
    EXPECT_EQ(notesOf(s), (std::vector<int>{48, 60, 57, 59, 60, 68, 69, 65, 67, 69}));
    EXPECT_EQ(typesOf(s), (std::vector<int>{2, 0, 0, 0, 0, 0, 0, 2, 0, 2}));
    EXPECT_EQ(s.nodes[7].action, 4);
    EXPECT_EQ(s.nodes[9].action, 5);

    // With three nodes even node 4, the place of the tonic, is missing, so these kinds check the
    // bounds of the five-, six- and twelve-tone layouts.
    for (int kind : {4, 9, 23}) {
        VelmoraSensorsState t = VelmoraMapping::defaultState(0);
        t.nodes.resize(3);
        t.scalePreset = static_cast<VelmoraPresetScale>(kind);
        Scales::CreateScale(t, true);
        EXPECT_EQ(t.nodes.size(), 3u);
    }

    // Both calls have to accept a state without nodes and must not add any.
    VelmoraSensorsState empty;
    Scales::CreateScale(empty, true);
    Scales::TransposeScale(empty, 2);
    EXPECT_TRUE(empty.nodes.empty());
}

TEST(Scales, TransposeScaleShiftsEveryNodeByTheOctaveChange)
{
    VelmoraSensorsState s = VelmoraMapping::defaultState(0);
    s.nodes.resize(5);
    // Each note moves by 12 * (octave - previous octave), the second argument being the previous
    // one: 6 - 4 is two octaves, so 48 becomes 72. The scale isn't laid again, which is why the
    // notes keep their steps of one. The second call starts from these results: 3 - 6 takes 36 off
    // 72.
    s.octave = 6;
    Scales::TransposeScale(s, 4);
    EXPECT_EQ(notesOf(s), (std::vector<int>{72, 85, 86, 87, 88}));  // action node 0 too
    s.octave = 3;
    Scales::TransposeScale(s, 6);
    EXPECT_EQ(notesOf(s), (std::vector<int>{36, 49, 50, 51, 52}));
}

} // namespace
