// The touch elements: their hit test, the touch cycles of the interactive
// kinds, what they paint, and an open list that keeps its touches from the
// elements under it.

#include "TouchTestSupport.h"

#include "touchui/VelmoraUIElementButton.h"
#include "touchui/VelmoraUIElementMatrix.h"
#include "touchui/VelmoraUIElementNumberField.h"
#include "touchui/VelmoraUIElementPopDown.h"
#include "touchui/VelmoraUIElementSlider.h"
#include "touchui/VelmoraUIElementSliderH.h"
#include "touchui/VelmoraUIElementToggle.h"
#include "touchui/VelmoraUIText.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <algorithm>

using namespace touchtest;

namespace {

// The selection is set after construction, so a test can start from an item other than the first.
// The entry count is the number of items.
VelmoraParameter choices(const char* name, const QStringList& items, int selection = 0)
{
    VelmoraParameter p(info(4, 0, 0, items.size(), name), items);
    p.setSelection(selection);
    return p;
}

// One entry with a range; the default range 0 to 127 is what the slider tests clamp against.
VelmoraParameter number(const char* name, float value, float min = 0, float max = 127)
{
    return VelmoraParameter(info(0, min, max, 1, name), value);
}

// The counts matter to the tests below: with rows of 50 from y 100, six items end at y 400 and
// twelve at y 700.
const QStringList kSix = {"C", "D", "E", "F", "G", "A"};
const QStringList kTwelve = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Draws the element once at the given scale so that it answers touches.
template <typename E>
void drawAt(E& element, float scale)
{
    // The picture is dropped; what counts is the geometry the element keeps from the draw. Drawing
    // again at another scale replaces it.
    QImage image = canvas(geometryAt(scale));
    paintOn(image, element, geometryAt(scale));
}

TEST(Element, InsideIncludesLeftAndTopEdgesOnly)
{
    // The element has to be drawn before it can be hit, so the first check runs ahead of any
    // drawAt.
    RecordingView view;
    auto* button = view.add<VelmoraUIElementButton>(100, 200, 50, 40, choices("B", {"b"}), "B", palette());
    EXPECT_FALSE(button->Inside(QPointF(120, 220))) << "nothing is inside before the first Draw";

    // A probe is a design point scaled to pixels, then nudged by a fraction
    // of a pixel: the box spans 100..150 x 200..240 design units.
    struct Probe {
        // The design point is multiplied by the scale, the nudge is not. At scale 0.5 the point
        // 150 with nudge -0.1 becomes 74.9, just inside the right edge at 75.
        double x, nudgeX, y, nudgeY;
        bool inside;
    };
    const std::vector<Probe> probes = {
        {100, 0, 200, 0, true},      // top left corner
        {150, -0.1, 240, -0.1, true}, // just short of the bottom right corner
        {125, 0, 220, 0, true},
        {150, 0, 220, 0, false},     // right edge
        {125, 0, 240, 0, false},     // bottom edge
        {150, 0, 240, 0, false},
        {100, -0.1, 220, 0, false},  // just left of the left edge
        {125, 0, 200, -0.1, false},  // just above the top edge
        {0, -1, 0, -1, false},
    };
    // The same button is drawn again at half size, so the second round also shows that the old box
    // is gone: (125, 220) becomes (62.5, 110), which lies outside the full-size box but inside the
    // new one.
    for (float scale : {1.0f, 0.5f}) {
        drawAt(*button, scale);
        for (const Probe& p : probes) {
            const QPointF at(p.x * scale + p.nudgeX, p.y * scale + p.nudgeY);
            SCOPED_TRACE(testing::Message() << "scale " << scale << " at " << at.x() << ", " << at.y());
            EXPECT_EQ(button->Inside(at), p.inside);
        }
    }
}

TEST(Element, ButtonCountsAReleaseAnywhereAfterAPressInside)
{
    RecordingView view;
    auto* button = view.add<VelmoraUIElementButton>(100, 100, 200, 80, choices("Go", {"one", "two", "three"}),
                                                    "Go", palette());
    drawAt(*button, 1.0f);

    // The third argument of touch is the phase: 0 presses, 1 moves, 2 releases. A fourth one tells
    // fingers apart.
    button->Edit(touch(200, 300, 2), {});
    EXPECT_TRUE(view.received.empty()) << "a release without a press";

    button->Edit(touch(150, 120, 0), {});
    EXPECT_EQ(button->getState(), 1);
    button->Edit(touch(160, 130, 0), {});  // a second press while pressed changes nothing
    button->Edit(touch(150, 150, 1), {});
    EXPECT_TRUE(view.received.empty());
    // Once armed, the button does not look at where the release falls or which finger makes it. A
    // change that tests the position here would lose this report.
    button->Edit(touch(600, 900, 2, 5), {});  // far outside, another finger
    ASSERT_EQ(view.received.size(), 1u);
    EXPECT_EQ(view.received[0].getName(), "Go");
    // The selection started at 0, so one full press and release reports 1.
    EXPECT_EQ(view.received[0].getSelection(), 1);
    EXPECT_EQ(button->getState(), 0);

    // The release that follows is inside the box, which is not enough without a press inside
    // before it.
    button->Edit(touch(50, 50, 0), {});  // a press outside arms nothing
    button->Edit(touch(150, 120, 2), {});
    EXPECT_EQ(view.received.size(), 1u);
}

TEST(Element, ToggleStepsOnThePressAndOnlyOnce)
{
    // Unlike the button, the toggle reports at the press; the release just ends the hold.
    RecordingView view;
    auto* toggle = view.add<VelmoraUIElementToggle>(0, 0, 200, 100, choices("Mode", {"A", "B"}), "Mode", palette());
    drawAt(*toggle, 1.0f);

    toggle->Edit(touch(50, 50, 0), {});
    ASSERT_EQ(view.received.size(), 1u);
    EXPECT_EQ(view.received[0].getSelection(), 1);
    toggle->Edit(touch(60, 60, 0), {});
    EXPECT_EQ(view.received.size(), 1u) << "held: a second press is ignored";
    // Released outside the box on purpose: the hold must end there too, or the next press would be
    // ignored like the one before.
    toggle->Edit(touch(700, 700, 2), {});
    EXPECT_EQ(view.received.size(), 1u) << "the release reports nothing";
    toggle->Edit(touch(50, 50, 0), {});
    ASSERT_EQ(view.received.size(), 2u);
    // With two items the step after the last one wraps from 1 back to 0.
    EXPECT_EQ(view.received[1].getSelection(), 0);
}

// One gesture and the value it must report. The last touch has to be the release, because runDrags
// expects the single report there and none before.
struct Drag {
    const char* what;
    std::vector<VelmoraPoint> touches;
    float value;
};

template <typename Slider>
void runDrags(const std::vector<Drag>& drags)
{
    // Each gesture gets a new view and slider starting at 10, so no value carries over from one
    // case to the next. The box spans x 100 to 200 and y 100 to 700.
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.what);
        RecordingView view;
        auto* slider = view.add<Slider>(100, 100, 100, 600, number("Vol", 10.0f), "Vol", palette());
        drawAt(*slider, 1.0f);
        for (size_t k = 0; k < d.touches.size(); ++k) {
            slider->Edit(d.touches[k], {});
            if (k + 1 < d.touches.size()) {
                EXPECT_TRUE(view.received.empty()) << "reported before the release";
            }
        }
        ASSERT_EQ(view.received.size(), 1u);
        EXPECT_FLOAT_EQ(view.received[0].getFValue(), d.value);
        // Back to 0 after the release, so the slider is ready for another press.
        EXPECT_EQ(slider->getState(), 0);
    }
}

TEST(Element, VerticalSliderDragsFifteenPixelsPerUnit)
{
    // Upwards raises the value: from y 400 to 370 is 30 px, or 2 units, so 10 becomes 12. Going
    // 300 px down would give 10 - 20 = -10, which is held at 0, and 3400 px up is held at 127.
    // Sideways movement has no effect.
    runDrags<VelmoraUIElementSlider>({
        {"30 px up", {touch(150, 400, 0), touch(150, 385, 1), touch(150, 370, 1), touch(150, 370, 2)}, 12.0f},
        {"300 px down", {touch(150, 400, 0), touch(150, 700, 1), touch(800, 1200, 2)}, 0.0f},
        {"up past the top", {touch(150, 400, 0), touch(150, -3000, 1), touch(150, -3000, 2)}, 127.0f},
        {"pressed and released", {touch(150, 400, 0), touch(150, 400, 2)}, 10.0f},
        {"sideways only", {touch(150, 400, 0), touch(450, 400, 1), touch(450, 400, 2)}, 10.0f},
    });
}

TEST(Element, HorizontalSliderDragsFifteenPixelsPerUnit)
{
    // The same tall box, but now x counts: 30 px to the right adds 2 units, 300 px to the left
    // would reach -10 and is held at 0, and vertical movement has no effect.
    runDrags<VelmoraUIElementSliderH>({
        {"30 px right", {touch(150, 400, 0), touch(180, 400, 1), touch(180, 400, 2)}, 12.0f},
        {"300 px left", {touch(150, 400, 0), touch(-150, 400, 1), touch(-150, 400, 2)}, 0.0f},
        {"up only", {touch(150, 400, 0), touch(150, 100, 1), touch(150, 100, 2)}, 10.0f},
    });
}

TEST(Element, SliderIgnoresTouchesThatDidNotStartInside)
{
    RecordingView view;
    auto* slider = view.add<VelmoraUIElementSlider>(100, 100, 100, 600, number("Vol", 10.0f), "Vol", palette());
    drawAt(*slider, 1.0f);
    // x 500 is right of the box. The move and release after it are inside, and had the drag been
    // taken up, 300 px upwards would have made the value 30.
    slider->Edit(touch(500, 400, 0), {});
    slider->Edit(touch(150, 100, 1), {});
    slider->Edit(touch(150, 100, 2), {});
    EXPECT_TRUE(view.received.empty());
    // The slider's own value is checked as well, since a change without a report would not show in
    // the view.
    EXPECT_FLOAT_EQ(slider->getParameter().getFValue(), 10.0f);
}

// A pop-down at (100, 100, 200, 50): item i spans y 100 + 50 i .. 150 + 50 i.
struct PopDownFixture {
    RecordingView view;
    VelmoraUIElementPopDown* popDown = nullptr;

    explicit PopDownFixture(float scale = 1.0f, VelmoraUISelectionType type = VelmoraUISelectionList)
    {
        // Drawn at once, so a test can send touches right after building the fixture.
        popDown = view.add<VelmoraUIElementPopDown>(100, 100, 200, 50, choices("Key", kTwelve), "Key", palette(),
                                                    type);
        drawAt(*popDown, scale);
    }
    void send(std::initializer_list<VelmoraPoint> touches)
    {
        // Touches go straight to the pop-down and not through the view, so the routing between
        // elements plays no part here.
        for (const VelmoraPoint& p : touches)
            popDown->Edit(p, {});
    }
};

TEST(Element, PopDownChoosesTheItemDraggedTo)
{
    PopDownFixture f;
    // The press alone opens the list; nothing is reported until a finger lifts.
    f.send({touch(200, 120, 0)});
    EXPECT_TRUE(f.popDown->isOpen());
    f.send({touch(200, 180, 1), touch(200, 275, 1)});
    EXPECT_TRUE(f.view.received.empty());
    // y 275 gives (275 - 100) / 50 = 3.5, which is item 3. After a drag the release both chooses
    // and closes.
    f.send({touch(200, 275, 2)});
    EXPECT_FALSE(f.popDown->isOpen());
    ASSERT_EQ(f.view.received.size(), 1u);
    EXPECT_EQ(f.view.received[0].getSelection(), 3);
    EXPECT_EQ(f.view.received[0].getName(), "Key");
}

TEST(Element, TappedPopDownWaitsForATapOnAnItem)
{
    PopDownFixture f;
    // Press and release at the same point on the box count as a tap, and the list then waits for a
    // second touch.
    f.send({touch(200, 120, 0), touch(200, 120, 2)});
    EXPECT_TRUE(f.popDown->isOpen()) << "lifted on the box without dragging";
    EXPECT_TRUE(f.view.received.empty());
    f.send({touch(700, 1000, 0), touch(700, 1000, 2)});
    EXPECT_TRUE(f.popDown->isOpen()) << "a tap outside the list leaves it open";
    f.send({touch(200, 380, 0)});
    EXPECT_TRUE(f.view.received.empty()) << "the press of the tap only highlights";
    // y 380 gives (380 - 100) / 50 = 5.6, so item 5 is reported, and at the release rather than
    // the press.
    f.send({touch(200, 380, 2)});
    EXPECT_FALSE(f.popDown->isOpen());
    ASSERT_EQ(f.view.received.size(), 1u);
    EXPECT_EQ(f.view.received[0].getSelection(), 5);
}

TEST(Element, PopDownItemUnderTheListsLowerEdgeIsTheLast)
{
    // With a scale that puts the list's lower edge between two pixel rows,
    // a point in the last pixel row but past that edge lies in the list by
    // the truncated test and one item past the last by the untruncated one.
    const float bottom = 412.5f;  // pixels: twelve items of 50 from y 100 end at 700 design units
    // About 0.589, so a row is 29.46 px high and the list starts at y 58.93. The touch at 412.9 is
    // then (412.9 - 58.93) / 29.46 = 12.01 rows down: index 12, one more than the last valid index
    // 11.
    const float scaleY = bottom / 700.0f;
    RecordingView view;
    auto* popDown = view.add<VelmoraUIElementPopDown>(100, 100, 200, 50, choices("Key", kTwelve), "Key", palette(),
                                                      VelmoraUISelectionList);
    VelmoraUIGeometry g{1.0f, scaleY, 750, 800, 17};
    QImage image(750, 800, QImage::Format_RGB32);
    paintOn(image, *popDown, g);

    // Five pixels below the top of the box, to open the list with a tap.
    const double y = 100 * scaleY + 5;
    popDown->Edit(touch(200, y, 0), {});
    popDown->Edit(touch(200, y, 2), {});
    ASSERT_TRUE(popDown->isOpen());
    // Makes sure the point counts as inside the list; otherwise the tap would be one outside it
    // and would not reach the case tested here.
    ASSERT_TRUE(popDown->InsideSelection(QPointF(200, 412.9)));
    popDown->Edit(touch(200, 412.9, 0), {});
    popDown->Edit(touch(200, 412.9, 2), {});
    ASSERT_EQ(view.received.size(), 1u);
    // The index is held to the last item instead of running past the end of the twelve.
    EXPECT_EQ(view.received[0].getSelection(), 11);
}

TEST(Element, PopDownFollowsOnlyTheFingerThatOpenedIt)
{
    PopDownFixture f;
    // Finger 1 opens the list, then finger 2 moves to and lifts from item 3. The list neither
    // closes nor reports, and the selection stays at 0.
    f.send({touch(200, 120, 0, 1), touch(200, 275, 1, 2), touch(200, 275, 2, 2)});
    EXPECT_TRUE(f.popDown->isOpen());
    EXPECT_TRUE(f.view.received.empty());
    EXPECT_EQ(f.popDown->getParameter().getSelection(), 0);
}

TEST(Element, SetParameterAndSelectionEmitNothing)
{
    PopDownFixture f;
    // Changes made by the program are not reported back, so a page can update an element without
    // receiving its own change as if it were a touch.
    f.popDown->setParameterSelection(4);
    f.popDown->setParameter(choices("Octave", {"1", "2", "3"}, 2));
    EXPECT_TRUE(f.view.received.empty());
    EXPECT_EQ(f.popDown->getName(), "Octave");
    // The display name is the one given at construction; the new parameter replaces the name but
    // not this label.
    EXPECT_EQ(f.popDown->getDisplayName(), "Key");
    EXPECT_EQ(f.popDown->getParameter().getSelection(), 2);
}

// --- what the elements paint -------------------------------------------------

TEST(ElementPixels, ButtonBodyIsFillIdleAndAccentPressed)
{
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        RecordingView view;
        auto* button = view.add<VelmoraUIElementButton>(100, 100, 200, 80, choices("Go", {"Go"}), "Go", palette());
        const VelmoraUIGeometry g = geometryAt(scale);
        // A point 20 units from the left edge and 15 from the top; at half scale it is pixel (60,
        // 57).
        const int px = int(120 * scale);
        const int py = int(115 * scale);
        EXPECT_EQ(pixel(paint(*button, g), px, py), palette().fill);
        // Touches are in pixels, so the design point has to be scaled along with the drawing.
        button->Edit(touch(150 * scale, 120 * scale, 0), {});
        const QImage pressed = paint(*button, g);
        EXPECT_EQ(pixel(pressed, px, py), palette().accent);
        // marker() is the canvas colour before painting, so finding it shows that the element left
        // this pixel alone. x 90 is ten units left of the box.
        EXPECT_EQ(pixel(pressed, int(90 * scale), py), marker()) << "nothing drawn outside the box";
    }
}

TEST(ElementPixels, SliderBarRisesFromTheTrackBottomByItsNormal)
{
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        RecordingView view;
        // n = 0.5 at (300, 200, 100, 500): track 250..650, bar from 450 down to 650.
        auto* slider = view.add<VelmoraUIElementSlider>(300, 200, 100, 500, number("Vol", 63.5f), "Vol", palette());
        const QImage image = paint(*slider, geometryAt(scale));
        const int cx = int(350 * scale);
        // The bar below this line is painted in fill and the track above it in accent. The probes
        // keep 4 px away from the line, so rounding at half scale, where it lies at y 225, does
        // not decide the result.
        const int top = int(450 * scale);
        EXPECT_EQ(pixel(image, cx, top + 4), palette().fill);
        EXPECT_EQ(pixel(image, cx, int(640 * scale)), palette().fill);
        EXPECT_EQ(pixel(image, cx, top - 4), palette().accent);
        // The top 50 units of the slider belong to the label, above the track.
        EXPECT_EQ(pixel(image, int(310 * scale), int(205 * scale)), palette().background) << "label band";
    }
}

TEST(ElementPixels, MatrixDrawsEqualBarsToNinetyPercent)
{
    RecordingView view;
    // 20 entries at the maximum over (0, 100, 750, 500): bars of 37.5 rise to y 150.
    auto* matrix = view.add<VelmoraUIElementMatrix>(0, 100, 750, 500, VelmoraParameter(info(0, 0, 127, 20, "Linear"),
                                                                                           127.0f),
                                                    "Velocity", palette());
    const QImage image = paint(*matrix, geometryAt(1.0f));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // Columns are 750 / 20 = 37.5 wide, so the centres run from x 18 for the first bar to x
        // 731 for the last.
        const int centre = int(37.5 * i + 18.75);
        // The maximum fills 90 percent of the height: 600 - 0.9 * 500 = 150. y 155 is just inside
        // the bar, y 590 near its foot and y 145 just above it.
        EXPECT_EQ(pixel(image, centre, 155), palette().accent);
        EXPECT_EQ(pixel(image, centre, 590), palette().accent);
        EXPECT_EQ(pixel(image, centre, 145), palette().background);
    }
    // Each bar's outline falls on the column borders, so the bars are equal.
    for (int i = 1; i < 20; ++i)
        EXPECT_NE(pixel(image, int(37.5 * i), 400), palette().accent) << "border " << i;
}

TEST(ElementPixels, MatrixDrawsNoBarForAMissingEntry)
{
    RecordingView view;
    VelmoraParameter curve(info(0, 0, 127, 20, "Short"), 127.0f);
    // The info still promises 20 entries while the data holds 10. The matrix must draw by what is
    // there and not read past the data.
    curve.setData(std::vector<VelmoraParameterData>(10, {127.0f, 127.0f, {}}));
    auto* matrix = view.add<VelmoraUIElementMatrix>(0, 100, 750, 500, curve, "Velocity", palette());
    const QImage image = paint(*matrix, geometryAt(1.0f));
    // Column 5 is still where it would be with all 20 entries: the widths follow the promised
    // count, not the data.
    EXPECT_EQ(pixel(image, int(37.5 * 5 + 18), 400), palette().accent);
    for (int i = 10; i < 20; ++i) {
        SCOPED_TRACE(i);
        const int centre = int(37.5 * i + 18.75);
        EXPECT_EQ(pixel(image, centre, 400), palette().background);
        // y 700 is below the box, which ends at 600.
        EXPECT_EQ(pixel(image, centre, 700), marker()) << "nothing below the box";
    }
}

TEST(ElementPixels, OpenListIsDrawnInsteadOfTheBox)
{
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        RecordingView view;
        auto* popDown = view.add<VelmoraUIElementPopDown>(100, 100, 200, 50, choices("Key", {"C", "D", "E", "F"}, 1),
                                                          "Key", palette(), VelmoraUISelectionList);
        const VelmoraUIGeometry g = geometryAt(scale);
        auto at = [scale](int x, int y) { return QPoint(int(x * scale), int(y * scale)); };
        const QImage closed = paint(*popDown, g);
        EXPECT_EQ(closed.pixelColor(at(110, 110)), palette().fill);
        // Closed, the element covers just y 100 to 150, so y 210 is untouched canvas; open, the
        // same place belongs to the list.
        EXPECT_EQ(closed.pixelColor(at(110, 210)), marker());

        // The press falls on the row of item 0, yet the highlight is expected on item 1, the
        // current selection.
        popDown->Edit(touch(150 * scale, 120 * scale, 0), {});
        const QImage open = paint(*popDown, g);
        EXPECT_EQ(open.pixelColor(at(110, 110)), palette().fill) << "item 0 is a plain item";
        EXPECT_EQ(open.pixelColor(at(110, 160)), palette().accent) << "item 1 is highlighted";
        EXPECT_EQ(open.pixelColor(at(110, 260)), palette().fill);
        // Four rows of 50 end at y 300, so y 310 must be untouched.
        EXPECT_EQ(open.pixelColor(at(110, 310)), marker()) << "below the four items";
    }
}

TEST(ElementPixels, ValueBoxShowsOneAreaWithoutHighlight)
{
    // The fixture's twelve choices still set the height of the open area: it runs from y 100 to
    // 700, so y 690 is in it and y 710 is not.
    PopDownFixture f(1.0f, VelmoraUISelectionValueBox);
    f.send({touch(150, 120, 0)});
    const QImage open = paint(*f.popDown, geometryAt(1.0f));
    EXPECT_EQ(pixel(open, 110, 160), palette().fill);
    EXPECT_EQ(pixel(open, 110, 690), palette().fill);
    EXPECT_EQ(pixel(open, 110, 710), marker());
}

TEST(ElementPixels, NumberFieldKeepsNothingAndDrawsNothing)
{
    RecordingView view;
    // The field covers the whole canvas, so even the centre pixel would show if anything were
    // painted.
    auto* field = view.add<VelmoraUIElementNumberField>(0, 0, 750, 1334, number("N", 5.0f), "N", palette());
    const QImage image = paint(*field, geometryAt(1.0f));
    EXPECT_EQ(pixel(image, 375, 667), marker());
    field->Edit(touch(375, 667, 0), {});
    field->Edit(touch(375, 667, 2), {});
    EXPECT_TRUE(view.received.empty());
    // The parameter passed in was named "N", so an empty name shows that it was not stored.
    EXPECT_TRUE(field->getName().isEmpty());
}

// --- an open list over other elements -----------------------------------------

TEST(ElementRouting, TappingAnItemOfAnOpenListLeavesTheButtonUnderItAlone)
{
    RecordingView view;
    auto* popDown = view.add<VelmoraUIElementPopDown>(100, 100, 200, 50, choices("Key", kSix), "Key", palette(),
                                                      VelmoraUISelectionList);
    // The button takes up y 250 to 300, exactly the row of item 3 when the list is open.
    auto* button = view.add<VelmoraUIElementButton>(100, 250, 200, 50, choices("Panic", {"Panic"}), "Panic",
                                                    palette());
    // Painting the view draws both elements, which each need before they can be hit.
    paint(view, geometryAt(1.0f));

    // Open by a tap on the box, then tap item 3, which lies over the button.
    for (const VelmoraPoint& p : {touch(200, 120, 0), touch(200, 120, 2), touch(200, 275, 0), touch(200, 275, 2)})
        view.Edit(p, {});
    ASSERT_EQ(view.received.size(), 1u);
    EXPECT_EQ(view.received[0].getName(), "Key");
    EXPECT_EQ(view.received[0].getSelection(), 3);
    // An idle button shows that neither the press nor the release on the list got through to it.
    EXPECT_EQ(button->getState(), 0);
    EXPECT_FALSE(popDown->isOpen());

    // With the list closed, the same tap reaches the button.
    view.Edit(touch(200, 275, 0), {});
    view.Edit(touch(200, 275, 2), {});
    ASSERT_EQ(view.received.size(), 2u);
    EXPECT_EQ(view.received[1].getName(), "Panic");
}

TEST(ElementRouting, OpenListAtFindsOnlyPressesInAnOpenList)
{
    RecordingView view;
    // Open, the lists overlap: the lower one covers y 100 to 400, the upper one y 200 to 500.
    auto* lower = view.add<VelmoraUIElementPopDown>(100, 100, 200, 50, choices("A", kSix), "A", palette(),
                                                    VelmoraUISelectionList);
    auto* upper = view.add<VelmoraUIElementPopDown>(100, 200, 200, 50, choices("B", kSix), "B", palette(),
                                                    VelmoraUISelectionList);
    paint(view, geometryAt(1.0f));
    // The point is on the upper pop-down's box, but a closed box is not an open list.
    EXPECT_EQ(VelmoraUIView::openListAt(view.elements, touch(200, 220, 0)), nullptr) << "both closed";

    lower->Edit(touch(200, 120, 0), {});
    lower->Edit(touch(200, 120, 2), {});
    // Sent to the element itself, because y 220 now also lies in the list the lower one has open,
    // and a press routed by the view would go there.
    upper->Edit(touch(200, 220, 0), {});
    upper->Edit(touch(200, 220, 2), {});
    EXPECT_EQ(VelmoraUIView::openListAt(view.elements, touch(200, 130, 0)), lower);
    // y 320 is in both lists. The element added later is drawn on top, so it has to win the touch
    // as well.
    EXPECT_EQ(VelmoraUIView::openListAt(view.elements, touch(200, 320, 0)), upper) << "the one drawn last";
    EXPECT_EQ(VelmoraUIView::openListAt(view.elements, touch(200, 320, 1)), nullptr) << "not the start of a touch";
    EXPECT_EQ(VelmoraUIView::openListAt(view.elements, touch(400, 320, 0)), nullptr) << "beside the lists";
}

// --- the page base ---------------------------------------------------------------

TEST(ElementRouting, BasePageLogsWhatItsElementsReport)
{
    // The plain base class, not the recording one, so its own Receive is what runs. The slider is
    // declared after the page and is therefore destroyed before it.
    VelmoraUIView page;
    VelmoraUIElementSlider slider(&page, 100, 100, 100, 600, number("Vol", 10.0f), "Vol", palette());
    drawAt(slider, 1.0f);
    // Emptied after drawing, so the log holds just what the touches cause.
    clearLog();
    for (const VelmoraPoint& p : {touch(150, 400, 0), touch(150, 370, 1), touch(150, 370, 2)})
        slider.Edit(p, {});
    // 30 px up from 10 is 12, logged once at the release and without decimals.
    EXPECT_EQ(log(), QStringList{"Received Vol : 12"});

    clearLog();
    VelmoraParameterInfo gain = info(1, 0, 4, 1, "Gain");
    page.Receive(VelmoraParameter(gain, 2.5f));
    page.Receive(VelmoraParameter());
    // A default parameter has an empty name, hence the two spaces, and logs -1 as its value.
    EXPECT_EQ(log(), (QStringList{"Received Gain : 2.5", "Received  : -1"}));
}

TEST(ElementRouting, PagesDeleteTheirElementsLastFirst)
{
    RecordingView view;
    std::vector<int> deleted;
    for (int i = 0; i < 4; ++i) {
        auto* b = view.add<VelmoraUIElementButton>(0, 100 * i, 100, 100, choices("B", {"b"}), "B", palette());
        // Qt emits destroyed from the QObject destructor, which records the order. The lambda
        // writes to a local vector that goes away before the view does, so the elements have to be
        // deleted while this test is still running.
        QObject::connect(b, &QObject::destroyed, [&deleted, i] { deleted.push_back(i); });
    }
    VelmoraUIView::deleteElements(view.elements);
    EXPECT_EQ(deleted, (std::vector<int>{3, 2, 1, 0}));
    // The list is emptied too, so no pointer to a deleted element stays behind.
    EXPECT_TRUE(view.elements.empty());
}

// --- the gallery ----------------------------------------------------------------

// Labels wider than their box in the page font (as the pages' own labels
// are, in the font sizes of this platform) are drawn smaller and whole. The
// label's ink is what differs from the same elements drawn without labels: it
// must not reach the sides of its box, where a cut text ends.
TEST(ElementPixels, LongLabelsShowWholeInASmallerSize)
{
    struct Case {
        const char* label;
        QRect band; // design units: the part of the element that holds the label
    };
    // A band covers just the label's part: for the sliders the strip at the top or the left end,
    // for the toggle its upper half, for the button the whole box.
    const std::vector<Case> cases = {
        {"Sampler", QRect(5, 80, 80, 50)},
        {"Default Control", QRect(50, 610, 120, 60)},
        {"Flush Previous", QRect(200, 145, 160, 60)},
        {"Velocity Scaler", QRect(125, 220, 150, 50)},
    };
    // Both views get the same elements, values and selections, so the label's ink is the one thing
    // that can differ between the two pictures.
    const auto build = [](RecordingView& view, bool labelled) {
        const auto text = [labelled](const char* t) { return labelled ? QString::fromUtf8(t) : QString(); };
        view.add<VelmoraUIElementSlider>(5, 80, 80, 500, number("Vol", 50.0f, 0, 50), text("Sampler"), palette());
        view.add<VelmoraUIElementToggle>(50, 610, 120, 120, choices("T", {"None", "CC"}), text("Default Control"),
                                         palette());
        // The button shows the text of its item and not its display name, so the label is passed
        // as the item here.
        view.add<VelmoraUIElementButton>(200, 145, 160, 60, choices("Flush", {text("Flush Previous")}), "Flush",
                                         palette());
        view.add<VelmoraUIElementSliderH>(125, 220, 500, 50, number("VelGain", 1.0f, 0, 4), text("Velocity Scaler"),
                                          palette());
    };
    RecordingView labelled;
    RecordingView bare;
    build(labelled, true);
    build(bare, false);
    // At smaller scales the shortest of these texts reach the smallest size.
    for (float scale : {1.0f, 0.75f}) {
        const QImage with = paint(labelled, geometryAt(scale));
        const QImage without = paint(bare, geometryAt(scale));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(scale));
            const QRect band(int(float(c.band.x()) * scale), int(float(c.band.y()) * scale),
                             int(float(c.band.width()) * scale), int(float(c.band.height()) * scale));
            // The bounds start the wrong way round, so the first differing pixel sets both. If
            // nothing differs, right - left stays negative and the check that the label is drawn
            // fails.
            int left = band.right();
            int right = band.left();
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    if (with.pixel(x, y) != without.pixel(x, y)) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            EXPECT_GT(right - left, band.width() / 3) << "the label is drawn";
            // At least the two outermost pixel columns on each side must be free of ink; a clipped
            // text would run into them.
            EXPECT_GT(left, band.left() + 1) << "cut at the left";
            EXPECT_LT(right, band.right() - 1) << "cut at the right";
        }
    }
}

// The fitted font: the page font where the text fits, else smaller until it
// fits the box both ways, never below the smallest size.
TEST(ElementPixels, FittedFontKeepsWhatFitsAndShrinksWhatDoesNot)
{
    struct Case {
        const char* what;
        QString text;
        QRect box;
        QFont base;
        // True when the base font must come back unchanged.
        bool keeps;
    };
    QFont pixels(QStringLiteral("Arial"));
    // A font set in pixels has no point size (Qt returns -1), so the shrinking must also work from
    // a base font of this kind.
    pixels.setPixelSize(30);
    const std::vector<Case> cases = {
        {"short", "CC Nro", QRect(0, 0, 120, 40), QFont(QStringLiteral("Arial"), 17), true},
        {"wide", "Velocity Scaler", QRect(0, 0, 150, 50), QFont(QStringLiteral("Arial"), 17), false},
        {"two lines in a low box", "Record\nOff", QRect(0, 0, 160, 30), QFont(QStringLiteral("Arial"), 17), false},
        {"pixel font", "Flush Previous", QRect(0, 0, 100, 60), pixels, false},
        {"empty", "", QRect(0, 0, 10, 10), QFont(QStringLiteral("Arial"), 17), true},
        {"no room", "A", QRect(0, 0, 3, 10), QFont(QStringLiteral("Arial"), 17), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QFont f = VelmoraUIText::fittedFont(c.base, c.box, c.text);
        if (c.keeps) {
            // Besides a short text, this covers an empty one and a box 3 wide, which also keep the
            // base font.
            EXPECT_EQ(f, c.base);
            continue;
        }
        // Measured again here in the returned font, with the line break counted, so the two-line
        // text is tested for height and not just width.
        const QRectF need = QFontMetricsF(f).boundingRect(QRectF(c.box), Qt::AlignCenter, c.text);
        EXPECT_LE(need.width(), c.box.width() - 2 * VelmoraUIText::kSideRoom);
        EXPECT_LE(need.height(), c.box.height());
        // Sizes are compared in pixels because one base font is set in points and another in
        // pixels.
        EXPECT_LT(QFontInfo(f).pixelSize(), QFontInfo(c.base).pixelSize());
    }
    // A text no size could fit stops at the smallest one.
    const QFont tiny = VelmoraUIText::fittedFont(QFont(QStringLiteral("Arial"), 17), QRect(0, 0, 20, 40),
                                                 QStringLiteral("Flush Previous Flush Previous"));
    // The smallest size is kept even though the text is still too wide for 20 units: readable text
    // goes before a full fit.
    EXPECT_DOUBLE_EQ(tiny.pointSizeF(), VelmoraUIText::kSmallestSize);

    // Drawing leaves the painter's font as it was.
    QImage image(200, 60, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("Arial"), 17));
    // Read back from the painter, so the later comparison is with the font as the painter holds
    // it.
    const QFont page = painter.font();
    VelmoraUIText::drawFitted(painter, QRect(0, 0, 60, 60), QStringLiteral("Flush Previous"));
    EXPECT_EQ(painter.font(), page);
}

TEST(ElementPixels, GalleryScreenshot)
{
    RecordingView view;
    view.add<VelmoraUIElementButton>(20, 20, 220, 90, choices("Save", {"Save"}), "Save", palette());
    // The elements whose pointers are kept are touched further down; the others are shown at rest.
    auto* pressed = view.add<VelmoraUIElementButton>(260, 20, 220, 90, choices("Load", {"Load"}), "Load", palette());
    view.add<VelmoraUIElementToggle>(500, 20, 230, 90, choices("Mode", {"Automatic", "Manual"}, 1), "Sampler mode",
                                     palette());
    view.add<VelmoraUIElementSlider>(20, 140, 120, 600, number("Vol", 80.0f), "Volume", palette());
    VelmoraParameter gain(info(1, 0, 4, 1, "Gain"), 2.5f);
    view.add<VelmoraUIElementSliderH>(160, 140, 570, 90, gain, "Gain", palette());
    std::vector<VelmoraParameterData> curve;
    for (int i = 0; i < 20; ++i) {
        // A quadratic curve that ends at the maximum: entry 0 is about 0.32, entry 9 is 31.75 and
        // entry 19 is 127.
        const float v = 127.0f * float(i + 1) * float(i + 1) / 400.0f;
        curve.push_back({v, v, {}});
    }
    view.add<VelmoraUIElementMatrix>(160, 250, 570, 300, VelmoraParameter(info(0, 0, 127, 20, "Slow"), curve),
                                     "Velocity", palette());
    view.add<VelmoraUIElementPopDown>(20, 780, 220, 70, choices("Scale", {"Major", "Minor", "Blues"}, 2), "Scale",
                                      palette(), VelmoraUISelectionList);
    auto* list = view.add<VelmoraUIElementPopDown>(260, 780, 220, 70, choices("Key", kSix, 2), "Key", palette(),
                                                   VelmoraUISelectionList);
    // A number instead of a list of choices, shown by a pop-down of the value box kind.
    VelmoraParameter tempo(info(1, 0, 300, 1, "Tempo"), 120.5f);
    auto* box = view.add<VelmoraUIElementPopDown>(500, 780, 230, 70, tempo, "Tempo", palette(),
                                                  VelmoraUISelectionValueBox);
    // This first painting gives the elements their geometry; without it the presses below would
    // hit nothing.
    paint(view, geometryAt(1.0f));
    // None of the three presses is released, so the button stays pressed and both pop-downs stay
    // open in the pictures.
    pressed->Edit(touch(300, 60, 0), {});
    list->Edit(touch(300, 800, 0), {});
    box->Edit(touch(600, 800, 0), {});

    for (float scale : {1.0f, 0.5f}) {
        const QImage image = paint(view, geometryAt(scale));
        // Checks that the picture could be saved, not what it shows; judging its look is left to
        // whoever opens it.
        EXPECT_TRUE(saveScreenshot(image, scale == 1.0f ? "touch_element_gallery" : "touch_element_gallery_half"));
    }
}

} // namespace
