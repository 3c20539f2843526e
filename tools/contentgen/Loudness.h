#pragma once
// Loudness as a listener hears it: the signal weighted by the K curve (a
// shelf that lifts the presence range, a high-pass that drops the lowest
// octave), its mean square over 400 ms blocks that overlap by three
// quarters, and the blocks gated twice: those below -70 LUFS are silence,
// then those more than 10 LU under the mean of the rest are left out. A
// decaying note is measured over its sounding part, a pause in a song
// does not pull the song's figure down.

#include "tools/contentgen/SampleAnalysis.h"

namespace contentgen {

// Reported for a signal with no block above the absolute gate.
constexpr double kSilentLufs = -200.0;

// Integrated, gated loudness of both channels in LUFS. A signal shorter
// than one block is measured as one block, padded with silence.
double integratedLoudness(const Frames& frames);

// The loudest 400 ms block, in LUFS (kSilentLufs under -70): how loud a
// note strikes, whether it then decays or holds.
double loudestMoment(const Frames& frames);

// Loudness of the frames [from, to), measured like integratedLoudness.
double loudnessOf(const Frames& frames, std::size_t from, std::size_t to);

// The gain that moves `lufs` to `target`, as a factor.
float gainToward(double lufs, double target);

} // namespace contentgen
