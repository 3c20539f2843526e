// The host widget on a real OpenGL surface (an X server of its own with
// Mesa's software driver): what each page shows, read back from the frame
// buffer, and which events reach the page. Without an OpenGL context these
// tests fail: the widget cannot show anything then.

#include "TouchTestSupport.h"

#include "touchui/VelmoraUILoadView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QResizeEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>


#include <cstring>

using namespace touchtest;

namespace {

// A base page (black canvas) that writes down its paints and touches.
class RecordingPage : public VelmoraUIView {
public:
    // Counts the paint, then hands over to the base class, so the page still draws its black
    // canvas and a test can compare draws before and after an event.
    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g) override
    {
        ++draws;
        VelmoraUIView::Draw(painter, event, g);
    }
    // Only stores the point; the base class's Edit is not called. The newest touch is
    // touches.back().
    void Edit(VelmoraPoint point, VelmoraTouchInfo) override { touches.push_back(point); }

    int draws = 0;
    std::vector<VelmoraPoint> touches;
};

class GlHost : public testing::Test {
protected:
    // Checks with a throwaway context that OpenGL works at all. A failed ASSERT here makes gtest
    // skip the test body, so no widget is built without a driver.
    void SetUp() override
    {
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        ASSERT_TRUE(context.create()) << "no OpenGL context: the host widget cannot show anything";
        ASSERT_TRUE(context.makeCurrent(&surface));
        keepOpenGLDriverMapped();
        // glGetString needs a current context, so this comes before doneCurrent(). The QString
        // holds a copy that outlives the local context.
        renderer = QString::fromLatin1(
            reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
        context.doneCurrent();
    }

    // Shows the widget at the design size and waits until it has painted.
    void show(VelmoraUIWidget& widget)
    {
        // Sized before it is shown, since the pixel positions in the tests assume 750 x 1334.
        widget.resize(750, 1334);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        ASSERT_TRUE(widget.isValid()) << "the widget has no valid OpenGL context";
        settle();
    }

    static void settle()
    {
        // Repaints asked for with update() are delivered by the event loop. Several rounds, about
        // 50 ms in all, also catch events that the earlier rounds trigger.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
    }

    static QImage frame(VelmoraUIWidget& widget)
    {
        // repaint() paints at once, so the picture has the page's present state without settle().
        // On a RecordingPage this would raise draws as well.
        widget.repaint();
        return widget.grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
    }

    // Reads the rows as QRgb, so the image must have 32 bits per pixel. It compares alpha too:
    // frame() delivers RGB32, whose alpha is 255 as in colour.rgb().
    static int pixelsNot(const QImage& image, QColor colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] != colour.rgb())
                    ++n;
        }
        return n;
    }

    // A move carries no button of its own, only the one held.
    static void sendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt reports the buttons still down after the event, hence none on a release. A move with
        // Qt::NoButton becomes a plain hover.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        const Qt::MouseButton cause = type == QEvent::MouseMove ? Qt::NoButton : button;
        QMouseEvent event(type, at, widget.mapToGlobal(at), cause, held, Qt::NoModifier);
        // Sent straight to the widget, so even a hover gets there, which Qt itself would hold back
        // while mouse tracking is off.
        QApplication::sendEvent(&widget, &event);
        settle();
    }

    QString renderer;
};

TEST_F(GlHost, RunsOnMesaSoftwareRendering)
{
    EXPECT_TRUE(renderer.contains("llvmpipe")) << renderer.toStdString();
    VelmoraUIView page;
    VelmoraUIWidget widget(&page, palette());
    show(widget);
    EXPECT_TRUE(widget.context()->isValid());
}

TEST_F(GlHost, BasePageIsBlackOverTheWholeWidget)
{
    VelmoraUIView page;
    VelmoraUIWidget widget(&page, palette());
    show(widget);
    const QImage image = frame(widget);
    // Checked first because an empty image would also count 0 wrong pixels.
    ASSERT_EQ(image.size(), QSize(750, 1334));
    EXPECT_EQ(pixelsNot(image, Qt::black), 0);
}

TEST_F(GlHost, StateListShowsTheSelectedRowInFrame)
{
    VelmoraUILoadView page(palette());
    QStringList names;
    for (int i = 1; i <= 20; ++i)
        names << QStringLiteral("Mapping %1").arg(i);
    page.setFileList(names);
    VelmoraUIWidget widget(&page, palette());
    show(widget);

    // Rows are 1174 / 16 pixels high from y 80; click row 3.
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(300, 80 + 3 * 73 + 30));
    settle();
    // The click at y 329 lies 249 pixels below the list's top; 249 / 73.375 is 3.39, so row 3,
    // counted from 0.
    ASSERT_EQ(page.getSelected(), 3);
    const QImage image = frame(widget);
    // Samples 10 pixels below a row's top edge: row 3 starts at 300.125, giving y 310. Its
    // neighbours are read at 236 and 383 and must keep the background colour.
    EXPECT_EQ(pixel(image, 20, int(80 + 3 * 73.375) + 10), palette().frame);
    EXPECT_EQ(pixel(image, 20, int(80 + 2 * 73.375) + 10), palette().background);
    EXPECT_EQ(pixel(image, 20, int(80 + 4 * 73.375) + 10), palette().background);
    EXPECT_EQ(pixel(image, 100, 20), palette().fill) << "the Rename button";
    EXPECT_TRUE(saveScreenshot(image, "touch_gl_state_list"));
}

TEST_F(GlHost, MouseEventsReachThePageAsTouches)
{
    RecordingPage page;
    VelmoraUIWidget widget(&page, palette());
    show(widget);
    const QPoint at(120, 340);

    // One event to send and what the page should see of it: phase 0 is a press, 1 a move, 2 a
    // release. repaints is the number of Draw calls the event causes.
    struct Step {
        QEvent::Type type;
        int phase;
        bool doubleClick;
        int repaints;
    };
    // The order a double click arrives in.
    const std::vector<Step> steps = {
        {QEvent::MouseButtonPress, 0, false, 1},
        {QEvent::MouseButtonRelease, 2, false, 1},
        {QEvent::MouseButtonDblClick, 0, true, 0},
        {QEvent::MouseButtonRelease, 2, false, 1},
    };
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        // Showing the widget has already painted the page, so only the difference counts.
        const int before = page.draws;
        sendMouse(widget, steps[k].type, at);
        // Stops the test before back() could be called on an empty vector.
        ASSERT_EQ(page.touches.size(), k + 1);
        const VelmoraPoint& p = page.touches.back();
        EXPECT_EQ(p.x, 120);
        EXPECT_EQ(p.y, 340);
        EXPECT_EQ(p.phase, steps[k].phase);
        EXPECT_EQ(p.doubleClick, steps[k].doubleClick);
        EXPECT_EQ(p.rightButton, 0);
        EXPECT_EQ(p.touchId, 0);
        EXPECT_EQ(page.draws - before, steps[k].repaints);
    }

    // Moves arrive only while a button is held.
    sendMouse(widget, QEvent::MouseMove, QPoint(125, 345), Qt::NoButton);
    sendMouse(widget, QEvent::MouseButtonPress, at, Qt::RightButton);
    sendMouse(widget, QEvent::MouseMove, QPoint(130, 350), Qt::RightButton);
    sendMouse(widget, QEvent::MouseButtonRelease, QPoint(130, 350), Qt::RightButton);
    // Four touches from the steps plus press, move and release of the right button; the hover adds
    // none. Indexes 4 to 6 are therefore the right button's.
    ASSERT_EQ(page.touches.size(), 7u);
    EXPECT_EQ(page.touches[4].rightButton, 1);
    EXPECT_EQ(page.touches[5].phase, 1);
    // A move names no button as its cause, so rightButton is 0 although the right one is held.
    EXPECT_EQ(page.touches[5].rightButton, 0);
    EXPECT_EQ(page.touches[6].rightButton, 1);
    EXPECT_EQ(page.touches[6].phase, 2);
}

TEST_F(GlHost, KeysAndResizesChangeNothing)
{
    VelmoraUILoadView page(palette());
    page.setFileList({"one", "two", "three"});
    VelmoraUIWidget widget(&page, palette());
    show(widget);
    widget.setFocus();
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(300, 110));
    settle();
    // Taken after the click has selected row 0, so the picture includes that selection; the log is
    // emptied next so that only later entries count.
    const QImage before = frame(widget);
    clearLog();

    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Delete, Qt::Key_Space}) {
        // One first press followed by two auto-repeats, as when a key is held down.
        for (bool repeat : {false, true, true}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(&widget, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(&widget, &release);
        }
    }
    QTest::keyClick(&widget, Qt::Key_Down);
    // Only the event is sent; the widget really stays 750 x 1334, so both pictures have the same
    // size and can be compared whole.
    QResizeEvent resize(QSize(300, 400), widget.size());
    QApplication::sendEvent(&widget, &resize);
    settle();

    EXPECT_EQ(page.getSelected(), 0);
    EXPECT_TRUE(log().isEmpty()) << log().join("\n").toStdString();
    EXPECT_EQ(frame(widget), before);
}

TEST_F(GlHost, WidgetWithoutAPageStaysBlack)
{
    VelmoraUIWidget widget(nullptr, palette());
    show(widget);
    // Near the top left corner, the centre, and the very last pixel of the widget.
    for (QPoint at : {QPoint(10, 10), QPoint(375, 667), QPoint(749, 1333)}) {
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(&widget, Qt::RightButton, Qt::NoModifier, at);
        sendMouse(widget, QEvent::MouseMove, at, Qt::NoButton);
    }
    settle();
    EXPECT_EQ(pixelsNot(frame(widget), Qt::black), 0);

    // A page given later is shown from the next paint on, and taken away again.
    VelmoraUIView page;
    widget.setUIView(&page);
    EXPECT_EQ(pixelsNot(frame(widget), Qt::black), 0);
    // The page is declared after the widget and so destroyed before it; by then the widget no
    // longer points to it.
    widget.setUIView(nullptr);
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(pixelsNot(frame(widget), Qt::black), 0);
}

TEST_F(GlHost, ParentIsPassedOnToTheWidget)
{
    QWidget parent;
    // The parent deletes the widget when it goes out of scope, so there is no delete here.
    auto* widget = new VelmoraUIWidget(nullptr, palette(), &parent);
    EXPECT_EQ(widget->parentWidget(), &parent);
    EXPECT_EQ(widget->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(widget->autoFillBackground());
    // Without tracking, Qt delivers moves only while a button is down.
    EXPECT_FALSE(widget->hasMouseTracking());
}

} // namespace
