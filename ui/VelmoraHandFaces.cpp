/*
 * Works out what a node of the hand view shows and where, and returns it as plain values without
 * drawing anything. handFace picks text or icon, handFill the colours and recorderMark the
 * recorder view's extras, each from the node and the scene, with constant tables looked up by
 * note, action or kind. Two notes matter throughout: the node's own note fixes its role, such as a
 * band control, while the own note plus scene.offset is what labels and learn notes go by. The
 * geometry functions turn 750 by 1334 layout units into pixels with the HandScale from scaleFor.
 */
#include "ui/VelmoraHandFaces.h"

#include "core/Scales.h"

#include <QColor>

#include <cmath>

namespace handfaces {

namespace {

// Indexed by HandIcon, so the order here must follow the enumerators.
constexpr const char* kIconResources[kLoadedIcons] = {
    "://vappIcons/bassdrum.png", "://vappIcons/snare.png",     "://vappIcons/hat.png",
    "://vappIcons/cymbal.png",   "://vappIcons/clap.png",      "://vappIcons/toms.png",
    "://vappIcons/bongo.png",    "://vappIcons/congas.png",    "://vappIcons/filter.png",
    "://vappIcons/delay.png",    "://vappIcons/reverb.png",    "://vappIcons/turntable.png",
    ":/vappIcons/keyboard.png",  ":/vappIcons/eguitar.png",    ":/vappIcons/banjo.png",
    ":/vappIcons/bassguitar.png", ":/vappIcons/contrabass.png", ":/vappIcons/drumset.png",
    ":/vappIcons/trumpet.png",   ":/vappIcons/trombone.png",   ":/vappIcons/microphone.png",
    ":/vappIcons/harmonica.png", ":/vappIcons/flute.png",      ":/vappIcons/violin.png",
    ":/vappIcons/cello.png",     ":/vappIcons/accordion.png",  ":/vappIcons/sax.png",
    ":/vappIcons/xylophone.png",
};

// Sharp names (1) or flat ones (0) by key -11..11.
constexpr int kMajorSharp[23] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
// Index 11 is key 0; sharpNames adds that shift.
constexpr int kMinorSharp[23] = {1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0};

// The white keys C4 to G5 numbered 1 to 12 on slots 4 to 15; every other
// note has no number and slot 3.
constexpr int kRecorderFirst = 60;
// Both recorder tables are indexed by note - 60: note 64 is index 4, which gives number 3 and slot
// 6.
constexpr int kRecorderNumber[20] = {1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7, 8, 0, 9, 0, 10, 11, 0, 12};
constexpr int kRecorderSlot[20] = {4, 3, 5, 3, 6, 7, 3, 8, 3, 9, 3, 10, 11, 3, 12, 3, 13, 14, 3, 15};

// The tab in the octave-down label and the blank in the octave-up one are
// part of the labels.
constexpr const char* kActionLabels[14] = {
    "♯", "♭", "↑ 8", "↓\t8", "↑ 8", "↓\t8", "CB-U", "CB-D", "PSND", "NSND", "←", "SPDU", "SPDD", "REC",
};

struct NoteIcon {
    int note;
    HandIcon icon;
};
constexpr NoteIcon kDrumIcons[] = {
    {55, IconBassDrum}, {57, IconBassDrum}, {59, IconSnare}, {60, IconSnare},  {62, IconHiHat},
    {64, IconBassDrum}, {65, IconDelay},    {67, IconHiHat}, {69, IconBassDrum}, {71, IconHiHat},
    {72, IconCymbal},   {74, IconToms},     {76, IconToms},  {77, IconToms},   {79, IconToms},
    {81, IconDelay},    {83, IconDelay},    {88, IconHiHat}, {89, IconSnare},
};

struct NoteText {
    int note;
    const char* text;
};
constexpr NoteText kFunTexts[] = {
    {55, "❗"}, {57, "🚰 "}, {59, "🦘"}, {60, "🦘"}, {62, "🐿️"}, {64, "🥁"},
    {65, "🎈"}, {67, "👾"}, {69, "🤪"}, {71, "🥁"}, {72, "🥁"}, {74, "🤣"},
    {76, "🤣"}, {77, "🤣"}, {79, "🤪"}, {81, "🐄"}, {83, "🐑"},
};

// The grid runs in groups of four positions per letter.
constexpr NoteText kGridLabels[] = {
    {60, "A1"}, {62, "A2"}, {64, "A3"},  {65, "A4"},  {67, "B1"},  {69, "B2"},
    {71, "B3"}, {72, "B4"}, {74, "C1"},  {76, "C2"},  {77, "C3"},  {79, "C4"},
    {84, "D1"}, {86, "D2"}, {88, "D3"},  {89, "D4"},  {91, "E1"},  {93, "E2"},
    {95, "E3"}, {96, "E4"}, {98, "F1"},  {100, "F2"}, {101, "F3"}, {103, "F4"},
};

// Song view icon sets by the node's own note 55, 57, 59, 81, 83.
constexpr int kSongNotes[5] = {55, 57, 59, 81, 83};
// The row is the song view mode 0..3, the column the note's place in kSongNotes: mode 1 with note
// 57 gives the drum set.
constexpr HandIcon kSongIcons[4][5] = {
    {IconHiHat, IconKeyboard, IconKeyboard, IconMicrophone, IconDrumSet},
    {IconEGuitar, IconDrumSet, IconKeyboard, IconMicrophone, IconMicrophone},
    {IconSnare, IconHiHat, IconBassDrum, IconBassGuitar, IconKeyboard},
    {IconSnare, IconDrumSet, IconBassGuitar, IconHiHat, IconCymbal},
};

// Track kinds 0..24 to icons.
constexpr HandIcon kTrackIcons[25] = {
    IconDrumSet,   IconBassGuitar, IconEGuitar,  IconBanjo,      IconContrabass, IconKeyboard, IconKeyboard,
    IconKeyboard,  IconMicrophone, IconHarmonica, IconTrombone,  IconTrumpet,    IconFlute,    IconSax,
    IconAccordion, IconViolin,     IconCello,    IconXylophone,  IconBassDrum,   IconToms,     IconHiHat,
    IconCymbal,    IconCongas,     IconShaker,   IconSnare,
};

// The nodes with these own notes are the band's controls: stems 0 to 4
// and the band transpose.
constexpr int kBandNotes[6] = {12, 14, 16, 17, 19, 21};
// Must stay equal to the last entry of kBandNotes: isBandNote uses the table for the fill,
// handFace this constant for the arrow.
constexpr int kBandTransposeNote = 21;
constexpr const char* kUpArrow = "⇧";

// A template so that tables of different lengths can be passed by reference and looped over. A
// note without an entry gives nullptr, which textOf turns into an empty string.
template <typename Table>
const char* findText(const Table& table, int note)
{
    for (const auto& e : table)
        if (e.note == note)
            return e.text;
    return nullptr;
}

QString textOf(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// Callers pass a node's velocity as the alpha, so a harder press looks more opaque; the clamp
// keeps it in the 0..255 that QColor takes.
QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(qBound(0, alpha, 255));
    return c;
}

HandBrush solid(const QColor& c)
{
    return HandBrush{HandBrush::Solid, c, 0.0f};
}

HandBrush gradient(const QColor& from, float level)
{
    return HandBrush{HandBrush::Gradient, from, level};
}

QColor slotColour(const RecNodeSlot& slot)
{
    return QColor(qBound(0, slot.r, 255), qBound(0, slot.g, 255), qBound(0, slot.b, 255));
}

// Expects the note with the scene's offset already added. A scene without a learn list matches
// nothing.
bool isLearnNote(const HandScene& scene, int n)
{
    if (!scene.learnNotes)
        return false;
    for (const Note& note : *scene.learnNotes)
        if (int(note.key) == n)
            return true;
    return false;
}

// Cuts toward zero, so 22.5 becomes 22 and -0.9 becomes 0. The rectangles cut position and size
// separately.
int truncated(double v)
{
    return int(v);
}

} // namespace

// Takes the node's own note, without the offset, so the controls stay on the same nodes when the
// scene is transposed.
bool isBandNote(int note)
{
    for (int n : kBandNotes)
        if (n == note)
            return true;
    return false;
}

const char* iconResource(HandIcon icon)
{
    if (icon < 0 || icon >= kLoadedIcons)
        return nullptr;
    return kIconResources[icon];
}

bool sharpNames(int key, bool major)
{
    // The remainder keeps its sign in C++, so it lies in -11..11 and the index in 0..22 for any
    // key: key 14 gives 2 and index 13, key -13 gives -1 and index 10.
    const int k = key % 12 + 11;
    return (major ? kMajorSharp : kMinorSharp)[k] != 0;
}

QString noteLabel(int note, int key, bool major)
{
    // Octaves count so that note 60 is in octave 4 (60 / 12 - 1). A negative note returns the bare
    // number before NoteToName is asked.
    const QString number = QString::number(note / 12 - 1);
    if (note < 0)
        return number;
    return Scales::NoteToName(note, sharpNames(key, major)) + number;
}

QString actionLabel(int action)
{
    if (action < 0 || action > 13)
        return QString();
    return QString::fromUtf8(kActionLabels[action]);
}

HandIcon drumIcon(int note)
{
    for (const NoteIcon& e : kDrumIcons)
        if (e.note == note)
            return e.icon;
    return IconNone;
}

QString funText(int note)
{
    return textOf(findText(kFunTexts, note));
}

// Each text once, in table order: notes 59 and 60 share one, which is listed a single time.
QStringList funTexts()
{
    QStringList texts;
    for (const NoteText& e : kFunTexts) {
        const QString t = QString::fromUtf8(e.text);
        if (!texts.contains(t))
            texts << t;
    }
    return texts;
}

HandIcon songIcon(SongViewMode mode, int note)
{
    if (mode < 0 || mode > 3)
        return IconNone;
    for (int i = 0; i < 5; ++i)
        if (kSongNotes[i] == note)
            return kSongIcons[mode][i];
    return IconNone;
}

QString gridLabel(int note)
{
    return textOf(findText(kGridLabels, note));
}

// A kind outside the table still gets the keyboard, so a band node whose place holds no track is
// not left blank.
HandIcon trackIcon(int kind)
{
    if (kind < 0 || kind > 24)
        return IconKeyboard;
    return kTrackIcons[kind];
}

// Black keys inside the range come from the tables with number 0; notes outside 60..79 get the
// default RecorderKey.
RecorderKey recorderKey(int note)
{
    const int i = note - kRecorderFirst;
    if (i < 0 || i >= 20)
        return RecorderKey{};
    return RecorderKey{kRecorderNumber[i], kRecorderSlot[i]};
}

// The node type decides first; only type 0, the notes, depends on the view in full, and type 3 on
// whether it is the recorder view. An unknown type or a failed lookup leaves the face without text
// or icon.
HandFace handFace(const HandNode& node, const HandScene& scene)
{
    HandFace face;
    switch (node.type) {
    case 0: {
        const int n = node.note + scene.offset;
        switch (scene.view) {
        case HandViewPlay:
            face.text = noteLabel(n, scene.key, scene.major);
            break;
        case HandViewDrums:
            face.icon = drumIcon(n);
            break;
        case HandViewFun:
            face.text = funText(n);
            break;
        // Left blank here because recorderMark supplies the number for this view.
        case HandViewRecorder:
            break;
        case HandViewSong:
            if (scene.songMode >= 0 && scene.songMode <= 3) {
                // The icon goes by the own note and so stays put under transposition, while the
                // grid label below follows the shifted note.
                face.icon = songIcon(scene.songMode, node.note);
                if (node.note == 61)
                    face.text = QString::fromUtf8(kUpArrow);
                face.grid = gridLabel(n);
            }
            break;
        case HandViewBand: {
            // The loop covers the first five entries of kBandNotes, whose index is the stem: own
            // note 16 is stem 2 and shows tracks[2]. The sixth, the transpose node, falls to the
            // next branch.
            int stem = -1;
            for (int i = 0; i < 5; ++i)
                if (kBandNotes[i] == node.note)
                    stem = i;
            if (stem >= 0)
                face.icon = trackIcon(scene.tracks[size_t(stem)]);
            else if (node.note == kBandTransposeNote)
                face.text = QString::fromUtf8(kUpArrow);
            else
                face.text = noteLabel(n, scene.key, true);
            break;
        }
        }
        break;
    }
    case 1:
        face.text = QStringLiteral("CC") + QString::number(node.control);
        break;
    case 2:
        face.text = actionLabel(node.action);
        break;
    case 3:
        if (scene.view == HandViewRecorder) {
            // Controls other than these three stay blank in the recorder view.
            if (node.control == 74)
                face.icon = IconFilter;
            else if (node.control == 120)
                face.icon = IconDelay;
            else if (node.control == 121)
                face.icon = IconReverb;
        } else {
            face.text = QStringLiteral("GC") + QString::number(node.control);
        }
        break;
    case 4:
        face.text = QStringLiteral("GBND");
        break;
    case 5:
        switch (node.control) {
        case 0: face.text = QStringLiteral("G-TR"); break;
        case 1: face.text = QStringLiteral("G-OCT"); break;
        case 2: face.text = QStringLiteral("G-SND"); break;
        case 3: face.icon = IconTurntable; break;
        default: face.text = QStringLiteral("G-"); break;
        }
        break;
    case 6:
        face.text = QStringLiteral("ACCL");
        break;
    default:
        break;
    }
    return face;
}

// The order of the tests is the priority. In the song and band views a band control wins over the
// node type, and a learn note over an ordinary press. In the other views an unpressed node is idle
// whatever its type, and a pressed action node is handled before the play head is considered.
HandFill handFill(const HandNode& node, const HandNodeMarks& marks, const HandScene& scene)
{
    HandFill fill;
    if (scene.view == HandViewSong || scene.view == HandViewBand) {
        if (isBandNote(node.note)) {
            fill.outer = solid(marks.bandToggle ? colours::toggleOn : colours::idle);
        } else if (node.type != 0) {
            fill.outer = solid(colours::idle);
        } else if (isLearnNote(scene, node.note + scene.offset)) {
            // Red marks the note to play; pressing it adds a blue centre and keeps the red, so
            // target and press can be seen together.
            fill.outer = solid(QColor(255, 0, 0));
            if (node.pressed)
                fill.inner = solid(QColor(0, 0, 255));
        } else {
            fill.outer = solid(node.pressed ? withAlpha(QColor(0, 0, 255), node.velocity) : colours::idle);
        }
        return fill;
    }

    if (!node.pressed) {
        fill.outer = solid(colours::idle);
    } else if (node.type == 2) {
        fill.recordReadyDraw = scene.recordReady;
        // While recording is ready the node blinks with the animation counter, black on odd steps
        // and red on even ones; otherwise it is steady red.
        const bool dark = scene.recordReady && (scene.animation % 2 != 0);
        fill.outer = solid(dark ? QColor(0, 0, 0) : QColor(255, 0, 0));
    } else if (scene.view == HandViewRecorder && marks.playHead >= 0.0f) {
        // A negative play head means no gradient, and the pressed node falls through to green.
        fill.outer = gradient(slotColour(marks.slot), marks.playHead);
    } else {
        fill.outer = solid(withAlpha(QColor(0, 255, 0), node.velocity));
    }
    return fill;
}

// Shows the key number on each note node of the recorder view, and a fill only where the slot has
// a sample and the node is not pressed; a pressed node is coloured by handFill alone.
HandRecorderMark recorderMark(const HandNode& node, const HandNodeMarks& marks, const HandScene& scene)
{
    HandRecorderMark mark;
    if (scene.view != HandViewRecorder || node.type != 0)
        return mark;
    mark.shown = true;
    mark.number = recorderKey(node.note + scene.offset).number;
    if (!marks.slot.hasSample || node.pressed)
        return mark;
    // The node whose own note is being recorded fills up with the progress.
    if (scene.recordingNote >= 0 && node.note == scene.recordingNote) {
        mark.fill = gradient(QColor(0, 0, 0), scene.recordingLevel);
        return mark;
    }
    mark.fill = solid(slotColour(marks.slot));
    // The pulse swings between 55 and 165 layout units: the sine term runs from 0 to 1, plus 0.5,
    // times 110. Step 0 gives 55, and the peak comes near step 16.
    if (scene.deleteArmed)
        mark.pulseDiameter = float(110.0 * (std::fabs(std::sin(0.1 * scene.animation)) + 0.5));
    return mark;
}

// A 375 by 667 widget gives 0.5 on both axes. The axes scale independently, so other proportions
// stretch the layout.
HandScale scaleFor(int width, int height)
{
    return HandScale{float(float(width) * (1.0 / 750.0)), float(float(height) * (1.0 / 1334.0))};
}

// The node's position is its centre, and the node is 110 units wide: x 100 at scale 0.5 gives left
// 22 and width 55.
QRect outerRect(const HandNode& node, HandScale s)
{
    return QRect(truncated((node.x - 55) * double(s.x)), truncated((node.y - 55) * double(s.y)),
                 truncated(110 * double(s.x)), truncated(110 * double(s.y)));
}

QRect innerRect(const HandNode& node, HandScale s)
{
    return QRect(truncated((node.x - 27.5) * double(s.x)), truncated((node.y - 27.5) * double(s.y)),
                 truncated(54 * double(s.x)), truncated(54 * double(s.y)));
}

// A diameter of 110 gives the same rectangle as outerRect.
QRect pulseRect(const HandNode& node, float diameter, HandScale s)
{
    const double r = double(diameter) / 2.0;
    return QRect(truncated((node.x - r) * double(s.x)), truncated((node.y - r) * double(s.y)),
                 truncated(double(diameter) * double(s.x)), truncated(double(diameter) * double(s.y)));
}

QRect deleteArea(HandScale s)
{
    return QRect(truncated(10 * double(s.x)), truncated(1170 * double(s.y)), truncated(200 * double(s.x)),
                 truncated(100 * double(s.y)));
}

// The bar grows upward from a fixed foot at 1150 units: level 0.5 puts the top at 1100 with height
// 50, level 0 leaves no height.
QRect metronomeBar(float level, HandScale s)
{
    return QRect(truncated(90 * double(s.x)), truncated((1150.0 - 100.0 * double(level)) * double(s.y)),
                 truncated(40 * double(s.x)), truncated(100.0 * double(level) * double(s.y)));
}

// Runs from the brush colour at the node's bottom row to white at a point that rises with the
// level by twice the height. For top 0 and height 110 the bottom is 109; level 0.5 puts white at
// -1, just past the upper edge, and level 1 at -111, so the colour then still tints the whole
// node.
QLinearGradient brushGradient(const QRect& outer, const HandBrush& brush)
{
    const int centre = (outer.left() + outer.left() + outer.width() - 1) / 2;
    const int bottom = outer.top() + outer.height() - 1;
    const double top = double(bottom) - 2.0 * double(brush.level) * double(outer.height());
    QLinearGradient g(centre, bottom, centre, top);
    // Full opacity is forced, so a slot colour's alpha plays no part.
    g.setColorAt(0.0, withAlpha(brush.colour, 255));
    g.setColorAt(1.0, QColor(255, 255, 255));
    return g;
}

// Takes x and y in pixels, as the rectangles are. The radius uses the x scale alone, so the area
// is a circle even when the two scales differ; a point exactly on the edge counts as a hit.
bool hits(const HandNode& node, double x, double y, HandScale s)
{
    const float dx = float(x - double(node.x) * double(s.x));
    const float dy = float(y - double(node.y) * double(s.y));
    const float d = std::sqrt(dx * dx + dy * dy);
    return d <= 55.0f * s.x;
}

} // namespace handfaces
