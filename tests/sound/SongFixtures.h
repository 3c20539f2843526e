#pragma once
// Song folders for the player and engine tests. Stems named *.Vtrack (the
// letter case of neither "VTRACK" nor "vtrack") are read as plain audio
// files, so a float WAV under that name gives a track with exact values.

#include "platform/ByteIO.h"
#include "platform/SafeFile.h"
#include "sound/StereoFrame.h"
#include "sound/tracks/StemFile.h"

#include <sndfile.h>

#include <QDir>
#include <QString>
#include <array>
#include <vector>

namespace songtest {

// A float WAV at 44100 Hz whose frames are the given {right, left} pairs.
inline bool writeExactStem(const QString& path, const std::vector<StereoFrame>& frames)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.toUtf8().constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    std::vector<float> lr(frames.size() * 2);
    for (size_t i = 0; i < frames.size(); ++i) {
        lr[i * 2] = frames[i].second; // left is channel 0
        lr[i * 2 + 1] = frames[i].first;
    }
    const bool ok = sf_writef_float(f, lr.data(), sf_count_t(frames.size())) == sf_count_t(frames.size());
    sf_close(f);
    return ok;
}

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
