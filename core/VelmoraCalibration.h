#pragma once
// The device's response settings and the small setting records that travel
// to the device, with their fixed byte forms and the curve arithmetic.
//
// Plain values: every holder (core, MIDI engine, windows) owns its copy, and
// copies cross threads only by value inside queued signals.

#include <QMetaType>

#include <array>
#include <cstdint>

// The whole calibration as 45 bytes (settings file, first SysEx dialect):
//   0..2 atDelay, atThreshold, releaseThreshold; 3..22 velocityMap;
//   23 velocityScalar as an integer (low 8 bits); 24..43 controlMap;
//   44 ccScalar as an integer (low 8 bits).
struct VelmoraCalibrationBytes {
    static constexpr int kSize = 45;
    std::array<uint8_t, kSize> bytes{};

    uint8_t& operator[](int i) { return bytes[static_cast<size_t>(i)]; }
    uint8_t operator[](int i) const { return bytes[static_cast<size_t>(i)]; }
    bool operator==(const VelmoraCalibrationBytes& o) const { return bytes == o.bytes; }
};

// Three bytes held in the low bits of one 32-bit value, byte 0 lowest.
struct VelmoraThreeBytes {
    uint32_t value = 0;

    VelmoraThreeBytes() = default;
    explicit VelmoraThreeBytes(uint32_t v) : value(v & 0xFFFFFFu) {}
    VelmoraThreeBytes(uint8_t b0, uint8_t b1, uint8_t b2)
        : value(uint32_t(b0) | (uint32_t(b1) << 8) | (uint32_t(b2) << 16)) {}

    // i is 0, 1 or 2; any other position reads 0 and writes nothing.
    uint8_t byte(int i) const { return (i >= 0 && i < 3) ? uint8_t(value >> (8 * i)) : 0; }
    void setByte(int i, uint8_t b)
    {
        if (i < 0 || i >= 3)
            return;
        value = (value & ~(0xFFu << (8 * i))) | (uint32_t(b) << (8 * i));
    }
    bool operator==(const VelmoraThreeBytes& o) const { return value == o.value; }
};

// The three threshold bytes (second SysEx dialect): atDelay, atThreshold,
// releaseThreshold.
struct VelmoraCalibrationSysEx : VelmoraThreeBytes {
    using VelmoraThreeBytes::VelmoraThreeBytes;
};

// Default control (low byte of noteSendType), ccNumber, midiChannel.
struct VelmoraSettingsBytes : VelmoraThreeBytes {
    using VelmoraThreeBytes::VelmoraThreeBytes;
};

// Gyro rate, gyro threshold, gyro mode.
struct VelmoraGyroSettings : VelmoraThreeBytes {
    using VelmoraThreeBytes::VelmoraThreeBytes;
    uint8_t rate() const { return byte(0); }
    uint8_t threshold() const { return byte(1); }
    uint8_t mode() const { return byte(2); }
};

// The device's bend record, six bytes: 0 not shown by any editor, 1 bend
// halfway flag, 2 bend speed, 3 bend delay, 4 release delay, 5 release speed.
// Default-constructed it holds the core's start value 2, 1, 15, 0, 20, 1.
struct VelmoraBendSettings {
    std::array<uint8_t, 6> bytes{{2, 1, 15, 0, 20, 1}};

    uint8_t& operator[](int i) { return bytes[static_cast<size_t>(i)]; }
    uint8_t operator[](int i) const { return bytes[static_cast<size_t>(i)]; }
    bool operator==(const VelmoraBendSettings& o) const { return bytes == o.bytes; }
};

// The device's response settings.
class VelmoraCalibration {
public:
    using Curve = std::array<uint8_t, 20>;

    // Preset curves, the same four for velocity and control:
    // 0 "Linear", 1 "Slow", 2 "Fast", 3 "Sudden".
    static constexpr int kPresetCount = 4;
    static const Curve& presetCurve(int type);  // type outside 0..3 gives "Linear"
    static const char* presetName(int type);    // nullptr outside 0..3

    uint8_t atDelay = 55;
    uint8_t atThreshold = 16;
    uint8_t releaseThreshold = 8;
    float reserved = 0.05f;        // set here, read by nothing
    float velocityScalar = 1.0f;
    float ccScalar = 1.0f;
    int32_t noteSendType = 4;      // 0 None, 1 CC, 2 PAT, 3 PB, 4 PBUP, 5 PBDOWN, 6 AT, 7 PBBOTH
    uint8_t ccNumber = 1;
    Curve velocityMap;             // default the straight line 0, 6, ..., 114
    int32_t velocityMapType = 2;   // says "Fast" although the curve is the line
    Curve controlMap;
    int32_t controlMapType = 2;
    uint8_t midiChannel = 0;       // 0-based

    VelmoraCalibration();

    VelmoraCalibrationBytes getCalibAsBytes() const;
    // Thresholds and both curves from the bytes, scalers = bytes 23 and 44 as
    // floats; curve types, noteSendType, ccNumber and channel are kept.
    void setCalibFromBytes(const VelmoraCalibrationBytes& b);
    VelmoraCalibrationSysEx getCalibAsSysEx() const;
    void setCalibFromSysEx(VelmoraCalibrationSysEx s);
    VelmoraSettingsBytes getSettingsAsBytes() const;
    VelmoraSettingsBytes getSettingsAsSysEx() const { return getSettingsAsBytes(); }
    void setSettingsFromBytes(VelmoraSettingsBytes s);

    // Store the type; types 0..3 also load that preset into the curve.
    void setVeloctyMapType(int type);
    void setControlMapType(int type);

    // Curve arithmetic. A reading r is normalised to x = max(1 - r, 0) and
    // looked up on the 20-point curve, point i standing at 0.05 * i.
    static float normalize(float r);
    // Curve value at x, a point divided by 127. Positions at or below the
    // first point give point 0, positions past the last point hold point 19;
    // no entry outside the table is read. NaN gives 0.
    static float interpolate(const Curve& table, float x);
    float getVelocityMapReading(float r) const;
    float getCCMapReading(float r) const;
    // min(max(v, 0) * scaler * 127, 127) truncated, low 8 bits; NaN gives 0.
    uint8_t getVelocityMidiReading(float v) const;
    uint8_t getCcMidiReading(float v) const;
    float getAfterTouchValue(float r, float base) const;
    float getPbAtValue(float r, float base) const;
    // base must lie strictly between 0 and 1.
    static float ramp_up_after_baseline(float v, float base);
    static float ramp_up_down_after_baseline(float v, float base);
    static float ramp_up_down_after_baseline_with_step(float v, float base, float step);

    // The scaler byte of the 45-byte form: the low 8 bits of the scaler
    // truncated toward zero; NaN and infinities give 0.
    static uint8_t scalerByte(float scaler);

    bool operator==(const VelmoraCalibration& o) const;
    bool operator!=(const VelmoraCalibration& o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(VelmoraCalibration)
Q_DECLARE_METATYPE(VelmoraCalibrationBytes)
Q_DECLARE_METATYPE(VelmoraCalibrationSysEx)
Q_DECLARE_METATYPE(VelmoraSettingsBytes)
Q_DECLARE_METATYPE(VelmoraBendSettings)
Q_DECLARE_METATYPE(VelmoraGyroSettings)
