#pragma once
// Comparing regenerated content with the committed content: what the
// generator decides itself (files, names, notes, modes, counts, envelopes,
// reverbs, volumes, the MIDI files, mappings and texts) must come out the
// same; what passes through the Opus encoder may differ as far as two
// processors make it differ, and no further.
//
// On x86-64 the encoder's search for each band's shape runs on the
// processor's approximate reciprocal and reciprocal square root (12 bits,
// their exact results left to the processor's maker), so two machines can
// pick different shapes for the same band. The decoded audio then differs
// by coding noise that keeps each band's energy, and the loop points the
// generator fits to the decoded audio may move by part of a period. All
// else the generator makes (its synthesis, its measurements, the
// SoundFont's notes) comes out the same.

#include "sound/StereoFrame.h"
#include "sound/tracks/InstrumentCodec.h"
#include "sound/tracks/StemFile.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace contentcheck {

// The bytes of a file; none when it cannot be read.
std::vector<uint8_t> fileBytes(const QString& path);

// Signal-to-difference ratio, in dB, of `made` against `reference`: the
// reference's energy over the energy of the difference, both channels. A
// length mismatch counts the missing frames as difference. Infinity when
// they are equal.
double signalToDifferenceDb(const std::vector<StereoFrame>& made, const std::vector<StereoFrame>& reference);

// The lowest signal-to-difference ratio over windows of `window` frames
// whose reference is louder than -60 dBFS (RMS); infinity when none is.
// A fault confined to a short stretch shows here while the whole-sample
// ratio would hide it.
double worstWindowDb(const std::vector<StereoFrame>& made, const std::vector<StereoFrame>& reference,
                     std::size_t window = 4096);

// The seam of a loop as the content checks measure it: the jump from the
// last frame of the loop back to its first, and the largest step between
// neighbouring frames inside the loop (either channel).
struct Seam {
    float jump = 0.0f;
    float largestStep = 0.0f;
    double ratio() const { return largestStep > 0.0f ? double(jump) / largestStep : (jump > 0.0f ? 1e9 : 0.0); }
};
// Energy of `made` over the energy of `reference`, in dB.
double levelDifferenceDb(const std::vector<StereoFrame>& made, const std::vector<StereoFrame>& reference);

// The long-term spectrum in bands about a critical band wide (26 of them up
// to 22 kHz), in dB: the energy of both channels summed over Hann windows
// of 2048 frames that overlap by half.
std::vector<double> bandLevelsDb(const std::vector<StereoFrame>& frames);
// The frequency range of band `band` of bandLevelsDb(), in Hz.
std::pair<double, double> bandRange(std::size_t band);

Seam seamOf(const std::vector<StereoFrame>& frames, int32_t loopStart, int32_t loopEnd);

struct Limits {
    // Base frequencies, in cents.
    double cents = 0.5;
    // Level of a whole sample or stem, either way, in dB.
    double levelDb = 0.0;
    // Signal to difference of a whole sample or stem, and of its worst
    // window, in dB.
    double sampleDb = 0.0;
    double windowDb = 0.0;
    // Each band of the long-term spectrum, either way, in dB: `bandDb`, and
    // `bandSlope` dB more for every dB the band lies below the loudest one;
    // bands more than `bandFloorDb` below it on both sides are not compared.
    double bandDb = 0.0;
    double bandSlope = 0.0;
    double bandFloorDb = 90.0;
    // A moved loop point passes when its seam ratio is at most this, or no
    // worse than the regenerated loop's own.
    double seamRatio = 0.9;
};

// The limits the regeneration check uses (their basis is in the .cpp).
Limits regenerationLimits();

// What the comparison measured, for the log and for choosing the limits.
struct Figures {
    double lowestSampleDb = 1e300;
    double lowestWindowDb = 1e300;
    double largestLevelDb = 0.0;
    double largestBandShare = 0.0; // of the allowance for its band
    double largestCents = 0.0;
    int movedLoops = 0;
    double worstMovedSeamRatio = 0.0;
};

// One file of each side, compared by its kind (.vl2 instruments, .VTRACK
// stems, every other file byte for byte); `file` names it in the messages.
void compareFiles(const QString& made, const QString& committed, const std::string& file, const Limits& limits,
                  std::vector<std::string>& faults, Figures* figures = nullptr);

// Each function appends one line per difference, naming the file, the field
// and the amount; nothing is appended when the two agree within `limits`.
void compareInstruments(const InstrumentData& made, const InstrumentData& committed, const std::string& file,
                        const Limits& limits, std::vector<std::string>& faults, Figures* figures = nullptr);
void compareStems(const vtracks::StemData& made, const vtracks::StemData& committed, const std::string& file,
                  const Limits& limits, std::vector<std::string>& faults, Figures* figures = nullptr);

// Two folders of content: the same file names, then each pair by kind
// (.vl2 instruments, .VTRACK stems, every other file byte for byte).
// `label` starts every file name in the messages.
void compareFolders(const QString& made, const QString& committed, const std::string& label, const Limits& limits,
                    std::vector<std::string>& faults, Figures* figures = nullptr);

} // namespace contentcheck
