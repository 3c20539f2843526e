// What the hand view paints, probed at pixels of a 392 x 513 rendering.

#include "HandTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace handtest;

namespace {

// The field under everything; translucent circles are checked as blends over this colour.
const QColor kBackground(22, 22, 22);
// Equal to Qt::gray and the colour of an idle circle. The 128 gray of the delete area is
// Qt::darkGray.
const QColor kGray(160, 160, 164);
const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// A view of one device type showing one of the built-in mappings.
struct MappedHand : Hand {
    // The device type sets centres and count, the state sets types and notes, so neither call
    // undoes the other.
    MappedHand(int deviceType, const char* map, HandViewMode mode)
    {
        view.setDeviceType(deviceType);
        view.UpdateFromState(builtinState(map));
        view.setViewMode(mode);
    }
};

// A view without picture (the mat's layout) and the glove's play mapping.
struct MatHand : MappedHand {
    // Under a translucent circle lies kBackground here and not a picture, so blended colours can
    // be worked out in advance.
    explicit MatHand(const char* map = "playMode.vls", HandViewMode mode = HandViewPlay) : MappedHand(2, map, mode) {}
};

// Tests the bounding square of each circle, grown by the margin, and not the circle itself: a
// point near a corner counts as inside though it is on the field. For picking background points
// that costs a few points but lets no circle pixel through, and the margin takes in the smoothed
// edges.
bool insideAnyCircle(const VelmoraHandWidget& hand, QPoint p, int margin)
{
    const handfaces::HandScale s = handfaces::scaleFor(kWidth, kHeight);
    for (int k = 0; k < hand.nodeCount(); ++k) {
        const QRect r = handfaces::outerRect(hand.nodes()[size_t(k)], s).adjusted(-margin, -margin, margin, margin);
        if (r.contains(p))
            return true;
    }
    return false;
}

// QRect's right() and bottom() are the last pixels inside, hence the <= in the loops. The area has
// to lie within the image.
int countPixels(const QImage& image, const QRect& area, const std::function<bool(const QColor&)>& test)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixelColor(x, y)))
                ++n;
    return n;
}

} // namespace

TEST(HandPaint, IdleAndLitNotes)
{
    MatHand h;
    const int k = findNode(h.view, 0, 60);
    ASSERT_GE(k, 0);
    QImage image = h.paint();
    EXPECT_EQ(at(image, ringOf(h.node(k))), kGray);
    // Lit: green at alpha = velocity over the dark field.
    h.view.Trigger(60, true, 100, false);
    image = h.paint();
    // Velocity 100 of 255 gives a green of 100 + 22 * 155 / 255, about 113, and about 13 for red
    // and blue. near() leaves room for rounding.
    EXPECT_TRUE(near(at(image, ringOf(h.node(k))), over(QColor(0, 255, 0), 100, kBackground)))
        << at(image, ringOf(h.node(k))).name().toStdString();
    // The label is black on the circle.
    const QRect outer = handfaces::outerRect(h.node(k), handfaces::scaleFor(kWidth, kHeight));
    EXPECT_GT(countPixels(image, outer, [](const QColor& c) { return c.lightness() < 40; }), 20);
}

// A learn note is matched by its sounding number. Its red ring outranks the blue of a press, which
// then shows in the centre.
TEST(HandPaint, LearnNotesAreRedWithBlueInsideWhenPressed)
{
    for (HandViewMode mode : {HandViewSong, HandViewBand}) {
        MatHand h("playMode.vls", mode);
        // Song view set 0 labels neither note 63 nor its neighbours.
        VelmoraSensorsState state = builtinState("playMode.vls");
        state.nodes[3].note = 53;  // sounds 63 with the offset
        h.view.UpdateFromState(state);
        h.view.setTemporalOffset(10);
        MidiWindow window;
        window.notes = {Note{0, 10, 63, 100}};
        h.view.setMidiWindow(window);
        QImage image = h.paint();
        EXPECT_EQ(at(image, ringOf(h.node(3))), kRed) << int(mode);
        h.view.Trigger(63, true, 90, false);
        image = h.paint();
        EXPECT_EQ(at(image, ringOf(h.node(3))), kRed) << int(mode);
        if (mode == HandViewSong) {
            EXPECT_EQ(at(image, centreOf(h.node(3))), QColor(0, 0, 255));
        }
        // A lit node that is no learn note is blue at alpha = velocity.
        h.view.Trigger(65, true, 120, false);
        image = h.paint();
        // 65 - 10 = 55 is the stored note of the node lit above.
        const int k = findNode(h.view, 0, 55);
        // The blue works out as 120 + 22 * 135 / 255, about 132, with about 12 for red and green.
        EXPECT_TRUE(near(at(image, ringOf(h.node(k))), over(QColor(0, 0, 255), 120, kBackground))) << int(mode);
        // Without the window the learn note is gray again.
        h.view.clearMidiWindow();
        // The press is ended as well, since a lit node outside the window would be blue instead of
        // gray.
        h.view.Trigger(63, false, 0, false);
        EXPECT_EQ(at(h.paint(), ringOf(h.node(3))), kGray) << int(mode);
    }
}

TEST(HandPaint, BandTogglesAndTransposeShowTeal)
{
    MatHand h("bandMode.vls", HandViewBand);
    const int k12 = findNode(h.view, 0, 12);
    const int k21 = findNode(h.view, 0, 21);
    ASSERT_GE(k12, 0);
    ASSERT_GE(k21, 0);
    QImage image = h.paint();
    // With its toggle at 0 a control node is as gray as other idle nodes.
    EXPECT_EQ(at(image, ringOf(h.node(k12))), kGray);
    h.view.Trigger(12, true, 100, false);
    // In the band view a nonzero offset sets the toggle of note 21, so that node needs no Trigger.
    h.view.setTemporalOffset(24);
    image = h.paint();
    // The toggle flipped by note 12 survives the offset, which lights 21.
    EXPECT_EQ(at(image, ringOf(h.node(k12))), QColor(0, 100, 100));
    EXPECT_EQ(at(image, ringOf(h.node(k21))), QColor(0, 100, 100));
}

// A node can hold a sample, be lit, play and be recorded, and the checks show what outranks what:
// a play head covers the green of a lit node, and the progress of a recording covers the sample's
// colour.
TEST(HandPaint, RecorderMarksPlayHeadsAndProgress)
{
    MatHand h("recordMode.vls", HandViewRecorder);
    const int k60 = findNode(h.view, 0, 60);
    const int k62 = findNode(h.view, 0, 62);
    RecNodeData data;
    data.entries[size_t(k60)] = RecNodeSlot{true, 40, 120, 200};
    data.entries[size_t(k62)] = RecNodeSlot{true, 200, 120, 40};
    h.view.setRecNodes(data);
    QImage image = h.paint();
    const QColor slot60(40, 120, 200);
    EXPECT_EQ(at(image, ringOf(h.node(k60))), slot60);
    EXPECT_EQ(at(image, ringOf(h.node(k62))), QColor(200, 120, 40));
    const QRect outer = handfaces::outerRect(h.node(k60), handfaces::scaleFor(kWidth, kHeight));
    // The number "1" in black on the slot colour.
    EXPECT_GT(countPixels(image, outer, [](const QColor& c) { return c.lightness() < 40; }), 10);

    // Playing at 0.25: the slot colour at the bottom fading to white at the middle.
    h.view.Trigger(60, true, 100, false);
    SamplerPlayHeads heads;
    heads.heads = {{60, 0.25f}};
    h.view.getPlayHeads(heads);
    image = h.paint();
    const int bottom = outer.top() + outer.height() - 1;
    const int cx = (outer.left() + outer.right()) / 2;
    const QColor low = at(image, QPoint(cx, bottom - 3));
    // The fade runs from the bottom to the middle, so 3 pixels up is 3 over half the height, about
    // 0.1 of the way for a height near 57. The expected colour is then roughly (62, 134, 205).
    const double t = 3.0 / (0.5 * outer.height());
    const QColor expected(int(40 + t * 215), int(120 + t * 135), int(200 + t * 55));
    EXPECT_TRUE(near(low, expected, 10)) << low.name().toStdString() << " " << expected.name().toStdString();
    // This pixel lies past the end of the fade, where the circle is plain white.
    EXPECT_EQ(at(image, ringOf(h.node(k60))), kWhite);
    // Stopped, the lit node is green again.
    h.view.getPlayHeads(SamplerPlayHeads{});
    EXPECT_TRUE(near(at(h.paint(), ringOf(h.node(k60))), over(QColor(0, 255, 0), 100, kBackground)));
    // Unlit, the node of 60 goes back to its sample's colour, which the last check relies on.
    h.view.Trigger(60, false, 0, false);

    // The note being recorded fills up from black.
    h.view.recProgress(62, 0.5f);
    image = h.paint();
    const QRect outer62 = handfaces::outerRect(h.node(k62), handfaces::scaleFor(kWidth, kHeight));
    const QColor nearBottom = at(image, QPoint((outer62.left() + outer62.right()) / 2, outer62.bottom() - 2));
    EXPECT_LT(nearBottom.lightness(), 60);
    // The sample's own colour has a lightness of (200 + 40) / 2 = 120, so a value above 200 means
    // that the progress is painted there instead of the mark.
    EXPECT_GT(at(image, ringOf(h.node(k62))).lightness(), 200);
    EXPECT_EQ(at(image, ringOf(h.node(k60))), slot60);
}

// The key number of a pad with a recorded sample, or one being recorded, is
// written over its mark: black, or red while deletion is armed. Counted in
// the middle of the circle, away from its black outline.
TEST(HandPaint, RecorderNumbersShowOverTheMarks)
{
    const auto inkIn = [](const QImage& image, const HandNode& n, const std::function<bool(const QColor&)>& ink) {
        const QRect middle = handfaces::innerRect(n, handfaces::scaleFor(kWidth, kHeight));
        return countPixels(image, middle, ink);
    };
    const auto dark = [](const QColor& c) { return c.lightness() < 40; };
    // The mark of note 60, (200, 40, 90), doesn't count as red because its blue is not below 60,
    // and with a lightness of 120 it doesn't count as dark. What is counted on it is therefore the
    // ink of the number.
    const auto red = [](const QColor& c) { return c.red() > 150 && c.green() < 60 && c.blue() < 60; };
    // Type 0 paints over the glove picture, type 2 on the plain field.
    for (int type : {0, 2}) {
        SCOPED_TRACE(type);
        MappedHand h(type, "recordMode.vls", HandViewRecorder);
        const int k60 = findNode(h.view, 0, 60);
        const int k64 = findNode(h.view, 0, 64);
        const int k62 = findNode(h.view, 0, 62);
        RecNodeData data;
        data.entries[size_t(k60)] = RecNodeSlot{true, 200, 40, 90};
        data.entries[size_t(k64)] = RecNodeSlot{true, 40, 160, 120};
        h.view.setRecNodes(data);
        h.view.recProgress(64, 0.2f);
        QImage image = h.paint();
        EXPECT_EQ(at(image, ringOf(h.node(k60))), QColor(200, 40, 90));
        EXPECT_GT(inkIn(image, h.node(k60), dark), 8) << "number 1 on the sample's colour";
        EXPECT_GT(inkIn(image, h.node(k64), dark), 8) << "number 3 on the recording's progress";
        EXPECT_GT(inkIn(image, h.node(k62), dark), 8) << "number 2 on a pad without a sample";

        // The point is given in design units, about pixel (31, 480) at this size, inside the
        // delete area.
        click(h.view, px(60, 1250));
        ASSERT_TRUE(h.view.deleteArmed());
        image = h.paint();
        EXPECT_GT(inkIn(image, h.node(k60), red), 8) << "red while deletion is armed";
        // Arming turns a number red where there is something to delete; this pad has no sample, so
        // its number stays black.
        EXPECT_GT(inkIn(image, h.node(k62), dark), 8);
    }
}

TEST(HandPaint, MarksFollowTheNodesOwnSlotOnTheMatMapping)
{
    // The mat's recorder mapping has C4 on node 14, not on slot 4.
    MatHand h("recordMode-mat.vls", HandViewRecorder);
    const int k60 = findNode(h.view, 0, 60);
    ASSERT_EQ(k60, 14);
    // The mark is stored under the index of the node that sounds 60, slot 14 here, and painting
    // reads it by the same index. A fixed slot for each note would colour node 4, where the glove
    // has C4.
    h.view.SetRecNode(60);
    // A copy of the slot, because its colour is set by SetRecNode and the test has to read it back
    // before comparing pixels.
    const RecNodeSlot slot = h.view.getRecNodes().entries[14];
    ASSERT_TRUE(slot.hasSample);
    const QImage image = h.paint();
    EXPECT_EQ(at(image, ringOf(h.node(14))), QColor(slot.r, slot.g, slot.b));
    EXPECT_EQ(at(image, ringOf(h.node(3))), kGray);
    EXPECT_EQ(at(image, ringOf(h.node(4))), kGray);
}

// An even animation count paints REC red, an odd one black. The test calls aniTick itself instead
// of waiting for the timer, so the paints happen at counts 0, 1 and 2.
TEST(HandPaint, RecBlinksRedAndBlackWhileArmed)
{
    MatHand h("recordMode.vls", HandViewRecorder);
    ASSERT_EQ(h.node(0).action, 13);
    h.view.recReady(true);
    // Cleared right before the paint, so the line counted below comes from that one paint.
    uitest::clearLog();
    EXPECT_EQ(at(h.paint(), ringOf(h.node(0))), kRed);
    EXPECT_EQ(uitest::countLines("rec ready draw"), 1);
    h.view.aniTick();
    EXPECT_EQ(at(h.paint(), ringOf(h.node(0))), kBlack);
    h.view.aniTick();
    EXPECT_EQ(at(h.paint(), ringOf(h.node(0))), kRed);
    // Recording: lit, no longer blinking.
    h.view.SetRecNode(60);
    // This makes the count odd, which would be black if REC were still armed.
    h.view.aniTick();
    EXPECT_EQ(at(h.paint(), ringOf(h.node(0))), kRed);
}

TEST(HandPaint, MetronomeBarOnlyInTheSongViews)
{
    for (int mode = 0; mode <= 5; ++mode) {
        Hand h;
        // The grid of type 3 leaves the lower left of the view free, so no circle covers the
        // probed points.
        h.view.setDeviceType(3);
        h.view.setViewMode(HandViewMode(mode));
        const QImage image = h.paint();
        const bool bar = mode >= 4;
        // The level of a new view is 1, so its first paint shows the bar at full height.
        EXPECT_EQ(at(image, QPoint(57, 420)), bar ? QColor(0, 128, 0) : kBackground) << mode;
        EXPECT_EQ(at(image, QPoint(50, 430)), bar ? QColor(0, 128, 0) : kBackground) << mode;
        // One point past each side: the bar lies between x 45 and 69 and between y 400 and 443.
        for (QPoint outside : {QPoint(45, 420), QPoint(69, 420), QPoint(57, 400), QPoint(57, 443)})
            EXPECT_EQ(at(image, outside), kBackground) << mode << " " << outside.x() << "," << outside.y();
    }
    // Half fallen: the top half is gone.
    Hand h;
    h.view.setDeviceType(3);
    h.view.setViewMode(HandViewBand);
    // Ten paints at 0.05 each take the level from 1 to 0.5.
    for (int i = 0; i < 10; ++i)
        h.paint();
    const QImage image = h.paint();
    // The bar shrinks from its top and stands on its lower edge, so 410 is already free while 435
    // is still green.
    EXPECT_EQ(at(image, QPoint(57, 410)), kBackground);
    EXPECT_EQ(at(image, QPoint(57, 435)), QColor(0, 128, 0));
}

TEST(HandPaint, DeleteAreaGrayAndRedWhenArmed)
{
    MatHand h("recordMode.vls", HandViewRecorder);
    QImage image = h.paint();
    EXPECT_EQ(at(image, QPoint(12, 480)), QColor(128, 128, 128));
    EXPECT_EQ(at(image, QPoint(100, 455)), QColor(128, 128, 128));
    // The rectangle lies inside the gray area, so its dark pixels are the lettering.
    EXPECT_GT(countPixels(image, QRect(30, 455, 60, 26), [](const QColor& c) { return c.lightness() < 40; }), 20);
    click(h.view, px(60, 1250));
    ASSERT_TRUE(h.view.deleteArmed());
    image = h.paint();
    EXPECT_EQ(at(image, QPoint(12, 480)), kRed);
    // Not in the other views.
    h.view.setViewMode(HandViewPlay);
    // Deletion was armed when the view changed; the area disappears all the same.
    EXPECT_EQ(at(h.paint(), QPoint(12, 480)), kBackground);
}

TEST(HandPaint, DeletionPulseRingsTheRecordedSamples)
{
    MatHand h("recordMode.vls", HandViewRecorder);
    const int k = findNode(h.view, 0, 64);
    RecNodeData data;
    // The ring is drawn for slots with a sample, so one has to be filled.
    data.entries[size_t(k)] = RecNodeSlot{true, 40, 120, 200};
    h.view.setRecNodes(data);
    click(h.view, px(60, 1250));
    // At count 16 the ring is about 1.5 times the circle: outside it, red.
    for (int i = 0; i < 16; ++i)
        h.view.aniTick();
    const QImage image = h.paint();
    const handfaces::HandScale s = handfaces::scaleFor(kWidth, kHeight);
    // The ring's diameter in design units, where 110 is the circle's own: 110 * (|sin(0.1 *
    // count)| + 0.5). At 16 the sine is nearly 1, which gives about 165; at 0 the ring would be 55
    // wide and lie inside the circle.
    const float d = float(110.0 * (std::fabs(std::sin(1.6)) + 0.5));
    const QRect ring = handfaces::pulseRect(h.node(k), d, s);
    int red = 0;
    // Scaling and smoothing can move a thin ring by a pixel, so one red pixel in three rows is
    // enough.
    for (int dy = -1; dy <= 1; ++dy) {
        const QColor c = at(image, QPoint(ring.center().x(), ring.top() + dy));
        // Red has to stand out from the other channels rather than match exactly, since smoothing
        // blends the ring with the field.
        if (c.red() > c.green() + 60 && c.red() > c.blue() + 60)
            ++red;
    }
    EXPECT_GT(red, 0);
    // Without deletion armed there is no ring.
    click(h.view, px(60, 1250));
    // The same pixel shows the field again, which ties the red above to the armed state.
    const QColor plain = at(h.paint(), QPoint(ring.center().x(), ring.top()));
    EXPECT_EQ(plain, kBackground);
}

TEST(HandPaint, DarkFieldWithoutPictureOnTypesTwoToFour)
{
    // 7 and -1 name no layout: the new view keeps the 18 nodes of layout 0 but shows no picture.
    for (int type : {2, 3, 4, 7, -1}) {
        Hand h;
        h.view.setDeviceType(type);
        const QImage image = h.paint();
        int checked = 0;
        // Steps of 23 and 19 give 23 x 21 = 483 points, which spread over the whole view without
        // testing each pixel.
        for (int y = 2; y < kHeight; y += 23)
            for (int x = 2; x < kWidth; x += 19) {
                const QPoint p(x, y);
                if (insideAnyCircle(h.view, p, 3))
                    continue;
                ++checked;
                ASSERT_EQ(at(image, p), kBackground) << "type " << type << " at " << x << "," << y;
            }
        // Keeps the test from passing just because nearly all points were skipped as lying in
        // circles.
        EXPECT_GT(checked, 100);
    }
}

TEST(HandPaint, PicturesStretchOverTheWholeViewOnTypesZeroAndOne)
{
    for (int type : {0, 1}) {
        Hand h;
        h.view.setDeviceType(type);
        // The hand picture is made for the size given here, so this comes before handPicture() is
        // read.
        h.view.ResizeImage(kWidth, kHeight);
        const QImage source = type == 0 ? h.view.glovePicture() : h.view.handPicture();
        if (source.isNull() || (type == 1 && !h.view.handRenderer().isValid()))
            GTEST_SKIP() << "picture " << type << " is not built in";
        // The expected picture fills the whole view with its aspect ratio ignored; a view that
        // fitted or centred it would differ.
        const QImage picture = source.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .convertToFormat(QImage::Format_ARGB32);
        const QImage image = h.paint();
        int drawn = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const QPoint p(x, y);
                if (insideAnyCircle(h.view, p, 2))
                    continue;
                const QColor src = picture.pixelColor(p);
                // Faint edge pixels depend on details of the scaling, so the comparison is limited
                // to those at least half opaque.
                if (src.alpha() < 128)
                    continue;
                ++drawn;
                // A partly transparent pixel mixes with the field: at alpha 200 it takes 200/255
                // of the picture and the rest from kBackground.
                const QColor expected = over(src, src.alpha(), kBackground);
                ASSERT_TRUE(near(at(image, p), expected, 12))
                    << "type " << type << " at " << x << "," << y << ": " << at(image, p).name().toStdString()
                    << " for " << expected.name().toStdString();
            }
        // Shows that the comparison ran on a real part of the picture and not on a nearly
        // transparent one.
        EXPECT_GT(drawn, 300) << type;
        // Switched to a type without picture only the dark field stays.
        h.view.setDeviceType(7);
        EXPECT_EQ(at(h.paint(), QPoint(1, 1)), kBackground);
    }
}

TEST(HandPaint, FunViewDrawsColourEmoji)
{
    MatHand h("playMode.vls", HandViewFun);
    const int k = findNode(h.view, 0, 60);
    const QImage image = h.paint();
    const QRect outer = handfaces::outerRect(h.node(k), handfaces::scaleFor(kWidth, kHeight));
    // The gray circle has a saturation of about 6 and the field 0, so what passes 90 comes from
    // the glyph. A glyph drawn in plain black would give no such pixels.
    const int coloured = countPixels(image, outer, [](const QColor& c) {
        return c.hsvSaturation() > 90 && c.value() > 60 && !(c.green() > 200 && c.red() < 60);
    });
    EXPECT_GT(coloured, 15);
}

TEST(HandPaint, IconsAreDrawnDarkIntoTheInnerCircle)
{
    MatHand h("drumsMode.vls", HandViewDrums);
    const int k = findNode(h.view, 0, 59);  // the snare
    ASSERT_GE(k, 0);
    if (h.view.icon(handfaces::IconSnare).isNull())
        GTEST_SKIP() << "the icons are not built in";
    const QImage image = h.paint();
    const QRect inner = handfaces::innerRect(h.node(k), handfaces::scaleFor(kWidth, kHeight));
    const int dark = countPixels(image, inner, [](const QColor& c) { return c.lightness() < 60; });
    EXPECT_GT(dark, inner.width() * inner.height() / 10);
    // Outside the inner circle the circle stays gray.
    EXPECT_EQ(at(image, ringOf(h.node(k))), kGray);
    // A note without an icon leaves its circle empty.
    VelmoraSensorsState state = builtinState("drumsMode.vls");
    state.nodes[size_t(k)].note = 58;
    h.view.UpdateFromState(state);
    const QImage empty = h.paint();
    // The field has a lightness of 22 and would count as dark, so a zero also shows that the inner
    // rectangle stays within the circle.
    EXPECT_EQ(countPixels(empty, inner, [](const QColor& c) { return c.lightness() < 60; }), 0);
}

// The pictures and icons are made for the last size the view was given:
// whatever sizes came before, the view paints the pixels of one that only
// ever had its window size.
TEST(HandPaint, APaintShowsThePicturesOfTheLastSize)
{
    // The glove picture, the hand picture and a type without one.
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        MatHand plain;
        plain.view.setDeviceType(type);
        MatHand resized;
        resized.view.setDeviceType(type);
        resized.view.resize(200, 300);
        // Painting at the small size makes the view use its images at that size; if they were kept
        // through the later calls, the comparison at the end would fail.
        const QImage small = resized.paint();
        EXPECT_EQ(small.size(), QSize(200, 300));
        // ResizeImage sets the image size without resizing the widget, so an empty and a larger
        // size come in between before resize() brings the window size back.
        resized.view.ResizeImage(0, 0);
        resized.view.ResizeImage(750, 1334);
        resized.view.resize(kWidth, kHeight);
        const QImage a = plain.paint();
        const QImage b = resized.paint();
        ASSERT_EQ(a.size(), b.size());
        // Exact equality, without the tolerance of near(): both views paint the same way, so even
        // a picture scaled twice would show as a difference.
        EXPECT_TRUE(a == b);
    }
}
