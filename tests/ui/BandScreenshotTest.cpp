// The window in band mode with a built-in song open and the learn selector
// shown: the layout check passes and the picture is saved.

#include "BandTestSupport.h"
#include "WindowLayoutCheck.h"

#include <QLayout>

#include <gtest/gtest.h>

using namespace bandtest;

TEST(BandScreenshot, BandModeWithASongAndTheLearnSelector)
{
    WindowRig r;
    controlstest::press(r, "bandButton");
    openSong(r, songPath(r, "inthehouse"));
    QWidget& central = *r.window->centralWidget();

    // "Off" shows the band's map with the track icons; a track shows its
    // own map with its first learn note.
    for (int choice : {0, 3}) {
        const QString name = choice ? "band-song-learn" : "band-song";
        SCOPED_TRACE(name.toStdString());
        selector(r).setCurrentIndex(choice);
        central.layout()->activate();
        processEventsFor(50);
        ASSERT_TRUE(r.get<QWidget>("learnPanel")->isVisible());
        windowtest::checkControlsFit(central, name.toLatin1().constData());
        EXPECT_GE(selector(r).width(), selector(r).sizeHint().width()) << "the track names fit";
        EXPECT_TRUE(uitest::saveScreenshot(*r.window, name));
    }
}
