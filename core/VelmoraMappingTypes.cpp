/*
 * Gives the mapping records their packed integer form, their field-by-field equality, their editor
 * labels and their registration with Qt. A label is found by using the enum value as the position
 * in its table, so the tables must keep the order of the enums in the header. Registration has to
 * run before a queued signal first carries one of these records, because Qt copies queued
 * arguments by their registered type.
 */
#include "VelmoraMappingTypes.h"

#include "VelmoraCalibration.h"

VelmoraSensorNode::VelmoraSensorNode(int index_, VelmoraSensorNodeType type_)
    : index(index_), type(type_), action(0), control(1), note(48), extra(-1)
{
}

int32_t VelmoraSensorNode::getAsBytes() const
{
    const uint32_t typeByte = static_cast<uint32_t>(type) & 0xFFu;
    int32_t value;
    switch (type) {
    case VelmoraNodeNote:
        value = note;
        break;
    case VelmoraNodeControl:
    case VelmoraNodeGyroControl:
        value = control;
        break;
    case VelmoraNodeAction:
    case VelmoraNodeGyroBend:
    case VelmoraNodeGyroAction:
    case VelmoraNodeFurther:
        value = action;
        break;
    default:
        return static_cast<int32_t>(typeByte);
    }
    // The value sits above the type byte: a note node with note 60 gives 60 * 256 + 0 = 15360, and
    // a control node with control 7 gives 7 * 256 + 1 = 1793.
    return static_cast<int32_t>((static_cast<uint32_t>(value) << 8) | typeByte);
}

bool VelmoraSensorNode::operator==(const VelmoraSensorNode& o) const
{
    return index == o.index && type == o.type && action == o.action && control == o.control
        && note == o.note && extra == o.extra;
}

bool VelmoraSensorsState::operator==(const VelmoraSensorsState& o) const
{
    return nodes == o.nodes && headerWord == o.headerWord && stateIndex == o.stateIndex
        && octave == o.octave && key == o.key && scalePreset == o.scalePreset
        && intervals == o.intervals && scaleSize == o.scaleSize;
}

namespace velmora {

namespace {

// "Conrol" is spelled as the sensor editor has always shown it.
const char* const kNodeTypeLabels[] = {
    "Note on/off", "Control Change", "Action", "Gyro Conrol Change", "Gyro Bend", "Gyro Action",
};

// The position is the action number: entry 0 is VelmoraActionTransposeUp and entry 13 is
// VelmoraActionRecordSample. Inserting in the middle would shift the labels after it.
const char* const kActionLabels[] = {
    "Transpose Up", "Transpose Down", "Octave Up Temporal", "Octave Down Temporal",
    "Octave Up", "Octave Down", "Bend Up", "Bend Down", "Previous Sound", "Next Sound",
    "Reverse", "Speed Up", "Speed Down", "Record Sample",
};

// N is deduced from the table itself, so the bound follows when a label is added. The negative
// test comes first because the cast would turn -1 into a huge index.
template <size_t N>
QString labelAt(const char* const (&table)[N], int i)
{
    if (i < 0 || static_cast<size_t>(i) >= N)
        return QString();
    return QString::fromLatin1(table[i]);
}

template <size_t N>
QStringList allLabels(const char* const (&table)[N])
{
    QStringList out;
    for (const char* s : table)
        out << QString::fromLatin1(s);
    return out;
}

} // namespace

QString nodeTypeLabel(int type) { return labelAt(kNodeTypeLabels, type); }
QStringList nodeTypeLabels() { return allLabels(kNodeTypeLabels); }
QString actionLabel(int action) { return labelAt(kActionLabels, action); }
QStringList actionLabels() { return allLabels(kActionLabels); }

void registerMetaTypes()
{
    // The strings must match the type names as the signals spell them, since Qt looks queued
    // arguments up by that text.
    qRegisterMetaType<VelmoraSensorNode>("VelmoraSensorNode");
    qRegisterMetaType<VelmoraSensorsState>("VelmoraSensorsState");
    qRegisterMetaType<VelmoraCalibration>("VelmoraCalibration");
    qRegisterMetaType<VelmoraCalibrationBytes>("VelmoraCalibrationBytes");
    qRegisterMetaType<VelmoraCalibrationSysEx>("VelmoraCalibrationSysEx");
    qRegisterMetaType<VelmoraSettingsBytes>("VelmoraSettingsBytes");
    qRegisterMetaType<VelmoraBendSettings>("VelmoraBendSettings");
    qRegisterMetaType<VelmoraGyroSettings>("VelmoraGyroSettings");
}

} // namespace velmora
