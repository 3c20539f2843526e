// The record indicator: its hit zones and signals, the blink timer and the
// red background that only phase 0 of a recording shows.

#include "UiTestSupport.h"
#include "ui/VelmoraRecordIndicator.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QTimer* blinkTimer(VelmoraRecordIndicator& w)
{
    return w.findChild<QTimer*>();
}

bool redAt(VelmoraRecordIndicator& w, int x, int y)
{
    const QColor c = w.grab().toImage().pixelColor(x, y);
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// A press delivered straight to the widget (QTest takes (0, 0) for "the
// centre").
void pressAt(QWidget& w, int x, int y)
{
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

} // namespace

TEST(RecordIndicator, PressesInTheZonesStartAndStopTheBlink)
{
    VelmoraRecordIndicator w;
    w.resize(200, 50);
    QSignalSpy rec(&w, SIGNAL(RecPressed()));
    QSignalSpy stop(&w, SIGNAL(StopPressed()));
    ASSERT_TRUE(blinkTimer(w));
    EXPECT_FALSE(blinkTimer(w)->isActive());

    struct Case {
        int x;
        int rec, stop;
        bool recording, blinking;
    };
    // 90 is the record symbol's right edge, 110 the stop symbol's left strip.
    const std::vector<Case> cases = {
        {50, 1, 0, true, true},
        {90, 1, 0, true, true},
        {110, 1, 0, true, true},
        {150, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(c.x, 25));
        EXPECT_EQ(rec.count(), c.rec) << c.x;
        EXPECT_EQ(stop.count(), c.stop) << c.x;
        EXPECT_EQ(w.isRecording(), c.recording) << c.x;
        EXPECT_EQ(blinkTimer(w)->isActive(), c.blinking) << c.x;
    }
    EXPECT_EQ(blinkTimer(w)->interval(), 400);

    // Any button; a second record press restarts the timer and emits again.
    QTest::mouseClick(&w, Qt::RightButton, {}, QPoint(50, 25));
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(50, 25));
    EXPECT_EQ(rec.count(), 3);
    EXPECT_TRUE(blinkTimer(w)->isActive());
    QTest::mouseClick(&w, Qt::MiddleButton, {}, QPoint(150, 25));
    EXPECT_EQ(stop.count(), 2);
    EXPECT_FALSE(blinkTimer(w)->isActive());
}

TEST(RecordIndicator, RedOnlyWhileRecordingInPhaseZero)
{
    VelmoraRecordIndicator w;
    w.resize(200, 50);
    EXPECT_FALSE(redAt(w, 30, 25)) << "idle";
    EXPECT_TRUE(uitest::saveScreenshot(w, "record-indicator-idle"));

    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(50, 25));
    EXPECT_TRUE(redAt(w, 30, 25)) << "recording, phase 0";
    EXPECT_TRUE(uitest::saveScreenshot(w, "record-indicator-recording"));
    QMetaObject::invokeMethod(&w, "animate");
    EXPECT_FALSE(redAt(w, 30, 25)) << "phase 1";
    QMetaObject::invokeMethod(&w, "animate");
    EXPECT_TRUE(redAt(w, 30, 25)) << "phase 0 again";

    // toggle(false) shows idle at once and leaves the timer running; its ticks
    // bring no red back.
    w.toggle(false);
    EXPECT_FALSE(redAt(w, 30, 25));
    EXPECT_TRUE(blinkTimer(w)->isActive());
    for (int k = 0; k < 3; ++k) {
        QMetaObject::invokeMethod(&w, "animate");
        EXPECT_FALSE(redAt(w, 30, 25)) << k;
    }

    // The phase is kept: after an odd number of ticks the next recording
    // starts without the background, and toggle(true) starts no timer.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(150, 25));
    w.toggle(true);
    EXPECT_FALSE(blinkTimer(w)->isActive());
    EXPECT_FALSE(redAt(w, 30, 25)) << "phase 1 kept from before";
    QMetaObject::invokeMethod(&w, "animate");
    EXPECT_TRUE(redAt(w, 30, 25));
}

TEST(RecordIndicator, TinyWidgetsAnswerOnlyWhereAZoneIsLeft)
{
    // At 5 x 5 the zones are one pixel wide, at columns 0 and 3, rows 0 to 3;
    // at 3 x 3 they truncate to nothing.
    struct Case {
        int size;
        int recPresses, stopPresses;
    };
    for (const Case& c : std::vector<Case>{{5, 4, 4}, {3, 0, 0}, {1, 0, 0}}) {
        VelmoraRecordIndicator w;
        w.resize(c.size, c.size);
        QSignalSpy rec(&w, SIGNAL(RecPressed()));
        QSignalSpy stop(&w, SIGNAL(StopPressed()));
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x)
                pressAt(w, x, y);
        EXPECT_EQ(rec.count(), c.recPresses) << c.size;
        EXPECT_EQ(stop.count(), c.stopPresses) << c.size;
    }
    VelmoraRecordIndicator w;
    w.resize(5, 5);
    QSignalSpy any(&w, SIGNAL(RecPressed()));
    pressAt(w, 2, 2);
    pressAt(w, 1, 1);
    EXPECT_EQ(any.count(), 0);
}
