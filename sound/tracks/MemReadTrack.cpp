/*
 * Fills a track's frames from a stem file, a decoded audio file or a ready vector, and every
 * constructor ends in finish(). A source that cannot be loaded leaves the track empty rather than
 * raising an error.
 */
#include "sound/tracks/MemReadTrack.h"

#include "platform/AudioFileDecoder.h"
#include "sound/tracks/StemFile.h"

#include <QDebug>
#include <QFileInfo>

MemReadTrack::MemReadTrack(const char* utf8Path)
{
    vtracks::StemData d = vtracks::readStemFile(QString::fromUtf8(utf8Path));
    if (d.status == vtracks::StemStatus::Loaded)
        frames_ = std::move(d.frames);
    finish();
}

MemReadTrack::MemReadTrack(const char* utf8Path, int sampleRate)
{
    if (QFileInfo::exists(QString::fromUtf8(utf8Path)) && sampleRate > 0) {
        qDebug().noquote() << " --------- Loading " << utf8Path << " -----------";
        const vplat::DecodedAudio a = vplat::decodeAudioFile(utf8Path, double(sampleRate));
        if (a.opened) {
            frames_.resize(size_t(a.frames()));
            // The second value of each interleaved pair goes into first, the order the stem frames
            // use.
            for (size_t i = 0; i < frames_.size(); ++i)
                frames_[i] = StereoFrame{a.samples[i * 2 + 1], a.samples[i * 2]};
        }
    }
    finish();
}

MemReadTrack::MemReadTrack(std::vector<StereoFrame> frames) : frames_(std::move(frames)) { finish(); }

void MemReadTrack::finish()
{
    totalFrames_ = frames_.size();
    // An empty track counts as not loaded, which keeps readF() from indexing an empty vector.
    loaded_ = !frames_.empty();
}

TrackSettings MemReadTrack::getSettings() const
{
    TrackSettings s;
    s.one = 1;
    s.volume = getVolume();
    s.pan = getPan();
    s.mute = isMuted() ? 1 : 0;
    s.solo = isSolo() ? 1 : 0;
    return s;
}
