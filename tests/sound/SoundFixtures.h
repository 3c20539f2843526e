#pragma once
// Small generated samples for the sound tests.

#include "platform/AudioBackends.h"
#include "platform/FakeAudioInput.h"
#include "platform/ManualAudioOutput.h"
#include "sound/VelmoraSamplerTypes.h"

#include <cmath>
#include <vector>

namespace soundtest {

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
