// The fixed window fits its controls: in instrument mode and with the panels
// the recorder and band modes show, every visible control lies inside the
// central widget, overlaps no other, keeps at least its minimum size and
// shows its whole text. Each set is saved as a screenshot and its geometry
// printed.

#include "WindowLayoutCheck.h"
#include "WindowTestSupport.h"

#include <QComboBox>
#include <QLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringListModel>

#include <gtest/gtest.h>

using namespace windowtest;

namespace {

struct PanelSet {
    const char* name;
    QStringList shown;
    QStringList hidden;
};

// The panels each mode shows and hides (instrument mode is the start).
const std::vector<PanelSet>& panelSets()
{
    static const std::vector<PanelSet> sets = {
        {"instrument", {}, {}},
        {"recorder",
         {"emptyLabel1", "emptyLabel3", "recorderFile"},
         {"soundSelection", "scaleEditor", "songSelect", "emptyLabel2", "learnPanel", "bandVolume"}},
        {"band",
         {"songSelect", "emptyLabel1", "emptyLabel3", "bandVolume", "learnPanel"},
         {"soundSelection", "scaleEditor", "emptyLabel2", "recorderFile"}},
    };
    return sets;
}

} // namespace

TEST(WindowLayout, EveryControlFitsInEachPanelSet)
{
    WindowRig r({false});
    MainWindow& w = *r.window;
    QWidget& central = *w.centralWidget();

    // The learn selector with the longest track names a song can give. Its
    // handler stays out of it: a choice would load the band's mapping, and
    // the instrument picture would show that.
    auto* combo = r.get<QComboBox>("comboBox");
    const QSignalBlocker quiet(combo);
    combo->setModel(new QStringListModel({"Off", "Percussion", "Contrabass", "Harmonica", "Xylophone", "Accordion"},
                                         combo));

    for (const PanelSet& set : panelSets()) {
        SCOPED_TRACE(set.name);
        for (const QString& name : set.hidden)
            r.get<QWidget>(name.toLatin1().constData())->hide();
        for (const QString& name : set.shown)
            r.get<QWidget>(name.toLatin1().constData())->show();
        central.layout()->activate();
        processEventsFor(30);

        checkControlsFit(central, set.name);
        if (std::string(set.name) == "band") {
            EXPECT_GE(combo->width(), combo->sizeHint().width()) << "the longest track name fits";
            EXPECT_LT(rectIn(central, *r.get<QWidget>("bandVolume")).bottom(),
                      rectIn(central, *r.get<QSlider>("volumeSlider")).top())
                << "the band slider sits above the play slider";
        }
        // The indicator is the last row, the hand above the volumes.
        EXPECT_LT(rectIn(central, r.hand()).bottom(), rectIn(central, *r.get<QSlider>("volumeSlider")).top());
        EXPECT_LT(rectIn(central, *r.get<QSlider>("volumeSlider")).bottom(),
                  rectIn(central, *r.get<QLabel>("connectIndicator")).top());
        EXPECT_TRUE(uitest::saveScreenshot(w, QString("window-") + set.name));
    }
}
