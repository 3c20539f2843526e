#pragma once
// One stem's mixer record, 16 bytes as stored in a song's mix.conf.

#include <QMetaType>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct TrackSettings {
    int32_t one = 1;      // always 1; not checked on reading
    float volume = 0.0f;  // linear gain
    float pan = 0.0f;     // -1 left .. 1 right
    uint8_t mute = 0;     // 0 or 1
    uint8_t solo = 0;     // 0 or 1
    uint8_t reserved[2] = {0, 0};
};
static_assert(sizeof(TrackSettings) == 16, "TrackSettings is a 16-byte file record");

Q_DECLARE_METATYPE(TrackSettings)

namespace vtracks {

// mix.conf: int32 count, then one 16-byte record per track. Records are read
// while whole ones remain, so a count the file cannot back stops at the first
// short read; a count of 0 or less means no records. Returns nothing when the
// file cannot be read.
std::optional<std::vector<TrackSettings>> readMixConf(const QString& path);
std::vector<TrackSettings> parseMixConf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> encodeMixConf(const std::vector<TrackSettings>& tracks);
bool writeMixConf(const QString& path, const std::vector<TrackSettings>& tracks);

} // namespace vtracks
