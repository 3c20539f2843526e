#pragma once
// Mapping-state files (*.vls): little-endian, a 40-byte header and one
// 20-byte record per sensor node.
//
//   0  float32 version (0.2)        20 int32 scaleSize
//   4  int32 remote type            24 int32 octave
//   8  int32 stateIndex             28 int32 scalePreset
//   12 int32 key                    32 int32 remote type again
//   16 int32 headerWord             36 int32 node count N
//   40 + 20 i: type, action, control, extra, note of node i
//
// The readers skip both remote-type words and do not store a node's index
// (record i becomes node i) nor the state's intervals. The key is read
// clamped to -127..127 and the octave to -1..10; the other header words
// are kept as stored.
//
// A file is read whole and checked before anything is applied: a file that
// is short, declares a node count other than 24 or cannot be read is
// refused, and the state it was meant for stays as it was. Saving goes
// through a temporary file, so a failed save keeps the old file.
//
// GUI thread; the functions keep no state of their own.

#include "VelmoraMappingTypes.h"

#include <QString>

#include <cstdint>
#include <vector>

struct MappingFileResult {
    enum Status {
        Ok,
        OpenFailed,     // the file could not be opened: nothing reported
        VersionTooOld,  // a version below the one asked for
        Refused,        // short, wrong node count, or unreadable
        WriteFailed,
    };
    Status status = Ok;

    bool ok() const { return status == Ok; }
    // Whether the version-error signal is due.
    bool versionError() const { return status == VersionTooOld; }
    // The status text for the user: "Incompatible file" for an old version
    // or a refused file, empty otherwise.
    QString statusMessage() const;
};

class MappingFile {
public:
    static constexpr float kVersion = 0.2f;
    static constexpr int32_t kNodeCount = 24;
    static constexpr int kHeaderSize = 40;
    static constexpr int kRecordSize = 20;

    // The file bytes of a state: its own nodes, its own node count.
    static std::vector<uint8_t> encode(const VelmoraSensorsState& state, int32_t remoteType,
                                       float version = kVersion);
    // Parses file bytes into `out` (fields and nodes; `intervals` untouched).
    // On anything but Ok, `out` is left as it was.
    static MappingFileResult decode(const std::vector<uint8_t>& bytes, VelmoraSensorsState& out,
                                    float minVersion = kVersion);

    // Writes `state` to `path`.
    static MappingFileResult SaveState(const VelmoraSensorsState& state, const QString& path,
                                       int32_t remoteType, float version = kVersion);
    // Reads `path` into `state` and its node count into `nodeCount`; on
    // failure neither changes. Logs "loading map from file.. <path>" first,
    // "map loaded from file" on success.
    static MappingFileResult LoadState(VelmoraSensorsState& state, int32_t& nodeCount, const QString& path,
                                       float minVersion = kVersion);
    // Reads `path` into a fresh state; on failure the state has no nodes.
    // Logs "loading state.. <path>".
    static VelmoraSensorsState LoadStateTemp(const QString& path, MappingFileResult* result = nullptr,
                                             float minVersion = kVersion);

    // True when every node of `received` matches the node at its position in
    // `stored`: the same type, and the same note (note kind), controller
    // (control kinds) or action (action kinds). Index, extra and header
    // fields are not compared; mismatches are logged per sensor. A `stored`
    // state with fewer nodes does not match.
    static bool CompareMapping(const VelmoraSensorsState& received, const VelmoraSensorsState& stored);
};
