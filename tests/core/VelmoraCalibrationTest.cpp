/*
 * Checks how a calibration record packs its thresholds, two 20-point curves and scalers into bytes
 * and back, and how a raw reading is mapped. A reading is first turned round by normalize, as 1 -
 * reading but at least 0, and then looked up in a curve by interpolate. Separate functions scale a
 * value into the MIDI range or ramp it around a baseline; getAfterTouchValue and getPbAtValue join
 * the control curve lookup with such a ramp.
 */
#include "core/VelmoraCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Curve = VelmoraCalibration::Curve;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::vector<uint8_t> bytesOf(const VelmoraCalibrationBytes& b)
{
    return std::vector<uint8_t>(b.bytes.begin(), b.bytes.end());
}

TEST(VelmoraCalibration, DefaultRecordPacksToItsByteForms)
{
    const VelmoraCalibration c;
    // The 45 bytes are atDelay, atThreshold and releaseThreshold at 0 to 2, the velocity curve at
    // 3 to 22 with its scaler at 23, and the control curve at 24 to 43 with its scaler at 44. The
    // default curves rise by 6 per point.
    const std::vector<uint8_t> expected = {
        0x37, 0x10, 0x08,
        0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66, 72, 78, 84, 90, 96, 102, 108, 114,
        0x01,
        0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66, 72, 78, 84, 90, 96, 102, 108, 114,
        0x01,
    };
    EXPECT_EQ(bytesOf(c.getCalibAsBytes()), expected);

    // The channel starts at channel 1 (0), never at an undefined value.
    EXPECT_EQ(c.midiChannel, 0);
    EXPECT_EQ(c.getSettingsAsBytes().value, 4u | (1u << 8) | (0u << 16));
    EXPECT_EQ(c.getSettingsAsSysEx().value, c.getSettingsAsBytes().value);
    EXPECT_EQ(c.getCalibAsSysEx().value, 55u | (16u << 8) | (8u << 16));

    // The types say "Fast" while the curves are the straight line: the
    // constructor loads no preset.
    EXPECT_EQ(c.velocityMapType, 2);
    EXPECT_EQ(c.controlMapType, 2);
    EXPECT_FLOAT_EQ(c.reserved, 0.05f);
}

TEST(VelmoraCalibration, BytesRoundTripKeepsCurvesAndTruncatesScalers)
{
    VelmoraCalibration src;
    src.atDelay = 200;
    src.atThreshold = 3;
    src.releaseThreshold = 250;
    src.setVeloctyMapType(3);
    src.setControlMapType(1);
    src.velocityScalar = 2.7f;
    src.ccScalar = 9.99f;

    VelmoraCalibration dst;
    // The target starts with values unlike the source's, so a field wrongly carried over shows.
    // Since the map types aren't in the record, dst ends up with curve 3 under type 0: after
    // loading, the type doesn't tell which curve is in use.
    dst.noteSendType = 7;
    dst.ccNumber = 74;
    dst.midiChannel = 9;
    dst.velocityMapType = 0;
    dst.controlMapType = 3;
    dst.setCalibFromBytes(src.getCalibAsBytes());

    EXPECT_EQ(dst.atDelay, 200);
    EXPECT_EQ(dst.atThreshold, 3);
    EXPECT_EQ(dst.releaseThreshold, 250);
    EXPECT_EQ(dst.velocityMap, VelmoraCalibration::presetCurve(3));
    EXPECT_EQ(dst.controlMap, VelmoraCalibration::presetCurve(1));
    EXPECT_EQ(dst.velocityScalar, 2.0f);
    EXPECT_EQ(dst.ccScalar, 9.0f);
    // Not part of the 45 bytes: left as they were.
    EXPECT_EQ(dst.noteSendType, 7);
    EXPECT_EQ(dst.ccNumber, 74);
    EXPECT_EQ(dst.midiChannel, 9);
    EXPECT_EQ(dst.velocityMapType, 0);
    EXPECT_EQ(dst.controlMapType, 3);
}

TEST(VelmoraCalibration, ScalerByteKeepsLowBitsAndIsDefinedForAnyFloat)
{
    // The scaler is cut towards zero and its low eight bits are kept: 300 is 256 + 44 and gives
    // 44, and -300 + 512 gives 212. A scaler therefore survives the record unchanged only if it is
    // whole and between 0 and 255.
    struct Case { float scaler; uint8_t byte; };
    const Case cases[] = {
        {0.0f, 0}, {1.0f, 1}, {2.7f, 2}, {255.9f, 255}, {256.0f, 0}, {300.0f, 44},
        {-0.5f, 0}, {-1.0f, 255}, {-300.0f, 212},
        // Far beyond the int range: the plain conversion would be undefined.
        {3e9f, 0}, {-3e9f, 0}, {kNaN, 0}, {kInf, 0}, {-kInf, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VelmoraCalibration::scalerByte(c.scaler), c.byte) << c.scaler;
        VelmoraCalibration cal;
        cal.velocityScalar = c.scaler;
        cal.ccScalar = c.scaler;
        EXPECT_EQ(cal.getCalibAsBytes()[23], c.byte) << c.scaler;
        EXPECT_EQ(cal.getCalibAsBytes()[44], c.byte) << c.scaler;
    }
}

TEST(VelmoraCalibration, ThreeByteFormsUnpackInOrder)
{
    VelmoraCalibration c;
    c.setCalibFromSysEx(VelmoraCalibrationSysEx(0x01, 0x80, 0xFF));
    EXPECT_EQ(c.atDelay, 0x01);
    EXPECT_EQ(c.atThreshold, 0x80);
    EXPECT_EQ(c.releaseThreshold, 0xFF);

    // Only the low three bytes of the 32-bit value count.
    c.setSettingsFromBytes(VelmoraSettingsBytes(0xAA0F4C07u));
    // The first field sits in the lowest byte, so 0xAA0F4C07 reads from the right: 07, 4C, 0F,
    // with AA dropped.
    EXPECT_EQ(c.noteSendType, 0x07);
    EXPECT_EQ(c.ccNumber, 0x4C);
    EXPECT_EQ(c.midiChannel, 0x0F);

    c.noteSendType = 0x1234;  // only its low byte travels
    EXPECT_EQ(c.getSettingsAsBytes().byte(0), 0x34);

    VelmoraThreeBytes b;
    b.setByte(1, 0x7F);
    b.setByte(3, 0xFF);  // outside: ignored
    EXPECT_EQ(b.value, 0x7F00u);
    EXPECT_EQ(b.byte(-1), 0);
}

TEST(VelmoraCalibration, BendAndGyroRecords)
{
    const VelmoraBendSettings bend;
    EXPECT_EQ(std::vector<uint8_t>(bend.bytes.begin(), bend.bytes.end()),
              (std::vector<uint8_t>{2, 1, 15, 0, 20, 1}));
    const VelmoraGyroSettings gyro(1, 33, 0);
    EXPECT_EQ(gyro.rate(), 1);
    EXPECT_EQ(gyro.threshold(), 33);
    EXPECT_EQ(gyro.mode(), 0);
    EXPECT_EQ(gyro.value, 1u | (33u << 8));
}

TEST(VelmoraCalibration, CurvePresets)
{
    // Curve points are bytes, not MIDI values: Fast and Sudden end above 127, so a lookup divided
    // by 127 can exceed 1, as 132 / 127 does. Code that uses a map reading can't take 1 as its
    // upper limit.
    struct Case { int type; const char* name; uint8_t first, last; };
    const Case cases[] = {
        {0, "Linear", 5, 119}, {1, "Slow", 0, 127}, {2, "Fast", 5, 132}, {3, "Sudden", 6, 133},
    };
    for (const Case& c : cases) {
        VelmoraCalibration cal;
        cal.setVeloctyMapType(c.type);
        cal.setControlMapType(c.type);
        EXPECT_EQ(cal.velocityMapType, c.type);
        EXPECT_EQ(cal.controlMapType, c.type);
        EXPECT_EQ(cal.velocityMap.front(), c.first) << c.name;
        EXPECT_EQ(cal.velocityMap.back(), c.last) << c.name;
        EXPECT_EQ(cal.controlMap, cal.velocityMap);
        EXPECT_STREQ(VelmoraCalibration::presetName(c.type), c.name);
    }
    VelmoraCalibration fast;
    fast.setVeloctyMapType(2);
    EXPECT_EQ(fast.velocityMap[17], 125);
    EXPECT_EQ(fast.velocityMap[18], 128);
    EXPECT_EQ(fast.velocityMap[19], 132);

    // Other types are stored and leave the curve as it was.
    for (int type : {4, 7, -1}) {
        // The two curves start from different presets, so a setter that changed the wrong curve or
        // fell back to a default one would fail here.
        VelmoraCalibration cal;
        cal.setVeloctyMapType(1);
        cal.setControlMapType(3);
        cal.setVeloctyMapType(type);
        cal.setControlMapType(type);
        EXPECT_EQ(cal.velocityMapType, type);
        EXPECT_EQ(cal.controlMapType, type);
        EXPECT_EQ(cal.velocityMap, VelmoraCalibration::presetCurve(1));
        EXPECT_EQ(cal.controlMap, VelmoraCalibration::presetCurve(3));
    }
}

// A curve whose points all differ, so a wrong index shows.
Curve distinctCurve()
{
    Curve t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<uint8_t>(10 + 7 * i);
    return t;
}

TEST(VelmoraCalibration, InterpolateReadsOnlyTheTwentyPoints)
{
    const Curve t = distinctCurve();
    auto point = [&](int i) { return float(t[size_t(i)] / 127.0); };
    // Points lie 0.05 apart, so x / 0.05 is the place on the curve: 0.525 gives 10.5, halfway
    // between points 10 and 11, (80 + 87) / 2 / 127. Point 19 belongs to 0.95 and there is no
    // point 20 for x = 1, hence the held end.
    struct Case { float x; float expected; };
    const Case cases[] = {
        {0.0f, point(0)},
        {0.05f, point(1)},
        {0.5f, point(10)},
        {0.525f, (point(10) + point(11)) / 2},
        {0.95f, point(19)},
        // Past the last point the curve holds it (a raw reading of 0 is x = 1).
        {0.96f, point(19)},
        {1.0f, point(19)},
        {1.02f, point(19)},
        {12.7f, point(19)},
        // Just below the first point: point 0.
        {-0.01f, point(0)},
        // Far outside: the zero result of the range test.
        {-1.0f, 0.0f},
        {13.0f, 0.0f},
        {kInf, 0.0f},
        {-kInf, 0.0f},
        {kNaN, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(VelmoraCalibration::interpolate(t, c.x), c.expected, 1e-6) << "x = " << c.x;
}

TEST(VelmoraCalibration, MapReadingsNormaliseTheRawReading)
{
    VelmoraCalibration c;
    c.velocityMap = distinctCurve();
    c.setControlMapType(2);
    EXPECT_FLOAT_EQ(VelmoraCalibration::normalize(0.25f), 0.75f);
    EXPECT_FLOAT_EQ(VelmoraCalibration::normalize(1.5f), 0.0f);
    // A reading of 1 or more lands on point 0, a reading of 0 at the far end.
    EXPECT_NEAR(c.getVelocityMapReading(1.0f), 10 / 127.0, 1e-6);
    EXPECT_NEAR(c.getVelocityMapReading(2.0f), 10 / 127.0, 1e-6);
    // Normalising leaves 0.5 at 0.5, which is point 10: 10 + 7 * 10 = 80.
    EXPECT_NEAR(c.getVelocityMapReading(0.5f), (10 + 70) / 127.0, 1e-6);
    EXPECT_NEAR(c.getVelocityMapReading(0.0f), (10 + 7 * 19) / 127.0, 1e-6);
    EXPECT_NEAR(c.getCCMapReading(0.0f), 132 / 127.0, 1e-6);
    EXPECT_NEAR(c.getCCMapReading(0.95f), 34 / 127.0, 1e-6);
}

TEST(VelmoraCalibration, MidiReadingsClampToTheMidiRange)
{
    // The value times the scaler times 127 is cut to a whole number: 0.5 gives 63.5, then 63. No
    // curve is applied, since the default one would turn 0.5 into 60. The limits have to be
    // applied before the conversion to an integer, because converting infinity or a number far out
    // of range is undefined in C++; NaN gives 0.
    struct Case { float v; float scaler; uint8_t midi; };
    const Case cases[] = {
        {0.5f, 1.0f, 63}, {1.0f, 1.0f, 127}, {2.0f, 1.0f, 127}, {-0.5f, 1.0f, 0},
        {0.25f, 2.0f, 63}, {1e30f, 1e30f, 127}, {kInf, 1.0f, 127}, {kNaN, 1.0f, 0},
        {0.5f, kNaN, 0}, {1.0f, -1e30f, 0}, {1.0f, -kInf, 0},
    };
    for (const Case& c : cases) {
        VelmoraCalibration cal;
        cal.velocityScalar = c.scaler;
        cal.ccScalar = c.scaler;
        EXPECT_EQ(cal.getVelocityMidiReading(c.v), c.midi) << c.v << " x " << c.scaler;
        EXPECT_EQ(cal.getCcMidiReading(c.v), c.midi) << c.v << " x " << c.scaler;
    }
}

TEST(VelmoraCalibration, Ramps)
{
    using C = VelmoraCalibration;
    // Above the baseline both ramps give (v - base) / (1 - base), so 0.75 over 0.5 gives 0.5 and v
    // = 1 gives 1 for either baseline. Below it the first stays at 0, while the second gives (v -
    // base) / base: -0.25 / 0.5 = -0.5, down to -1 at v = 0.
    struct Case { float v, base; float up; float upDown; };
    const Case cases[] = {
        {0.75f, 0.5f, 0.5f, 0.5f},
        {1.0f, 0.5f, 1.0f, 1.0f},
        {0.5f, 0.5f, 0.0f, 0.0f},
        {0.25f, 0.5f, 0.0f, -0.5f},
        {0.0f, 0.25f, 0.0f, -1.0f},
        {1.0f, 0.9f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(C::ramp_up_after_baseline(c.v, c.base), c.up, 1e-6) << c.v << " / " << c.base;
        EXPECT_NEAR(C::ramp_up_down_after_baseline(c.v, c.base), c.upDown, 1e-6) << c.v << " / " << c.base;
    }

    // The step acts as a dead zone around the baseline: 0.52 is within 0.05 of 0.5 and gives 0.5.
    // Outside it the value moves one step towards the baseline, 0.8 to 0.75, and is then clamped
    // to 0..1, so 1.2 gives 1.15 and then 1.
    struct StepCase { float v; float expected; };
    const StepCase steps[] = {
        {0.52f, 0.5f}, {0.8f, 0.75f}, {0.1f, 0.15f}, {0.5f, 0.5f}, {1.2f, 1.0f}, {-0.2f, 0.0f},
    };
    for (const StepCase& s : steps)
        EXPECT_NEAR(C::ramp_up_down_after_baseline_with_step(s.v, 0.5f, 0.05f), s.expected, 1e-6) << s.v;

    VelmoraCalibration cal;
    cal.setControlMapType(0);
    // Reading 1 lands on "Linear" point 0 (5/127), below a baseline of 0.5.
    EXPECT_EQ(cal.getAfterTouchValue(1.0f, 0.5f), 0.0f);
    // 5 / 127 is about 0.039, so the two-sided ramp gives about -0.92 where the one-sided ramp
    // above stops at 0.
    EXPECT_NEAR(cal.getPbAtValue(1.0f, 0.5f), (5 / 127.0 - 0.5) / 0.5, 1e-6);
}

} // namespace
