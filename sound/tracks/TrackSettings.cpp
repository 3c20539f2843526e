/*
 * Converts mixer records between stored bytes and TrackSettings, field by field in stored order,
 * so reader and writer must change together. Parsing clamps or refuses values, while encoding
 * writes them as they are.
 */
#include "sound/tracks/TrackSettings.h"

#include "platform/ByteIO.h"
#include "platform/SafeFile.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace vtracks {

namespace {
constexpr qint64 kMaxMixConfBytes = qint64(16) << 20;
}

std::vector<TrackSettings> parseMixConf(const std::vector<uint8_t>& bytes)
{
    std::vector<TrackSettings> out;
    vplat::LeReader in(bytes);
    const int32_t count = in.i32();
    if (!in.ok() || count <= 0)
        return out;
    // The count never sizes an allocation. A count of 5 with 40 bytes left gives two records, and
    // the last 8 bytes are ignored.
    for (int32_t k = 0; k < count && in.remaining() >= 16; ++k) {
        TrackSettings t;
        t.one = in.i32();
        t.volume = in.f32();
        t.pan = in.f32();
        t.mute = in.u8();
        t.solo = in.u8();
        // Steps over the reserved bytes, so that the next record starts 16 bytes after this one.
        in.skip(2);
        // A volume or pan that is not a number would reach the output and
        // stay there: such a file sets nothing. The others keep to the
        // mixer's ranges.
        if (!std::isfinite(t.volume) || !std::isfinite(t.pan)) {
            qDebug() << "mixer conf refused: track" << k << "has a volume or pan that is not finite";
            return {};
        }
        // Clamping has to follow the finite test, since std::clamp would let a NaN through.
        t.volume = std::clamp(t.volume, 0.0f, 1.0f);
        t.pan = std::clamp(t.pan, -1.0f, 1.0f);
        out.push_back(t);
    }
    return out;
}

std::optional<std::vector<TrackSettings>> readMixConf(const QString& path)
{
    std::optional<std::vector<uint8_t>> bytes = vplat::readWholeFile(path, kMaxMixConfBytes);
    // An unreadable file gives nullopt; a refused one gives an empty list.
    if (!bytes)
        return std::nullopt;
    return parseMixConf(*bytes);
}

std::vector<uint8_t> encodeMixConf(const std::vector<TrackSettings>& tracks)
{
    vplat::LeWriter w;
    w.i32(int32_t(tracks.size()));
    for (const TrackSettings& t : tracks) {
        w.i32(t.one);
        w.f32(t.volume);
        w.f32(t.pan);
        w.u8(t.mute);
        w.u8(t.solo);
        w.u8(0);
        w.u8(0);
    }
    return std::move(w.data());
}

bool writeMixConf(const QString& path, const std::vector<TrackSettings>& tracks)
{
    return vplat::writeFileAtomically(path, encodeMixConf(tracks));
}

} // namespace vtracks
