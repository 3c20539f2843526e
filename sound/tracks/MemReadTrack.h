#pragma once
// One song stem held whole in memory (8 bytes per frame) and played from
// there, so playback needs no disk access. Built on the GUI thread before the
// song is handed to the render thread; its frames never change after that.
//
// Thread contract: the constructors run on the GUI thread. readF() runs on
// the render thread only; it allocates nothing, takes no lock and does a
// constant amount of work. The mixer values (mute, solo, volume, pan) are
// single atomic words that the GUI thread may set while the render thread
// reads them; a change takes effect at the next frame.

#include "sound/StereoFrame.h"
#include "sound/tracks/TrackSettings.h"

#include <atomic>
#include <cstdint>
#include <vector>

class MemReadTrack {
public:
    // Reads a stem file (*.VTRACK).
    explicit MemReadTrack(const char* utf8Path);
    // Decodes any audio file the platform reads, at `sampleRate`.
    MemReadTrack(const char* utf8Path, int sampleRate);
    // A track over frames already decoded (tests, the content generator).
    explicit MemReadTrack(std::vector<StereoFrame> frames);

    MemReadTrack(const MemReadTrack&) = delete;
    MemReadTrack& operator=(const MemReadTrack&) = delete;

    // Render thread: the next frame with the track's gain (0 when muted);
    // the position advances even when muted and wraps at the end.
    StereoFrame readF()
    {
        if (!loaded_)
            return {};
        const uint64_t pos = position_.load(std::memory_order_relaxed);
        const StereoFrame f = frames_[size_t(pos)];
        uint64_t next = pos + 1;
        if (next >= frames_.size() || next >= totalFrames_)
            next = 0;
        position_.store(next, std::memory_order_relaxed);
        const float gain = mute_.load(std::memory_order_relaxed) ? 0.0f : volume_.load(std::memory_order_relaxed);
        return StereoFrame{f.first * gain, f.second * gain};
    }

    uint64_t getFramePos() const { return position_.load(std::memory_order_relaxed); }
    uint64_t getTotalFrames() const { return totalFrames_; }
    bool isLoaded() const { return loaded_; }
    float getPan() const { return pan_.load(std::memory_order_relaxed); }
    float getVolume() const { return volume_.load(std::memory_order_relaxed); }
    bool isMuted() const { return mute_.load(std::memory_order_relaxed); }
    bool isSolo() const { return solo_.load(std::memory_order_relaxed); }

    void SetVol(float v) { volume_.store(v, std::memory_order_relaxed); }
    void SetPan(float p) { pan_.store(p, std::memory_order_relaxed); }
    void SetMute(bool m) { mute_.store(m, std::memory_order_relaxed); }
    void SetSolo(bool s) { solo_.store(s, std::memory_order_relaxed); }
    TrackSettings getSettings() const;

    const std::vector<StereoFrame>& frames() const { return frames_; }
    // Render thread (seeking): puts the position at `frame`, or at 0 when it
    // lies beyond the track.
    void setPosition(uint64_t frame) { position_.store(frame < frames_.size() ? frame : 0, std::memory_order_relaxed); }

private:
    void finish();

    std::vector<StereoFrame> frames_;
    uint64_t totalFrames_ = 0;
    bool loaded_ = false;
    std::atomic<uint64_t> position_{0};
    std::atomic<bool> mute_{true};
    std::atomic<bool> solo_{false};
    std::atomic<float> volume_{0.5f};
    std::atomic<float> pan_{0.0f};
};
