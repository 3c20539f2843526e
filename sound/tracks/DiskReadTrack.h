#pragma once
// A stem streamed from disk through a ring of two halves of N mono frames:
// the reader plays one half while preBufferize() refills the other from the
// file. Decodes through the platform audio-file reader at 44100 Hz, one
// channel. Nothing in the program builds one; the in-memory track serves the
// songs.
//
// Thread contract: one thread for everything.

#include "sound/tracks/TrackSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vplat {
struct AudioFileDecoder;
}

class DiskReadTrack {
public:
    DiskReadTrack(const char* utf8Path, int halfSize);
    ~DiskReadTrack();
    DiskReadTrack(const DiskReadTrack&) = delete;
    DiskReadTrack& operator=(const DiskReadTrack&) = delete;

    float readF();
    void preBufferize(int unused = 0);
    void Seek(unsigned long frame);
    uint64_t getFramePos() const;
    uint64_t getSeekPos() const { return fileReadPos_; }
    bool isSeeking() const { return seeking_; }
    void CloseFile();
    uint64_t getTotalFrames() const { return totalFrames_; }
    bool isLoaded() const { return loaded_; }
    float getPan() const { return pan_; }
    void SetVol(float v) { volume_ = v; }
    void SetPan(float p) { pan_ = p; }
    void SetMute(bool m) { mute_ = m; }
    void SetSolo(bool s) { solo_ = s; }
    TrackSettings getSettings() const;

private:
    // Reads up to `frames` frames into the ring from the fill index; returns
    // how many came.
    int fill(int frames);

    bool loaded_ = false;
    bool seeking_ = false;
    int half_ = 0;
    uint64_t fileReadPos_ = 0;
    uint64_t totalFrames_ = 0;
    uint64_t firstHalfPos_ = 0;
    uint64_t secondHalfPos_ = 0;
    int readIndex_ = 0;
    int fillIndex_ = 0;
    std::string path_;
    std::unique_ptr<vplat::AudioFileDecoder> file_;
    std::vector<float> readBuffer_;
    std::vector<float> ring_;
    bool firstFull_ = false, secondFull_ = false;
    bool readingFirst_ = true, readingSecond_ = false;
    bool moreData_ = true;
    bool mute_ = true;
    bool solo_ = false;
    float volume_ = 0.5f;
    float pan_ = 0.0f;
};
