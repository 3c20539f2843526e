// The loudness measure on signals whose loudness is known: tones at set
// levels, one channel or two, with pauses the gates must leave out.

#include "tools/contentgen/Loudness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace contentgen;

namespace {

// `seconds` of a sine of `hz` at `amplitude` in the left channel, and in the
// right one when `both`.
Frames tone(double hz, double amplitude, double seconds, bool both = true)
{
    Frames f(std::size_t(seconds * kRate));
    for (std::size_t i = 0; i < f.size(); ++i) {
        const float v = float(amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * double(i) / kRate));
        f[i] = {v, both ? v : 0.0f};
    }
    return f;
}

Frames joined(Frames a, const Frames& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(Loudness, KnownSignalsMeasureAsExpected)
{
    const double db20 = std::pow(10.0, -20.0 / 20.0);
    const struct Case {
        const char* what;
        Frames frames;
        double lufs, tolerance;
    } cases[] = {
        // A full-scale 997 Hz tone in one channel is -3.01 LUFS by the
        // measure's definition; in both channels 3 dB more.
        {"997 Hz, one channel", tone(997, 1.0, 5, false), -3.01, 0.05},
        {"997 Hz, both channels", tone(997, 1.0, 5), 0.0, 0.05},
        {"997 Hz, 20 dB down", tone(997, db20, 5), -20.0, 0.05},
        // The shelf lifts high tones by about 4 dB, the high-pass drops the
        // lowest octave (the measure's 0.69 dB offset on top).
        {"8 kHz", tone(8000, db20, 5), -16.7, 0.2},
        {"25 Hz", tone(25, db20, 5), -31.1, 0.3},
        // Silence around a tone is gated out; so is a part 30 dB down, but for
        // the blocks that hold both.
        {"tone between pauses", joined(joined(Frames(5 * 44100), tone(997, db20, 6)), Frames(8 * 44100)), -20.0, 0.3},
        {"tone and a quiet tail", joined(tone(997, db20, 3), tone(997, db20 * 0.0316, 6)), -20.0, 0.3},
        // A short hit is measured over one block of 400 ms.
        {"100 ms tone", tone(997, 1.0, 0.1), -6.02, 0.2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(integratedLoudness(c.frames), c.lufs, c.tolerance) << c.what;

    EXPECT_EQ(integratedLoudness(Frames(44100)), kSilentLufs);
    EXPECT_EQ(integratedLoudness(Frames()), kSilentLufs);
    EXPECT_EQ(integratedLoudness(tone(997, 1e-5, 2)), kSilentLufs); // under the -70 LUFS gate
    EXPECT_NEAR(gainToward(-26.0, -20.0), 2.0f, 0.01f);
    EXPECT_EQ(gainToward(kSilentLufs, -20.0), 1.0f);
}
