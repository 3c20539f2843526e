// What the host widget hands its page, worked out without a window: the
// geometry and font of a widget size, and the touch of a mouse event.

#include "touchui/VelmoraUIWidget.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// A widget size in pixels with the scales and page font size it must give. The scales are width /
// 750 and height / 1334. The expected points agree with 17 times the mean of the two scales, cut
// to a whole number and never below 1: 1500 x 667 gives 17 * 1.25 = 21.25, so 21, and an empty
// widget still gets 1.
struct Size {
    QSize size;
    float scaleX, scaleY;
    int points;
};

TEST(HostHelpers, GeometryAndFontOfAWidgetSize)
{
    const std::vector<Size> cases = {
        {{750, 1334}, 1.0f, 1.0f, 17},
        {{1500, 667}, 2.0f, 0.5f, 21},
        {{375, 667}, 0.5f, 0.5f, 8},
        {{30, 50}, 0.04f, 50.0f / 1334.0f, 1},
        {{0, 0}, 0.0f, 0.0f, 1},
    };
    for (const Size& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
        const VelmoraUIGeometry g = VelmoraUIWidget::makeGeometry(c.size);
        EXPECT_FLOAT_EQ(g.scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(g.scaleY, c.scaleY);
        EXPECT_EQ(g.width, c.size.width());
        EXPECT_EQ(g.height, c.size.height());
        // The geometry carries the unscaled 17 for each size. Only pageFontPointSize applies the
        // scales.
        EXPECT_EQ(g.fontSize, 17);
        EXPECT_EQ(VelmoraUIWidget::pageFontPointSize(g), c.points);
    }
}

struct Mouse {
    const char* what;
    QEvent::Type type;
    Qt::MouseButton button;
    QPointF at;
    int phase;
    bool doubleClick;
    VelmoraPoint expected;
};

TEST(HostHelpers, TouchOfAMouseEvent)
{
    // Positions are rounded to whole pixels with halves going up, so -3.5 becomes -3 and not -4.
    // The expected point lists x, y, right button, phase, double click and touch identifier.
    const std::vector<Mouse> cases = {
        {"left press", QEvent::MouseButtonPress, Qt::LeftButton, {100.4, 200.6}, 0, false, {100, 201, 0, 0, false, 0}},
        {"right release", QEvent::MouseButtonRelease, Qt::RightButton, {100.4, 200.6}, 2, false,
         {100, 201, 1, 2, false, 0}},
        {"move", QEvent::MouseMove, Qt::NoButton, {-3.5, 7.49}, 1, false, {-3, 7, 0, 1, false, 0}},
        {"double click", QEvent::MouseButtonDblClick, Qt::LeftButton, {10, 20}, 0, true, {10, 20, 0, 0, true, 0}},
        {"right double click", QEvent::MouseButtonDblClick, Qt::RightButton, {10, 20}, 0, true,
         {10, 20, 1, 0, true, 0}},
    };
    for (const Mouse& c : cases) {
        SCOPED_TRACE(c.what);
        // Qt reports the buttons still down after the event, so a release no longer holds its own
        // button.
        const Qt::MouseButtons held = c.type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(c.button);
        const QMouseEvent event(c.type, c.at, c.button, held, Qt::NoModifier);
        const VelmoraPoint p = VelmoraUIWidget::makePoint(event, c.phase, c.doubleClick);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.rightButton, c.expected.rightButton);
        EXPECT_EQ(p.phase, c.expected.phase);
        EXPECT_EQ(p.doubleClick, c.expected.doubleClick);
        EXPECT_EQ(p.touchId, 0);
    }
}

} // namespace
