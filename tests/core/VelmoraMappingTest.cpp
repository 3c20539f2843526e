/*
 * Checks the model that holds ten sensor states and the index of the current one. Calls without a
 * state index work on the current state, and the scale operations change that state and leave the
 * others alone. Indices out of range are met in different ways: getState gives a state without
 * nodes, SwitchState does nothing, setNodeAt returns false, and getNodeAt and setState throw
 * std::out_of_range.
 */
#include "core/VelmoraMapping.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

std::vector<int> notesOf(const VelmoraSensorsState& s)
{
    std::vector<int> out;
    for (const VelmoraSensorNode& n : s.nodes)
        out.push_back(n.note);
    return out;
}

TEST(VelmoraMapping, TenDefaultStatesWithTheScaleOnTheCurrentOne)
{
    const VelmoraMapping m;
    ASSERT_EQ(m.stateCount(), 10);
    EXPECT_EQ(m.currentStateIndex(), 0);
    EXPECT_EQ(m.nodeCount(), 24);
    EXPECT_EQ(m.previousOctave(), 4);

    const VelmoraSensorsState s0 = m.getState(0);
    // Only the current state gets its scale laid at construction. The other nine keep the plain
    // notes 48 and 60 + n although they carry the same major preset and size 7, so those fields
    // don't tell whether the notes were laid.
    EXPECT_EQ(notesOf(s0), (std::vector<int>{48, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79,
                                             83, 81, 84, 86, 88, 89, 91, 93}));
    const std::array<uint8_t, 7> major = {0, 2, 4, 5, 7, 9, 11};
    EXPECT_TRUE(std::equal(major.begin(), major.end(), s0.intervals.begin()));
    EXPECT_EQ(m.getState(), s0);

    for (int s = 0; s < 10; ++s) {
        const VelmoraSensorsState st = m.getState(s);
        EXPECT_EQ(st.stateIndex, s);
        EXPECT_EQ(st.octave, 4);
        EXPECT_EQ(st.key, 0);
        EXPECT_EQ(st.scalePreset, VelmoraScaleMajor);
        EXPECT_EQ(st.scaleSize, 7);
        EXPECT_EQ(st.headerWord, 0);
        ASSERT_EQ(st.nodes.size(), 24u);
        for (int n = 0; n < 24; ++n) {
            const VelmoraSensorNode& node = st.nodes[size_t(n)];
            EXPECT_EQ(node.index, n);
            EXPECT_EQ(node.type, n == 0 ? VelmoraNodeAction : VelmoraNodeNote);
            EXPECT_EQ(node.action, 0);
            EXPECT_EQ(node.control, 0);
            EXPECT_EQ(node.extra, -1);
            if (s > 0) {
                EXPECT_EQ(node.note, n == 0 ? 48 : 60 + n) << "state " << s << " node " << n;
            }
        }
    }
    EXPECT_EQ(m.getState(1).nodes[5].note, 65);

    // The mat layout when the model is built for the mat.
    const VelmoraMapping mat(true);
    EXPECT_EQ(mat.getState().nodes[2].note, 72);
    EXPECT_EQ(mat.getState().nodes[7].action, 4);
}

TEST(VelmoraMapping, NodeAccessors)
{
    VelmoraMapping m;
    // Both getNode overloads give the same fixed node whatever the argument, not a stored one:
    // node 7 of the model holds note 65, not 48. Stored nodes come from getNodeAt.
    for (const VelmoraSensorNode& n : {m.getNode(7), m.getNode(QStringLiteral("anything"))}) {
        EXPECT_EQ(n.index, 0);
        EXPECT_EQ(n.type, VelmoraNodeNote);
        EXPECT_EQ(n.action, 0);
        EXPECT_EQ(n.control, 1);
        EXPECT_EQ(n.note, 48);
    }

    EXPECT_EQ(m.getNodeAt(23).note, 93);
    EXPECT_THROW(m.getNodeAt(24), std::out_of_range);
    EXPECT_THROW(m.getNodeAt(-1), std::out_of_range);

    // The stored node keeps its own index.
    VelmoraSensorNode n(9, VelmoraNodeControl);
    n.control = 74;
    // The capture has to exist before the call whose log line is checked.
    LogCapture log;
    EXPECT_TRUE(m.setNodeAt(n, 3));
    EXPECT_EQ(m.getNodeAt(3), n);
    EXPECT_EQ(m.getNodeAt(3).index, 9);
    EXPECT_TRUE(log.contains("node 3 set to type: 1"));

    const VelmoraSensorsState before = m.getState();
    EXPECT_FALSE(m.setNodeAt(n, 24));
    EXPECT_FALSE(m.setNodeAt(n, -1));
    EXPECT_EQ(m.getState(), before);
}

TEST(VelmoraMapping, StateIndicesOutsideTheStatesTouchNothing)
{
    VelmoraMapping m;
    const VelmoraSensorsState s0 = m.getState();

    for (int bad : {10, -1, 99}) {
        EXPECT_TRUE(m.getState(bad).nodes.empty()) << bad;
        m.SwitchState(bad);
        EXPECT_EQ(m.currentStateIndex(), 0) << bad;
        // Key 5 makes a stray write visible: in the current state it would differ from s0, and in
        // another state it would bring stateIndex 0 with it, which the loop below would catch.
        VelmoraSensorsState other = s0;
        other.key = 5;
        EXPECT_THROW(m.setState(other, bad), std::out_of_range) << bad;
    }
    for (int s = 0; s < 10; ++s)
        EXPECT_EQ(m.getState(s).stateIndex, s);
    EXPECT_EQ(m.getState(), s0);

    VelmoraSensorsState changed = s0;
    changed.key = 3;
    changed.nodes.resize(2);
    m.setState(changed);
    EXPECT_EQ(m.getState(), changed);
    m.setState(changed, 9);
    EXPECT_EQ(m.getState(9), changed);

    m.SwitchState(9);
    EXPECT_EQ(m.currentStateIndex(), 9);
    EXPECT_EQ(m.getState(), changed);
}

TEST(VelmoraMapping, ScaleOperationsWorkOnTheCurrentState)
{
    VelmoraMapping m;
    // current() gives access to the stored state itself, so the preset written here is the one
    // CreateScale reads.
    m.current().scalePreset = VelmoraScalePentatonicMajor;
    m.CreateScale(false);
    EXPECT_EQ(m.getState().scaleSize, 5);
    EXPECT_EQ(m.getNodeAt(1).note, 52);
    EXPECT_EQ(m.getState(1).nodes[1].note, 61);

    // The first octave request finds a defined previous octave of 4.
    m.current().octave = 5;
    m.TransposeScale();
    EXPECT_EQ(m.getNodeAt(1).note, 64);
    EXPECT_EQ(m.getNodeAt(0).note, 60);

    // The shift is counted from this octave: 3 - 5 is two octaves down, so 64 becomes 40. Counted
    // from 4 it would be only 12 semitones and give 52.
    m.setPreviousOctave(5);
    m.current().octave = 3;
    m.TransposeScale();
    EXPECT_EQ(m.getNodeAt(1).note, 40);
}

} // namespace
