/*
 * Holds numbers and texts as a list of entries and reads them back by index. The numeric setters
 * clamp a value and store it raw in both number fields; the scaling for the type is applied when
 * getFValue reads it, while getIValue and getNormal work on the raw number. Indexes go through
 * valid(), so a missing entry gives a fallback on reading and is ignored on writing. The value
 * getters without an index read entry 0, not the selected one.
 */
#include "VelmoraParameter.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kNoValue = QStringLiteral("novalue");

// 44100 / 2048: the lowest frequency of the ten-octave frequency scale.
constexpr double kLowestFrequency = 21.533203125;

// A negative length would become a huge size_t, so it gives an empty list, as zero does.
std::vector<VelmoraParameterData> repeated(int32_t length, const VelmoraParameterData& entry)
{
    return std::vector<VelmoraParameterData>(length > 0 ? size_t(length) : 0, entry);
}
} // namespace

VelmoraParameter::VelmoraParameter() = default;

VelmoraParameter::VelmoraParameter(VelmoraParameterInfo info, float value)
    : info(std::move(info))
{
    data = repeated(this->info.length, {value, value, QString()});
}

VelmoraParameter::VelmoraParameter(VelmoraParameterInfo info, std::vector<VelmoraParameterData> entries)
    : info(std::move(info)), data(std::move(entries))
{
}

VelmoraParameter::VelmoraParameter(VelmoraParameterInfo info, const float* values)
    : info(std::move(info))
{
    if (!values)
        return;
    for (int32_t i = 0; i < this->info.length; ++i)
        data.push_back({values[i], values[i], QString()});
}

VelmoraParameter::VelmoraParameter(VelmoraParameterInfo info, QString text)
    : info(std::move(info))
{
    data = repeated(this->info.length, {0.0f, 0.0f, text});
}

VelmoraParameter::VelmoraParameter(VelmoraParameterInfo info, QStringList list)
    : info(std::move(info))
{
    data.reserve(size_t(list.size()));
    for (const QString& item : list)
        data.push_back({0.0f, 0.0f, item});
}

void VelmoraParameter::set(VelmoraParameterInfo newInfo, float value)
{
    info = std::move(newInfo);
    data = repeated(info.length, {value, value, QString()});
}

void VelmoraParameter::set(VelmoraParameterInfo, float, float) {}

QString VelmoraParameter::getName() const { return info.name; }

bool VelmoraParameter::valid(int i) const { return i >= 0 && size_t(i) < data.size(); }

float VelmoraParameter::transformed(float v) const
{
    switch (info.type) {
    case 2: {
        // A raw 0.5 gives 5 octaves, 32 times the lowest frequency: 689.0625. A raw 1 gives 22050.
        const float octaves = 10.0f * v;
        return float(std::pow(2.0, double(octaves)) * kLowestFrequency);
    }
    case 3:
        // A raw 0.5 reads as 0.25; the setters take the raw number, not this one.
        return v * v;
    default:
        return v;
    }
}

float VelmoraParameter::clamped(float v) const
{
    // Raised to min first, then lowered to max: with min above max the result is max.
    return std::min(std::max(v, info.min), info.max);
}

float VelmoraParameter::normal(float v) const
{
    if (info.type != 0 && info.type != 1)
        return 0.0f;
    // A record without a range has no place within it.
    if (info.max == info.min)
        return 0.0f;
    // With limits 20 and 120, 45 gives 0.25. Nothing is clamped here: the constructors store
    // values unchecked, so the result can fall below 0 or above 1.
    return (v - info.min) / (info.max - info.min);
}

float VelmoraParameter::getFValue() const { return getFValue(0); }
float VelmoraParameter::getFValue(int i) const { return valid(i) ? transformed(data[size_t(i)].fValue) : -1.0f; }

int VelmoraParameter::getIValue() const { return getIValue(0); }
int VelmoraParameter::getIValue(int i) const { return valid(i) ? int(data[size_t(i)].iValue) : -1; }

QString VelmoraParameter::getSValue() const { return getSValue(0); }
QString VelmoraParameter::getSValue(int i) const { return valid(i) ? data[size_t(i)].sValue : kNoValue; }

void VelmoraParameter::setFValue(float f) { setFValue(f, 0); }

void VelmoraParameter::setFValue(float f, int i)
{
    if (!valid(i))
        return;
    const float c = clamped(f);
    data[size_t(i)].fValue = c;
    data[size_t(i)].iValue = c;
}

void VelmoraParameter::setIValue(int v) { setFValue(float(v), 0); }
void VelmoraParameter::setIValue(int v, int i) { setFValue(float(v), i); }

void VelmoraParameter::setSValue(QString text) { setSValue(std::move(text), 0); }

void VelmoraParameter::setSValue(QString text, int i)
{
    if (valid(i))
        data[size_t(i)].sValue = std::move(text);
}

void VelmoraParameter::setSelection(int i) { selection = i; }
int VelmoraParameter::getSelection() const { return selection; }

void VelmoraParameter::IncrementValue()
{
    // Widened to 64 bits so that adding 1 to the largest int32_t cannot overflow. With three
    // entries the selection runs 0, 1, 2, 0; an empty list or a negative result gives 0.
    const int64_t next = int64_t(selection) + 1;
    selection = next >= 0 && next < int64_t(data.size()) ? int32_t(next) : 0;
}

float VelmoraParameter::getNormal() const { return getNormal(0); }
float VelmoraParameter::getNormal(int i) const { return valid(i) ? normal(data[size_t(i)].fValue) : -1.0f; }

// This is the declared length; the list and entries constructors and setData do not match it to
// the number of entries held.
int VelmoraParameter::getLength() const { return info.length; }
uint32_t VelmoraParameter::getParameterType() const { return info.type; }
uint32_t VelmoraParameter::getParameterMode() const { return info.mode; }

std::vector<VelmoraParameterData> VelmoraParameter::getData() const { return data; }
void VelmoraParameter::setData(std::vector<VelmoraParameterData> entries) { data = std::move(entries); }

void velmoraRegisterTouchTypes()
{
    // A queued connection copies its argument through the metatype found by this name, so this
    // must run before the first such delivery.
    qRegisterMetaType<VelmoraParameter>("VelmoraParameter");
}
