// The sampler's block renderer against its frame-by-frame form: the same
// script through RenderBlock and through Output() gives the same output to
// the bit. The scripts reach the paths the block renderer takes on its own:
// sustained notes at rest, gain, pitch and cutoff glides, steals, one-shot
// voices in both directions, effect mixes and delay times moving between
// blocks, delays shorter than a block, and decaying tails without
// flush-to-zero.

#include "SoundFixtures.h"
#include "dsp/FpMode.h"

#include "sound/VelmoraSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using soundtest::loopedSine;
using soundtest::sine;

// A looping tone with a few harmonics and different channels, like a
// sustained instrument sample.
VelmoraSampleMemory instrument(double base, int frames = 88200)
{
    VelmoraSampleMemory m;
    m.frames.resize(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / 44100.0;
        float v = 0.0f;
        for (int h = 1; h <= 5; ++h)
            v += float(0.3 / h * std::sin(2.0 * M_PI * base * h * t));
        m.frames[size_t(i)] = {v, v * 0.8f + 0.01f};
    }
    m.baseFrequency = base;
    m.loop = {1, frames / 4, frames - 1};
    m.name = QStringLiteral("tone");
    return m;
}

// What a script does before render call `call`; it returns the frames of
// that call (0 ends the script).
using Script = std::function<unsigned(VelmoraSampler&, int call)>;

// Left then right of every render call, through blocks or frame by frame.
std::vector<float> run(const Script& script, bool blocks)
{
    VelmoraSampler s(44100);
    std::vector<float> left, right, l, r;
    for (int call = 0;; ++call) {
        const unsigned n = script(s, call);
        if (n == 0)
            break;
        l.assign(n, 0.0f);
        r.assign(n, 0.0f);
        s.ProcessCommands();
        if (blocks) {
            s.RenderBlock(l.data(), r.data(), n);
        } else {
            for (unsigned i = 0; i < n; ++i) {
                const StereoFrame f = s.Output();
                l[i] = f.second;
                r[i] = f.first;
            }
        }
        s.PublishState();
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Index of the first value where the two differ in their bits, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return long(i);
    return -1;
}

const int kChord[10] = {48, 52, 55, 59, 62, 65, 69, 72, 76, 79};

void loadTones(VelmoraSampler& s)
{
    s.AddSample(instrument(130.81), false);
    s.AddSample(instrument(261.63), false);
    s.AddSample(instrument(523.25), false);
}

struct Case {
    const char* name;
    Script script;
};

const Case kCases[] = {
    // Ten sustained notes retriggered every half second in 512-frame blocks,
    // delay and reverb on, short attack and decay: most frames are voices at
    // rest in their sustain.
    {"chord retriggered in sustain",
     [](VelmoraSampler& s, int call) -> unsigned {
         if (call == 0) {
             loadTones(s);
             s.setEnvelopeParameters({1, 2, 0.7f, 4});
             s.setDelayMix(0.0f);
             s.setReverbMix(0.0f);
         }
         if (call % 43 == 0)
             for (int note : kChord)
                 s.Play(0, note, 100);
         return call < 260 ? 512u : 0u;
     }},
    // Held notes on short loops, and on samples without a loop that run to
    // their end, at speeds above and below one: runs at rest meet the loop
    // ends and the sample ends again and again.
    {"held notes through loop ends and sample ends",
     [](VelmoraSampler& s, int call) -> unsigned {
         if (call == 0) {
             s.AddSample(instrument(220.0, 6000), false);
             VelmoraSampleMemory tail = instrument(880.0, 9000);
             tail.loop = {0, 0, 1};
             s.AddSample(tail, false);
             s.setEnvelopeParameters({0, 1, 0.8f, 2});
             s.setDelayMix(0.0f);
             s.setReverbMix(-0.2f);
         }
         if (call % 40 == 0)
             for (int note : {45, 52, 57, 64, 69, 76, 81, 88, 93, 100})
                 s.Play(0, note + call % 3, 100);
         return call < 200 ? 512u : 0u;
     }},
    // Controllers every block: the cutoff glides, the wheel raises the gain,
    // the bend and aftertouch glide the pitch; notes end and release.
    {"controllers, bends and releases",
     [](VelmoraSampler& s, int call) -> unsigned {
         if (call == 0) {
             loadTones(s);
             s.setWheelMode(VelmoraModwheelLevel);
             s.setEnvelopeParameters({1, 3, 0.8f, 2});
             s.setDelayMix(-0.3f);
             s.setReverbMix(0.4f);
         }
         if (call % 30 == 0)
             for (int k = 0; k < 6; ++k)
                 s.Play(0, kChord[k] + call % 7, 90 + k);
         if (call % 30 == 20)
             s.Stop(0, kChord[2] + call % 7);
         if (call % 9 == 0)
             s.Change(0, 74, 1, (call * 13) % 128);
         if (call % 11 == 0)
             s.Change(0, 1, 1, (call * 7) % 128);
         if (call % 17 == 0)
             s.Change(0, 0, 7, 8192 + ((call * 97) % 4096) - 2048);
         if (call % 23 == 0)
             s.Change(0, kChord[1] + call % 7, 2, (call * 5) % 128);
         return call < 200 ? 480u + unsigned(call % 3) * 40u : 0u;
     }},
    // One-shot voices forward, backward, sped up and scrubbed, on samples
    // that end, while the effect mixes ramp and the delay time glides; a
    // delay shorter than a block.
    {"one-shot voices, ramps and delay times",
     [](VelmoraSampler& s, int call) -> unsigned {
         if (call == 0) {
             VelmoraSampleMemory a = loopedSine();
             a.note = 60;
             s.AddSample(a, false);
             VelmoraSampleMemory b = sine(300.0, 30000);
             b.note = 62;
             s.AddSample(b, false);
             s.setMode(VelmoraSamplerModeOneShot);
             s.setDelayMix(0.5f);
             s.setReverbMix(-1.0f);
         }
         if (call % 20 == 0) {
             s.PlaySingle(0, 60, 100);
             s.PlaySingle(0, 62, 120);
         }
         if (call % 20 == 5)
             s.Change(0, 0, 8, 1);
         if (call % 20 == 9)
             s.Change(0, 0, 4, 60);
         if (call % 20 == 13)
             s.Change(0, 0, 9, 20);
         if (call % 20 == 17)
             s.Change(0, 0, 5, 90);
         if (call % 25 == 3)
             s.setReverbMix(call % 50 == 3 ? 0.6f : -0.8f);
         if (call % 31 == 4)
             s.setDelayMix(call % 62 == 4 ? -0.9f : 0.7f);
         if (call == 40)
             s.setDelayTime(100);
         if (call == 90)
             s.setDelayTime(3000);
         if (call == 120)
             s.setVolume(0.9f);
         return call < 160 ? 512u : 0u;
     }},
    // Samples at uneven volumes, so that a frame's sum depends on the order
    // the voices are added in; released notes leave silent voices between
    // sounding ones, and new notes run through attack and decay at rest.
    {"uneven volumes, voices in order across silent ones",
     [](VelmoraSampler& s, int call) -> unsigned {
         if (call == 0) {
             const float volumes[] = {0.7f, 1.3f, 0.45f};
             const double bases[] = {130.81, 261.63, 523.25};
             for (int k = 0; k < 3; ++k) {
                 s.AddSample(instrument(bases[k]), false);
                 s.setSampleVolume(k, volumes[k]);
             }
             s.setEnvelopeParameters({2, 6, 0.6f, 1});
             s.setDelayMix(0.0f);
             s.setReverbMix(0.0f);
         }
         if (call % 50 == 0)
             for (int note : kChord)
                 s.Play(0, note + call % 5, 60 + note % 40);
         if (call % 50 == 25)
             for (int k : {1, 4, 5, 8})
                 s.Stop(0, kChord[k] + call % 5);
         return call < 200 ? 512u : 0u;
     }},
    // Render calls of odd sizes, some longer than the renderer's chunks and
    // some of a frame, with a preview and a changed reverb.
    {"odd call sizes",
     [](VelmoraSampler& s, int call) -> unsigned {
         if (call == 0) {
             loadTones(s);
             s.setEnvelopeParameters({0, 1, 0.9f, 1});
             s.setDelayMix(0.0f);
             s.setReverbMix(0.0f);
         }
         if (call % 12 == 0)
             for (int k = 0; k < 10; ++k)
                 s.Play(0, kChord[(k + call) % 10], 100);
         if (call == 30)
             s.PreviewPlay(1);
         if (call == 50)
             s.setReverbParameters({0.9f, 0.2f, 0.3f, 0.0f});
         static const unsigned sizes[] = {1, 37, 256, 257, 1000, 3, 511, 2048};
         return call < 120 ? sizes[call % 8] : 0u;
     }},
};

TEST(SamplerRenderEquivalence, BlocksMatchFramesBitForBit)
{
    for (const Case& c : kCases) {
        const std::vector<float> frames = run(c.script, false);
        const std::vector<float> blocks = run(c.script, true);
        ASSERT_EQ(frames.size(), blocks.size()) << c.name;
        const long at = firstDifference(frames, blocks);
        EXPECT_EQ(at, -1) << c.name << ": first difference at value " << at << " of "
                          << frames.size();
        double energy = 0.0;
        for (float v : frames)
            energy += double(v) * v;
        EXPECT_GT(energy, 1.0) << c.name << " rendered silence";
    }
}

// Without flush-to-zero the tails of the voices' filters, the delay and the
// reverb decay through the denormal range; the block renderer still matches
// and still ends in exact zero.
TEST(SamplerRenderEquivalence, DecayingTailsWithoutFlushToZero)
{
    DenormalsOn denormals;
    const Script script = [](VelmoraSampler& s, int call) -> unsigned {
        if (call == 0) {
            loadTones(s);
            s.setEnvelopeParameters({0, 1, 0.9f, 1});
            s.setReverbParameters({0.1f, 0.5f, 0.8f, 0.0f});
            s.setDelayMix(0.0f);
            s.setReverbMix(0.0f);
            for (int k = 0; k < 4; ++k)
                s.Play(0, kChord[k], 100);
        }
        if (call == 20)
            for (int k = 0; k < 4; ++k)
                s.Stop(0, kChord[k]);
        return call < 900 ? 512u : 0u;
    };
    const std::vector<float> frames = run(script, false);
    const std::vector<float> blocks = run(script, true);
    EXPECT_EQ(firstDifference(frames, blocks), -1);
    // The last block of each channel is silent.
    const size_t half = blocks.size() / 2;
    for (size_t i = half - 512; i < half; ++i) {
        ASSERT_EQ(blocks[i], 0.0f) << i;
        ASSERT_EQ(blocks[half + i], 0.0f) << i;
    }
}

} // namespace
