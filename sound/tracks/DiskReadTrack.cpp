/*
 * Streams an audio file through a ring of two halves. The constructor fills the first half, readF
 * takes one sample at a time, and preBufferize refills whichever half is not being read, so it has
 * to be called at least once while the reader is in each half. The flags firstFull_ and
 * secondFull_ keep a half from being filled twice in one lap.
 */
#include "sound/tracks/DiskReadTrack.h"

#include "platform/AudioFileDecoder.h"

#include <QDebug>
#include <algorithm>
#include <cstdio>

namespace {
// Bounds the ring: a half of more than ten minutes is not a streaming buffer.
constexpr int kMaxHalf = 44100 * 600;
}

DiskReadTrack::DiskReadTrack(const char* utf8Path, int halfSize) : path_(utf8Path ? utf8Path : "")
{
    qDebug().noquote() << "Opening file: " + QString::fromStdString(path_);
    if (halfSize < 1 || halfSize > kMaxHalf)
        return;
    auto file = std::make_unique<vplat::SndfileDecoder>();
    if (!file->open(path_)) {
        std::printf("sampleReader: ExtAudioFileOpenURL  err %d (file: '%s')\n", -1, path_.c_str());
        return;
    }
    // One channel means one float per frame, so fill can copy samples and count frames with the
    // same index.
    if (!file->setClientFormat(44100.0, 1)) {
        std::printf("sampleReader: ExtAudioFileGetProperty FileDataFormat: err %d (file: '%s')\n", -1, path_.c_str());
        return;
    }
    file_ = std::move(file);
    half_ = halfSize;
    totalFrames_ = file_->lengthFrames();
    qDebug() << "total frames : " << totalFrames_;
    readBuffer_.assign(size_t(8) * size_t(half_), 0.0f);
    ring_.assign(size_t(2) * size_t(half_), 0.0f);
    if (fill(half_) > 0)
        firstFull_ = true;
    loaded_ = true;
}

DiskReadTrack::~DiskReadTrack() = default;

// Appends at fillIndex_ and returns the frames obtained, fewer than asked when the decoder runs
// out. Callers ask for at most half_, which readBuffer_ holds.
int DiskReadTrack::fill(int frames)
{
    int got = 0;
    while (got < frames && file_) {
        const unsigned want = unsigned(std::min<int>(frames - got, int(vplat::SndfileDecoder::kReadFrames)));
        const long n = file_->read(readBuffer_.data(), want);
        if (n <= 0)
            break;
        for (long i = 0; i < n; ++i) {
            ring_[size_t(fillIndex_)] = readBuffer_[size_t(i)];
            fillIndex_ = fillIndex_ + 1 < 2 * half_ ? fillIndex_ + 1 : 0;
        }
        got += int(n);
        fileReadPos_ += uint64_t(n);
    }
    return got;
}

// A muted track still advances, so it stays in time.
float DiskReadTrack::readF()
{
    if (!loaded_)
        return 0.0f;
    const float v = ring_[size_t(readIndex_)];
    readIndex_ = readIndex_ + 1 < 2 * half_ ? readIndex_ + 1 : 0;
    readingFirst_ = readIndex_ < half_;
    readingSecond_ = !readingFirst_;
    return v * volume_ * (mute_ ? 0.0f : 1.0f);
}

void DiskReadTrack::preBufferize(int)
{
    if (!loaded_)
        return;
    if (readingSecond_ && !firstFull_) {
        firstHalfPos_ = fileReadPos_;
        const int got = fill(half_ - fillIndex_);
        if (got == 0)
            moreData_ = false;
        if (fillIndex_ >= half_ || got == 0) {
            firstFull_ = true;
            secondFull_ = false;
        }
    } else if (readingFirst_ && !secondFull_) {
        secondHalfPos_ = fileReadPos_;
        // Finishes a partly filled second half: with half_ 4 and fillIndex_ 6, two frames remain.
        const int want = fillIndex_ >= half_ ? 2 * half_ - fillIndex_ : half_;
        const int got = fill(want);
        if (got == 0)
            moreData_ = false;
        // Completing the second half wraps fillIndex_ to 0. Reading nothing also counts as full,
        // which ends the attempts for this lap.
        if (fillIndex_ == 0 || got == 0) {
            secondFull_ = true;
            firstFull_ = false;
        }
    }
    seeking_ = false;
}

// Moves only the file position; samples already in the ring are played before those from the new
// place.
void DiskReadTrack::Seek(unsigned long frame)
{
    if (!loaded_)
        return;
    if (frame < totalFrames_) {
        fileReadPos_ = frame;
        file_->seek(frame);
    } else {
        std::fill(ring_.begin(), ring_.end(), 0.0f);
        moreData_ = false;
        seeking_ = false;
    }
}

// With half_ 4, readIndex_ 6 and a second half that began at frame 4, the position is 6 - 4 + 4 =
// 6.
uint64_t DiskReadTrack::getFramePos() const
{
    if (readingSecond_)
        return uint64_t(readIndex_ - half_) + secondHalfPos_;
    if (readingFirst_)
        return uint64_t(readIndex_) + firstHalfPos_;
    return 0;
}

void DiskReadTrack::CloseFile()
{
    if (file_)
        file_->close();
}

TrackSettings DiskReadTrack::getSettings() const
{
    TrackSettings s;
    s.volume = volume_;
    s.pan = pan_;
    s.mute = mute_ ? 1 : 0;
    s.solo = solo_ ? 1 : 0;
    return s;
}
