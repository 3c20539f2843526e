// The device-settings page: its preset curves, the curve buttons, the
// sliders and toggles and the signals they give, the calibration it is
// handed, its drawing, and a saved calibration sent by the real core.

#include "TouchTestSupport.h"

#include "touchui/VelmoraUISettingsView.h"

#include "core/CoreTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace touchtest;

namespace {

using Curve = VelmoraCalibration::Curve;

// Narrows the parameter's 20 points to bytes, so that a matrix on the page can be compared with a
// calibration map by plain equality. Points above 127 come through unchanged, since a byte holds
// the highest of them, 133.
Curve curveOf(const VelmoraParameter& p)
{
    Curve c{};
    for (int i = 0; i < 20; ++i)
        c[size_t(i)] = uint8_t(p.getIValue(i));
    return c;
}

// Every signal of the page in the order it came, with its argument.
class Recorder {
public:
    // Each slot appends to one list, so a test can compare both which signals came and their
    // order. The slots capture this object, so it has to stay in place while connected; the
    // QObject member already rules out copying and moving it.
    explicit Recorder(VelmoraUISettingsView& page)
    {
        QObject::connect(&page, &VelmoraUISettingsView::SendRemoteType, &ctx,
                         [this](int i) { events << QString("SendRemoteType %1").arg(i); });
        QObject::connect(&page, &VelmoraUISettingsView::SendRemoteMap, &ctx,
                         [this](int i) { events << QString("SendRemoteMap %1").arg(i); });
        // The name and the calibration are recorded together, so the last entry of `saved` always
        // belongs to the latest "SaveCalibration" event.
        QObject::connect(&page, &VelmoraUISettingsView::SaveCalibration, &ctx, [this](VelmoraCalibration c) {
            saved.push_back(c);
            events << "SaveCalibration";
        });
        QObject::connect(&page, &VelmoraUISettingsView::SendCalibration, &ctx, [this] { events << "SendCalibration"; });
        QObject::connect(&page, &VelmoraUISettingsView::SendSettings, &ctx, [this] { events << "SendSettings"; });
        QObject::connect(&page, &VelmoraUISettingsView::Close, &ctx, [this] { events << "Close"; });
    }
    // Context object of the connections. They end when it is destroyed, so a page that outlives
    // its recorder no longer calls into it.
    QObject ctx;
    QStringList events;
    std::vector<VelmoraCalibration> saved;
};

// A press at a design point at `scale`, an optional drag by `drag` pixels
// and the release.
void gesture(VelmoraUISettingsView& page, float scale, QPointF at, QPointF drag = {})
{
    // Only the press point is scaled. At 0.5 the point (375, 245) becomes (187.5, 122.5), while a
    // drag of 30 stays 30 pixels.
    const QPointF p = at * scale;
    page.Edit(touch(p.x(), p.y(), 0), {});
    // Phase 0 is the press, 1 the move and 2 the release. A tap leaves out the move, and its
    // release falls on the press point.
    if (!drag.isNull())
        page.Edit(touch(p.x() + drag.x(), p.y() + drag.y(), 1), {});
    page.Edit(touch(p.x() + drag.x(), p.y() + drag.y(), 2), {});
}

// Design points of the curve buttons. The control row lies 300 units below the velocity row.
const QPointF kPrevVelocity(85, 110), kNextVelocity(660, 110), kPrevControl(85, 410), kNextControl(660, 410);

TEST(SettingsView, PresetsMatchTheCalibrationsCurves)
{
    // One row for each preset in the page's own order, with its 20 points from left to right.
    const int table[4][20] = {
        {5, 11, 17, 23, 29, 35, 41, 47, 53, 59, 65, 71, 77, 83, 89, 95, 101, 107, 113, 119},
        {5, 34, 46, 55, 63, 70, 76, 82, 87, 92, 97, 101, 105, 110, 114, 117, 121, 125, 128, 132},
        {0, 0, 1, 3, 5, 8, 12, 17, 22, 28, 35, 42, 50, 59, 68, 79, 90, 101, 113, 127},
        {6, 56, 73, 84, 91, 97, 102, 106, 110, 113, 116, 118, 121, 123, 125, 127, 128, 130, 132, 133},
    };
    const char* names[4] = {"Linear", "Fast", "Slow", "Sudden"};
    // The page's preset index is not the calibration's curve type: preset 1, Fast, is type 2 and
    // preset 2, Slow, is type 1. Stepping through the types therefore shows Linear, Slow, Fast,
    // Sudden.
    const int curveType[4] = {0, 2, 1, 3};
    VelmoraUISettingsView page(palette());
    for (int k = 0; k < 4; ++k) {
        const auto& preset = page.preset(k);
        EXPECT_EQ(preset.info.name, names[k]);
        EXPECT_EQ(preset.info.length, 20);
        // The stated maximum is 127 although Fast ends at 132 and Sudden at 133. The point
        // comparison below also checks that the parameter does not cut these entries down to it.
        EXPECT_EQ(preset.info.max, 127.0f);
        ASSERT_EQ(preset.entries.size(), 20u);
        const VelmoraParameter p(preset.info, preset.entries);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(p.getIValue(i), table[k][i]) << names[k] << " " << i;
        EXPECT_EQ(curveOf(p), VelmoraCalibration::presetCurve(curveType[k])) << names[k];
    }
}

TEST(SettingsView, CurveButtonsCycleAndReport)
{
    struct Case {
        const char* name;
        QPointF button;
        // `shown` needs an entry for each press, because the loop uses the press number as its
        // index.
        int presses;
        bool velocity;
        std::vector<QString> shown; // preset name after each press
    };
    // Both rows start at type 0. Four steps up pass types 1, 2 and 3 and wrap to 0; the first step
    // down from 0 wraps to 3, Sudden, and the second reaches 2, Fast.
    const Case cases[] = {
        {"velocity up wraps", kNextVelocity, 4, true, {"Slow", "Fast", "Sudden", "Linear"}},
        {"velocity down from 0", kPrevVelocity, 2, true, {"Sudden", "Fast"}},
        // The control row shows "Fast" while its type is still 0.
        {"control up", kNextControl, 4, false, {"Slow", "Fast", "Sudden", "Linear"}},
        {"control down", kPrevControl, 1, false, {"Sudden"}},
    };
    for (float scale : {1.0f, 0.5f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            VelmoraUISettingsView page(palette());
            Recorder rec(page);
            // A touch carries no geometry of its own, so the page is drawn at this scale before it
            // is touched.
            paint(page, geometryAt(scale));
            // Each matrix is looked up by the preset name it shows at the start, and its display
            // name tells which row it belongs to. This has to happen before the first press, since
            // pressing changes the preset name; the pointer is then kept for all presses.
            const QString display = c.velocity ? "Velocity" : "Control";
            const VelmoraUIElement* matrix = nullptr;
            for (const char* n : {"Linear", "Fast"})
                if (const auto* e = page.element(n); e && e->getDisplayName() == display)
                    matrix = e;
            ASSERT_NE(matrix, nullptr);
            for (int i = 0; i < c.presses; ++i) {
                // Cleared before each press, so every single press has to give one save followed
                // by one send.
                rec.events.clear();
                gesture(page, scale, c.button);
                EXPECT_EQ(matrix->getParameter().getName(), c.shown[size_t(i)]);
                EXPECT_EQ(rec.events, QStringList({"SaveCalibration", "SendCalibration"}));
                const VelmoraCalibration& cal = page.getCalibration();
                const int type = c.velocity ? page.getVelocityCurveType() : page.getControlCurveType();
                // The type is readable from the page and from its calibration, and the two must
                // agree after each press, as must the stored map and the curve on show.
                EXPECT_EQ(c.velocity ? cal.velocityMapType : cal.controlMapType, type);
                EXPECT_EQ(c.velocity ? cal.velocityMap : cal.controlMap, curveOf(matrix->getParameter()));
                EXPECT_EQ(rec.saved.back().velocityMap, cal.velocityMap);
            }
        }
    }
}

TEST(SettingsView, FastAndSuddenKeepTheirHighPoints)
{
    VelmoraUISettingsView page(palette());
    paint(page, geometryAt(1.0f));
    // Two steps up from type 0 pass Slow and stop at Fast; one step down in the control row wraps
    // to Sudden.
    gesture(page, 1.0f, kNextVelocity);
    gesture(page, 1.0f, kNextVelocity); // Fast
    gesture(page, 1.0f, kPrevControl);  // Sudden
    // Bytes 21 and 22 are the last two points of the velocity map, which puts its first point at
    // byte 3. Sudden's last five points sit at bytes 39 to 43, so the control map starts at byte
    // 24. The values above 127 must survive this conversion.
    const VelmoraCalibrationBytes b = page.getCalibration().getCalibAsBytes();
    EXPECT_EQ(b[21], 128);
    EXPECT_EQ(b[22], 132);
    const int sudden[5] = {127, 128, 130, 132, 133};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b[39 + i], sudden[i]);
    // The bars of the highest points stay inside the matrices.
    const QImage image = paint(page, geometryAt(1.0f));
    // Reads rows 12 and 312, one for each matrix, between the columns of the buttons. An accent
    // pixel there would be a bar drawn too high.
    for (int y : {10, 310})
        for (int x = 130; x < 620; ++x)
            EXPECT_NE(pixel(image, x, y + 2), palette().accent) << x << ", " << y;
    EXPECT_TRUE(saveScreenshot(image, "touch_settings_fast_sudden"));
}

TEST(SettingsView, ElementsWriteTheirFields)
{
    using Field = std::function<int(const VelmoraCalibration&)>;
    // `field` reads one value of the calibration as an integer, with the gains multiplied by ten,
    // so 30 stands for a gain of 3.0. `expected` is its value after the gesture, also where the
    // touched element must leave it alone: the remote choices keep the note send type at 4.
    struct Case {
        const char* name;
        QPointF at;
        QPointF drag; // pixels
        Field field;
        int expected;
        QStringList events;
    };
    // Controller number, MIDI channel and default control are followed by SendSettings, the other
    // stored values by SendCalibration. The save comes first in both. The remote choices and Close
    // save nothing.
    const QStringList calib{"SaveCalibration", "SendCalibration"};
    const QStringList settings{"SaveCalibration", "SendSettings"};
    // The drags are in pixels and have to give the same value at both scales. Channels are stored
    // from 0, so channel 16 is 15.
    const Case cases[] = {
        {"velocity gain", {375, 245}, {30, 0}, [](auto& c) { return int(c.velocityScalar * 10); }, 30, calib},
        {"control gain", {375, 545}, {30, 0}, [](auto& c) { return int(c.ccScalar * 10); }, 30, calib},
        {"controller number", {110, 940}, {0, -30}, [](auto& c) { return int(c.ccNumber); }, 3, settings},
        {"aftertouch delay", {286, 875}, {0, -30}, [](auto& c) { return int(c.atDelay); }, 12, calib},
        {"on threshold", {605, 965}, {0, -30}, [](auto& c) { return int(c.atThreshold); }, 18, calib},
        {"off threshold", {670, 965}, {0, -30}, [](auto& c) { return int(c.releaseThreshold); }, 10, calib},
        {"MIDI channel 1", {462, 940}, {0, 135}, [](auto& c) { return int(c.midiChannel); }, 0, settings},
        {"MIDI channel 16", {462, 940}, {0, -300}, [](auto& c) { return int(c.midiChannel); }, 15, settings},
        {"default control", {110, 670}, {}, [](auto& c) { return c.noteSendType; }, 1, settings},
        {"remote system", {638, 670}, {}, [](auto& c) { return c.noteSendType; }, 4, {"SendRemoteType 1"}},
        {"remote device", {462, 670}, {}, [](auto& c) { return c.noteSendType; }, 4, {"SendRemoteMap 1"}},
        {"close", {625, 1294}, {}, [](auto& c) { return int(c.midiChannel); }, 0, {"Close"}},
    };
    for (float scale : {1.0f, 0.5f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            // A new page for each case, so that every drag starts from the default values.
            VelmoraUISettingsView page(palette());
            Recorder rec(page);
            paint(page, geometryAt(scale));
            gesture(page, scale, c.at, c.drag);
            EXPECT_EQ(c.field(page.getCalibration()), c.expected);
            // A drag makes three calls to Edit but has to report just once; an extra save or send
            // on the move or the release would show here.
            EXPECT_EQ(rec.events, c.events);
        }
    }
}

TEST(SettingsView, GivenCalibrationIsShownAndMended)
{
    VelmoraUISettingsView page(palette());
    Recorder rec(page);
    VelmoraCalibration c;
    c.velocityScalar = 1.5f;
    // Type 2 comes without its curve, so the page has to fill in the map itself. Type 7 lies
    // outside 0 to 3 and comes with a map of nines, which shows whether that map is touched.
    c.velocityMapType = 2;
    c.controlMapType = 7;
    c.controlMap.fill(9);
    c.midiChannel = 9;
    c.atDelay = 200;
    // The log is emptied first so that the channel line looked for below can only come from this
    // call.
    clearLog();
    page.setCalibration(c);
    // Taking over a calibration is silent; only the user's own changes are saved and sent.
    EXPECT_TRUE(rec.events.isEmpty());
    const VelmoraCalibration& got = page.getCalibration();
    EXPECT_EQ(got.velocityScalar, 1.0f);
    EXPECT_EQ(got.velocityMap, VelmoraCalibration::presetCurve(2));
    EXPECT_EQ(page.element("Fast")->getDisplayName(), "Velocity");
    // An unknown curve type leaves the curve and the matrix alone.
    Curve nines;
    nines.fill(9);
    EXPECT_EQ(got.controlMap, nines);
    EXPECT_EQ(page.getControlCurveType(), 7);
    EXPECT_EQ(got.midiChannel, 9);
    // Stored and shown values may differ. The delay stays 200 in the calibration while its element
    // stops at 127, and channel 9 is shown as 10.
    EXPECT_EQ(got.atDelay, 200);
    EXPECT_EQ(page.element("MidiChannel")->getParameter().getIValue(), 10);
    EXPECT_EQ(page.element("AtDelay")->getParameter().getIValue(), 127);
    EXPECT_EQ(page.element("NoteSendType")->getParameter().getSelection(), 4);
    EXPECT_TRUE(log().contains("midi channel set to : 9")) << log().join("\n").toStdString();

    paint(page, geometryAt(1.0f));
    gesture(page, 1.0f, kNextControl);
    // A step up from the unknown type 7 starts again at 0, and from there the control map is a
    // preset once more.
    EXPECT_EQ(page.getControlCurveType(), 0);
    EXPECT_EQ(page.getCalibration().controlMap, VelmoraCalibration::presetCurve(0));

    // The remote choices are stored as given and emit nothing.
    rec.events.clear();
    page.setRemoteType(1);
    page.setRemoteMap(5);
    EXPECT_EQ(page.element("RemoteSystem")->getParameter().getSelection(), 1);
    EXPECT_EQ(page.element("RemoteDevice")->getParameter().getSelection(), 5);
    EXPECT_TRUE(rec.events.isEmpty());
}

TEST(SettingsView, ControlValueBar)
{
    for (float scale : {1.0f, 0.5f}) {
        for (float v : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(v));
            VelmoraUISettingsView page(palette());
            page.setControlValue(v);
            const QImage image = paint(page, geometryAt(scale));
            // A row through the bar, given in design units; at half scale it is row 592.
            const int y = int(1185 * scale);
            int accent = 0;
            // Counts the accent pixels across the whole row. The full bar is 650 design units
            // wide, so half the value at half scale should give 162 of them.
            for (int x = 0; x < image.width(); ++x)
                accent += pixel(image, x, y) == palette().accent;
            // The frame's outline covers one pixel of a bar's edge.
            EXPECT_NEAR(accent, int(650 * scale * v), 2);
            if (scale == 1.0f && v == 0.5f) {
                EXPECT_TRUE(saveScreenshot(image, "touch_settings"));
            }
        }
    }
}

TEST(SettingsView, SavedFastCurvesReachThePlainDeviceAsDataBytes)
{
    VelmoraUISettingsView page(palette());
    Recorder rec(page);
    paint(page, geometryAt(1.0f));
    // Two steps up in each row, through Slow to Fast.
    for (QPointF b : {kNextVelocity, kNextVelocity, kNextControl, kNextControl})
        gesture(page, 1.0f, b);
    // Taking the last element of an empty vector is undefined, so the test stops here if nothing
    // was saved.
    ASSERT_FALSE(rec.saved.empty());
    const VelmoraCalibration saved = rec.saved.back();
    // The test depends on a point that does not fit a 7-bit data byte. Without one, the limit
    // checked below would never be needed.
    ASSERT_EQ(saved.velocityMap[19], 132);
    ASSERT_EQ(saved.controlMap[19], 132);

    coretest::CoreRig rig({true, true, vplat::SimulatedDevice::Glove, vplat::SimulatedDevice::Dialect::Plain});
    rig.core->setRemoteType(0);
    // Emptied after the remote type is set, so that only what setCalibration sends is looked at.
    rig.device.received.clear();
    rig.core->setCalibration(saved);
    EXPECT_EQ(rig.device.formFaults, 0);
    int curves = 0;
    for (const auto& m : rig.device.received) {
        // A curve message has 24 bytes: three in front, the 20 points and one at the end. Byte 2
        // is 0x03 or 0x04 for the two curves; other messages are passed over.
        if (m.size() != 24 || (m[2] != 0x03 && m[2] != 0x04))
            continue;
        ++curves;
        // Bytes 21 and 22 carry Fast's points 128 and 132, both lowered to 127. Byte 20 carries
        // the point before them, 125, which already fits.
        EXPECT_EQ(m[21], 127);
        EXPECT_EQ(m[22], 127);
        EXPECT_EQ(m[20], 125) << "points below 128 pass unchanged";
    }
    // Without this count the loop would also pass if no curve had been sent at all.
    EXPECT_EQ(curves, 2);
    EXPECT_EQ(rig.core->getCalibration().velocityMap, saved.velocityMap) << "the core keeps the page's curve";
}

} // namespace
