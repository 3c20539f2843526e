#pragma once
// Sounds of our own for the instruments that no General MIDI program fits:
// the sung vowels, the obokano (a buzzing bass lyre) and the fun effects.
// Everything is seeded, so the same call gives the same frames.

#include "tools/contentgen/SampleAnalysis.h"

#include <cstdint>
#include <string>
#include <vector>

namespace contentgen {

enum class Syllable { Aa, Ee, Uu, Haa, Dum };

struct SungNote {
    Frames frames;
    double baseFrequency = 0.0; // the exact mean fundamental
    LoopPoints loop;            // the sustained vowel repeats exactly over it
};

// One sung note. After the onset (breath, consonant, pitch scoop, growing
// vibrato) the voice is exactly periodic over the loop: the fundamental and
// the vibrato make whole cycles in it, and the breath noise is a periodic
// noise of the loop's length.
SungNote singSyllable(Syllable syllable, int note, uint32_t seed);

// One plucked note of a lyre whose strings buzz against the bridge, with the
// resonance of a wooden bowl; decays naturally.
Frames pluckObokano(int note, uint32_t seed);

// The effects of the fun kit, one per index 0..kFunSoundCount - 1. Each is
// played as a note, held and let go, and rendered until its release has
// died away.
constexpr int kFunSoundCount = 23;
Frames funSound(int index, uint32_t seed);
std::string funSoundName(int index);

// A small deterministic generator, shared by every synthesis here.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 0x9e3779b9u) {}
    // Uniform in [-1, 1).
    float next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return float(int32_t(state_)) / 2147483648.0f;
    }

private:
    uint32_t state_;
};

double noteFrequency(double note);

} // namespace contentgen
