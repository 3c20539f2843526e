#include "MappingFile.h"

#include "platform/ByteIO.h"
#include "platform/SafeFile.h"

#include <QDebug>

#include <algorithm>

namespace {

// A valid file is 520 bytes; anything past the records is ignored, but a
// file this large is not a mapping file and is not read into memory.
constexpr qint64 kMaxFileSize = qint64(1) << 20;

// The key and octave place every note of a scale layout. Beyond these
// bounds no laid note is a MIDI note any more, and the values only feed
// arithmetic that a later transposition could overflow.
constexpr int32_t kMinKey = -127;
constexpr int32_t kMaxKey = 127;
constexpr int32_t kMinOctave = -1;
constexpr int32_t kMaxOctave = 10;

} // namespace

QString MappingFileResult::statusMessage() const
{
    if (status == VersionTooOld || status == Refused)
        return QStringLiteral("Incompatible file");
    return QString();
}

std::vector<uint8_t> MappingFile::encode(const VelmoraSensorsState& state, int32_t remoteType, float version)
{
    vplat::LeWriter w;
    w.f32(version);
    w.i32(remoteType);
    w.i32(state.stateIndex);
    w.i32(state.key);
    w.i32(state.headerWord);
    w.i32(state.scaleSize);
    w.i32(state.octave);
    w.i32(state.scalePreset);
    w.i32(remoteType);
    w.i32(static_cast<int32_t>(state.nodes.size()));
    for (const VelmoraSensorNode& n : state.nodes) {
        w.i32(n.type);
        w.i32(n.action);
        w.i32(n.control);
        w.i32(n.extra);
        w.i32(n.note);
    }
    return std::move(w.data());
}

MappingFileResult MappingFile::decode(const std::vector<uint8_t>& bytes, VelmoraSensorsState& out, float minVersion)
{
    vplat::LeReader r(bytes);
    const float version = r.f32();
    if (!r.ok())
        return {MappingFileResult::Refused};
    // NaN is not "at least" any version either.
    if (!(version >= minVersion))
        return {MappingFileResult::VersionTooOld};

    r.i32();  // remote type
    VelmoraSensorsState s = out;
    s.stateIndex = r.i32();
    s.key = std::clamp(r.i32(), kMinKey, kMaxKey);
    s.headerWord = r.i32();
    s.scaleSize = r.i32();
    s.octave = std::clamp(r.i32(), kMinOctave, kMaxOctave);
    s.scalePreset = static_cast<VelmoraPresetScale>(r.i32());
    r.i32();  // remote type again
    const int32_t count = r.i32();
    // Every part of the program expects 24 sensors per state.
    if (!r.ok() || count != kNodeCount || r.remaining() < size_t(count) * kRecordSize)
        return {MappingFileResult::Refused};

    s.nodes.clear();
    s.nodes.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        VelmoraSensorNode n;
        n.index = i;
        n.type = static_cast<VelmoraSensorNodeType>(r.i32());
        n.action = r.i32();
        n.control = r.i32();
        n.extra = r.i32();
        n.note = r.i32();
        s.nodes.push_back(n);
    }
    if (!r.ok())
        return {MappingFileResult::Refused};
    out = std::move(s);
    return {MappingFileResult::Ok};
}

MappingFileResult MappingFile::SaveState(const VelmoraSensorsState& state, const QString& path, int32_t remoteType,
                                         float version)
{
    QString error;
    if (!vplat::writeFileAtomically(path, encode(state, remoteType, version), &error)) {
        qDebug().noquote().nospace() << "could not write map file " << path << ": " << error;
        return {MappingFileResult::WriteFailed};
    }
    return {MappingFileResult::Ok};
}

namespace {

// Reads and checks a file; logs a refusal. OpenFailed when it cannot even be
// opened, which the callers pass over silently.
MappingFileResult readInto(const QString& path, VelmoraSensorsState& out, float minVersion)
{
    // A FIFO or a device opens at once and is refused, never waited on.
    const vplat::FileReadResult read = vplat::readRegularFile(path, kMaxFileSize);
    if (read.status == vplat::FileReadStatus::OpenFailed)
        return {MappingFileResult::OpenFailed};
    MappingFileResult result{MappingFileResult::Refused};
    if (read.ok())
        result = MappingFile::decode(read.bytes, out, minVersion);
    if (result.status == MappingFileResult::Refused)
        qDebug().noquote().nospace() << "map file refused: " << path;
    return result;
}

} // namespace

MappingFileResult MappingFile::LoadState(VelmoraSensorsState& state, int32_t& nodeCount, const QString& path,
                                         float minVersion)
{
    qDebug().noquote().nospace() << "loading map from file.. " << path;
    const MappingFileResult result = readInto(path, state, minVersion);
    if (result.ok()) {
        nodeCount = static_cast<int32_t>(state.nodes.size());
        qDebug() << "map loaded from file";
    }
    return result;
}

VelmoraSensorsState MappingFile::LoadStateTemp(const QString& path, MappingFileResult* result, float minVersion)
{
    qDebug().noquote().nospace() << "loading state.. " << path;
    VelmoraSensorsState state;
    const MappingFileResult r = readInto(path, state, minVersion);
    if (!r.ok())
        state = VelmoraSensorsState();
    if (result)
        *result = r;
    return state;
}

bool MappingFile::CompareMapping(const VelmoraSensorsState& received, const VelmoraSensorsState& stored)
{
    bool match = true;
    const size_t count = received.nodes.size();
    if (stored.nodes.size() < count)
        match = false;
    for (size_t i = 0; i < count && i < stored.nodes.size(); ++i) {
        const VelmoraSensorNode& a = received.nodes[i];
        const VelmoraSensorNode& b = stored.nodes[i];
        if (a.type != b.type) {
            qDebug().nospace() << "sensor " << i << " type not matching";
            match = false;
            continue;
        }
        const char* text = nullptr;
        bool same = true;
        switch (a.type) {
        case VelmoraNodeNote:
            same = a.note == b.note;
            text = " number not matching";
            break;
        case VelmoraNodeControl:
            same = a.control == b.control;
            text = " cc not matching";
            break;
        case VelmoraNodeAction:
            same = a.action == b.action;
            text = " action not matching";
            break;
        case VelmoraNodeGyroControl:
            same = a.control == b.control;
            text = " gyro action not matching";
            break;
        case VelmoraNodeGyroBend:
        case VelmoraNodeGyroAction:
        case VelmoraNodeFurther:
            same = a.action == b.action;
            break;
        default:
            break;
        }
        if (!same) {
            match = false;
            if (text)
                qDebug().nospace() << "sensor " << i << text;
        }
    }
    return match;
}
