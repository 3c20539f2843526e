// The layer editors' arithmetic over both editors' parameters: the drag
// bounds, the marker choice on ties, the pointer and marker spans, the scroll
// limits and the row texts.

#include "sound/VelmoraLayerEdit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace le = VelmoraLayerEdit;

namespace {

// Pairs an editor's parameters with a name for failure messages. It holds a reference, so the
// Params must outlive the entry; copying an Editor doesn't copy them.
struct Editor {
    const char* name;
    const le::Params& params;
};

// The order is part of the contract: ShiftSpeedsMarkersUpOnTheDesktopOnly takes index 0 as the
// desktop and 1 as touch, and keeps references into this static list.
const std::vector<Editor>& editors()
{
    static const std::vector<Editor> e = {{"desktop", le::desktop()}, {"touch", le::touch()}};
    return e;
}

VelmoraLayerMapRow row(int loopStart, int loopEnd, int start)
{
    VelmoraLayerMapRow r;
    r.loop = {1, loopStart, loopEnd};
    r.start = start;
    // The pitch cases rely on 440.0 and 60: a mode 0 case expects the note still to be 60, a mode
    // 1 case the base still to be 440. Changing either value here breaks those checks of the
    // untouched field.
    r.baseFrequency = 440.0;
    r.note = 60;
    return r;
}

} // namespace

// Both editors share the pitch drag as it stands.
TEST(LayerEdit, PitchDragStopsAtItsBounds)
{
    // The saved values are those at the start of the drag, and dy is the whole distance since
    // then. A positive dy raises the pitch.
    struct Case {
        int mode;
        double savedBase;
        int savedNote;
        double dy;
        double base;
        int note;
    };
    // Traced: 19990 + 300/15 = 20010, held at 20000; 10 - 1000/15 is below zero, held at 1; 29/15
    // = 1.93 counts as one semitone, so 60 becomes 61. With dy 1e12 the step count exceeds an int,
    // so the bound has to be applied before any conversion to int.
    const std::vector<Case> cases = {
        {0, 440.0, 60, 150.0, 450.0, 60},        // 15 px per Hz
        {0, 19990.0, 60, 300.0, 20000.0, 60},    // stops at 20000, not 2000
        {0, 19990.0, 60, 1e9, 20000.0, 60},
        {0, 10.0, 60, -1000.0, 1.0, 60},         // and at 1 Hz
        {1, 440.0, 60, 30.0, 440.0, 62},         // 15 px per semitone
        {1, 440.0, 60, 29.0, 440.0, 61},         // truncated
        {1, 440.0, 120, 150.0, 440.0, 127},      // stops at 127, not 0
        {1, 440.0, 60, 1e12, 440.0, 127},
        {1, 440.0, 5, -150.0, 440.0, 0},
        {2, 440.0, 60, 150.0, 440.0, 60},        // other modes change nothing
    };
    for (const Case& c : cases) {
        // The row holds 440 Hz whatever the case saved, so a result such as 20000 from 19990 shows
        // that the drag works from the saved value and not from the row.
        VelmoraLayerMapRow r = row(0, 1000, 0);
        le::dragPitch(r, c.mode, c.savedBase, c.savedNote, c.dy);
        EXPECT_DOUBLE_EQ(r.baseFrequency, c.base) << "mode " << c.mode << " dy " << c.dy;
        EXPECT_EQ(r.note, c.note) << "mode " << c.mode << " dy " << c.dy;
    }
}

TEST(LayerEdit, VolumeDragOnlyOnTheDesktopAndWithinZeroToOne)
{
    EXPECT_TRUE(le::desktop().volumeDrag);
    EXPECT_FALSE(le::touch().volumeDrag);
    struct Case {
        float volume;
        double dy;
        float expected;
    };
    // In steps: 0.5 * 127 = 63.5 is cut to 63, so even a drag of 0 px changes 0.5 to 63/127. 50 px
    // add 10 steps, giving 73; 5000 px would give 1063, held at 127.
    const std::vector<Case> cases = {
        {0.5f, 0.0, 63.0f / 127.0f},   // the saved value is truncated to 127ths
        {0.5f, 50.0, 73.0f / 127.0f},  // 5 px per 1/127
        {0.5f, 5000.0, 1.0f},          // stops at 1.0
        {1.0f, 1.0, 1.0f},
        {0.5f, -5000.0, 0.0f},
    };
    for (const Case& c : cases) {
        VelmoraLayerMapRow r;
        r.volume = c.volume;
        // The drag takes its starting point in whole steps, which volumeSteps derives from the
        // volume at the start of the drag.
        le::dragVolume(r, le::volumeSteps(c.volume), c.dy);
        EXPECT_FLOAT_EQ(r.volume, c.expected) << c.volume << " dy " << c.dy;
    }
}

TEST(LayerEdit, MarkerDragsStayInsideTheSampleOnBothEditors)
{
    // The saved field is the dragged marker's frame at the start of the drag. The frames field
    // matters only to the LoopEnd and Start cases, since dragLoopStart takes no sample length.
    struct Case {
        const char* what;
        int frames, loopStart, loopEnd, start;
        le::Marker marker;
        int saved;
        double dx;
        int expected;
    };
    // Where the bounds conflict, the sample's edge beats the 100-frame gap. With B at 60, A's
    // upper bound would be -40, so A is 0. With A at 100 in 150 frames, B's lower bound of 200
    // lies past the last frame, so B is 149 in either direction. Start isn't tied to the loop: it
    // reaches 88199 with B at 44100.
    const std::vector<Case> cases = {
        {"A moves 500 per 15 px", 88200, 0, 44100, 0, le::Marker::LoopStart, 1000, 15.0, 1500},
        {"A stops 100 before B", 88200, 0, 44100, 0, le::Marker::LoopStart, 1000, 1e6, 44000},
        {"A stops at 0", 88200, 2000, 44100, 0, le::Marker::LoopStart, 2000, -1e6, 0},
        {"A of a loop ending before 100 is 0", 88200, 0, 60, 0, le::Marker::LoopStart, 0, 150.0, 0},
        {"A of a loop ending before 100, dragged left", 88200, 0, 60, 0, le::Marker::LoopStart, 0, -150.0, 0},
        {"B stops at the last frame", 88200, 0, 44100, 0, le::Marker::LoopEnd, 44100, 1e6, 88199},
        {"B keeps 100 after A", 88200, 1000, 44100, 0, le::Marker::LoopEnd, 44100, -1e6, 1100},
        {"B of a 150-frame sample, dragged right", 150, 100, 140, 0, le::Marker::LoopEnd, 140, 150.0, 149},
        {"B of a 150-frame sample, dragged left", 150, 100, 140, 0, le::Marker::LoopEnd, 140, -150.0, 149},
        {"B of a 150-frame sample from A at 0", 150, 0, 140, 0, le::Marker::LoopEnd, 140, -150.0, 100},
        {"Start stops at the last frame", 88200, 0, 44100, 0, le::Marker::Start, 0, 1e6, 88199},
        {"Start stops at 0", 88200, 0, 44100, 700, le::Marker::Start, 700, -1e6, 0},
    };
    for (const Editor& e : editors()) {
        // Without shift both editors move 500 frames per 15 px, which lets one table of expected
        // values serve both.
        const int speed = le::markerSpeed(e.params, false);
        for (const Case& c : cases) {
            VelmoraLayerMapRow r = row(c.loopStart, c.loopEnd, c.start);
            int got = 0;
            switch (c.marker) {
            case le::Marker::LoopStart:
                le::dragLoopStart(r, c.saved, c.dx, speed);
                got = r.loop.loopStart;
                break;
            case le::Marker::LoopEnd:
                le::dragLoopEnd(r, c.saved, c.dx, speed, c.frames);
                got = r.loop.loopEnd;
                break;
            // Takes whatever is neither loop end; the table uses only Start here, and a None case
            // would be dragged as Start too.
            default:
                le::dragStart(r, c.saved, c.dx, speed, c.frames);
                got = r.start;
                break;
            }
            EXPECT_EQ(got, c.expected) << e.name << ": " << c.what;
        }
    }
}

TEST(LayerEdit, ShiftSpeedsMarkersUpOnTheDesktopOnly)
{
    struct Case {
        const Editor& editor;
        int plain, shifted;
    };
    const std::vector<Case> cases = {{editors()[0], 500, 4000}, {editors()[1], 500, 500}};
    for (const Case& c : cases) {
        EXPECT_EQ(le::markerSpeed(c.editor.params, false), c.plain) << c.editor.name;
        EXPECT_EQ(le::markerSpeed(c.editor.params, true), c.shifted) << c.editor.name;
        VelmoraLayerMapRow r = row(0, 88199, 0);
        // A 15 px drag from frame 0 lands exactly on the speed, and 4000 is far from the last
        // frame, so no bound hides a wrong speed.
        le::dragStart(r, 0, 15.0, le::markerSpeed(c.editor.params, true), 88200);
        EXPECT_EQ(r.start, c.shifted) << c.editor.name;
    }
}

TEST(LayerEdit, MarkerChoiceBreaksTiesPerEditor)
{
    using M = le::Marker;
    struct Case {
        const char* what;
        int frame, loopStart, loopEnd, start;
        M desktop, touch;
    };
    // The distances are absolute. At frame 200 with A 100 and Start 300 both are 100 away: the
    // desktop prefers the loop end, touch picks nothing. When A and B tie for nearest, both
    // editors pick nothing; a tie between the two farther markers doesn't matter, as with Start 20
    // away and A and B both 400.
    const std::vector<Case> cases = {
        {"nearest A", 110, 100, 900, 500, M::LoopStart, M::LoopStart},
        {"nearest B", 880, 100, 900, 500, M::LoopEnd, M::LoopEnd},
        {"nearest Start", 520, 100, 900, 500, M::Start, M::Start},
        {"dA = dS < dB", 200, 100, 900, 300, M::LoopStart, M::None},
        {"dB = dS < dA", 800, 100, 900, 700, M::LoopEnd, M::None},
        {"dA = dB < dS", 500, 400, 600, 0, M::None, M::None},
        {"dA = dB > dS", 500, 100, 900, 480, M::Start, M::Start},
        {"all three equal", 500, 500, 500, 500, M::None, M::None},
    };
    for (const Case& c : cases) {
        const VelmoraLayerMapRow r = row(c.loopStart, c.loopEnd, c.start);
        EXPECT_EQ(le::chooseMarker(le::desktop().ties, c.frame, r), c.desktop) << "desktop: " << c.what;
        EXPECT_EQ(le::chooseMarker(le::touch().ties, c.frame, r), c.touch) << "touch: " << c.what;
    }
}

TEST(LayerEdit, PointerAndMarkerSpansPerEditor)
{
    // Desktop 400 px wide (s = 400/750, W = 360): the pointer formula keeps
    // its offset of s, the markers start at 0. Touch at half scale: the
    // sample area spans 10 + 320 px.
    const float sDesk = 400.0f / 750.0f;
    const le::Span deskPointer = le::pointerSpan(le::desktop(), 400, sDesk);
    const le::Span deskMarkers = le::markerSpan(le::desktop(), 400, sDesk);
    // 400/750 has no exact float value, so the desktop results need a tolerance. The touch scale
    // of 0.5 is exact and can be compared with EXPECT_EQ.
    EXPECT_NEAR(deskPointer.left, 0.5333, 1e-3);
    EXPECT_NEAR(deskPointer.width, 360.0, 1e-4);
    EXPECT_EQ(deskMarkers.left, 0.0);
    const le::Span touchPointer = le::pointerSpan(le::touch(), 375, 0.5f);
    const le::Span touchMarkers = le::markerSpan(le::touch(), 375, 0.5f);
    EXPECT_EQ(touchPointer.left, 10.0);
    EXPECT_EQ(touchPointer.width, 320.0);
    EXPECT_EQ(touchMarkers.left, 10.0);

    // Each case checks both directions: x to a frame through span, and markerAt to a pixel through
    // markers.
    struct Case {
        const char* what;
        le::Span span;
        le::Span markers;
        double x;
        int frames;
        int frame;
        int markerAt;
        int markerX;
    };
    // The pointer's x is cut to a whole pixel first: 180.7 becomes 180, and (180 - 0.533) / 360 *
    // 3600 = 1794.67 gives 1794. Left of the span the frame goes negative instead of stopping at
    // 0, as with -10 / 320 * 3200 = -100, so a caller must bound it. Markers go the other way: 10
    // + 1600 / 3200 * 320 = 170.
    const std::vector<Case> cases = {
        {"desktop middle", deskPointer, deskMarkers, 180.7, 3600, 1794, 1800, 180},
        {"desktop left edge", deskPointer, deskMarkers, 0.0, 3600, -5, 0, 0},
        {"touch middle", touchPointer, touchMarkers, 170.2, 3200, 1600, 1600, 170},
        {"touch left of the area", touchPointer, touchMarkers, 0.0, 3200, -100, 0, 10},
    };
    for (const Case& c : cases) {
        // Comparing with a filled optional also fails when no position comes back, so the result
        // needs no separate check.
        EXPECT_EQ(le::frameUnderPointer(c.x, c.frames, c.span), std::optional<int>(c.frame)) << c.what;
        EXPECT_EQ(le::markerX(c.markerAt, c.frames, c.markers), std::optional<int>(c.markerX)) << c.what;
    }

    // An empty sample or a span without width gives no position.
    for (const le::Span& s : {deskPointer, touchPointer}) {
        EXPECT_FALSE(le::frameUnderPointer(50.0, 0, s));
        EXPECT_FALSE(le::markerX(10, 0, s));
        EXPECT_FALSE(le::markerX(10, -4, s));
    }
    // A window of width 0 at scale 0 yields the span without width, which must be caught before
    // the division.
    const le::Span none = le::pointerSpan(le::desktop(), 0, 0.0f);
    EXPECT_FALSE(le::frameUnderPointer(50.0, 3600, none));
    EXPECT_FALSE(le::markerX(10, 3600, none));
}

TEST(LayerEdit, ScrollLimitsPerEditor)
{
    const le::Params& d = le::desktop();
    // Twenty notches down are more than ten rows can use, so the result is the wheel's own limit:
    // 10 rows less the 4 visible ones is 6, and 3 rows don't scroll.
    auto wheelToEnd = [&](int rows) {
        int first = 0;
        for (int k = 0; k < 20; ++k)
            first = le::wheelScroll(d, first, -120, rows);
        return first;
    };
    EXPECT_EQ(wheelToEnd(10), 6);
    EXPECT_EQ(wheelToEnd(3), 0);
    // The bar reaches row 7, one past the wheel's limit. A further notch down must leave the view
    // there instead of jumping back to 6, while a notch up moves one row as usual.
    EXPECT_EQ(le::wheelScroll(d, 7, -120, 10), 7) << "beyond the wheel's limit, from the bar";
    EXPECT_EQ(le::wheelScroll(d, 7, 120, 10), 6);
    EXPECT_EQ(le::wheelScroll(d, 0, 120, 10), 0);
    EXPECT_EQ(le::wheelScroll(d, 4, 0, 10), 4);

    struct BarCase {
        double y;
        int height, rows;
        int expected;
    };
    // The bar spreads rows - 3 positions over its height: half of 400 px with 10 rows is 3.5, cut
    // to 3, and the bottom is 7. A y outside the bar is held to the ends, and three rows or fewer
    // give 0.
    const std::vector<BarCase> bar = {
        {400.0, 400, 10, 7}, {1e6, 400, 10, 7}, {200.0, 400, 10, 3}, {-50.0, 400, 10, 0},
        {399.0, 400, 3, 0},  {200.0, 400, 0, 0},
    };
    for (const BarCase& c : bar)
        EXPECT_EQ(le::barScroll(c.y, c.height, c.rows), std::optional<int>(c.expected)) << c.y << " " << c.rows;
    EXPECT_FALSE(le::barScroll(10.0, 0, 10)) << "no height, no position";

    const le::Params& t = le::touch();
    // One row per 15 px, so 30 px move two rows. dragScroll isn't told the number of rows, hence
    // the fixed upper limit of 99.
    EXPECT_EQ(le::dragScroll(t, 0, 30.0), 2);
    EXPECT_EQ(le::dragScroll(t, 0, 1e6), 99) << "whatever the number of rows";
    EXPECT_EQ(le::dragScroll(t, 99, 1e6), 99);
    EXPECT_EQ(le::dragScroll(t, 5, -1e6), 0);

    // The desktop shows at most 4 rows and touch 5; a shorter list shows just the rows it has.
    EXPECT_EQ(le::visibleRows(d, 10), 4);
    EXPECT_EQ(le::visibleRows(t, 10), 5);
    EXPECT_EQ(le::visibleRows(t, 3), 3);
    EXPECT_EQ(le::visibleRows(d, 0), 0);
}

TEST(LayerEdit, LoopCycleAndRowTexts)
{
    int loop = 0;
    QStringList seen;
    // Starting from 0, four steps pass through 1, 2 and 3 and return to 0, so "Loop: None" comes
    // last.
    for (int k = 0; k < 4; ++k) {
        loop = le::nextLoop(loop);
        seen << le::loopText(loop);
    }
    EXPECT_EQ(seen, (QStringList{"Loop: Forward", "Loop: Backward", "Loop: BackForth", "Loop: None"}));
    EXPECT_EQ(le::nextLoop(7), 0);
    // Adding one to INT_MAX would overflow, so the value has to be tested before it is
    // incremented.
    EXPECT_EQ(le::nextLoop(INT_MAX), 0);
    EXPECT_EQ(le::loopText(9), "Loop: ");
    EXPECT_EQ(le::loopText(-1), "Loop: ");

    struct PitchCase {
        int mode;
        double base;
        int note;
        const char* text;
    };
    // Frequencies carry six significant digits, so large ones switch to exponent form. The octave
    // is note / 12 - 1: 60 gives C4, 0 gives C-1, and 127 gives 10 - 1 = 9 with remainder 7, a G.
    const std::vector<PitchCase> pitch = {
        {0, 440.0, 60, "Base Frequency: 440"},
        {0, 261.625565, 60, "Base Frequency: 261.626"},
        {0, 1234567.0, 60, "Base Frequency: 1.23457e+06"},
        {1, 440.0, 60, "MIDI Note: 60 (C4)"},
        {1, 440.0, 70, "MIDI Note: 70 (B\u266D4)"},
        {1, 440.0, 0, "MIDI Note: 0 (C-1)"},
        {1, 440.0, 127, "MIDI Note: 127 (G9)"},
        {2, 440.0, 60, ""},
    };
    for (const PitchCase& c : pitch) {
        VelmoraLayerMapRow r;
        r.baseFrequency = c.base;
        r.note = c.note;
        // The flat sign isn't ASCII, so the expected text is decoded explicitly as UTF-8.
        EXPECT_EQ(le::pitchText(r, c.mode), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(le::volumeText(1.0f), "Vol 127");
    EXPECT_EQ(le::volumeText(0.5f), "Vol 63");
    // Converting NaN or a value beyond int's range to int is undefined in C++, so volumeSteps must
    // settle both first. It doesn't stop at 127: the 0 to 1 bound belongs to dragVolume.
    EXPECT_EQ(le::volumeSteps(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(le::volumeSteps(1e30f), INT_MAX);
}
