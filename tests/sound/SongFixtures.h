#pragma once
// Song folders for the player and engine tests. Stem files are lossy, so a
// test that checks exact values hands the player its stems already decoded
// (MultitrackPlayer::OpenDecoded), the folder giving only the mixer file;
// the others write real stem files.

#include "platform/ByteIO.h"
#include "platform/SafeFile.h"
#include "sound/StereoFrame.h"
#include "sound/tracks/StemFile.h"

#include <QDir>
#include <QString>
#include <array>
#include <vector>

namespace songtest {

inline std::vector<StereoFrame> constantFrames(size_t n, float right, float left)
{
    return std::vector<StereoFrame>(n, StereoFrame{right, left});
}

// mix.conf with `count` as its count and the given records.
inline void writeMixConf(const QString& folder, int32_t count, const std::vector<std::array<float, 4>>& records)
{
    vplat::LeWriter w;
    w.i32(count);
    for (const auto& r : records) { // volume, pan, mute, solo
        w.i32(1);
        w.f32(r[0]);
        w.f32(r[1]);
        w.u8(uint8_t(r[2]));
        w.u8(uint8_t(r[3]));
        w.u16(0);
    }
    vplat::writeFileAtomically(QDir(folder).filePath(QStringLiteral("mix.conf")), w.data());
}

} // namespace songtest
