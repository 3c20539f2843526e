// The scale buttons and the transposition through the window: what the
// device's note slots hold afterwards, compared with the play map laid out
// by the scale functions, and the hand view's major flag.

#include "ControlsTestSupport.h"

#include "core/MappingFile.h"
#include "core/Scales.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace controlstest;
using windowtest::gloveSlotsOf;

namespace {

// The play map with `kind` laid in key `key` at octave 4.
VelmoraSensorsState playMapIn(WindowRig& r, int kind, int key)
{
    // The expectation starts from the map file and not from the core's state, so earlier presses
    // cannot leak into it. The key may be negative here: -1 lays the notes one below key 0.
    VelmoraSensorsState s = MappingFile::LoadStateTemp(r.dataPath() + "/maps/playMode.vls");
    s.scalePreset = static_cast<VelmoraPresetScale>(kind);
    s.key = key;
    s.octave = 4;
    Scales::CreateScale(s, false);
    return s;
}

void activate(QWidget& w)
{
    // Clearing the active window first makes the next call a real activation even when `w` was
    // active already. The events have to be processed before the caller looks at the device.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();
}

// Presses ♯ or ♭ until the window's transposition moves by `by`.
void transposeBy(WindowRig& r, int by)
{
    // `by` is relative to the present transposition, and at most one of the two loops runs: a
    // positive count ends at 0, which the second loop skips, and 0 presses nothing.
    for (; by > 0; --by)
        press(r, "transposeUp");
    for (; by < 0; ++by)
        press(r, "transPoseDown");
}

} // namespace

TEST(ControlsScales, EachButtonLaysItsScaleOverThePlayMap)
{
    struct Row {
        const char* what;
        std::vector<const char*> buttons; // "activate" re-activates the window
        int kind, key;
        // Penta leaves this flag as it was: true when pressed first, but false after Minor.
        bool major; // the hand view's flag
        // One send for each entry of the button list, re-activations included.
        int sends;
    };
    const Row rows[] = {
        {"Major", {"majorButton"}, 0, 0, true, 1},
        {"Minor", {"minorButton"}, 1, 0, false, 1},
        {"Penta", {"pentaButton"}, 4, 0, true, 1},
        {"Minor then Penta", {"minorButton", "pentaButton"}, 4, 0, false, 2},
        {"Penta then Major", {"pentaButton", "majorButton"}, 0, 0, true, 2},
        {"Penta then Minor then re-activation", {"pentaButton", "minorButton", "activate"}, 1, 0, false, 3},
        // The transposition keeps the pentatonic choice for re-activation.
        {"Penta, sharp, re-activation", {"pentaButton", "transposeUp", "activate"}, 4, 1, true, 3},
        {"Minor, two flats, Major", {"minorButton", "transPoseDown", "transPoseDown", "majorButton"}, 0, -2, true, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WindowRig r;
        MainWindow& w = *r.window;
        // A row's "activate" should be a re-activation, so the silent first one is used up here.
        if (QApplication::activeWindow() != &w)
            activate(w); // the first activation sends nothing
        r.clearDevice();
        for (const char* b : row.buttons) {
            if (std::string(b) == "activate")
                activate(w);
            else
                press(r, b);
        }
        EXPECT_EQ(mappingSends(r.device), row.sends);
        EXPECT_EQ(r.device.mapping, gloveSlotsOf(playMapIn(r, row.kind, row.key)));
        EXPECT_EQ(r.core().getState().scalePreset, row.kind);
        // The remainder of a negative number is negative in C++, so 12 is added before the second
        // one: two flats give -2, then 10.
        EXPECT_EQ(r.core().getState().key, ((row.key % 12) + 12) % 12) << "the device's key is 0..11";
        EXPECT_EQ(r.hand().majorScale(), row.major);
        EXPECT_TRUE(r.get<QAbstractButton>(row.kind == 4 ? "pentaButton" : row.kind ? "minorButton" : "majorButton")
                        ->isChecked());
    }
}

TEST(ControlsScales, ReactivationInRecorderModeSendsTheRecordMap)
{
    WindowRig r;
    MainWindow& w = *r.window;
    if (QApplication::activeWindow() != &w)
        activate(w);
    // With a scale chosen beforehand, the comparison with the bare record map shows that
    // re-activation does not lay that scale over it.
    press(r, "pentaButton");
    press(r, "recorderButton");
    r.clearDevice();
    activate(w);
    EXPECT_EQ(mappingSends(r.device), 1);
    EXPECT_EQ(r.core().getCurrentStateName(), "recordMode.vls");
    EXPECT_EQ(r.device.mapping,
              gloveSlotsOf(MappingFile::LoadStateTemp(r.dataPath() + "/maps/recordMode.vls")));
}

TEST(ControlsScales, TransposedKeysLayTheScaleWhereTheKeyLies)
{
    // For every transposition the device's slots are those of key t at
    // octave 4: a flat puts every note one below the flat-free layout.
    for (bool throughDrums : {false, true}) {
        SCOPED_TRACE(throughDrums ? "Drums and E-Piano in between" : "straight");
        WindowRig r;
        int at = 0;
        std::vector<vplat::SimulatedDevice::Slot> keyZero;
        // Key 0 must come first, as its slots are the reference for -1. The steps are differences,
        // so going from -8 to 1 presses the sharp nine times.
        for (int t : {0, -1, -2, -3, -4, -5, -6, -7, -8, 1, 2, 3, 4, 5, 6, 7, 8}) {
            transposeBy(r, t - at);
            at = t;
            for (const char* scale : {"majorButton", "minorButton"}) {
                SCOPED_TRACE(std::to_string(t) + " " + scale);
                // A trip through the drum map must not lose the transposition. Its own sends are
                // cleared before the scale button is pressed.
                if (throughDrums) {
                    press(r, "drumsButton");
                    press(r, "keyboardButton");
                }
                r.clearDevice();
                press(r, scale);
                const int kind = std::string(scale) == "majorButton" ? 0 : 1;
                ASSERT_EQ(mappingSends(r.device), 1);
                EXPECT_EQ(r.device.mapping, gloveSlotsOf(playMapIn(r, kind, t)));
                EXPECT_GE(r.core().getState().key, 0);
                EXPECT_LE(r.core().getState().key, 11);
                if (kind == 0 && t == 0)
                    keyZero = r.device.mapping;
                // The core holds this key as 11, but the notes must lie one below key 0 and not
                // eleven above it. Slots whose type is not 0 carry no note and must keep their
                // value.
                if (kind == 0 && t == -1) {
                    ASSERT_EQ(keyZero.size(), r.device.mapping.size());
                    for (size_t i = 0; i < keyZero.size(); ++i) {
                        const bool note = keyZero[i].type == 0;
                        EXPECT_EQ(int(r.device.mapping[i].value), int(keyZero[i].value) - (note ? 1 : 0)) << i;
                    }
                }
            }
        }
    }
}

TEST(ControlsScales, TheUnconnectedScaleSlots)
{
    WindowRig r;
    transposeBy(r, -1);
    r.clearDevice();
    uitest::clearLog();
    // No button leads to this number, so the slot is called directly. The flat pressed before has
    // to survive, which is why -1 is expected as the key.
    r.window->GenerateScale(23);
    EXPECT_TRUE(uitest::hasLine("generating requested scale"));
    EXPECT_EQ(r.core().getState().scalePreset, 23);
    EXPECT_EQ(r.device.mapping, gloveSlotsOf(playMapIn(r, 23, -1)));
    // One octave lower.
    r.window->scaleGeneration(0);
    VelmoraSensorsState lower = MappingFile::LoadStateTemp(r.dataPath() + "/maps/playMode.vls");
    lower.scalePreset = VelmoraScaleMajor;
    lower.key = -1;
    // playMapIn is fixed to octave 4, so this expectation is built by hand. Key -1 still applies.
    lower.octave = 3;
    Scales::CreateScale(lower, false);
    EXPECT_EQ(r.device.mapping, gloveSlotsOf(lower));
    // One send for each of the two calls; the flat's own send was cleared before them.
    EXPECT_EQ(mappingSends(r.device), 2);
}
