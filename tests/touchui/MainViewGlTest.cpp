// The main touch page in the host widget on a real OpenGL surface: the hand
// and its nodes read back from the frame buffer, and a click that reaches a
// button.

#include "TouchTestSupport.h"

#include "touchui/VelmoraUIMainView.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>


#include <cstring>

using namespace touchtest;

namespace {

// Runs the event loop for five short rounds, so that events which cause further events, such as a
// resize followed by a paint, are also handled.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
}

TEST(MainViewGl, HandNodesAndButtonsOnTheHost)
{
    {
        // A trial context shows first whether OpenGL works at all, and it has to be current for
        // the call that keeps the driver mapped. The braces end context and surface before the
        // widget is made.
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        ASSERT_TRUE(context.create()) << "no OpenGL context: the host widget cannot show anything";
        ASSERT_TRUE(context.makeCurrent(&surface));
        keepOpenGLDriverMapped();
        context.doneCurrent();
    }

    // The page is declared before the widget that points to it, so the widget is destroyed first.
    VelmoraUIMainView page(palette());
    page.setTriggerIndicator(60, true);
    page.addStatusMessage("Device connected");
    QSignalSpy panic(&page, &VelmoraUIMainView::Panic);
    VelmoraUIWidget widget(&page, palette());
    widget.resize(750, 1334);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ASSERT_TRUE(widget.isValid());
    settle();

    // The widget is 750 x 1334, so its pixels equal design units and this point lies on Panic.
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(80, 1010));
    settle();
    EXPECT_EQ(panic.count(), 1);

    // Paints at once, so the frame read back includes everything done so far. RGB32 drops the
    // alpha, leaving plain colours to compare.
    widget.repaint();
    const QImage image = widget.grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
    // The sample points below hold only for one image pixel to each widget pixel, so a display
    // that scales the frame stops the test here.
    ASSERT_EQ(image.size(), QSize(750, 1334));
    EXPECT_EQ(pixel(image, 455, 1174 + 6), QColor(Qt::green)) << "a lit node over the heel";
    EXPECT_NE(pixel(image, 390, 550), palette().background) << "the palm";
    EXPECT_EQ(pixel(image, 5, 700), palette().background) << "beside the hand";
    EXPECT_EQ(pixel(image, 200, 1320), palette().fill) << "the status band";
    EXPECT_TRUE(saveScreenshot(image, "touch_gl_main"));
}

} // namespace
