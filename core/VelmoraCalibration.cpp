/*
 * Turns sensor readings into curve values, scaled MIDI bytes and ramps, and packs the settings
 * behind them into bytes and back. A reading is inverted by normalize and looked up by interpolate
 * on the velocity or control curve; the control value can then feed a ramp around a baseline. The
 * lookup and ramp arithmetic is static and works on its arguments alone, while the byte and
 * map-type setters replace the stored curves and scalers it is given.
 */
#include "VelmoraCalibration.h"

#include <algorithm>
#include <cmath>

namespace {

using Curve = VelmoraCalibration::Curve;

// Row order must match kPresetNames. Points may exceed 127, so a curve value can pass 1 (133 / 127
// is about 1.05); midiReading and the ramps cap it later.
const Curve kPresets[VelmoraCalibration::kPresetCount] = {
    {{5, 11, 17, 23, 29, 35, 41, 47, 53, 59, 65, 71, 77, 83, 89, 95, 101, 107, 113, 119}},
    {{0, 0, 1, 3, 5, 8, 12, 17, 22, 28, 35, 42, 50, 59, 68, 79, 90, 101, 113, 127}},
    {{5, 34, 46, 55, 63, 70, 76, 82, 87, 92, 97, 101, 105, 110, 114, 117, 121, 125, 128, 132}},
    {{6, 56, 73, 84, 91, 97, 102, 106, 110, 113, 116, 118, 121, 123, 125, 127, 128, 130, 132, 133}},
};

const char* const kPresetNames[VelmoraCalibration::kPresetCount] = {"Linear", "Slow", "Fast", "Sudden"};

// Same slope as the "Linear" preset but 5 lower at each point: 0 to 114 instead of 5 to 119.
Curve straightLine()
{
    Curve c{};
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = static_cast<uint8_t>(6 * i);
    return c;
}

// Truncation toward zero into a 32-bit integer, saturating at its ends, with
// NaN as 0: the plain conversion is undefined outside the int range.
int32_t saturatingTrunc(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

uint8_t lowByte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); }

const double kOneOver127 = 1.0 / 127.0;

uint8_t midiReading(float v, float scaler)
{
    const float scaled = std::max(v, 0.0f) * scaler;
    // std::max hands back a NaN in v, and an infinite v times a zero scaler makes a new one, so
    // the test must follow the product.
    if (std::isnan(scaled))
        return 0;
    const double clamped = std::min(double(scaled) * 127.0, 127.0);
    return lowByte(saturatingTrunc(clamped));
}

} // namespace

const VelmoraCalibration::Curve& VelmoraCalibration::presetCurve(int type)
{
    // Falls back to a curve, unlike presetName, which gives nullptr, and the map-type setters,
    // which keep the current curve.
    if (type < 0 || type >= kPresetCount)
        type = 0;
    return kPresets[type];
}

const char* VelmoraCalibration::presetName(int type)
{
    return (type >= 0 && type < kPresetCount) ? kPresetNames[type] : nullptr;
}

VelmoraCalibration::VelmoraCalibration() : velocityMap(straightLine()), controlMap(straightLine()) {}

// The fraction is lost: 1.5 travels as 1 and comes back as 1.0. A scaler of 300 gives 44.
uint8_t VelmoraCalibration::scalerByte(float scaler)
{
    if (!std::isfinite(scaler))
        return 0;
    // Reduce before converting: scalers of 2^31 and more are still defined.
    double m = std::fmod(std::trunc(double(scaler)), 256.0);
    // fmod keeps the sign of its dividend, so -1 becomes 255 here; converting a negative double to
    // uint8_t would be undefined.
    if (m < 0)
        m += 256.0;
    return static_cast<uint8_t>(m);
}

VelmoraCalibrationBytes VelmoraCalibration::getCalibAsBytes() const
{
    VelmoraCalibrationBytes b;
    b[0] = atDelay;
    b[1] = atThreshold;
    b[2] = releaseThreshold;
    for (int i = 0; i < 20; ++i)
        b[3 + i] = velocityMap[size_t(i)];
    b[23] = scalerByte(velocityScalar);
    for (int i = 0; i < 20; ++i)
        b[24 + i] = controlMap[size_t(i)];
    b[44] = scalerByte(ccScalar);
    return b;
}

void VelmoraCalibration::setCalibFromBytes(const VelmoraCalibrationBytes& b)
{
    atDelay = b[0];
    atThreshold = b[1];
    releaseThreshold = b[2];
    for (int i = 0; i < 20; ++i)
        velocityMap[size_t(i)] = b[3 + i];
    velocityScalar = float(b[23]);
    for (int i = 0; i < 20; ++i)
        controlMap[size_t(i)] = b[24 + i];
    ccScalar = float(b[44]);
}

VelmoraCalibrationSysEx VelmoraCalibration::getCalibAsSysEx() const
{
    return VelmoraCalibrationSysEx(atDelay, atThreshold, releaseThreshold);
}

// Only the thresholds change; curves and scalers stay as they were.
void VelmoraCalibration::setCalibFromSysEx(VelmoraCalibrationSysEx s)
{
    atDelay = s.byte(0);
    atThreshold = s.byte(1);
    releaseThreshold = s.byte(2);
}

VelmoraSettingsBytes VelmoraCalibration::getSettingsAsBytes() const
{
    return VelmoraSettingsBytes(lowByte(noteSendType), ccNumber, midiChannel);
}

void VelmoraCalibration::setSettingsFromBytes(VelmoraSettingsBytes s)
{
    noteSendType = s.byte(0);
    ccNumber = s.byte(1);
    midiChannel = s.byte(2);
}

void VelmoraCalibration::setVeloctyMapType(int type)
{
    velocityMapType = type;
    if (type >= 0 && type < kPresetCount)
        velocityMap = kPresets[type];
}

void VelmoraCalibration::setControlMapType(int type)
{
    controlMapType = type;
    if (type >= 0 && type < kPresetCount)
        controlMap = kPresets[type];
}

float VelmoraCalibration::normalize(float r)
{
    return std::max(1.0f - r, 0.0f);
}

// Takes the points on either side of x and blends them. On "Linear", x = 0.12 gives k = 3 and j =
// 2, so the result is 17 + 0.4 * 6 = 19.4, divided by 127.
float VelmoraCalibration::interpolate(const Curve& t, float x)
{
    if (std::isnan(x))
        return 0.0f;
    // The point index keeps only its low byte: positions far above the curve
    // wrap to a small index and take the zero result of the range test.
    const int k = lowByte(saturatingTrunc(std::ceil(20.0f * x)));
    // Catches a wrapped index: x = 13 gives 260, which wraps to k = 4, and 0.2 is below 13.
    if (float(k) * 0.05f < x)
        return 0.0f;
    const int j = k - 1;
    if (float(j) * 0.05f > x)
        return 0.0f;
    // Here j is -1, so this return must come before the table is read at j.
    if (k == 0)
        return float(t[0] * kOneOver127);
    // Covers x above 0.95, where k is 20 or more and has no point of its own.
    if (k >= int(t.size()))
        return float(t[t.size() - 1] * kOneOver127);
    const double hi = t[size_t(k)] * kOneOver127;
    const double lo = t[size_t(j)] * kOneOver127;
    const float diff = float(hi - lo);
    const float product = (x - float(j) * 0.05f) * 20.0f * diff;
    return float(lo + double(product));
}

float VelmoraCalibration::getVelocityMapReading(float r) const
{
    return interpolate(velocityMap, normalize(r));
}

float VelmoraCalibration::getCCMapReading(float r) const
{
    return interpolate(controlMap, normalize(r));
}

uint8_t VelmoraCalibration::getVelocityMidiReading(float v) const
{
    return midiReading(v, velocityScalar);
}

uint8_t VelmoraCalibration::getCcMidiReading(float v) const
{
    return midiReading(v, ccScalar);
}

// base is compared with the control curve's output, not with the raw reading r.
float VelmoraCalibration::getAfterTouchValue(float r, float base) const
{
    return ramp_up_after_baseline(getCCMapReading(r), base);
}

float VelmoraCalibration::getPbAtValue(float r, float base) const
{
    return ramp_up_down_after_baseline(getCCMapReading(r), base);
}

// Stretches the span from base to 1 onto 0..1: v = 0.75 over base 0.5 gives 0.5. A base of 1 would
// divide by zero.
float VelmoraCalibration::ramp_up_after_baseline(float v, float base)
{
    const float d = v - base;
    if (d > 0) {
        const float factor = float(1.0 / (1.0 - double(base)));
        return float(std::min(double(d * factor), 1.0));
    }
    return 0.0f;
}

float VelmoraCalibration::ramp_up_down_after_baseline(float v, float base)
{
    const float d = v - base;
    if (d > 0) {
        const float factor = float(1.0 / (1.0 - double(base)));
        return float(std::min(double(d * factor), 1.0));
    }
    // Below base the distance is measured against base itself, so v = 0.25 with base 0.5 gives
    // -0.5, and v = 0 gives -1.
    return float(std::max(double(d / base), -1.0));
}

float VelmoraCalibration::ramp_up_down_after_baseline_with_step(float v, float base, float step)
{
    if (std::fabs(v - base) < step)
        return base;
    if (v - base > 0)
        return std::min(v - step, 1.0f);
    return std::max(v + step, 0.0f);
}

// Map types count too, so equal curves under different types compare unequal. A NaN scaler makes
// an object unequal even to itself.
bool VelmoraCalibration::operator==(const VelmoraCalibration& o) const
{
    return atDelay == o.atDelay && atThreshold == o.atThreshold && releaseThreshold == o.releaseThreshold
        && reserved == o.reserved && velocityScalar == o.velocityScalar && ccScalar == o.ccScalar
        && noteSendType == o.noteSendType && ccNumber == o.ccNumber && velocityMap == o.velocityMap
        && velocityMapType == o.velocityMapType && controlMap == o.controlMap
        && controlMapType == o.controlMapType && midiChannel == o.midiChannel;
}
