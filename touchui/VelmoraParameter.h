#pragma once
// The value record of the touch-style views: one value or one list of
// choices with its kind, its limits, its entries and a current selection.
// Every touch element carries one and emits a copy of it when a touch
// changes it; pages dispatch on its name. A plain value type.

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// What a record holds and how its numbers read.
struct VelmoraParameterInfo {
    uint32_t type = 0;   // 0 integer, 1 decimal, 2 frequency, 3 squared, 4 text choices
    uint32_t mode = 0;   // stored and returned, used by nothing else
    float min = 0.0f;    // lower limit of the numeric setters, 0 of the normal
    float max = 0.0f;    // upper limit of the numeric setters, 1 of the normal
    int32_t length = 0;  // entries the value, array and text constructors create
    QString name;        // the key pages dispatch on
};

// One entry: its number as set, the same number as read whole, its text.
struct VelmoraParameterData {
    float fValue = 0.0f;
    float iValue = 0.0f;
    QString sValue;
};

class VelmoraParameter {
public:
    VelmoraParameter();
    VelmoraParameter(VelmoraParameterInfo info, float value);
    VelmoraParameter(VelmoraParameterInfo info, std::vector<VelmoraParameterData> entries);
    // `values` must hold info.length floats; a null pointer creates no entries.
    VelmoraParameter(VelmoraParameterInfo info, const float* values);
    VelmoraParameter(VelmoraParameterInfo info, QString text);
    // One entry per item, whatever info.length says.
    VelmoraParameter(VelmoraParameterInfo info, QStringList list);

    // Rebuilds the record as the value constructor does; the selection stays.
    void set(VelmoraParameterInfo info, float value);
    void set(VelmoraParameterInfo info, float, float);

    QString getName() const;

    float getFValue() const;
    float getFValue(int i) const;
    int getIValue() const;
    int getIValue(int i) const;
    QString getSValue() const;
    QString getSValue(int i) const;

    void setFValue(float f);
    void setFValue(float f, int i);
    void setIValue(int v);
    void setIValue(int v, int i);
    void setSValue(QString text);
    void setSValue(QString text, int i);

    void setSelection(int i);
    int getSelection() const;
    // Moves the selection to the next entry, back to 0 past the last one.
    void IncrementValue();

    // Entry's place between min and max (types 0 and 1; 0 for the others).
    float getNormal() const;
    float getNormal(int i) const;

    int getLength() const;
    uint32_t getParameterType() const;
    uint32_t getParameterMode() const;

    std::vector<VelmoraParameterData> getData() const;
    void setData(std::vector<VelmoraParameterData> entries);

private:
    bool valid(int i) const;
    float transformed(float v) const;
    float clamped(float v) const;
    float normal(float v) const;

    VelmoraParameterInfo info;
    std::vector<VelmoraParameterData> data;
    int32_t selection = 0;
};

Q_DECLARE_METATYPE(VelmoraParameter)

// Registers the records the touch-style views pass in queued signals.
void velmoraRegisterTouchTypes();
