#pragma once
// Song stem files, *.VTRACK: int32 version (2), int32 frame count N, then
// length-prefixed Opus packets of 960 frames each, as many as cover N. The
// decoded total is N rounded up to whole packets; the stream has no pre-skip,
// so the codec delay shifts every stem of a song alike.
//
// Reading bounds what a file can make us hold: N above kMaxStemFrames or a
// packet length outside 0..3840 refuses the file. A file cut short is filled
// towards N with the codec's concealment audio, but by no more than
// kMaxConcealFrames (a second) past its last packet.
//
// Thread contract: GUI or worker thread.

#include "sound/StereoFrame.h"

#include <QString>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace vtracks {

constexpr int32_t kStemVersion = 2;
constexpr int64_t kMaxStemFrames = int64_t(1) << 26;
constexpr int64_t kMaxConcealFrames = 48000;

enum class StemStatus {
    Loaded,
    NotOpened,    // missing or unreadable file
    WrongVersion, // version other than 2, or too short to hold one
    Empty,        // N of 0 or less, or nothing decoded
    Refused,      // N above the cap, or a packet length outside the bounds
    TooLarge      // decoding would pass the frame limit the caller gave
};

struct StemData {
    StemStatus status = StemStatus::NotOpened;
    int32_t declaredFrames = 0;
    std::vector<StereoFrame> frames; // every decoded frame
};

// Decodes the bytes of a stem file. A stem that would hold more than
// `maxFrames` frames is not decoded further: TooLarge, no frames.
StemData decodeStem(const std::vector<uint8_t>& file, int64_t maxFrames = std::numeric_limits<int64_t>::max());
// Reads and decodes a stem file, logging as the track reader does.
StemData readStemFile(const QString& path, int64_t maxFrames = std::numeric_limits<int64_t>::max());

// The bytes of a stem file holding `frames`; nothing when encoding fails.
std::optional<std::vector<uint8_t>> encodeStem(const std::vector<StereoFrame>& frames);
// Writes a stem file through a temporary file that replaces the old one only
// when complete.
bool writeStemFile(const QString& path, const std::vector<StereoFrame>& frames, QString* error = nullptr);

} // namespace vtracks
