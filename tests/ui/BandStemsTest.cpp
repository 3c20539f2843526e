// The band's controls through the window: the song's stems start muted, a
// device note or a press on the hand view toggles one, and the band
// transpose that note 21 sets stays in force and on the hand view across a
// stay in instrument mode.

#include "BandTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace bandtest;
using controlstest::press;

namespace {

const QColor kToggleOn(0, 100, 100);

QPoint centreOf(WindowRig& r, int k)
{
    const HandNode& n = r.hand().nodes()[size_t(k)];
    return QPoint(int(n.x * r.hand().scaleX()), int(n.y * r.hand().scaleY()));
}

bool isBlue(const QColor& c)
{
    return c.blue() > c.red() + 60 && c.blue() > c.green() + 60;
}

} // namespace

TEST(BandStems, ANoteOrAPressOnTheDrumNodeTogglesTheDrumStem)
{
    WindowRig r;
    press(r, "bandButton");
    openSong(r, songPath(r, "inthehouse"));
    const int drums = nodeOn(r, 12);
    ASSERT_GE(drums, 0) << "the band map has the drum control";
    EXPECT_LT(renderedLevel(r, 44100), 1e-6) << "the stems start muted";
    EXPECT_NE(ringColour(r, drums), kToggleOn);

    r.device.sendNoteOn(0, 12, 100);
    r.device.sendNoteOff(0, 12, 0);
    QCoreApplication::processEvents();
    // The songs sit at the level of the band's live notes: the drum stem
    // alone is near -65 dBFS RMS at the start volumes, a hundred times the
    // muted bound.
    EXPECT_GT(renderedLevel(r, 44100), 1e-4) << "the drum stem sounds";
    EXPECT_EQ(ringColour(r, drums), kToggleOn);

    QTest::mousePress(&r.hand(), Qt::LeftButton, Qt::NoModifier, centreOf(r, drums));
    QTest::mouseRelease(&r.hand(), Qt::LeftButton, Qt::NoModifier, centreOf(r, drums));
    QCoreApplication::processEvents();
    renderedLevel(r, 8192); // the stem fades out
    EXPECT_LT(renderedLevel(r, 44100), 1e-6) << "muted again";
    EXPECT_NE(ringColour(r, drums), kToggleOn);
}

TEST(BandStems, TheBandTransposeStaysShownAfterInstrumentModeInBetween)
{
    WindowRig r;
    press(r, "bandButton");
    const int transposeNode = nodeOn(r, 21);
    ASSERT_GE(transposeNode, 0);
    r.device.sendNoteOn(0, 21, 100);
    r.device.sendNoteOff(0, 21, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(r.core().getBandTranspose(), 24);
    EXPECT_EQ(r.hand().temporalOffset(), 24);

    press(r, "instrumentButton");
    press(r, "bandButton");
    EXPECT_EQ(r.core().getBandTranspose(), 24) << "the core still transposes";
    processEventsFor(20);
    EXPECT_EQ(r.hand().temporalOffset(), 24);
    EXPECT_EQ(ringColour(r, transposeNode), kToggleOn);

    // A note node lights for the note the core sounds, 24 higher.
    int k = -1;
    for (int i = 0; i < r.hand().nodeCount() && k < 0; ++i) {
        const HandNode& n = r.hand().nodes()[size_t(i)];
        if (n.type == 0 && n.note > 21)
            k = i;
    }
    ASSERT_GE(k, 0) << "the band map has a playing note";
    const int note = r.hand().nodes()[size_t(k)].note;
    QSignalSpy sounded(&r.core(), SIGNAL(SendNoteTrigger(int,bool,int,bool)));
    r.device.sendNoteOn(0, note, 127);
    QCoreApplication::processEvents();
    ASSERT_EQ(sounded.count(), 1);
    EXPECT_EQ(sounded.first().at(0).toInt(), note + 24);
    EXPECT_TRUE(r.hand().nodes()[size_t(k)].pressed);
    EXPECT_TRUE(isBlue(ringColour(r, k))) << "the node is lit";
    r.device.sendNoteOff(0, note, 0);
}
