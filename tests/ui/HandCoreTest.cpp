// The hand view on the real core over the platform fakes, connected as the
// main window connects it: a touch plays through the sampler and comes back
// as a lit circle.

#include "tests/core/CoreTestSupport.h"
#include "ui/VelmoraHandWidget.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace coretest;

namespace {

// Node positions are in units of a 750 by 1334 field, scaled here to the 392 by 513 widget. A node
// at (375, 667) gives pixel (196, 256), the halves being cut off.
QPoint centreOf(const HandNode& n)
{
    return QPoint(int(n.x * 392 / 750.0), int(n.y * 513 / 1334.0));
}

// On release the left button is still the one that caused the event but is no longer among those
// held down, as Qt reports it for real input.
void send(QWidget& w, QEvent::Type type, QPoint p)
{
    QMouseEvent e(type, QPointF(p), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

} // namespace

TEST(HandOnCore, PressSoundsAndLightsAndReleaseEndsTheNote)
{
    CoreRig r;
    r.core->FlushMemory();
    r.core->setSamplerMode(VelmoraSamplerModePitched);
    VelmoraSampleMemory sine = sineSample(440.0);
    // 440 Hz is the pitch of note 69, so playing that key should give the sample back unshifted;
    // the frequency check below relies on this.
    sine.note = 69;
    r.audio().AddSampleMemory(sine, true);
    r.render(256);

    VelmoraHandWidget hand;
    hand.resize(392, 513);
    // The two connections close the loop: a touch goes to the core, and the core's note trigger
    // lights the node. The widget's pressed state is therefore checked after the round trip.
    ASSERT_TRUE(QObject::connect(&hand, SIGNAL(TouchPlay(int,bool)), r.core.get(), SLOT(TouchPlay(int,bool))));
    ASSERT_TRUE(QObject::connect(r.core.get(), SIGNAL(SendNoteTrigger(int,bool,int,bool)), &hand,
                                 SLOT(Trigger(int,bool,int,bool))));
    hand.setDeviceType(r.core->getRemoteMap());
    hand.UpdateFromState(r.core->getState());
    QImage image(392, 513, QImage::Format_ARGB32_Premultiplied);
    hand.render(&image);

    int k = -1;
    for (int i = 0; i < hand.nodeCount() && k < 0; ++i)
        if (hand.nodes()[size_t(i)].type == 0 && hand.nodes()[size_t(i)].note == 69)
            k = i;
    ASSERT_GE(k, 0) << "the default state has A4 on a node";

    send(hand, QEvent::MouseButtonPress, centreOf(hand.nodes()[size_t(k)]));
    // Lets queued deliveries reach the widget before its state is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(r.sig->startingWith("trigger").last(), "trigger 69 1 100 0");
    EXPECT_TRUE(hand.nodes()[size_t(k)].pressed);
    EXPECT_EQ(hand.nodes()[size_t(k)].velocity, 100);
    const std::vector<float> out = r.render(16384);
    EXPECT_GT(rms(out, 4096), 0.01);
    EXPECT_NEAR(zeroCrossingFrequency(out, 44100.0), 440.0, 5.0);

    // The circle shows it: green over the dark field or the picture.
    hand.render(&image);
    const HandNode& n = hand.nodes()[size_t(k)];
    // The sampled pixel lies 45 units above the centre, still within the circle's 55-unit radius
    // but away from its middle.
    const QColor lit = image.pixelColor(QPoint(int(n.x * 392 / 750.0), int((n.y - 45) * 513 / 1334.0)));
    EXPECT_GT(lit.green(), lit.red() + 30);

    send(hand, QEvent::MouseButtonRelease, centreOf(hand.nodes()[size_t(k)]));
    QCoreApplication::processEvents();
    EXPECT_EQ(r.sig->startingWith("trigger").last(), "trigger 69 0 100 0");
    EXPECT_FALSE(hand.nodes()[size_t(k)].pressed);
    // One second's worth of samples at 44100 per second is rendered and dropped first, so the
    // release has died away before silence is measured.
    r.render(44100);
    EXPECT_LT(rms(r.render(2048)), 1e-4);
}
