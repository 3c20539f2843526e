// The play controls through the window on the real core and the simulated
// device: the instrument and mode buttons with what each loads and sends,
// the more-sounds list, and the volume sliders.

#include "ControlsTestSupport.h"

#include "core/Scales.h"
#include "ui/MoreSoundsDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QSlider>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace controlstest;
using windowtest::WindowOptions;

namespace {

// One step of a sequence: a button of the window by name, or "more:<row>"
// (a click on that row of the more-sounds list).
void step(WindowRig& r, const std::string& s)
{
    // The zero position makes rfind a prefix test, so "more:0" goes to the list and its row number
    // is parsed from the sixth character on, while "guitarButton" falls through to press. A list
    // row is clicked by its position on screen, so the sequences press funButton first to open the
    // dialog.
    if (s.rfind("more:", 0) == 0) {
        auto* list = r.dialog<MoreSoundsDialog>()->findChild<QListView*>("listView");
        clickRow(*list, std::stoi(s.substr(5)));
        return;
    }
    press(r, s.c_str());
}

// Gives the first index at or after `from` whose line begins with `start`, or -1 when there is
// none. Callers that compare two positions first assert that the earlier one was found, because
// any found line would also count as later than -1.
int lineIndex(const QStringList& log, const QString& start, int from = 0)
{
    for (int i = from; i < log.size(); ++i)
        if (log.at(i).startsWith(start))
            return i;
    return -1;
}

// The text has to match the logged line character for character, including the two spaces after
// the dots. It serves both as a full line to look for and as a prefix for lineIndex.
QString loadLine(WindowRig& r, const char* file)
{
    return "loading with opus compression..  " + r.dataPath() + "/sounds/" + file;
}

} // namespace

// Each row gets a window of its own, so no preset, mode or log line carries over from the row
// before. Setup steps bring the window into a starting mode, and just what the later steps cause
// is then counted.
TEST(ControlsButtons, EachSequenceLoadsSendsAndShows)
{
    struct Row {
        const char* what;
        bool mat;
        std::vector<std::string> setup; // then the device is forgotten
        std::vector<std::string> steps;
        const char* sound;
        const char* map;
        // The count depends on the mode being left as well as the one entered: E-Piano to Guitar
        // keeps the play map and sends nothing, entering Drums sends once, Drums back to E-Piano
        // twice, and Recorder back to Instr three times.
        int sends;
        HandViewMode view;
        QStringList panels;
        // The value is used as an index into the files array at the end of the loop. The recorder
        // is no preset, so a row that only enters it still expects the E-Piano the window started
        // with, and one that chose Flute before it expects Flute.
        SamplerPresetPatch lastPresetFile; // what "Instr" loads afterwards
    };
    const Row rows[] = {
        {"E-Piano then Guitar", false, {"keyboardButton"}, {"guitarButton"}, "guitar.vl2", "playMode.vls", 0,
         HandViewPlay, kInstrumentPanels, PresetGuitar},
        {"Drums", false, {}, {"drumsButton"}, "drums.vl2", "drumsMode.vls", 1, HandViewDrums, kInstrumentPanels,
         PresetDrums},
        {"Drums then E-Piano", false, {"drumsButton"}, {"keyboardButton"}, "epiano.vl2", "playMode.vls", 2,
         HandViewPlay, kInstrumentPanels, PresetEpiano},
        {"More, row 0", false, {"funButton"}, {"more:0"}, "fun.vl2", "drumsMode.vls", 1, HandViewFun,
         kInstrumentPanels, PresetFun},
        {"Marimba", false, {}, {"saxButton"}, "marimba.vl2", "playMode.vls", 0, HandViewPlay, kInstrumentPanels,
         PresetMarimba},
        {"Bass, Flute, Clarinet", false, {}, {"bassButton", "fluteButton", "clarinetButton"}, "clarinet.vl2",
         "playMode.vls", 0, HandViewPlay, kInstrumentPanels, PresetClarinet},
        {"Recorder", false, {}, {"recorderButton"}, "userbank.vl2", "recordMode.vls", 1, HandViewRecorder,
         kRecorderPanels, PresetEpiano},
        {"Recorder then Instr", false, {"recorderButton"}, {"instrumentButton"}, "epiano.vl2", "playMode.vls", 3,
         HandViewPlay, kInstrumentPanels, PresetEpiano},
        {"Flute, Recorder, Instr", false, {"fluteButton", "recorderButton"}, {"instrumentButton"}, "flute.vl2",
         "playMode.vls", 3, HandViewPlay, kInstrumentPanels, PresetFlute},
        {"Recorder on the mat", true, {}, {"recorderButton"}, "userbank.vl2", "recordMode-mat.vls", 1,
         HandViewRecorder, kRecorderPanels, PresetEpiano},
        {"Recorder then Instr on the mat", true, {"recorderButton"}, {"instrumentButton"}, "epiano.vl2",
         "playMode-mat.vls", 3, HandViewPlay, kInstrumentPanels, PresetEpiano},
        {"Drums then E-Piano on the mat", true, {"drumsButton"}, {"keyboardButton"}, "epiano.vl2",
         "playMode-mat.vls", 2, HandViewPlay, kInstrumentPanels, PresetEpiano},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WindowOptions o;
        o.deviceType = row.mat ? vplat::SimulatedDevice::Mat : vplat::SimulatedDevice::Glove;
        WindowRig r(o);
        // The mat must be recognised before the first step, since the expected maps are the "-mat"
        // ones. The device type arrives through the event loop, hence the short wait, and the row
        // stops here if the core has not switched, as every later check would then fail for the
        // wrong reason.
        if (row.mat) {
            r.device.sendDeviceType();
            windowtest::processEventsFor(50);
            ASSERT_EQ(r.core().getRemoteMap(), 2);
        }
        for (const std::string& s : row.setup)
            step(r, s);
        // Forgets the traffic of the start and the setup, so that the send count covers the steps
        // alone.
        r.clearDevice();
        uitest::clearLog();
        for (const std::string& s : row.steps)
            step(r, s);

        EXPECT_EQ(r.core().getCurrentSoundName(), row.sound);
        EXPECT_EQ(r.core().getCurrentStateName(), row.map);
        EXPECT_EQ(mappingSends(r.device), row.sends);
        EXPECT_EQ(r.device.formFaults, 0);
        // After clearDevice there is a mapping to measure only if a step sent one, so rows
        // expecting no sends skip the size check.
        if (row.sends > 0) {
            EXPECT_EQ(r.device.mapping.size(), 24u) << "the last send is whole";
        }
        EXPECT_EQ(r.hand().viewMode(), row.view);
        EXPECT_EQ(panelsShown(r), row.panels);
        // The hand view has the device's layout.
        EXPECT_EQ(r.hand().nodeCount(), row.mat ? 16 : 18);

        const QStringList log = uitest::log();
        // The row's title selects the branch: "then Instr" matches both plain recorder rows and
        // "Recorder, Instr" the one with the flute. Rewording a title can therefore change what
        // its row checks; a row that leaves the recorder in its steps needs one of these two
        // phrases.
        if (std::string(row.what).find("then Instr") != std::string::npos ||
            std::string(row.what).find("Recorder, Instr") != std::string::npos) {
            // Leaving the user bank stores it before anything else loads.
            const int saved = lineIndex(log, "User bank saved");
            // Without this assertion a missing save would give -1, and a load at index 0 would
            // still pass the order check below.
            ASSERT_GE(saved, 0);
            EXPECT_GT(lineIndex(log, "loading with opus compression.."), saved);
        } else {
            EXPECT_EQ(lineIndex(log, "User bank saved"), -1);
        }

        // "Instr" brings back the last preset recorded.
        uitest::clearLog();
        press(r, "instrumentButton");
        // The order must follow the values of SamplerPresetPatch, because the expected preset is
        // the index. A preset inserted in the enumeration needs its file at the same place here.
        static const char* const files[] = {"epiano.vl2", "guitar.vl2", "bass.vl2", "celesta.vl2", "marimba.vl2",
                                            "drums.vl2", "flute.vl2", "clarinet.vl2", "fun.vl2"};
        EXPECT_TRUE(uitest::hasLine(loadLine(r, files[row.lastPresetFile])));
        EXPECT_EQ(panelsShown(r), kInstrumentPanels);
    }
}

TEST(ControlsButtons, AMissingPresetChangesTheStateButNotTheSound)
{
    WindowRig r;
    // The file goes away after the window has started, and the removal is asserted because a
    // guitar that still loads would make the test pointless.
    ASSERT_TRUE(QFile::remove(r.dataPath() + "/sounds/guitar.vl2"));
    // Drums first makes the change visible: from the E-Piano the play map would already be current
    // and the guitar button would send nothing.
    press(r, "drumsButton");
    uitest::clearLog();
    r.clearDevice();
    press(r, "guitarButton");
    EXPECT_TRUE(uitest::hasLine("failed to open file"));
    EXPECT_EQ(r.core().getCurrentSoundName(), "drums.vl2") << "the samples stay";
    // As if loaded: the play map and scale went out, the view and the last
    // preset follow the button.
    EXPECT_EQ(r.core().getCurrentStateName(), "playMode.vls");
    EXPECT_EQ(mappingSends(r.device), 2);
    EXPECT_EQ(r.hand().viewMode(), HandViewPlay);
    uitest::clearLog();
    // The button tries the guitar file again. The loading line is logged before the open fails, so
    // it shows which preset was remembered although the drum samples are still in place.
    press(r, "instrumentButton");
    EXPECT_TRUE(uitest::hasLine(loadLine(r, "guitar.vl2"))) << "the last preset is the guitar";
    EXPECT_EQ(r.core().getCurrentSoundName(), "drums.vl2");
}

TEST(ControlsButtons, TheInstrumentButtonsAreExclusiveAndMoreOnlyOpensTheList)
{
    WindowRig r;
    auto* more = r.dialog<MoreSoundsDialog>();
    EXPECT_FALSE(more->isVisible());
    r.clearDevice();
    uitest::clearLog();
    press(r, "funButton");
    EXPECT_TRUE(more->isVisible());
    EXPECT_FALSE(more->isModal());
    EXPECT_TRUE(r.device.received.empty());
    EXPECT_EQ(r.core().getCurrentSoundName(), "epiano.vl2");
    // The button takes the check mark as soon as the list opens, before a sound is chosen, so for
    // a while the checked button and the loaded sound differ.
    EXPECT_TRUE(r.get<QAbstractButton>("funButton")->isChecked());
    EXPECT_FALSE(r.get<QAbstractButton>("keyboardButton")->isChecked());
    press(r, "bassButton");
    EXPECT_TRUE(r.get<QAbstractButton>("bassButton")->isChecked());
    EXPECT_FALSE(r.get<QAbstractButton>("funButton")->isChecked());
    more->hide();
}

TEST(ControlsMoreSounds, TheFormAndItsNames)
{
    WindowRig r({true, false});
    MoreSoundsDialog* d = r.dialog<MoreSoundsDialog>();
    EXPECT_EQ(d->objectName(), "MoreSoundsDialog");
    EXPECT_EQ(d->windowTitle(), "Dialog");
    EXPECT_EQ(d->size(), QSize(318, 470));
    EXPECT_EQ(d->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(d->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_FALSE(d->isModal());
    auto* label = d->findChild<QLabel*>("label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Select Sound");
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    ASSERT_TRUE(d->findChild<QGridLayout*>("gridLayout"));
    ASSERT_TRUE(d->findChild<QVBoxLayout*>("verticalLayout_2"));
    auto* ok = d->findChild<QPushButton*>("okButton");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), "Ok");
    auto* list = d->findChild<QListView*>("listView");
    ASSERT_TRUE(list);
    auto* model = qobject_cast<QStringListModel*>(list->model());
    ASSERT_TRUE(model);
    // A row number is the only link between a name and its sound: "Vocal ee" is row 7 here and row
    // 7 loads vocal-ee.vl2 in the next test. Moving a name means moving its file too.
    EXPECT_EQ(model->stringList(),
              (QStringList{"Fun", "Celesta", "Bell", "Recorder", "Recorder short", "Vocal aa", "Vocal uu", "Vocal ee",
                           "Vocal dum", "Vocal haa", "Ocarina", "Obokano", "African drum"}));
}

TEST(ControlsMoreSounds, ARowLoadsAtEachClickAndOkOnlyHides)
{
    WindowRig r;
    press(r, "funButton");
    MoreSoundsDialog* d = r.dialog<MoreSoundsDialog>();
    // The click point comes from the row's rectangle in the view, so the dialog has to be laid out
    // on screen before rows are clicked.
    ASSERT_TRUE(windowtest::showAndExpose(*d));
    uitest::saveScreenshot(*d, "more-sounds-dialog");
    auto* list = d->findChild<QListView*>("listView");
    uitest::clearLog();
    clickRow(*list, 7);
    EXPECT_TRUE(uitest::hasLine("Loading more sound: 7"));
    EXPECT_EQ(r.core().getCurrentSoundName(), "vocal-ee.vl2");
    EXPECT_TRUE(d->isVisible()) << "the list stays open";
    // Row 7 is still the list's current row when it is clicked again. Loading on a change of
    // selection would miss that second click; the log has been kept since before the first one, so
    // two loading lines are expected.
    press(r, "drumsButton");
    clickRow(*list, 7);
    EXPECT_EQ(uitest::countLines(loadLine(r, "vocal-ee.vl2")), 2);
    EXPECT_EQ(r.core().getCurrentSoundName(), "vocal-ee.vl2");
    EXPECT_EQ(r.core().getCurrentStateName(), "playMode.vls");

    // Every row loads its own preset.
    const char* const files[] = {"fun.vl2", "celesta.vl2", "bell.vl2", "recorder.vl2", "recorder-short.vl2",
                                 "vocal-aa.vl2", "vocal-uu.vl2", "vocal-ee.vl2", "vocal-dum.vl2", "vocal-haa.vl2",
                                 "ocarina.vl2", "obokano.vl2", "africandrum.vl2"};
    for (int row = 0; row < 13; ++row) {
        clickRow(*list, row);
        EXPECT_EQ(r.core().getCurrentSoundName(), files[row]) << "row " << row;
    }

    uitest::clearLog();
    QTest::mouseClick(d->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(uitest::countLines("loading"), 0);
    EXPECT_EQ(r.core().getCurrentSoundName(), "africandrum.vl2");

    // Rows outside the list only log.
    r.clearDevice();
    // These are the nearest values on either side of the valid rows 0 to 12. No row exists to
    // click for them, so the window's slot is called directly.
    for (int row : {-1, 13}) {
        uitest::clearLog();
        r.window->loadMoreSound(row);
        EXPECT_TRUE(uitest::hasLine("Loading more sound: " + QString::number(row)));
        // The match is case-sensitive: "Loading more sound: 13" was just found, yet it must not
        // count as a "loading" line.
        EXPECT_EQ(uitest::countLines("loading"), 0);
    }
    EXPECT_TRUE(r.device.received.empty());
    EXPECT_EQ(r.core().getCurrentSoundName(), "africandrum.vl2");
}

TEST(ControlsMoreSounds, AChoiceWithTheUserBankLoadedStoresTheBankFirst)
{
    WindowRig r;
    press(r, "funButton"); // the list is not modal: it stays open in recorder mode
    press(r, "recorderButton");
    // The added sample makes the bank differ from its file, so the comparison of the bytes before
    // and after can show that the save really wrote it.
    addSample(r, 440.0);
    const QString bank = r.dataPath() + "/sounds/userbank.vl2";
    const QByteArray before = readFile(bank);
    uitest::clearLog();
    clickRow(*r.dialog<MoreSoundsDialog>()->findChild<QListView*>("listView"), 7);
    const QStringList log = uitest::log();
    const int saved = lineIndex(log, "User bank saved");
    ASSERT_GE(saved, 0);
    EXPECT_GT(lineIndex(log, loadLine(r, "vocal-ee.vl2")), saved);
    EXPECT_NE(readFile(bank), before) << "the recorded sample is in the stored bank";
    EXPECT_EQ(r.core().getCurrentSoundName(), "vocal-ee.vl2");
    // The mode and its panels stay.
    EXPECT_EQ(panelsShown(r), kRecorderPanels);
    // Only the hand view moves to play, although the recorder's panels remain on screen.
    EXPECT_EQ(r.hand().viewMode(), HandViewPlay);
    r.dialog<MoreSoundsDialog>()->hide();
}

TEST(ControlsVolumes, EverySliderValueThroughAModePress)
{
    WindowRig r({true, false});
    auto* play = r.get<QSlider>("volumeSlider");
    auto* band = r.get<QSlider>("volumeSliderBand");
    // Slider positions that come back one lower after a mode press: 7 becomes 6, while 8 stays 8.
    // Both sliders are set afresh in each round, so the loss does not add up over the loop.
    const std::set<int> lossy = {7, 14, 25, 28, 31, 50, 56, 62};
    for (int v = 0; v <= 99; ++v) {
        play->setValue(v);
        band->setValue(v);
        // The comparison is exact, so the product is formed in double and rounded to float once.
        // Dividing in float could differ in the last bit.
        const float x = float(v * (1.0 / 99.0));
        EXPECT_EQ(r.core().getAudioEngine()->getPlayer()->getMainVol(), x) << v;
        press(r, "instrumentButton");
        const int back = lossy.count(v) ? v - 1 : v;
        EXPECT_EQ(play->value(), back) << v;
        EXPECT_EQ(band->value(), back) << v;
        // The band slider's handler ran with the new value; the play
        // slider's did not.
        EXPECT_EQ(r.core().getAudioEngine()->getPlayer()->getMainVol(), float(back * (1.0 / 99.0))) << v;
    }
}

TEST(ControlsVolumes, ThePlaySliderSetsTheLevelOfATouchedNote)
{
    WindowRig r({true, false});
    auto* play = r.get<QSlider>("volumeSlider");
    auto peakOf = [&](int value) {
        play->setValue(value);
        // Lets the glide finish and then drops what was rendered, so the peak belongs to the note
        // at the settled level.
        r.out->pull(44100, 512); // the level glides to its new value
        r.out->clear();
        emit r.hand().TouchPlay(60, true);
        r.out->pull(8192, 256);
        emit r.hand().TouchPlay(60, false);
        // Renders the note's release as well, so it has time to fade before the next measurement.
        r.out->pull(44100, 512);
        float peak = 0.0f;
        for (float s : r.out->left())
            peak = std::max(peak, std::fabs(s));
        return peak;
    };
    // A slider emits no change when it is set to the value it already has. Starting from 1 makes
    // the following 0 a real change.
    play->setValue(1);
    const float p0 = peakOf(0);
    const float p49 = peakOf(49);
    const float p99 = peakOf(99);
    EXPECT_EQ(p0, 0.0f);
    // Rules out silence before the ratio is formed. A squared level gives about 0.245 for 49
    // against 99 and a linear one about 0.495, so the 0.01 tolerance tells them apart.
    EXPECT_GT(p49, 0.01f);
    // The level is applied squared.
    EXPECT_NEAR(p49 / p99, (49.0 / 99.0) * (49.0 / 99.0), 0.01);
}
