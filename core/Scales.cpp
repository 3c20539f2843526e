#include "Scales.h"

#include <QDebug>

#include <array>

namespace {

struct KindInfo {
    const char* label;
    std::vector<int> intervals;
};

// Kind 18 is the Phrygian set with a major third (0 1 4 5 7 8 10); with the
// minor third it would lay exactly what kind 14 lays.
const std::array<KindInfo, Scales::kKindCount> kKinds = {{
    {"Major", {0, 2, 4, 5, 7, 9, 11}},
    {"Natural Minor", {0, 2, 3, 5, 7, 8, 10}},
    {"Harmonic Minor", {0, 2, 3, 5, 7, 8, 11}},
    {"Melodic Minor", {0, 2, 3, 5, 7, 9, 11}},
    {"Pentatonic Major", {0, 2, 4, 7, 9}},
    {"Pentatonic Minor", {0, 3, 5, 7, 10}},
    {"Pentatonic Blues Major Blues", {0, 2, 5, 7, 9}},
    {"Pentatonic Blues Minor", {0, 3, 5, 8, 10}},
    {"Pentatonic Egyptian", {0, 2, 5, 7, 10}},
    {"Whole Tone", {0, 2, 4, 6, 8, 10}},
    {"Ionian", {0, 2, 4, 5, 7, 9, 11}},
    {"Lydian", {0, 2, 4, 6, 7, 9, 11}},
    {"Mixolydian", {0, 2, 4, 5, 7, 9, 10}},
    {"Dorian", {0, 2, 3, 5, 7, 9, 10}},
    {"Phrygian", {0, 1, 3, 5, 7, 8, 10}},
    {"Aeolian", {0, 2, 3, 5, 7, 8, 10}},
    {"Blues", {0, 2, 3, 5, 6, 9, 10}},
    {"Hungarian Gypsy", {0, 2, 3, 6, 7, 8, 11}},
    {"Phrygian Dominant", {0, 1, 4, 5, 7, 8, 10}},
    {"Lydian Dominant", {0, 2, 4, 6, 7, 9, 10}},
    {"Ukrainian Dorian", {0, 2, 3, 6, 7, 9, 10}},
    {"Major Locrian", {0, 2, 4, 5, 6, 8, 10}},
    {"Double Harmonic", {0, 1, 4, 5, 7, 8, 11}},
    {"Chromatic", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
}};

const char16_t* const kFlatNames[12] = {u"C", u"D\u266D", u"D", u"E\u266D", u"E", u"F",
                                        u"G\u266D", u"G", u"A\u266D", u"A", u"B\u266D", u"B"};
const char16_t* const kSharpNames[12] = {u"C", u"C\u266F", u"D", u"D\u266F", u"E", u"F",
                                         u"F\u266F", u"G", u"G\u266F", u"A", u"A\u266F", u"B"};

// One cell of the sensor pattern: the node's note becomes interval `entry`
// plus `offset` above the base note; entry -1 leaves the node alone.
struct Cell {
    int8_t entry;
    int8_t offset;
};
constexpr Cell kKeep = {-1, 0};
using Pattern = std::array<Cell, 24>;

// Node 0 is handled apart (it becomes action 0 for 5, 6 and 12 tones).
const Pattern kFiveTones = {{
    kKeep, {2, 0}, {3, 0}, {4, 0}, {0, 12}, {1, 12}, {2, 12}, {3, 12}, {4, 12},
    {0, 24}, {1, 24}, {2, 24}, {3, 24}, {4, 24}, {0, 36}, {1, 36}, {3, 36}, {2, 36},
    kKeep, kKeep, kKeep, kKeep, kKeep, kKeep,
}};
const Pattern kSixTones = {{
    kKeep, {3, 0}, {4, 0}, {5, 0}, {0, 12}, {1, 12}, {2, 12}, {3, 12}, {4, 12},
    {5, 12}, {0, 24}, {1, 24}, {2, 24}, {3, 24}, {4, 24}, {5, 24}, {1, 36}, {0, 36},
    kKeep, kKeep, kKeep, kKeep, kKeep, kKeep,
}};
// Seven tones: node n takes entry (n + 3) mod 7, climbing an octave every
// seven entries, with nodes 16 and 17 exchanged.
const Pattern kSevenTones = {{
    kKeep, {4, 0}, {5, 0}, {6, 0}, {0, 12}, {1, 12}, {2, 12}, {3, 12}, {4, 12},
    {5, 12}, {6, 12}, {0, 24}, {1, 24}, {2, 24}, {3, 24}, {4, 24}, {6, 24}, {5, 24},
    {0, 36}, {1, 36}, {2, 36}, {3, 36}, {4, 36}, {5, 36},
}};
const Pattern kTwelveTones = {{
    kKeep, {9, 0}, {10, 0}, {11, 0}, {0, 12}, {1, 12}, {2, 12}, {3, 12}, {4, 12},
    {5, 12}, {6, 12}, {7, 12}, {8, 12}, {9, 12}, {10, 12}, {11, 12}, {1, 24}, {0, 24},
    kKeep, kKeep, kKeep, kKeep, kKeep, kKeep,
}};

// Notes carry no range check, and stored states may hold any value: wrap
// instead of overflowing.
int32_t wrapped(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

} // namespace

Scales::Scales(QObject* parent) : QObject(parent) {}

ScaleSet Scales::GenerateScale(VelmoraPresetScale kind)
{
    ScaleSet set;
    set.kind = kind;
    if (kind >= 0 && kind < kKindCount) {
        set.intervals = kKinds[size_t(kind)].intervals;
        set.count = static_cast<int32_t>(set.intervals.size());
    }
    return set;
}

QString Scales::ScaleLabel(int kind)
{
    if (kind < 0 || kind >= kKindCount)
        return QString();
    return QString::fromLatin1(kKinds[size_t(kind)].label);
}

QString Scales::NoteToName(int note)
{
    return NoteToName(note, false);
}

QString Scales::NoteToName(int note, bool sharp)
{
    const int pc = note % 12;
    if (pc < 0)
        return QString();
    return QString::fromUtf16(sharp ? kSharpNames[pc] : kFlatNames[pc]);
}

QString Scales::NoteToNameWithOctave(int note)
{
    if (note < 0)
        return QString();
    return NoteToName(note) + QString::number(note / 12 - 1);
}

int Scales::TextToNote(const QString& text)
{
    if (text.isEmpty())
        return -1;

    int pitch;
    switch (text.at(0).unicode()) {
    case 'C': case 'c': pitch = 0; break;
    case 'D': case 'd': pitch = 2; break;
    case 'E': case 'e': pitch = 4; break;
    case 'F': case 'f': pitch = 5; break;
    case 'G': case 'g': pitch = 7; break;
    case 'A': case 'a': pitch = 9; break;
    case 'B': case 'b': case 'H': case 'h': pitch = 11; break;
    default: pitch = -1; break;
    }

    // Any Unicode decimal digit sets the octave; a number character without a
    // digit value ('½', 'Ⅻ') is no digit at all.
    auto digit = [](QChar c) {
        const int d = c.digitValue();
        return (c.isNumber() && d >= 0 && d <= 9) ? d : -1;
    };

    int octave = -1;
    if (text.size() > 1) {
        const QChar c = text.at(1);
        const int d = digit(c);
        if (d >= 0)
            octave = d;
        else if (pitch >= 0 && c == QLatin1Char('b'))
            pitch -= 1;
        else if (pitch >= 0 && c == QLatin1Char('#'))
            pitch += 1;
    }
    if (text.size() > 2) {
        const int d = digit(text.at(2));
        if (d >= 0)
            octave = d;
    }
    if (pitch < 0 || octave < 0)
        return -1;
    return pitch + 12 * octave + 12;
}

int Scales::NameToNote(const QString&)
{
    return 0;
}

KeyAndOctave Scales::KeyForTransposition(int transposition, int octave)
{
    // CreateScale starts the layout at k(key) + 12 * octave, with k(v) = v up
    // to F and v - 12 above it; the key and octave below give the same base.
    auto lowered = [](int64_t v) { return v <= 5 ? v : v - 12; };
    const int64_t t = transposition;
    const int64_t key = ((t % 12) + 12) % 12;
    const int64_t shift = (lowered(t) - lowered(key)) / 12;
    KeyAndOctave out;
    out.key = int(key);
    out.octave = int(int64_t(octave) + shift);
    return out;
}

void Scales::CreateScale(VelmoraSensorsState& state, bool mat)
{
    qDebug() << "creating scale";

    const ScaleSet set = GenerateScale(state.scalePreset);
    state.scaleSize = set.count;
    for (int i = 0; i < set.count && i < int(state.intervals.size()); ++i)
        state.intervals[size_t(i)] = static_cast<uint8_t>(set.intervals[size_t(i)]);

    // Keys above F lay the scale from the key an octave lower, so the layout
    // stays around the chosen octave.
    const int64_t k = state.key <= 5 ? int64_t(state.key) : int64_t(state.key) - 12;
    const int64_t base = k + 12 * int64_t(state.octave);

    auto& nodes = state.nodes;
    const size_t count = nodes.size();

    const Pattern* pattern = nullptr;
    switch (state.scaleSize) {
    case 5: pattern = &kFiveTones; break;
    case 6: pattern = &kSixTones; break;
    case 7: pattern = &kSevenTones; break;
    case 12: pattern = &kTwelveTones; break;
    default: break;  // other sizes change no node
    }
    if (pattern) {
        if (state.scaleSize != 7 && count > 0) {
            nodes[0].type = VelmoraNodeAction;
            nodes[0].action = VelmoraActionTransposeUp;
        }
        for (size_t n = 1; n < pattern->size() && n < count; ++n) {
            const Cell& cell = (*pattern)[n];
            if (cell.entry < 0)
                continue;
            nodes[n].note = wrapped(state.intervals[size_t(cell.entry)] + base + cell.offset);
        }
    }

    if (!mat)
        return;

    qDebug() << "matto konffaus!";
    // Every source note is read before any node is written.
    std::array<int64_t, 24> t{};
    std::array<bool, 24> has{};
    for (size_t i = 0; i < t.size() && i < count; ++i) {
        t[i] = nodes[i].note;
        has[i] = true;
    }
    struct Move { int node, source, shift; };
    const Move moves[] = {
        {1, 4, 0}, {2, 11, 0}, {3, 10, -1}, {4, 10, 0}, {5, 9, -1}, {6, 9, 0},
        {10, 7, 0}, {11, 8, -1}, {12, 6, 0}, {13, 6, -1}, {14, 5, 0},
    };
    for (const Move& m : moves) {
        if (size_t(m.node) < count && has[size_t(m.source)])
            nodes[size_t(m.node)].note = wrapped(t[size_t(m.source)] + m.shift);
    }
    for (int n : {1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14}) {
        if (size_t(n) < count)
            nodes[size_t(n)].type = VelmoraNodeNote;
    }
    struct ActionNode { int node; VelmoraSensorAction action; };
    const ActionNode actions[] = {
        {0, VelmoraActionTransposeUp}, {7, VelmoraActionOctaveUp},
        {9, VelmoraActionOctaveDown}, {15, VelmoraActionTransposeDown},
    };
    for (const ActionNode& a : actions) {
        if (size_t(a.node) < count) {
            nodes[size_t(a.node)].type = VelmoraNodeAction;
            nodes[size_t(a.node)].action = a.action;
        }
    }
}

void Scales::TransposeScale(VelmoraSensorsState& state, int32_t previousOctave)
{
    const int64_t shift = 12 * (int64_t(state.octave) - int64_t(previousOctave));
    for (VelmoraSensorNode& n : state.nodes)
        n.note = wrapped(n.note + shift);
}
