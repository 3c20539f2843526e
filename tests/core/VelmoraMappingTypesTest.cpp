/*
 * Checks the plain data of a mapping without an engine or MIDI port: what constructors leave in
 * the fields, how a node packs into one 32-bit integer, how labels are looked up by number, and
 * whether the types work with Qt's meta-type system. A local builder makes nodes from raw type
 * numbers, so that the packing table can also cover numbers beyond the labelled kinds.
 */
#include "core/VelmoraCalibration.h"
#include "core/VelmoraMappingTypes.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

#include <climits>

namespace {

TEST(VelmoraSensorNode, ConstructorsLeaveNoFieldUnset)
{
    const VelmoraSensorNode plain;
    EXPECT_EQ(plain.index, 0);
    EXPECT_EQ(plain.type, VelmoraNodeNote);
    EXPECT_EQ(plain.action, 0);
    EXPECT_EQ(plain.control, 0);
    EXPECT_EQ(plain.note, 0);
    EXPECT_EQ(plain.extra, -1);

    // The two-argument constructor does more than store its arguments: control becomes 1 and note
    // 48, where the default constructor leaves both at 0.
    const VelmoraSensorNode made(7, VelmoraNodeGyroBend);
    EXPECT_EQ(made.index, 7);
    EXPECT_EQ(made.type, VelmoraNodeGyroBend);
    EXPECT_EQ(made.action, 0);
    EXPECT_EQ(made.control, 1);
    EXPECT_EQ(made.note, 48);
    EXPECT_EQ(made.extra, -1);
}

// Takes the type as an int so that a row can pass values such as -1 or 0x1234. The index stays 0,
// and extra keeps the constructor's -1.
VelmoraSensorNode node(int type, int action, int control, int note)
{
    VelmoraSensorNode n(0, static_cast<VelmoraSensorNodeType>(type));
    n.action = action;
    n.control = control;
    n.note = note;
    return n;
}

// The low byte holds the type and the bits above it one field: note for type 0, control for 1 and
// 3, action for 2, 4, 5 and 6. Other types pack no field, only their own low byte, so 0x1234 gives
// 0x34.
TEST(VelmoraSensorNode, GetAsBytesPacksTheFieldOfItsKind)
{
    // In the first seven rows the three fields differ from each other, so packing the wrong one
    // fails. INT_MIN shifted up by eight bits loses its only set bit, which leaves just the type,
    // 1.
    struct Case { VelmoraSensorNode n; int32_t packed; };
    const Case cases[] = {
        {node(0, 3, 5, 60), 60 * 256 + 0},
        {node(1, 3, 74, 60), 74 * 256 + 1},
        {node(2, 9, 5, 60), 9 * 256 + 2},
        {node(3, 3, 21, 60), 21 * 256 + 3},
        {node(4, 6, 5, 60), 6 * 256 + 4},
        {node(5, 2, 3, 60), 2 * 256 + 5},
        {node(6, 4, 5, 60), 4 * 256 + 6},
        {node(7, 3, 5, 60), 7},
        {node(100, 3, 5, 60), 100},
        {node(-1, 3, 5, 60), 0xFF},
        {node(0x1234, 3, 5, 60), 0x34},
        // Negative and large fields pack by their bits, without overflow.
        {node(0, 0, 0, -1), static_cast<int32_t>(0xFFFFFF00u)},
        {node(1, 0, INT_MIN, 0), 1},
        {node(2, 0x00FFFFFF, 0, 0), static_cast<int32_t>(0xFFFFFF02u)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.n.getAsBytes(), c.packed) << "type " << c.n.type;
}

TEST(VelmoraSensorNode, Labels)
{
    EXPECT_EQ(velmora::nodeTypeLabels(),
              (QStringList{"Note on/off", "Control Change", "Action", "Gyro Conrol Change", "Gyro Bend",
                           "Gyro Action"}));
    // The position in the list is the type number. Six labels make 5 the last valid index, and
    // numbers past either end give an empty string.
    EXPECT_EQ(velmora::nodeTypeLabel(3), "Gyro Conrol Change");
    EXPECT_EQ(velmora::nodeTypeLabel(6), "");
    EXPECT_EQ(velmora::nodeTypeLabel(-1), "");

    const QStringList actions = velmora::actionLabels();
    // Must stop the test on a wrong size, because front() needs a list that is not empty.
    ASSERT_EQ(actions.size(), 14);
    EXPECT_EQ(actions.front(), "Transpose Up");
    EXPECT_EQ(velmora::actionLabel(VelmoraActionBendUp), "Bend Up");
    EXPECT_EQ(velmora::actionLabel(VelmoraActionBendDown), "Bend Down");
    EXPECT_EQ(velmora::actionLabel(VelmoraActionRecordSample), "Record Sample");
    EXPECT_EQ(velmora::actionLabel(14), "");
}

TEST(VelmoraSensorsState, DefaultsAndMetaTypes)
{
    const VelmoraSensorsState s;
    EXPECT_TRUE(s.nodes.empty());
    EXPECT_EQ(s.octave, 4);
    EXPECT_EQ(s.key, 0);
    EXPECT_EQ(s.scalePreset, VelmoraScaleMajor);
    EXPECT_EQ(s.scaleSize, 7);
    EXPECT_EQ(s.headerWord, 0);

    // The second call checks that repeated registration is harmless.
    velmora::registerMetaTypes();
    velmora::registerMetaTypes();
    for (const char* name : {"VelmoraSensorsState", "VelmoraSensorNode", "VelmoraCalibration",
                             "VelmoraBendSettings", "VelmoraGyroSettings"})
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;

    // A state survives the trip through a QVariant, as in a queued signal.
    VelmoraSensorsState t;
    // The node and the key make this state differ from a default one, which is what value() would
    // return if the conversion failed.
    t.nodes.push_back(node(2, 13, 0, 48));
    t.key = -3;
    const QVariant v = QVariant::fromValue(t);
    EXPECT_EQ(v.value<VelmoraSensorsState>(), t);
}

} // namespace
