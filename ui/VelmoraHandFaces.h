#pragma once
// What one circle of the hand view shows: its label or icon, its fill and,
// in the recorder view, its record mark, and the geometry the circles are
// drawn with. Pure functions of the node and of the view's state over
// constant tables; the hand view's paint calls them for every node.

#include "learn/LearnTypes.h"
#include "sound/MultitrackPlayer.h"
#include "ui/VelmoraHandTypes.h"

#include <QColor>
#include <QLinearGradient>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace handfaces {

// The icons of the view, in the order they are loaded. The Shaker slot is
// never loaded, so it stays an empty image.
enum HandIcon : int {
    IconNone = -1,
    IconBassDrum = 0,
    IconSnare,
    IconHiHat,
    IconCymbal,
    IconClap,
    IconToms,
    IconBongo,
    IconCongas,
    IconFilter,
    IconDelay,
    IconReverb,
    IconTurntable,
    IconKeyboard,
    IconEGuitar,
    IconBanjo,
    IconBassGuitar,
    IconContrabass,
    IconDrumSet,
    IconTrumpet,
    IconTrombone,
    IconMicrophone,
    IconHarmonica,
    IconFlute,
    IconViolin,
    IconCello,
    IconAccordion,
    IconSax,
    IconXylophone,
    IconShaker
};
constexpr int kLoadedIcons = 28;        // IconBassDrum .. IconXylophone
constexpr int kIconSlots = kLoadedIcons + 1;

// The resource path of a loaded icon; null for the Shaker slot and for none.
const char* iconResource(HandIcon icon);

// The colours of the view.
namespace colours {
const QColor background(22, 22, 22);
const QColor idle(160, 160, 164);       // Qt's gray
const QColor toggleOn(0, 100, 100);
const QColor metronome(0, 128, 0);      // Qt's dark green
const QColor deleteArea(128, 128, 128); // Qt's dark gray
} // namespace colours

// Everything a paint shows alike for all nodes.
struct HandScene {
    HandViewMode view = HandViewPlay;
    SongViewMode songMode = SongViewSet0;
    int offset = 0;          // semitones added to every node's note
    int key = 0;             // key of the mapping state last shown
    bool major = true;       // major or minor key table for the note names
    std::array<SongTrackType, 5> tracks{SongTrackNone, SongTrackNone, SongTrackNone, SongTrackNone, SongTrackNone};
    const std::vector<Note>* learnNotes = nullptr;
    bool recordReady = false;
    int animation = 0;       // animation counter
    bool deleteArmed = false;
    int recordingNote = -1;  // -1 when nothing is being recorded
    float recordingLevel = 0.0f;
};

// One node's own marks, by node index.
struct HandNodeMarks {
    bool bandToggle = false;
    float playHead = -1.0f;  // position of the playing sample, -1 when silent
    RecNodeSlot slot;
};

// Label or icon of a node: the icon is drawn into the inner circle first,
// then the text and then the grid label, each centred on the circle.
struct HandFace {
    HandIcon icon = IconNone;
    QString text;
    QString grid;  // song view: the grid position of the note

    bool operator==(const HandFace& o) const { return icon == o.icon && text == o.text && grid == o.grid; }
};

// A fill: a plain colour, or a gradient up the circle from a colour at the
// bottom edge to white at 2 x level x the circle's height above it.
struct HandBrush {
    enum Kind { None, Solid, Gradient };
    Kind kind = None;
    QColor colour;
    float level = 0.0f;

    bool operator==(const HandBrush& o) const
    {
        return kind == o.kind && (kind == None || (colour == o.colour && (kind == Solid || level == o.level)));
    }
};

struct HandFill {
    HandBrush outer;
    HandBrush inner;
    bool recordReadyDraw = false;  // a lit action node drawn while the record action is armed
};

// The recorder view's mark of a note node: its key number and, over the
// fill, the recorded sample's colour or the recording's progress, with a
// pulsing ring while deletion is armed.
struct HandRecorderMark {
    bool shown = false;
    int number = 0;
    HandBrush fill;
    float pulseDiameter = 0.0f;  // design units; 0 for no ring
};

// The band's control notes: stems 0 to 4 (12, 14, 16, 17, 19) and the
// band transpose (21).
bool isBandNote(int note);

// Sharp (true) or flat note names for a key, from the major or minor row.
bool sharpNames(int key, bool major);
// "C♯4": the note's name and octave, middle C being C4; a negative note
// gives its number only.
QString noteLabel(int note, int key, bool major);
QString actionLabel(int action);
HandIcon drumIcon(int note);
QString funText(int note);
// Every text of the fun view, each once.
QStringList funTexts();
HandIcon songIcon(SongViewMode mode, int note);
QString gridLabel(int note);
HandIcon trackIcon(int kind);

// The recorder view's white-key number (1..12, 0 for others) and its slot.
struct RecorderKey {
    int number = 0;
    int slot = 3;
};
RecorderKey recorderKey(int note);

HandFace handFace(const HandNode& node, const HandScene& scene);
HandFill handFill(const HandNode& node, const HandNodeMarks& marks, const HandScene& scene);
HandRecorderMark recorderMark(const HandNode& node, const HandNodeMarks& marks, const HandScene& scene);

// Geometry in widget pixels for the scale factors of a paint (width / 750,
// height / 1334); every design product is truncated on its own.
struct HandScale {
    float x = 0.0f;
    float y = 0.0f;
};
HandScale scaleFor(int width, int height);
QRect outerRect(const HandNode& node, HandScale s);
QRect innerRect(const HandNode& node, HandScale s);
QRect pulseRect(const HandNode& node, float diameter, HandScale s);
QRect deleteArea(HandScale s);
QRect metronomeBar(float level, HandScale s);
// The gradient of a brush over a circle's bounding rectangle.
QLinearGradient brushGradient(const QRect& outer, const HandBrush& brush);
// Whether a point lies on node's circle for hit testing.
bool hits(const HandNode& node, double x, double y, HandScale s);

} // namespace handfaces
