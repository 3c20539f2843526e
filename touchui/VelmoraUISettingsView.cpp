/*
 * Shows a calibration record as sliders, toggles and two response curves, and writes each change
 * back into it. Receive matches a parameter by name, updates the record, and emits SaveCalibration
 * followed by the send signal for that group of fields. In the other direction, setCalibration and
 * setSettings replace the record and UpdateView copies it into the elements. The curves are
 * presets chosen by a type number, and showing one also stores its points in the record. The
 * remote choices and the live control value stay outside the record.
 */
#include "touchui/VelmoraUISettingsView.h"

#include "touchui/VelmoraUIElementButton.h"
#include "touchui/VelmoraUIElementMatrix.h"
#include "touchui/VelmoraUIElementPopDown.h"
#include "touchui/VelmoraUIElementSlider.h"
#include "touchui/VelmoraUIElementSliderH.h"
#include "touchui/VelmoraUIElementToggle.h"
#include "touchui/VelmoraUIPageElements.h"
#include "touchui/VelmoraUIText.h"

#include <QDebug>
#include <QPainter>

#include <cmath>

namespace {
constexpr int kCurvePoints = 20;
constexpr int kVelocityCurveByte = 3;
// With 20 points each, the velocity curve fills bytes 3 to 22 and the control curve bytes 24 to
// 43, so byte 23 belongs to neither.
constexpr int kControlCurveByte = 24;

// The page's preset order against the calibration's curve types.
enum { PresetLinear = 0, PresetFast = 1, PresetSlow = 2, PresetSudden = 3 };
// Indexed by the stored curve type. The middle two are swapped: type 1 gives the preset at index
// 2, Slow.
const int kPresetOfType[VelmoraUISettingsView::kPresetCount] = {PresetLinear, PresetSlow, PresetFast, PresetSudden};

using VelmoraUIPage::info;

VelmoraUISettingsView::Preset makePreset(const char* name, float (*point)(int))
{
    VelmoraUISettingsView::Preset p;
    p.info = info(0, 1, 0, 127, kCurvePoints, name);
    for (int i = 0; i < kCurvePoints; ++i) {
        const float v = point(i);
        p.entries.push_back(VelmoraParameterData{v, v, QString()});
    }
    return p;
}

// The four response curves over 20 points, in single precision.
float linearPoint(int i) { return 5.0f + 127.0f * (float(i) * (1.0f / 21.0f)); }
// The square root climbs early, the square in slowPoint late: at point 5 this one gives about 70
// and slowPoint about 9.
float fastPoint(int i) { return 5.0f + 127.0f * std::sqrt(float(i) * (1.0f / 19.0f)); }
float slowPoint(int i)
{
    const float t = float(i) * (1.0f / 19.0f);
    return 127.0f * (t * t);
}
float suddenPoint(int i)
{
    // The added 0.1 keeps the logarithm's argument above 0 at point 0, where log10(0.1) is -1 and
    // the curve starts at 6.35; log10(0) would give minus infinity.
    const float t = 10.0f * float(i) * (1.0f / 19.0f) + 0.1f;
    return float(69.85 + 63.5 * std::log10(double(t)));
}

// The types form a ring from 0 to 3: up from 3 gives 0, down from 0 gives 3. A type above the
// range, say 7, also steps up to 0.
int stepUp(int type) { return type >= 3 ? 0 : type + 1; }
int stepDown(int type) { return type <= 0 ? 3 : type - 1; }
} // namespace

VelmoraUISettingsView::VelmoraUISettingsView(VelmoraUIColors c)
    : colors(std::move(c))
{
    presets[PresetLinear] = makePreset("Linear", linearPoint);
    presets[PresetFast] = makePreset("Fast", fastPoint);
    presets[PresetSlow] = makePreset("Slow", slowPoint);
    presets[PresetSudden] = makePreset("Sudden", suddenPoint);

    // These helpers append to elements, so the order of the calls below is the order in which Draw
    // paints and Edit passes events on. The names are keys that Receive and UpdateView compare
    // against, so a name changed here alone cuts its control off from the calibration.
    const auto button = [this](int x, int y, int w, int h, const char* name, const char* text) {
        const VelmoraParameterInfo i = info(4, 0, 0, 0, 1, name);
        elements.push_back(std::make_unique<VelmoraUIElementButton>(
            this, x, y, w, h, VelmoraParameter(i, QString::fromUtf8(text)), QString::fromUtf8(text), colors));
    };
    const auto matrix = [this](int x, int y, const Preset& p, const char* display) {
        elements.push_back(std::make_unique<VelmoraUIElementMatrix>(this, x, y, 500, 200, VelmoraParameter(p.info, p.entries),
                                                                    QString::fromLatin1(display), colors));
    };
    const auto toggle = [this](int x, int y, const char* name, float max, QStringList choices, const char* display) {
        const VelmoraParameterInfo i = info(4, 1, 0, max, choices.size(), name);
        elements.push_back(std::make_unique<VelmoraUIElementToggle>(this, x, y, 120, 120, VelmoraParameter(i, choices),
                                                                    QString::fromLatin1(display), colors));
    };
    const auto slider = [this](int x, int y, int w, int h, const char* name, float min, float max, float value,
                               const char* display) {
        const VelmoraParameterInfo i = info(0, 0, min, max, 1, name);
        elements.push_back(std::make_unique<VelmoraUIElementSlider>(this, x, y, w, h, VelmoraParameter(i, value),
                                                                    QString::fromLatin1(display), colors));
    };
    const auto sliderH = [this](int y, const char* name, const char* display) {
        const VelmoraParameterInfo i = info(0, 0, 0, 127, 1, name);
        elements.push_back(std::make_unique<VelmoraUIElementSliderH>(this, 125, y, 500, 50, VelmoraParameter(i, 1.0f),
                                                                     QString::fromLatin1(display), colors));
    };

    button(50, 40, 75, 140, "prevVolMap", "<<");
    button(625, 40, 75, 140, "nextVolMap", ">>");
    // The parameter carries the preset's name, which changes with the curve, so showCurve finds
    // the matrix by its display name. The presets must be filled before this call reads them.
    matrix(125, 10, presets[PresetLinear], "Velocity");
    sliderH(220, "VelocityScalar", "Velocity Scaler");
    button(50, 340, 75, 140, "prevCCMap", "<<");
    button(625, 340, 75, 140, "nextCCMap", ">>");
    matrix(125, 310, presets[PresetFast], "Control");
    sliderH(520, "CCScalar", "Control Scaler");
    toggle(50, 610, "NoteSendType", 1, {"None", "CC", "PAT", "PB", "PBUP", "PBDOWN", "AT", "PBBOTH"},
           "Default Control");
    slider(50, 740, 120, 400, "CCNro", 0, 127, 1, "CC Nro");
    slider(226, 610, 120, 530, "AtDelay", 0, 127, 10, "AT Delay");
    toggle(402, 610, "RemoteDevice", 3, {"Harnel", "Pellan", "Sorvik", "Ludrin"}, "Device");
    slider(402, 740, 120, 400, "MidiChannel", 1, 16, 10, "MIDI Channel");
    toggle(578, 610, "RemoteSystem", 1, {"Corvane", "VelmoraRemote"}, "Remote System");
    slider(578, 790, 55, 350, "AtTH", 0, 127, 16, "ON");
    slider(643, 790, 55, 350, "RelTH", 0, 127, 8, "OFF");
    button(500, 1254, 250, 80, "Close", "Close");
}

VelmoraUISettingsView::~VelmoraUISettingsView() { deleteElements(elements); }

void VelmoraUISettingsView::Resize(int, int) {}

const VelmoraUIElement* VelmoraUISettingsView::element(const QString& name) const
{
    return VelmoraUIPage::find(elements, name);
}

void VelmoraUISettingsView::Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g)
{
    // The background covers the whole widget, so it has to be painted before the elements.
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.background);
    painter->drawRect(0, 0, g.width, g.height);
    geometry = g;
    for (auto& e : elements)
        e->Draw(painter, event, geometry);

    const float sx = g.scaleX;
    const float sy = g.scaleY;
    // This pen outlines both bar rectangles and stays set for the two texts at the end.
    painter->setPen(colors.text);
    const int left = int(50.0f * sx);
    const int top = int(1160.0f * sy);
    const int height = int(50.0f * sy);
    painter->setBrush(colors.background);
    painter->drawRect(left, top, int(650.0f * sx), height);
    // The live control value, unclamped.
    painter->setBrush(colors.accent);
    painter->drawRect(left, top, int(650.0f * sx * controlValue), height);

    VelmoraUIText::drawFitted(*painter, QRect(int(250.0f * sx), int(1254.0f * sy), int(250.0f * sx), int(80.0f * sy)),
                              QStringLiteral("Version 0.3.0"));
    // Heads the AtTH and RelTH sliders, which start at y 790, where this box ends.
    VelmoraUIText::drawFitted(*painter, QRect(int(578.0f * sx), int(740.0f * sy), int(120.0f * sx), int(50.0f * sy)),
                              QStringLiteral("Thresholds"));
}

void VelmoraUISettingsView::Edit(VelmoraPoint point, VelmoraTouchInfo info)
{
    // An open list can lie over other elements, so it gets the event alone; otherwise a touch on a
    // choice would also reach what is beneath it.
    if (auto* list = openListAt(elements, point)) {
        list->Edit(point, info);
        return;
    }
    for (auto& e : elements)
        e->Edit(point, info);
}

void VelmoraUISettingsView::Receive(VelmoraParameter p)
{
    const QString name = p.getName();
    const int value = p.getIValue();
    const int selection = p.getSelection();
    // The send type, controller number and channel go out as settings; the curves, scalars, delay
    // and thresholds go out as calibration. A single name sets at most one of the two flags.
    bool sendCalibration = false;
    bool sendSettings = false;

    if (name == QLatin1String("Close"))
        emit Close();
    if (name == QLatin1String("Send"))
        emit SendCalibration();
    if (name == QLatin1String("prevVolMap") || name == QLatin1String("nextVolMap")) {
        velocityCurveType = name.startsWith(QLatin1String("prev")) ? stepDown(velocityCurveType)
                                                                   : stepUp(velocityCurveType);
        // This passes the record through its byte form and back. The new type is stored
        // afterwards, so the round trip can't put the old one back in its place.
        UpdateVelocityMap();
        calibration.setVeloctyMapType(velocityCurveType);
        sendCalibration = true;
    }
    if (name == QLatin1String("prevCCMap") || name == QLatin1String("nextCCMap")) {
        controlCurveType = name.startsWith(QLatin1String("prev")) ? stepDown(controlCurveType)
                                                                  : stepUp(controlCurveType);
        UpdateControlMap();
        calibration.setControlMapType(controlCurveType);
        sendCalibration = true;
    }
    if (name == QLatin1String("NoteSendType")) {
        calibration.noteSendType = selection;
        sendSettings = true;
    }
    if (name == QLatin1String("CCNro")) {
        calibration.ccNumber = uint8_t(value);
        sendSettings = true;
    }
    if (name == QLatin1String("AtDelay")) {
        calibration.atDelay = uint8_t(value);
        sendCalibration = true;
    }
    if (name == QLatin1String("MidiChannel")) {
        // The slider counts channels from 1 and the record from 0: channel 10 is kept as 9, and
        // UpdateView adds the 1 again.
        calibration.midiChannel = uint8_t(value - 1);
        sendSettings = true;
    }
    if (name == QLatin1String("VelocityScalar")) {
        calibration.velocityScalar = float(value);
        sendCalibration = true;
    }
    if (name == QLatin1String("CCScalar")) {
        calibration.ccScalar = float(value);
        sendCalibration = true;
    }
    if (name == QLatin1String("AtTH")) {
        calibration.atThreshold = uint8_t(value);
        sendCalibration = true;
    }
    if (name == QLatin1String("RelTH")) {
        calibration.releaseThreshold = uint8_t(value);
        sendCalibration = true;
    }
    // The two remote choices aren't fields of the calibration, so they are emitted directly and
    // nothing is saved.
    if (name == QLatin1String("RemoteSystem"))
        emit SendRemoteType(selection);
    if (name == QLatin1String("RemoteDevice"))
        emit SendRemoteMap(selection);

    // SendCalibration and SendSettings carry no data, so the changed record has to go out first.
    // In the opposite order, a directly connected receiver could act on the record from before the
    // edit.
    if (sendCalibration || sendSettings)
        emit SaveCalibration(calibration);
    if (sendCalibration)
        emit SendCalibration();
    if (sendSettings)
        emit SendSettings();
}

void VelmoraUISettingsView::UpdateView()
{
    for (auto& e : elements) {
        const QString name = e->getName();
        VelmoraParameter p = e->getParameter();
        if (name == QLatin1String("NoteSendType")) {
            p.setSelection(calibration.noteSendType);
        } else if (name == QLatin1String("CCNro")) {
            p.setFValue(float(calibration.ccNumber));
        } else if (name == QLatin1String("AtDelay")) {
            p.setFValue(float(calibration.atDelay));
        } else if (name == QLatin1String("MidiChannel")) {
            p.setFValue(float(calibration.midiChannel) + 1.0f);
            qDebug().nospace() << "midi channel set to : " << int(calibration.midiChannel);
        } else if (name == QLatin1String("VelocityScalar")) {
            p.setFValue(calibration.velocityScalar);
        } else if (name == QLatin1String("CCScalar")) {
            p.setFValue(calibration.ccScalar);
        } else if (name == QLatin1String("AtTH")) {
            p.setFValue(float(calibration.atThreshold));
        } else if (name == QLatin1String("RelTH")) {
            p.setFValue(float(calibration.releaseThreshold));
        } else {
            // Buttons, both matrices and the remote toggles take no value from the record here and
            // keep their parameters.
            continue;
        }
        e->setParameter(p);
    }
    // The two update calls below read these members, not the record, so the types must be copied
    // first. Both are taken before either curve is written, since each write rebuilds the record
    // from bytes.
    velocityCurveType = calibration.velocityMapType;
    controlCurveType = calibration.controlMapType;
    UpdateControlMap();
    UpdateVelocityMap();
}

const VelmoraUISettingsView::Preset* VelmoraUISettingsView::presetOfType(int type) const
{
    // The type may come from a record handed in from outside, so it is checked before it indexes
    // the table. On null, showCurve returns with the matrix and the curve bytes untouched.
    if (type < 0 || type >= kPresetCount)
        return nullptr;
    return &presets[size_t(kPresetOfType[type])];
}

void VelmoraUISettingsView::showCurve(const QString& displayName, int type, bool velocity)
{
    const Preset* preset = presetOfType(type);
    if (!preset)
        return;
    for (auto& e : elements) {
        if (e->getDisplayName() != displayName)
            continue;
        const VelmoraParameter p(preset->info, preset->entries);
        e->setParameter(p);
        // Showing a curve also stores it: after setCalibration with a type from 0 to 3, the record
        // holds that preset's points in place of the curve bytes that came in.
        if (velocity)
            setCalibrationVelocityMap(p);
        else
            setCalibrationControlMap(p);
    }
}

void VelmoraUISettingsView::UpdateVelocityMap() { showCurve(QStringLiteral("Velocity"), velocityCurveType, true); }

void VelmoraUISettingsView::UpdateControlMap() { showCurve(QStringLiteral("Control"), controlCurveType, false); }

void VelmoraUISettingsView::setCurveBytes(const VelmoraParameter& p, int firstByte)
{
    // Only the 20 curve bytes are replaced in the copy before it is written back, so the other
    // bytes go back as they were read. The parameter needs an entry for each index from 0 to 19.
    VelmoraCalibrationBytes bytes = calibration.getCalibAsBytes();
    for (int i = 0; i < kCurvePoints; ++i)
        bytes[firstByte + i] = uint8_t(p.getIValue(i));
    calibration.setCalibFromBytes(bytes);
}

void VelmoraUISettingsView::setCalibrationVelocityMap(VelmoraParameter p) { setCurveBytes(p, kVelocityCurveByte); }

void VelmoraUISettingsView::setCalibrationControlMap(VelmoraParameter p) { setCurveBytes(p, kControlCurveByte); }

void VelmoraUISettingsView::setCalibration(VelmoraCalibration c)
{
    calibration = c;
    UpdateView();
}

void VelmoraUISettingsView::setSettings(VelmoraCalibration c)
{
    // Replaces the whole record, not just the fields sent as settings, so the curves and
    // thresholds on the page change too.
    calibration = c;
    UpdateView();
}

// Moves the toggle only. The choice isn't kept in the calibration, so UpdateView can't restore it.
void VelmoraUISettingsView::setRemoteType(int index) { VelmoraUIPage::setSelection(elements, QStringLiteral("RemoteSystem"), index); }

void VelmoraUISettingsView::setRemoteMap(int index) { VelmoraUIPage::setSelection(elements, QStringLiteral("RemoteDevice"), index); }

// A value of 0.5 fills 325 of the bar's 650 units. The value is just stored here, and the bar
// follows at the next Draw.
void VelmoraUISettingsView::setControlValue(float v) { controlValue = v; }
