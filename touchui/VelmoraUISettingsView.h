#pragma once
// The device-settings page: a working copy of the calibration shown in
// seventeen elements, the velocity and control curves chosen among four
// preset curves, the gains, the default control and its controller number,
// the aftertouch delay, the two thresholds, the MIDI channel and the remote
// system and device. Every change is written into the copy and reported by
// signals; the page itself sends nothing and stores nothing.

#include "touchui/VelmoraUIColors.h"
#include "touchui/VelmoraUIView.h"

#include "core/VelmoraCalibration.h"

#include <array>

class VelmoraUIElement;

class VelmoraUISettingsView : public VelmoraUIView {
    Q_OBJECT
public:
    // The preset curves in the page's own order: "Linear", "Fast", "Slow",
    // "Sudden".
    struct Preset {
        VelmoraParameterInfo info;
        std::vector<VelmoraParameterData> entries;
    };
    static constexpr int kPresetCount = 4;

    explicit VelmoraUISettingsView(VelmoraUIColors colors);
    ~VelmoraUISettingsView() override;

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry) override;
    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override;
    void Resize(int width, int height);

    // Writes the calibration into the elements, takes its curve types and
    // shows their presets, which also become the calibration's curves.
    void UpdateView();
    void UpdateVelocityMap();
    void UpdateControlMap();
    // The curve bytes of the calibration from the parameter's 20 entries.
    void setCalibrationVelocityMap(VelmoraParameter p);
    void setCalibrationControlMap(VelmoraParameter p);

    const VelmoraCalibration& getCalibration() const { return calibration; }
    int getVelocityCurveType() const { return velocityCurveType; }
    int getControlCurveType() const { return controlCurveType; }
    float getControlValue() const { return controlValue; }
    const Preset& preset(int i) const { return presets[size_t(i)]; }
    // The first element with this parameter name; null when none has it.
    const VelmoraUIElement* element(const QString& name) const;

signals:
    void SendRemoteType(int index);
    void SendRemoteMap(int index);
    void SaveCalibration(VelmoraCalibration calibration);
    void SendCalibration();
    void SendSettings();
    void Close();

public slots:
    void Receive(VelmoraParameter parameter) override;
    void setCalibration(VelmoraCalibration c);
    void setRemoteType(int index);
    void setRemoteMap(int index);
    void setControlValue(float v);
    void setSettings(VelmoraCalibration c);

private:
    // The preset shown for a curve type (0 Linear, 1 Slow, 2 Fast, 3 Sudden);
    // null for other types.
    const Preset* presetOfType(int type) const;
    void showCurve(const QString& displayName, int type, bool velocity);
    void setCurveBytes(const VelmoraParameter& p, int firstByte);

    VelmoraUIColors colors;
    VelmoraUIGeometry geometry;
    VelmoraCalibration calibration;
    ElementList elements;
    int32_t velocityCurveType = 0;
    int32_t controlCurveType = 0;
    float controlValue = 0.0f;
    std::array<Preset, kPresetCount> presets;
};
