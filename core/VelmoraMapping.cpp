/*
 * Keeps the mapping states in one vector that the constructor fills and nothing resizes
 * afterwards, so an index that passed SwitchState stays valid. Scale layout, transposition, node
 * edits and mapping files all go through current(), and therefore change one state at a time.
 * Reads hand out copies, so a caller has to store its edited copy through setState or setNodeAt.
 * The state name follows the files: it changes after a save or load that succeeded.
 */
#include "VelmoraMapping.h"

#include "Scales.h"

#include <QDebug>
#include <QFileInfo>

#include <stdexcept>

VelmoraSensorsState VelmoraMapping::defaultState(int32_t s)
{
    VelmoraSensorsState state;
    state.stateIndex = s;
    state.octave = kStartOctave;
    state.key = 0;
    state.scalePreset = VelmoraScaleMajor;
    state.scaleSize = 7;
    state.headerWord = 0;
    state.nodes.reserve(kNodeCount);
    for (int32_t n = 0; n < kNodeCount; ++n) {
        VelmoraSensorNode node(n, n == 0 ? VelmoraNodeAction : VelmoraNodeNote);
        node.action = 0;
        node.control = 0;
        node.note = n == 0 ? 48 : 60 + n;
        node.extra = -1;
        state.nodes.push_back(node);
    }
    return state;
}

VelmoraMapping::VelmoraMapping(bool mat)
{
    states_.reserve(kStateCount);
    for (int32_t s = 0; s < kStateCount; ++s)
        states_.push_back(defaultState(s));
    // CreateScale works on current(), so the states must exist first. With the current index still
    // 0, just state 0 gets the scale; states 1 to 9 keep the chromatic notes of defaultState.
    CreateScale(mat);
}

VelmoraSensorsState VelmoraMapping::getState() const
{
    return current();
}

VelmoraSensorsState VelmoraMapping::getState(int i) const
{
    if (i < 0 || i >= stateCount())
        return VelmoraSensorsState();
    return states_[size_t(i)];
}

void VelmoraMapping::setState(const VelmoraSensorsState& state)
{
    states_.at(size_t(currentState_)) = state;
}

void VelmoraMapping::setState(const VelmoraSensorsState& state, int i)
{
    // The negative case is refused before the cast to size_t; at() covers the upper end, so both
    // ends throw the same exception type.
    if (i < 0)
        throw std::out_of_range("VelmoraMapping::setState: no such state");
    states_.at(size_t(i)) = state;
}

void VelmoraMapping::SwitchState(int i)
{
    if (i >= 0 && i < stateCount())
        currentState_ = i;
}

VelmoraSensorNode VelmoraMapping::getNode(int) const
{
    return VelmoraSensorNode(0, VelmoraNodeNote);
}

VelmoraSensorNode VelmoraMapping::getNode(const QString&) const
{
    return VelmoraSensorNode(0, VelmoraNodeNote);
}

VelmoraSensorNode VelmoraMapping::getNodeAt(int i) const
{
    if (i < 0)
        throw std::out_of_range("VelmoraMapping::getNodeAt: no such node");
    return current().nodes.at(size_t(i));
}

bool VelmoraMapping::setNodeAt(const VelmoraSensorNode& node, int i)
{
    auto& nodes = current().nodes;
    if (i < 0 || size_t(i) >= nodes.size())
        return false;
    nodes[size_t(i)] = node;
    qDebug().nospace() << "node " << i << " set to type: " << int(node.type);
    return true;
}

void VelmoraMapping::CreateScale(bool mat)
{
    Scales::CreateScale(current(), mat);
}

void VelmoraMapping::TransposeScale()
{
    Scales::TransposeScale(current(), previousOctave_);
}

MappingFileResult VelmoraMapping::SaveState(const QString& path, int32_t remoteType, float version)
{
    const MappingFileResult result = MappingFile::SaveState(current(), path, remoteType, version);
    if (result.ok())
        currentStateName_ = QFileInfo(path).fileName();
    return result;
}

MappingFileResult VelmoraMapping::LoadState(const QString& path, float minVersion)
{
    const MappingFileResult result = MappingFile::LoadState(current(), nodeCount_, path, minVersion);
    // The name moves only with a successful load, so after a failure it still belongs to the
    // mapping in force.
    if (result.ok())
        currentStateName_ = QFileInfo(path).fileName();
    return result;
}
