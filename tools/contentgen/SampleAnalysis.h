#pragma once
// Measuring and shaping the generated samples: the base-frequency estimate,
// the loop finder with its seam crossfade, trimming, fades and levels.
// Plain standard C++, so the checks in tests/tools run without a synthesizer.

#include "sound/StereoFrame.h"

#include <cstddef>
#include <vector>

namespace contentgen {

using Frames = std::vector<StereoFrame>;

constexpr double kRate = 44100.0;

// Mean of both channels.
std::vector<float> toMono(const Frames& frames);

// Fundamental frequency in Hz of the stretch [from, from + length) of a
// periodic signal, searched within three semitones of `nominalHz`. The
// difference function gives the period to a fraction of a frame; it is then
// refined on a lag of many periods, which also averages out vibrato.
// Returns 0 when the stretch holds no clear period.
double estimateFundamental(const std::vector<float>& mono, std::size_t from, std::size_t length,
                           double rate, double nominalHz);

// Cents from `reference` to `value`.
double centsBetween(double value, double reference);

struct LoopPoints {
    std::size_t start = 0; // first frame of the loop
    std::size_t end = 0;   // one past the last: the voice jumps from end - 1 to start
};

// The loop in [regionStart, regionEnd] whose surroundings of the two ends look
// most alike: the start is tried on a few places near regionStart, the end on
// every frame of a few periods before regionEnd.
LoopPoints findLoop(const Frames& frames, std::size_t regionStart, std::size_t regionEnd,
                    double periodFrames);

// Makes the jump from end - 1 to start inaudible: the `crossfade` frames
// before the end blend into the frames before the start, and the frames from
// the end on repeat the loop's beginning, so that interpolation reading past
// the end sees the same neighbours as at the start. The sample is cut
// `tail` frames after the end, the last of them fading out.
void makeSeamlessLoop(Frames& frames, LoopPoints loop, std::size_t crossfade, std::size_t tail);

// Largest step between neighbouring frames (either channel) in [from, to).
float largestStep(const Frames& frames, std::size_t from, std::size_t to);

// Step across the loop seam: from frame end - 1 to frame start.
float seamStep(const Frames& frames, LoopPoints loop);

float peakOf(const Frames& frames);
void scale(Frames& frames, float gain);

// First frame whose level exceeds `threshold` times the peak, or 0.
std::size_t firstAbove(const Frames& frames, float threshold);

// Drops everything before the onset but `keep` frames.
void trimLeading(Frames& frames, float threshold, std::size_t keep);

// Cuts the sample where its level stays below `threshold` times the peak
// (but not before `minLength`, not after `maxLength`), fading the last
// `fade` frames out.
void trimDecay(Frames& frames, float threshold, std::size_t minLength, std::size_t maxLength,
               std::size_t fade);

// Raised-cosine fades over the first `in` and the last `out` frames.
void fadeEdges(Frames& frames, std::size_t in, std::size_t out);

// One-pole high-pass at a few hertz, then the remaining mean removed.
void removeDc(Frames& frames);

// Takes the mean off without touching the first and last frames.
void removeMeanSmoothly(Frames& frames);

// The energy above 5 kHz over 256 frames around a loop's seam as it plays,
// against the same span a whole number of periods earlier (the fewest that
// keep the spans apart), in dB: a click at the jump shows as a burst. 0
// when the loop is too short to tell.
double seamBurstDb(const Frames& frames, LoopPoints loop, double periodFrames);
constexpr double kSeamBurstGoalDb = 1.5;

// After lossy coding: the loop near `loop` (start moved by less than a
// period, end by up to a period either way) whose seam matches best, one
// whose jump stays within the sound's own steps where there is one, and of
// the best few one whose seam burst stays under kSeamBurstGoalDb.
LoopPoints refineLoop(const Frames& frames, LoopPoints loop, double periodFrames);

// The pitch a loop sounds at as it repeats: the whole cycles of its
// fundamental (near `guess`) over its length. Falls back to `guess` when
// the count strays from it.
double loopFrequency(const Frames& frames, LoopPoints loop, double guess);

// Brings every frame above `ceiling` down to it with a smooth dip of the
// gain that starts just before the peak and recovers over 50 ms.
void limitPeaks(Frames& frames, float ceiling);

// Mean of each channel, the larger in magnitude.
float dcOffset(const Frames& frames);

} // namespace contentgen
