#pragma once
// Small generated samples for the sound tests.

#include "platform/AudioBackends.h"
#include "platform/FakeAudioInput.h"
#include "platform/ManualAudioOutput.h"
#include "sound/VelmoraSamplerTypes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace soundtest {

// Root mean square of the first n values (all of them by default).
inline double rmsOf(const std::vector<float>& v, size_t n = size_t(-1))
{
    n = std::min(n, v.size());
    double s = 0;
    for (size_t i = 0; i < n; ++i)
        s += double(v[i]) * v[i];
    return n ? std::sqrt(s / double(n)) : 0.0;
}

// Frequency at 44100 Hz from the median period between upward zero
// crossings of the first n values, each crossing placed by linear
// interpolation. The median keeps a cycle a server dropped under load (a
// seam in a capture) from moving the result.
inline double frequencyOf(const std::vector<float>& v, size_t n = size_t(-1))
{
    n = std::min(n, v.size());
    std::vector<double> crossings;
    for (size_t i = 1; i < n; ++i)
        if (v[i - 1] < 0 && v[i] >= 0)
            crossings.push_back(double(i - 1) + double(v[i - 1]) / double(v[i - 1] - v[i]));
    if (crossings.size() < 3)
        return 0.0;
    std::vector<double> periods;
    for (size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
    return 44100.0 / periods[periods.size() / 2];
}

// Streams for an engine under test: the manual output (rendering only when
// the test pulls) and the fake input, handed to the engine, which owns them.
inline vplat::AudioBackends manualBackends(vplat::ManualAudioOutput* out, vplat::FakeAudioInput* in = nullptr)
{
    vplat::AudioBackends b;
    b.out.reset(out ? out : new vplat::ManualAudioOutput);
    b.in.reset(in ? in : new vplat::FakeAudioInput);
    return b;
}

// A sine of `frequency` Hz at `rate`, `frames` long, the same on both channels.
inline VelmoraSampleMemory sine(double frequency, int frames, double rate = 44100.0, float amplitude = 0.5f)
{
    VelmoraSampleMemory m;
    m.frames.resize(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const float v = float(amplitude * std::sin(2.0 * M_PI * frequency * i / rate));
        m.frames[size_t(i)] = StereoFrame{v, v};
    }
    m.baseFrequency = frequency;
    m.name = QStringLiteral("sine");
    return m;
}

// A sine that loops over a whole number of its periods.
inline VelmoraSampleMemory loopedSine(double rate = 44100.0, int periods = 100, int periodFrames = 100)
{
    const int frames = periods * periodFrames;
    VelmoraSampleMemory m = sine(rate / periodFrames, frames, rate);
    m.loop = {1, 0, frames};
    return m;
}

// Frames whose first value counts up from `base` (second = -first): shows
// which frame was read.
inline VelmoraSampleMemory ramp(int frames, float base = 0.0f)
{
    VelmoraSampleMemory m;
    m.frames.resize(size_t(frames));
    for (int i = 0; i < frames; ++i)
        m.frames[size_t(i)] = StereoFrame{base + float(i), -(base + float(i))};
    m.baseFrequency = 440.0;
    m.name = QStringLiteral("ramp");
    return m;
}

// Constant frames.
inline VelmoraSampleMemory constant(int frames, float first, float second)
{
    VelmoraSampleMemory m;
    m.frames.assign(size_t(frames), StereoFrame{first, second});
    m.baseFrequency = 440.0;
    m.name = QStringLiteral("dc");
    return m;
}

} // namespace soundtest
