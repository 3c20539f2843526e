#pragma once
// The sensor mapping model the core holds: ten mapping states of 24 nodes,
// the current state and the scale operations and files over it.
//
// Every mapping operation works on the current state. Indices outside the
// states or nodes never read or write outside them: setState and getNodeAt
// refuse them with std::out_of_range (callers keep within range), the other
// accessors give a default value or change nothing.
//
// GUI thread only; other threads receive copies of states.

#include "MappingFile.h"
#include "VelmoraMappingTypes.h"

#include <QString>

#include <cstdint>
#include <vector>

class VelmoraMapping {
public:
    static constexpr int32_t kStateCount = 10;
    static constexpr int32_t kNodeCount = 24;
    static constexpr int32_t kStartOctave = 4;

    // Ten default states; the default scale is laid over the current state
    // (the glove layout, or the mat layout with `mat`).
    explicit VelmoraMapping(bool mat = false);

    // State s as the model builds it before any scale: node 0 action 0,
    // nodes 1..23 notes 61..83, every control 0 and extra -1.
    static VelmoraSensorsState defaultState(int32_t s);

    VelmoraSensorsState getState() const;
    // A copy of state i; an index outside the states gives a state without nodes.
    VelmoraSensorsState getState(int i) const;
    // Replace the current state, or state i; throws std::out_of_range for an
    // index outside the states.
    void setState(const VelmoraSensorsState& state);
    void setState(const VelmoraSensorsState& state, int i);
    // Make state i current; an index outside the states changes nothing.
    void SwitchState(int i);

    // The node the (index, type) constructor builds for index 0 and type 0,
    // whatever the argument.
    VelmoraSensorNode getNode(int) const;
    VelmoraSensorNode getNode(const QString&) const;
    // A copy of node i of the current state; throws std::out_of_range for an
    // index outside its nodes.
    VelmoraSensorNode getNodeAt(int i) const;
    // Stores the node at position i unchanged (its own `index` included) and
    // logs "node <i> set to type: <type>". An index outside the nodes
    // changes nothing and gives false.
    bool setNodeAt(const VelmoraSensorNode& node, int i);

    // Lay the current state's scale over its nodes (Scales::CreateScale).
    void CreateScale(bool mat);
    // Shift the current state's notes by the octave change since previousOctave.
    void TransposeScale();

    // Mapping files over the current state. SaveState writes the state's own
    // nodes and names the current state after the file only when the write
    // succeeded. LoadState replaces the current state's fields and nodes,
    // takes the file's node count and the file name; on failure nothing
    // changes. The result tells which signal and status text are due.
    MappingFileResult SaveState(const QString& path, int32_t remoteType, float version = MappingFile::kVersion);
    MappingFileResult LoadState(const QString& path, float minVersion = MappingFile::kVersion);

    VelmoraSensorsState& current() { return states_[size_t(currentState_)]; }
    const VelmoraSensorsState& current() const { return states_[size_t(currentState_)]; }

    int32_t stateCount() const { return static_cast<int32_t>(states_.size()); }
    int32_t currentStateIndex() const { return currentState_; }
    int32_t nodeCount() const { return nodeCount_; }
    int32_t previousOctave() const { return previousOctave_; }
    void setPreviousOctave(int32_t octave) { previousOctave_ = octave; }
    const QString& currentStateName() const { return currentStateName_; }
    void setCurrentStateName(const QString& name) { currentStateName_ = name; }

private:
    std::vector<VelmoraSensorsState> states_;
    int32_t currentState_ = 0;
    int32_t nodeCount_ = kNodeCount;
    int32_t previousOctave_ = kStartOctave;
    QString currentStateName_;
};
