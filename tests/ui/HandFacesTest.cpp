// What a hand-view circle shows and how it is filled, by table.

#include "ui/VelmoraHandFaces.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace handfaces;

namespace {

// Builds a note node, type 0, in the middle of the 750 by 1334 field. The position matters to the
// geometry tests alone, which overwrite it where they need exact numbers.
HandNode noteNode(int note, bool pressed = false, int velocity = 0)
{
    HandNode n;
    n.x = 375;
    n.y = 667;
    n.type = 0;
    n.note = note;
    n.pressed = pressed;
    n.velocity = velocity;
    return n;
}

// Starts from an unlit note node and changes its kind. The note stays set, which matters because
// band controls are recognised by their note whatever their type.
HandNode typedNode(int type, int action, int control, int note = 48)
{
    HandNode n = noteNode(note);
    n.type = type;
    n.action = action;
    n.control = control;
    return n;
}

// Fields not named here keep the defaults of HandScene, and some tests depend on them: the icon
// and grid label test expects the first song set without choosing it.
HandScene sceneOf(HandViewMode view, int offset = 0)
{
    HandScene s;
    s.view = view;
    s.offset = offset;
    return s;
}

const QColor kGray(160, 160, 164);
const QColor kTeal(0, 100, 100);
const QColor kRed(255, 0, 0);

// The level is 0 for a solid brush, so that it compares equal to a whole brush returned by the
// fill functions.
HandBrush solidOf(const QColor& c)
{
    return HandBrush{HandBrush::Solid, c, 0.0f};
}

} // namespace

TEST(HandFaces, PlayViewNamesFollowTheKeyAndScale)
{
    struct Case {
        int note, key;
        bool major;
        const char* label;
    };
    // The octave is the note divided by 12, less 1: 61 / 12 is 5, giving octave 4. Negative notes
    // have no letter, and the division truncates toward zero, so -1 gives "-1" and -12 gives "-2".
    // Keys 13 and -13 act as 1 and -1, which is why note 70 is B♭ in one and A♯ in the other.
    const Case cases[] = {
        {61, 0, true, "C♯4"},  {61, 0, false, "D♭4"}, {61, 1, true, "D♭4"}, {60, 0, true, "C4"},
        {-1, 0, true, "-1"},   {-12, 0, true, "-2"},  {0, 0, true, "C-1"},  {127, 0, true, "G9"},
        {139, 0, true, "G10"}, {70, 13, true, "B♭4"}, {70, -13, true, "A♯4"},
    };
    for (const Case& c : cases) {
        HandScene s = sceneOf(HandViewPlay);
        s.key = c.key;
        s.major = c.major;
        EXPECT_EQ(handFace(noteNode(c.note), s).text, QString::fromUtf8(c.label)) << c.note << " key " << c.key;
    }
    // An offset names the note as it sounds.
    EXPECT_EQ(handFace(noteNode(36), sceneOf(HandViewPlay, 24)).text, QStringLiteral("C4"));
}

TEST(HandFaces, KeyRowsChooseSharpOrFlatNamesForEveryKey)
{
    // Keys -11..11: 1 for sharp names.
    const int majorRow[23] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    const int minorRow[23] = {1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0};
    // The tables are indexed by key + 11, so key -11 reads entry 0, key 0 entry 11 and key 11
    // entry 22.
    for (int key = -11; key <= 11; ++key) {
        for (bool major : {true, false}) {
            HandScene s = sceneOf(HandViewPlay);
            s.key = key;
            s.major = major;
            const bool sharp = (major ? majorRow : minorRow)[key + 11] != 0;
            EXPECT_EQ(handFace(noteNode(61), s).text, QString::fromUtf8(sharp ? "C♯4" : "D♭4"))
                << "key " << key << (major ? " major" : " minor");
            // Keys beyond an octave use their remainder, keeping the sign.
            s.key = key + (key < 0 ? -12 : 12);
            // The sign must survive the remainder because a key and its positive equivalent can
            // differ. In major, -5 uses sharps while 7 uses flats, so -17 has to come out as -5
            // and not be folded up to 7. Key 0, moved to 12, is left out of this check.
            if (key != 0) {
                EXPECT_EQ(sharpNames(s.key, major), sharp) << "key " << s.key;
            }
        }
    }
}

TEST(HandFaces, LabelsOfEveryTypeAndAction)
{
    struct Case {
        int type, action, control;
        HandViewMode view;
        const char* text;
        HandIcon icon;
    };
    // Type picks the row's rule, then action or control picks the label. Type 2 goes by action and
    // is blank outside 0 to 13. Type 3 shows its control number, except in the recorder view,
    // where 74, 120 and 121 become icons and other numbers show nothing. Type 5 goes by control,
    // and an unknown one leaves the bare "G-". Types outside the known range are blank.
    const Case cases[] = {
        {1, 0, 7, HandViewPlay, "CC7", IconNone},
        {1, 0, 120, HandViewRecorder, "CC120", IconNone},
        {2, 0, 0, HandViewPlay, "♯", IconNone},
        {2, 1, 0, HandViewPlay, "♭", IconNone},
        {2, 2, 0, HandViewPlay, "↑ 8", IconNone},
        {2, 3, 0, HandViewPlay, "↓\t8", IconNone},
        {2, 4, 0, HandViewPlay, "↑ 8", IconNone},
        {2, 5, 0, HandViewPlay, "↓\t8", IconNone},
        {2, 6, 0, HandViewPlay, "CB-U", IconNone},
        {2, 7, 0, HandViewPlay, "CB-D", IconNone},
        {2, 8, 0, HandViewPlay, "PSND", IconNone},
        {2, 9, 0, HandViewPlay, "NSND", IconNone},
        {2, 10, 0, HandViewPlay, "←", IconNone},
        {2, 11, 0, HandViewPlay, "SPDU", IconNone},
        {2, 12, 0, HandViewPlay, "SPDD", IconNone},
        {2, 13, 0, HandViewBand, "REC", IconNone},
        {2, 14, 0, HandViewPlay, "", IconNone},
        {2, -1, 0, HandViewPlay, "", IconNone},
        {3, 0, 74, HandViewPlay, "GC74", IconNone},
        {3, 0, 74, HandViewRecorder, "", IconFilter},
        {3, 0, 120, HandViewRecorder, "", IconDelay},
        {3, 0, 121, HandViewRecorder, "", IconReverb},
        {3, 0, 7, HandViewRecorder, "", IconNone},
        {3, 0, 121, HandViewSong, "GC121", IconNone},
        {4, 0, 0, HandViewPlay, "GBND", IconNone},
        {5, 0, 0, HandViewPlay, "G-TR", IconNone},
        {5, 0, 1, HandViewPlay, "G-OCT", IconNone},
        {5, 0, 2, HandViewPlay, "G-SND", IconNone},
        {5, 0, 3, HandViewRecorder, "", IconTurntable},
        {5, 0, 4, HandViewPlay, "G-", IconNone},
        {5, 0, -1, HandViewPlay, "G-", IconNone},
        {6, 0, 0, HandViewFun, "ACCL", IconNone},
        {7, 0, 0, HandViewPlay, "", IconNone},
        {100, 0, 0, HandViewPlay, "", IconNone},
        {-1, 0, 0, HandViewPlay, "", IconNone},
    };
    // Every row uses the same note, 48, so differences between the results come from type, action,
    // control and view.
    for (const Case& c : cases) {
        const HandFace f = handFace(typedNode(c.type, c.action, c.control), sceneOf(c.view));
        EXPECT_EQ(f.text, QString::fromUtf8(c.text)) << "type " << c.type << " action " << c.action << " control "
                                                      << c.control << " view " << int(c.view);
        EXPECT_EQ(f.icon, c.icon) << "type " << c.type << " control " << c.control;
        EXPECT_TRUE(f.grid.isEmpty());
    }
    // The octave-down label holds one tab, the octave-up one a blank.
    EXPECT_EQ(actionLabel(3), QString::fromUtf8("↓") + QChar('\t') + QChar('8'));
    EXPECT_EQ(actionLabel(2), QString::fromUtf8("↑") + QChar(' ') + QChar('8'));
}

TEST(HandFaces, DrumAndFunViewsByNoteWithOffset)
{
    const std::pair<int, HandIcon> drums[] = {
        {55, IconBassDrum}, {57, IconBassDrum}, {59, IconSnare}, {60, IconSnare},  {62, IconHiHat},
        {64, IconBassDrum}, {65, IconDelay},    {67, IconHiHat}, {69, IconBassDrum}, {71, IconHiHat},
        {72, IconCymbal},   {74, IconToms},     {76, IconToms},  {77, IconToms},   {79, IconToms},
        {81, IconDelay},    {83, IconDelay},    {88, IconHiHat}, {89, IconSnare},  {58, IconNone},
        {54, IconNone},     {90, IconNone},     {-5, IconNone},
    };
    // The table lists sounding notes, so each node is placed 12 lower and the offset brings it
    // back: 55 is stored as 43. A lookup by the node's own note would miss. Notes between the
    // entries, such as 58, and notes beyond either end have no icon, and the text stays empty in
    // each case.
    for (const auto& d : drums) {
        const HandFace f = handFace(noteNode(d.first - 12), sceneOf(HandViewDrums, 12));
        EXPECT_EQ(f.icon, d.second) << d.first;
        EXPECT_TRUE(f.text.isEmpty()) << d.first;
    }

    // These nodes have no offset, so own and sounding note are the same. Notes without an entry,
    // such as 56, and those outside the range give an empty text rather than a note name.
    const std::pair<int, const char*> fun[] = {
        {55, "❗"}, {57, "🚰 "}, {59, "🦘"}, {60, "🦘"}, {62, "🐿️"}, {64, "🥁"}, {65, "🎈"},
        {67, "👾"}, {69, "🤪"}, {71, "🥁"},  {72, "🥁"}, {74, "🤣"}, {76, "🤣"}, {77, "🤣"},
        {79, "🤪"}, {81, "🐄"}, {83, "🐑"},  {56, ""},   {84, ""},   {-1, ""},
    };
    for (const auto& f : fun) {
        const HandFace face = handFace(noteNode(f.first), sceneOf(HandViewFun));
        EXPECT_EQ(face.text, QString::fromUtf8(f.second)) << f.first;
        EXPECT_EQ(face.icon, IconNone);
    }
    // The blank after this symbol is part of the label and is checked on its own, since it is
    // easily lost when the table is edited.
    EXPECT_TRUE(funText(57).endsWith(QChar(' ')));
    // The squirrel keeps its emoji presentation selector.
    EXPECT_EQ(funText(62), QString::fromUtf8("\xF0\x9F\x90\xBF\xEF\xB8\x8F"));
}

TEST(HandFaces, SongViewIconSetsAndGridLabels)
{
    const int notes[5] = {55, 57, 59, 81, 83};
    // Each row is one song set and each column one of the five notes above. The same note
    // therefore changes its icon with the set: 55 is a hi-hat in set 0 and an electric guitar in
    // set 1.
    const HandIcon sets[4][5] = {
        {IconHiHat, IconKeyboard, IconKeyboard, IconMicrophone, IconDrumSet},
        {IconEGuitar, IconDrumSet, IconKeyboard, IconMicrophone, IconMicrophone},
        {IconSnare, IconHiHat, IconBassDrum, IconBassGuitar, IconKeyboard},
        {IconSnare, IconDrumSet, IconBassGuitar, IconHiHat, IconCymbal},
    };
    for (int set = 0; set < 4; ++set) {
        HandScene s = sceneOf(HandViewSong);
        s.songMode = SongViewMode(set);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(handFace(noteNode(notes[i]), s).icon, sets[set][i]) << "set " << set << " note " << notes[i];
        // The icon follows the node's own note, not the offset one.
        s.offset = 2;
        // With offset 2, node 55 sounds as 57 yet keeps the icon of 55, while node 53 sounds as 55
        // and gets none.
        EXPECT_EQ(handFace(noteNode(55), s).icon, sets[set][0]);
        EXPECT_EQ(handFace(noteNode(53), s).icon, IconNone);
        // The offset must go back to 0 before the empty-face check below. With 2 still set, node
        // 63 would sound as 65 and carry the grid label "A4".
        s.offset = 0;
        const HandFace up = handFace(noteNode(61), s);
        EXPECT_EQ(up.text, QString::fromUtf8("⇧")) << "set " << set;
        EXPECT_EQ(up.icon, IconNone);
        EXPECT_EQ(handFace(noteNode(63), s), HandFace{});
    }

    // The grid follows the white keys by sounding note, four to a letter: 60 to 79 hold A to C,
    // and 84 to 103 hold D to F. The white keys between them, 81 and 83, are icon notes and have
    // no grid label.
    const std::pair<int, const char*> grid[] = {
        {60, "A1"}, {62, "A2"}, {64, "A3"}, {65, "A4"}, {67, "B1"}, {69, "B2"}, {71, "B3"},  {72, "B4"},
        {74, "C1"}, {76, "C2"}, {77, "C3"}, {79, "C4"}, {84, "D1"}, {86, "D2"}, {88, "D3"},  {89, "D4"},
        {91, "E1"}, {93, "E2"}, {95, "E3"}, {96, "E4"}, {98, "F1"}, {100, "F2"}, {101, "F3"}, {103, "F4"},
        {61, ""},   {78, ""},   {80, ""},   {104, ""},
    };
    for (const auto& g : grid) {
        // Here the offset does count: node 48 with offset 12 sounds as 60 and shows "A1".
        HandScene s = sceneOf(HandViewSong, 12);
        s.songMode = SongViewSet2;
        EXPECT_EQ(handFace(noteNode(g.first - 12), s).grid, QString::fromUtf8(g.second)) << g.first;
    }
    // A node can show an icon and a grid label at once.
    HandScene both = sceneOf(HandViewSong, 5);
    // Icon and grid label use different notes of the same node. Its own note 55 gives the hi-hat
    // of the default set, and its sounding note 55 + 5 = 60 gives "A1".
    const HandFace f = handFace(noteNode(55), both);
    EXPECT_EQ(f.icon, IconHiHat);
    EXPECT_EQ(f.grid, QStringLiteral("A1"));

    // Any other set shows neither icons, arrows nor grid labels.
    for (int set : {4, -1}) {
        HandScene s = sceneOf(HandViewSong);
        s.songMode = SongViewMode(set);
        // The four notes cover each kind of face: 55 and 83 have icons, 61 the arrow and 60 a grid
        // label. The set values 4 and -1 lie just outside the valid 0 to 3, so the whole face must
        // be empty.
        for (int note : {55, 61, 60, 83})
            EXPECT_EQ(handFace(noteNode(note), s), HandFace{}) << "set " << set << " note " << note;
    }
}

TEST(HandFaces, BandViewShowsTrackIconsTransposeAndMajorNames)
{
    const HandIcon kinds[25] = {
        IconDrumSet,   IconBassGuitar, IconEGuitar,  IconBanjo,      IconContrabass, IconKeyboard, IconKeyboard,
        IconKeyboard,  IconMicrophone, IconHarmonica, IconTrombone,  IconTrumpet,    IconFlute,    IconSax,
        IconAccordion, IconViolin,     IconCello,    IconXylophone,  IconBassDrum,   IconToms,     IconHiHat,
        IconCymbal,    IconCongas,     IconShaker,   IconSnare,
    };
    for (int kind = 0; kind < 25; ++kind)
        EXPECT_EQ(trackIcon(kind), kinds[kind]) << kind;
    // Kinds outside 0 to 24 fall back to the keyboard instead of reading past the table.
    for (int kind : {-1, 25, 30, -100})
        EXPECT_EQ(trackIcon(kind), IconKeyboard) << kind;
    // The Shaker slot is never loaded.
    EXPECT_EQ(iconResource(IconShaker), nullptr);

    HandScene s = sceneOf(HandViewBand);
    s.tracks = {SongTrackBassDrum, SongTrackShaker, SongTrackType(25), SongTrackViolin, SongTrackNone};
    // Each control shows the track at its own position in the list: note 12 the first, 14 the
    // second, up to 19 for the fifth. The third kind is out of range and the fifth is empty, so
    // both show the keyboard.
    const int controls[5] = {12, 14, 16, 17, 19};
    const HandIcon expected[5] = {IconBassDrum, IconShaker, IconKeyboard, IconViolin, IconKeyboard};
    for (int i = 0; i < 5; ++i) {
        const HandFace f = handFace(noteNode(controls[i]), s);
        EXPECT_EQ(f.icon, expected[i]) << controls[i];
        EXPECT_TRUE(f.text.isEmpty());
    }
    // Without a song every kind is empty: keyboards on the five controls.
    HandScene none = sceneOf(HandViewBand);
    for (int note : controls)
        EXPECT_EQ(handFace(noteNode(note), none).icon, IconKeyboard) << note;

    // Note 21 is the transpose control and shows an arrow, not its note name.
    EXPECT_EQ(handFace(noteNode(21), s).text, QString::fromUtf8("⇧"));
    // Other notes carry the play view's name from the major row, whatever
    // the scale, with the offset.
    s.major = false;
    EXPECT_EQ(handFace(noteNode(61), s).text, QString::fromUtf8("C♯4"));
    s.offset = 24;
    // Node 37 sounds as 61 and is named for that. With the scale set to minor the play view would
    // say "D♭4"; the band view keeps to the major row.
    EXPECT_EQ(handFace(noteNode(37), s).text, QString::fromUtf8("C♯4"));
    EXPECT_EQ(handFace(noteNode(12), s).icon, IconBassDrum);
}

// An unlit note in the recorder view has a wholly empty face. What is seen there comes from
// recorderMark, which supplies the number and the fill.
TEST(HandFaces, RecorderViewShowsNoLabelOnNotes)
{
    const HandFace f = handFace(noteNode(60), sceneOf(HandViewRecorder));
    EXPECT_EQ(f, HandFace{});
}

TEST(HandFaces, RecorderTableNumbersWhiteKeys)
{
    // White keys from 60 to 79 are numbered 1 to 12, and black keys have number 0. The slot is the
    // number plus 3, so key 60 has slot 4 and key 79 slot 15, while the black keys share slot 3.
    const int numbers[20] = {1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7, 8, 0, 9, 0, 10, 11, 0, 12};
    const int slotTable[20] = {4, 3, 5, 3, 6, 7, 3, 8, 3, 9, 3, 10, 11, 3, 12, 3, 13, 14, 3, 15};
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(recorderKey(60 + i).number, numbers[i]) << 60 + i;
        EXPECT_EQ(recorderKey(60 + i).slot, slotTable[i]) << 60 + i;
    }
    // Notes on either side of the range are treated like black keys: number 0 and slot 3, not an
    // invalid index.
    for (int n : {59, 80, 0, -1, 200}) {
        EXPECT_EQ(recorderKey(n).number, 0) << n;
        EXPECT_EQ(recorderKey(n).slot, 3) << n;
    }
}

TEST(HandFaces, SongAndBandFillRules)
{
    // The learn note's key is 64. With the scene's offset of 2 it belongs to node 62, while node
    // 64 sounds as 66 and counts as an ordinary note.
    std::vector<Note> learn{Note{0, 10, 64, 100}};
    for (HandViewMode view : {HandViewSong, HandViewBand}) {
        HandScene s = sceneOf(view, 2);
        s.learnNotes = &learn;
        HandNodeMarks on, off;
        on.bandToggle = true;
        // Band controls, of any type, show their toggle.
        for (int type : {0, 2, 1}) {
            // Note 21 makes this a band control, and that is decided before its type or pressed
            // state. It is teal with the toggle on and gray with it off, although it is pressed,
            // and the song view follows the same rule.
            HandNode control = typedNode(type, 13, 0, 21);
            control.pressed = true;
            EXPECT_EQ(handFill(control, on, s).outer, solidOf(kTeal)) << type;
            EXPECT_EQ(handFill(control, off, s).outer, solidOf(kGray)) << type;
            EXPECT_EQ(handFill(control, off, s).inner.kind, HandBrush::None);
        }
        // Other kinds stay gray, lit or not.
        HandNode action = typedNode(2, 13, 0, 60);
        // The same REC action on note 60, which is no band control, ignores being lit: in the song
        // and band views it does not turn red.
        action.pressed = true;
        EXPECT_EQ(handFill(action, off, s).outer, solidOf(kGray));
        EXPECT_FALSE(handFill(action, off, s).recordReadyDraw);
        // A learn note (node note + offset = the window's key) is red, blue inside when lit.
        EXPECT_EQ(handFill(noteNode(62), off, s).outer, solidOf(kRed));
        EXPECT_EQ(handFill(noteNode(62), off, s).inner.kind, HandBrush::None);
        // A lit learn note keeps its red outer circle and shows the touch in the inner one. That
        // blue is opaque; velocity 90 sets the alpha of ordinary lit notes alone.
        const HandFill learnLit = handFill(noteNode(62, true, 90), off, s);
        EXPECT_EQ(learnLit.outer, solidOf(kRed));
        EXPECT_EQ(learnLit.inner, solidOf(QColor(0, 0, 255)));
        // Others are gray, blue at alpha = velocity when lit.
        EXPECT_EQ(handFill(noteNode(64), off, s).outer, solidOf(kGray));
        EXPECT_EQ(handFill(noteNode(64, true, 90), off, s).outer, solidOf(QColor(0, 0, 255, 90)));
        // Without a learn window nothing is a learn note.
        s.learnNotes = nullptr;
        EXPECT_EQ(handFill(noteNode(62), off, s).outer, solidOf(kGray));
    }
}

TEST(HandFaces, OtherViewFillRulesAndTheRecBlink)
{
    HandNodeMarks marks;
    // The slot holds a sample with its own colour throughout, to show that this alone does not
    // change the outer circle: an unlit note stays gray and a lit one is green.
    marks.slot = RecNodeSlot{true, 10, 20, 30};
    for (HandViewMode view : {HandViewPlay, HandViewDrums, HandViewFun, HandViewRecorder}) {
        HandScene s = sceneOf(view);
        EXPECT_EQ(handFill(noteNode(60), marks, s).outer, solidOf(kGray));
        HandNode rec = typedNode(2, 13, 0);
        EXPECT_EQ(handFill(rec, marks, s).outer, solidOf(kGray));
        // Without the armed state a lit REC node is steadily red, and no separate record drawing
        // is asked for.
        rec.pressed = true;
        EXPECT_EQ(handFill(rec, marks, s).outer, solidOf(kRed));
        EXPECT_FALSE(handFill(rec, marks, s).recordReadyDraw);
        // While the record action is armed lit actions blink with the counter.
        s.recordReady = true;
        for (int count : {0, 1, 2, 7}) {
            s.animation = count;
            // Even counts give red and odd ones black, so 0 and 2 are red while 1 and 7 are black.
            // The record drawing is asked for in both phases, so it does not blink along with the
            // fill.
            const HandFill f = handFill(rec, marks, s);
            EXPECT_EQ(f.outer, solidOf(count % 2 ? QColor(0, 0, 0) : kRed)) << count;
            EXPECT_TRUE(f.recordReadyDraw);
        }
        s.recordReady = false;
        // Lit notes and controllers are green at alpha = velocity while silent.
        EXPECT_EQ(handFill(noteNode(60, true, 100), marks, s).outer, solidOf(QColor(0, 255, 0, 100)));
        HandNode cc = typedNode(1, 0, 7);
        cc.pressed = true;
        cc.velocity = 127;
        EXPECT_EQ(handFill(cc, marks, s).outer, solidOf(QColor(0, 255, 0, 127)));
        // A playing sample fills the recorder view's lit circle with its colour.
        HandNodeMarks playing = marks;
        // A play head of 0.25 means the sample is a quarter through. In the recorder view this
        // replaces the green with a gradient in the slot's colour at that level; the other three
        // views keep the plain green.
        playing.playHead = 0.25f;
        const HandBrush lit = handFill(noteNode(60, true, 100), playing, s).outer;
        const HandBrush expected = view == HandViewRecorder
            ? HandBrush{HandBrush::Gradient, QColor(10, 20, 30), 0.25f}
            : solidOf(QColor(0, 255, 0, 100));
        EXPECT_EQ(lit, expected) << int(view);
    }
}

TEST(HandFaces, PlayHeadGradientRunsFromTheBottomEdge)
{
    HandNode node = noteNode(60);
    node.x = 277;
    node.y = 434;
    const HandScale s = scaleFor(392, 513);
    const QRect outer = outerRect(node, s);
    // The corner lies 55 units up and left of the centre, and each product is cut to an integer by
    // itself, giving left 116, top 145, width 57 and height 42. Scaling the lower edge as one
    // product would give 188 instead of 145 + 42 = 187, so the order of rounding matters.
    EXPECT_EQ(outer, QRect(int(222 * 0.5226667), int(379 * 0.3845577), int(110 * 0.5226667), int(110 * 0.3845577)));
    const QLinearGradient g = brushGradient(outer, HandBrush{HandBrush::Gradient, QColor(10, 20, 30), 0.25f});
    // Right and bottom are the last pixels inside the rectangle, hence the -1. Here the centre is
    // (116 + 116 + 57 - 1) / 2 = 144 and the bottom 145 + 42 - 1 = 186, so the gradient ends at
    // 186 - 21 = 165.
    const int centre = (outer.left() + outer.left() + outer.width() - 1) / 2;
    const int bottom = outer.top() + outer.height() - 1;
    EXPECT_DOUBLE_EQ(g.start().x(), centre);
    EXPECT_DOUBLE_EQ(g.finalStop().x(), centre);
    EXPECT_DOUBLE_EQ(g.start().y(), bottom);
    // 2 x 0.25 of the height above the bottom: the middle.
    EXPECT_DOUBLE_EQ(g.finalStop().y(), bottom - 0.5 * outer.height());
    ASSERT_EQ(g.stops().size(), 2);
    EXPECT_EQ(g.stops()[0], QGradientStop(0.0, QColor(10, 20, 30)));
    EXPECT_EQ(g.stops()[1], QGradientStop(1.0, QColor(255, 255, 255)));
    // Pad spread carries the last colour on beyond the final stop, so the part of the circle above
    // the play head stays white.
    EXPECT_EQ(g.spread(), QGradient::PadSpread);
}

// recorderMark combines the sounding note, for the number, with the node's own slot and own note,
// for the fill. The steps below separate these by changing the offset.
TEST(HandFaces, RecorderMarksTakeTheNodesOwnSlot)
{
    HandScene s = sceneOf(HandViewRecorder);
    HandNodeMarks marks;
    marks.slot = RecNodeSlot{true, 200, 100, 50};
    // A black key shares number 0 but keeps its own colour.
    for (int note : {60, 61, 79, 40}) {
        const HandRecorderMark m = recorderMark(noteNode(note), marks, s);
        // Notes outside the numbered keys, such as 40, still get a mark in their slot's colour,
        // with number 0. The pulse is 0 because deletion is not armed.
        EXPECT_TRUE(m.shown);
        EXPECT_EQ(m.number, recorderKey(note).number);
        EXPECT_EQ(m.fill, solidOf(QColor(200, 100, 50))) << note;
        EXPECT_EQ(m.pulseDiameter, 0.0f);
    }
    // The number comes from the note as it sounds.
    s.offset = 12;
    EXPECT_EQ(recorderMark(noteNode(48), marks, s).number, 1);
    s.offset = 0;

    // No sample, a lit node, another kind or another view: no fill.
    HandNodeMarks empty;
    EXPECT_EQ(recorderMark(noteNode(60), empty, s).fill.kind, HandBrush::None);
    // An empty slot takes away the fill but not the mark itself, so the key number can still be
    // drawn.
    EXPECT_TRUE(recorderMark(noteNode(60), empty, s).shown);
    EXPECT_EQ(recorderMark(noteNode(60, true, 90), marks, s).fill.kind, HandBrush::None);
    EXPECT_FALSE(recorderMark(typedNode(2, 13, 0), marks, s).shown);
    EXPECT_FALSE(recorderMark(noteNode(60), marks, sceneOf(HandViewPlay)).shown);

    // The node being recorded (its own note, offset aside) fills up black.
    s.recordingNote = 60;
    s.recordingLevel = 0.4f;
    s.offset = 5;
    // With offset 5, node 60 matches the recording by its own note, although it sounds as 65. Node
    // 55 sounds as 60 but is not the one being recorded, so it keeps its sample colour.
    EXPECT_EQ(recorderMark(noteNode(60), marks, s).fill, (HandBrush{HandBrush::Gradient, QColor(0, 0, 0), 0.4f}));
    EXPECT_EQ(recorderMark(noteNode(55), marks, s).fill, solidOf(QColor(200, 100, 50)));
    // Here -1 stands for no recording. A node whose note is also -1 must not be taken for the
    // recorded one by plain equality.
    s.recordingNote = -1;
    HandNode unnamed = noteNode(-1);
    EXPECT_EQ(recorderMark(unnamed, marks, s).fill, solidOf(QColor(200, 100, 50)));
}

TEST(HandFaces, DeletionPulseBreathesWithTheCounter)
{
    HandScene s = sceneOf(HandViewRecorder);
    s.deleteArmed = true;
    HandNodeMarks marks;
    marks.slot.hasSample = true;
    // The diameter is 110 units times |sin(0.1 * count)| + 0.5, so it runs from 55 to 165. Count 0
    // gives 55, 16 comes close to the peak and 31 is nearly back at the start. At 100 the sine is
    // negative, and the absolute value gives about 114.8.
    for (int count : {0, 5, 16, 31, 100}) {
        s.animation = count;
        const float d = recorderMark(noteNode(62), marks, s).pulseDiameter;
        EXPECT_NEAR(d, 110.0 * (std::fabs(std::sin(0.1 * count)) + 0.5), 1e-3) << count;
        EXPECT_GE(d, 55.0f - 1e-3f);
        EXPECT_LE(d, 165.0f + 1e-3f);
    }
    marks.slot.hasSample = false;
    // Deletion is still armed here, but an empty slot has nothing to delete and so does not pulse.
    EXPECT_EQ(recorderMark(noteNode(62), marks, s).pulseDiameter, 0.0f);
}

TEST(HandFaces, GeometryTruncatesEveryProductAlone)
{
    const HandScale s = scaleFor(392, 513);
    // The scale is worked out as the size times the reciprocal of the field and then narrowed to
    // float. The rectangles depend on this, since a tiny difference can move a truncated product
    // by a pixel.
    EXPECT_FLOAT_EQ(s.x, float(392.0f * (1.0 / 750)));
    EXPECT_FLOAT_EQ(s.y, float(513.0f * (1.0 / 1334)));
    // The "Delete" area and the bar at the window's size.
    EXPECT_EQ(deleteArea(s), QRect(5, 449, 104, 38));
    EXPECT_EQ(metronomeBar(1.0f, s), QRect(47, 403, 20, 38));
    // At half level the bar's top moves down to 1100 units, pixel 423, from 403 at full level.
    EXPECT_EQ(metronomeBar(0.5f, s).top(), int(1100 * double(s.y)));
    HandNode n;
    n.x = 650;
    n.y = 1100;
    // The inner circle starts 27.5 units up and left of the node: 622.5 and 1072.5 scale to 325.36
    // and 412.44 and are cut to 325 and 412.
    EXPECT_EQ(innerRect(n, s), QRect(int(622.5 * double(s.x)), int(1072.5 * double(s.y)), 28, 20));
    // A pulse of 110 units has the circle's own diameter, so the two rectangles must agree
    // exactly, rounding included.
    EXPECT_EQ(pulseRect(n, 110.0f, s), outerRect(n, s));
    // The hit radius is 55 units of x on both axes.
    const double cx = 650 * double(s.x), cy = 1100 * double(s.y), r = 55 * double(s.x);
    // The radius is 55 times the x scale, about 28.7 pixels, in both directions. The drawn circle
    // is flatter, about 21 pixels from centre to lower edge, so a touch a little below it still
    // counts.
    EXPECT_TRUE(hits(n, cx, cy + r - 0.01, s));
    EXPECT_TRUE(hits(n, cx - r + 0.01, cy, s));
    EXPECT_FALSE(hits(n, cx, cy + r + 0.5, s));
}
