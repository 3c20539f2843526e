#include "SoundFixtures.h"

#include "sound/VelmoraSamplerVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int kRate = 44100;
const VelmoraSamplerLoopInfo kNoLoop{0, 0, 1};

// The Catmull-Rom form of the 4-point Hermite polynomial, written apart from
// the voice's nested form.
float catmullRom(float ym1, float y0, float y1, float y2, float t)
{
    return 0.5f * (2.0f * y0 + (-ym1 + y1) * t + (2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) * t * t +
                   (-ym1 + 3.0f * y0 - 3.0f * y1 + y2) * t * t * t);
}

void run(VelmoraSamplerVoice& v, const std::vector<StereoFrame>& frames, int count)
{
    for (int i = 0; i < count; ++i)
        v.output(&frames);
}

TEST(SamplerVoiceReadOut, HermiteOverClampedNeighbours)
{
    // Values with curvature, so a wrong neighbour changes the result.
    std::vector<StereoFrame> f;
    for (int i = 0; i < 8; ++i)
        f.push_back({float(i * i), -float(3 * i)});
    struct Case {
        int first;
        float t;
        int a, b, c, d; // frames expected as ym1, y0, y1, y2
    };
    const Case cases[] = {
        {-1, 0.0f, 0, 1, 2, 3},  // positions in [0, 1) read frames 0..3
        {-1, 0.5f, 0, 1, 2, 3},
        {2, 0.25f, 2, 3, 4, 5},  // interior
        {5, 0.75f, 5, 6, 7, 7},  // one past the end repeats the last frame
        {6, 0.5f, 6, 7, 7, 7},   // at the last frame every neighbour repeats it
        {7, 0.3f, 7, 7, 7, 7},
        {-9, 0.5f, 0, 1, 2, 3},
    };
    for (const Case& c : cases) {
        const StereoFrame got = VelmoraSamplerVoice::Interpolate4PointHermite(&f, c.first, c.t);
        EXPECT_NEAR(got.first, catmullRom(f[c.a].first, f[c.b].first, f[c.c].first, f[c.d].first, c.t), 1e-4)
            << "first " << c.first << " t " << c.t;
        EXPECT_NEAR(got.second,
                    catmullRom(f[c.a].second, f[c.b].second, f[c.c].second, f[c.d].second, c.t), 1e-4)
            << "first " << c.first << " t " << c.t;
    }
    const std::vector<StereoFrame> empty;
    const StereoFrame none = VelmoraSamplerVoice::Interpolate4PointHermite(&empty, 0, 0.5f);
    EXPECT_EQ(none.first, 0.0f);
}

TEST(SamplerVoiceFrequencies, NotesAndBend)
{
    EXPECT_FLOAT_EQ(VelmoraSamplerVoice::MidiToFreq(69), 440.0f);
    EXPECT_NEAR(VelmoraSamplerVoice::MidiToFreq(60), 261.6256f, 1e-3);
    EXPECT_NEAR(VelmoraSamplerVoice::MidiToFreq(81), 880.0f, 1e-3);
    // The ends of the note range compute without overflow.
    EXPECT_EQ(VelmoraSamplerVoice::MidiToFreq(std::numeric_limits<int>::min()), 0.0f);
    EXPECT_GT(VelmoraSamplerVoice::MidiToFreq(std::numeric_limits<int>::max()), 1e30f);
    EXPECT_EQ(VelmoraSamplerVoice::BendFactor(8192), 1.0f);
    EXPECT_FLOAT_EQ(VelmoraSamplerVoice::BendFactor(0), 0.75f);
    EXPECT_NEAR(VelmoraSamplerVoice::BendFactor(16383), 1.25f, 1e-4);
}

// One-shot voice at speed 1 over a 10-frame ramp with the loop 2..6.
struct LoopCase {
    int32_t flag;
    bool backward;
    int start;
    int frames;          // output frames run
    bool playing;        // expected afterwards
    double position;     // expected afterwards
};

TEST(SamplerVoiceLoops, ForwardBackwardAndUnlooped)
{
    const auto sample = soundtest::ramp(10);
    const LoopCase cases[] = {
        {1, false, 0, 6, true, 2.0},   // reaches the loop end (6) and wraps to 2
        {1, false, 0, 7, true, 3.0},
        {1, false, 0, 406, true, 2.0}, // keeps cycling: 4 frames per round
        {2, false, 0, 6, true, 2.0},   // every non-zero kind loops alike
        {3, false, 0, 6, true, 2.0},
        {1, true, 5, 4, true, 6.0},    // backward below the loop start jumps to the end
        {1, true, 5, 5, true, 5.0},
        {0, false, 0, 9, true, 9.0},   // no loop: runs to the end ...
        {0, false, 0, 10, false, 0.0}, // ... and ends there
        {0, true, 5, 6, false, 0.0},   // backward past frame 0 ends too
    };
    for (const LoopCase& c : cases) {
        VelmoraSamplerVoice v(kRate);
        v.setEnvelope({0, 0, 1.0f, 20});
        v.TriggerSingle(127, {c.flag, 2, 6}, c.start);
        if (c.backward)
            v.Change(8, 0, 1);
        run(v, sample.frames, c.frames);
        EXPECT_EQ(v.isPlaying(), c.playing) << "flag " << c.flag << " frames " << c.frames;
        EXPECT_DOUBLE_EQ(v.playPosition(), c.position) << "flag " << c.flag << " frames " << c.frames;
    }
}

TEST(SamplerVoiceEnvelope, StagesFollowTheLengths)
{
    const auto sample = soundtest::loopedSine();
    VelmoraSamplerVoice v(kRate);
    v.setEnvelope({1, 2, 0.5f, 1}); // attack 200, decay 400, release 500 frames
    v.Play(69, 127, 441.0, sample.loop, 0, 8192);
    EXPECT_EQ(v.amplitudeEnvelope().stage, 1);
    int toDecay = 0;
    while (v.amplitudeEnvelope().stage == 1 && toDecay < 10000) {
        v.output(&sample.frames);
        ++toDecay;
    }
    EXPECT_NEAR(toDecay, 200, 2);
    int toSustain = 0;
    while (v.amplitudeEnvelope().stage == 2 && toSustain < 10000) {
        v.output(&sample.frames);
        ++toSustain;
    }
    // An exponential segment aimed 0.0001 past its end point: from 1 it meets
    // the sustain level after length * ln((1 - s + r) / r) / ln((1 + r) / r).
    const double r = 0.0001;
    EXPECT_NEAR(toSustain, 400 * std::log((0.5 + r) / r) / std::log((1 + r) / r), 3);
    EXPECT_FLOAT_EQ(v.amplitudeEnvelope().level, 0.5f);
    run(v, sample.frames, 3000); // sustain holds on a looping sample
    EXPECT_EQ(v.amplitudeEnvelope().stage, 3);
    EXPECT_TRUE(v.isPlaying());

    v.Stop();
    EXPECT_TRUE(v.isPlaying()); // release still sounds
    int toIdle = 0;
    while (v.isPlaying() && toIdle < 10000) {
        v.output(&sample.frames);
        ++toIdle;
    }
    EXPECT_NEAR(toIdle, 500 * std::log((0.5 + r) / r) / std::log((1 + r) / r), 3);
    EXPECT_EQ(v.amplitudeEnvelope().stage, 0);
}

TEST(SamplerVoiceEnvelope, KillIsImmediate)
{
    const auto sample = soundtest::loopedSine();
    VelmoraSamplerVoice v(kRate);
    v.Play(69, 100, 441.0, sample.loop, 0, 8192);
    run(v, sample.frames, 100);
    v.KillVoice();
    EXPECT_FALSE(v.isPlaying());
    EXPECT_EQ(v.amplitudeEnvelope().stage, 0);
}

// What a controller does to a pitched (P) or one-shot (O) voice.
TEST(SamplerVoiceControllers, ChangeTable)
{
    enum Field { Cutoff, TargetGain, TargetFrequency, Speed, Backward };
    struct Case {
        bool oneShot;
        int wheel;
        int kind, number, value;
        Field field;
        double expected;
    };
    const float note = VelmoraSamplerVoice::MidiToFreq(69); // 440
    const Case cases[] = {
        {false, 0, 1, 74, 0, Cutoff, 0.0},
        {false, 0, 1, 74, 127, Cutoff, 1.0},
        {true, 0, 1, 74, 0, Cutoff, 1.0}, // inverted for one-shot voices
        {true, 0, 1, 74, 127, Cutoff, 0.0},
        {false, 1, 1, 1, 127, TargetGain, 2.0 * 100 / 127.0},
        {false, 2, 1, 1, 127, Cutoff, 0.0},
        {true, 2, 1, 1, 0, Cutoff, 1.0},
        {false, 0, 1, 1, 127, TargetGain, 100 / 127.0}, // wheel mode 0: nothing
        {false, 0, 1, 7, 127, Cutoff, 1.0},              // other controller: nothing
        {false, 0, 2, 69, 127, TargetFrequency, 1.125 * note},
        {true, 0, 2, 69, 127, TargetFrequency, 220.0},   // aftertouch: pitched only
        {false, 0, 7, 0, 0, TargetFrequency, 0.75 * note},
        {false, 0, 7, 0, 8192, TargetFrequency, note},
        {false, 0, 7, 0, 16383, TargetFrequency, 1.25 * note},
        {true, 0, 4, 0, 127, Speed, 1.75},
        {true, 0, 5, 0, 127, Speed, 0.25},
        {false, 0, 4, 0, 127, Speed, 440.0 / 220.0},     // speed controls: one-shot only
        {true, 0, 8, 0, 1, Backward, 1.0},
        {false, 0, 8, 0, 1, Backward, 0.0},
        {true, 0, 9, 0, 0, Speed, 2.5},
        {true, 0, 9, 0, 0, Backward, 1.0},
        {true, 0, 9, 0, 127, Speed, 2.5},
        {true, 0, 9, 0, 127, Backward, 0.0},
        {true, 0, 9, 0, 63, Speed, 2.5 - 5.0 * 63 / 127.0}, // about 0.02, never 0
        {true, 0, 9, 0, 63, Backward, 1.0},
        {true, 0, 9, 0, 64, Speed, 5.0 * 64 / 127.0 - 2.5},
        {true, 0, 9, 0, 64, Backward, 0.0},
        {false, 0, 3, 0, 127, Cutoff, 1.0}, // kinds 3, 6 and others: nothing
        {true, 0, 6, 0, 127, Speed, 1.0},
    };
    for (const Case& c : cases) {
        VelmoraSamplerVoice v(kRate);
        v.setWheelMode(VelmoraSamplerModwheelMode(c.wheel));
        if (c.oneShot)
            v.TriggerSingle(100, kNoLoop, 0);
        else
            v.Play(69, 100, 220.0, kNoLoop, 0, 8192);
        v.Change(c.kind, c.number, c.value);
        double got = 0;
        switch (c.field) {
        case Cutoff: got = v.cutoffValue(); break;
        case TargetGain: got = v.targetGainValue(); break;
        case TargetFrequency: got = v.targetFrequencyValue(); break;
        case Speed: got = v.playSpeed(); break;
        case Backward: got = v.playsBackward() ? 1.0 : 0.0; break;
        }
        EXPECT_NEAR(got, c.expected, 1e-3 * std::max(1.0, std::fabs(c.expected)))
            << (c.oneShot ? "one-shot" : "pitched") << " kind " << c.kind << " number " << c.number
            << " value " << c.value;
    }
}

TEST(SamplerVoiceControllers, BendGlidesAtOneHundredthHertzPerFrame)
{
    const auto sample = soundtest::loopedSine();
    VelmoraSamplerVoice v(kRate);
    v.Play(69, 100, 441.0, sample.loop, 0, 8192);
    v.Change(7, 0, 16383);
    run(v, sample.frames, 1000);
    EXPECT_NEAR(v.frequency(), 440.0f + 10.0f, 0.02f);
    EXPECT_NEAR(v.playSpeed(), v.frequency() / 441.0, 1e-9);
}

double rms(const std::vector<float>& v, size_t from)
{
    double s = 0;
    for (size_t i = from; i < v.size(); ++i)
        s += double(v[i]) * v[i];
    return std::sqrt(s / double(v.size() - from));
}

TEST(SamplerVoiceFilter, ControllerSeventyFourClosesAPitchedVoice)
{
    // 4410 Hz looping sine, played at its own pitch.
    const auto sample = soundtest::loopedSine(44100, 100, 10);
    auto level = [&](int cc74) {
        VelmoraSamplerVoice v(kRate);
        v.setEnvelope({0, 0, 1.0f, 20});
        v.Play(69, 127, 440.0, sample.loop, 0, 8192);
        v.Change(1, 74, cc74);
        std::vector<float> out;
        for (int i = 0; i < 20000; ++i)
            out.push_back(v.output(&sample.frames).first);
        return std::make_pair(rms(out, 16000), v.lowpass(0).currentCutoff);
    };
    const auto open = level(127);
    const auto closed = level(0);
    EXPECT_GT(open.first, 0.1);               // passband gain 0.5 of amplitude 0.5
    EXPECT_LT(closed.first, open.first * 1e-2); // about 30 Hz against 4.4 kHz
    EXPECT_NEAR(closed.second, 21.53f, 0.1f);  // target rate/2048, the filter clamps to 30 Hz
}

// Both channels are filtered at one cutoff: with the same signal in both,
// they come out the same to the bit while the cutoff glides both ways,
// frame by frame and through the block path.
TEST(SamplerVoiceFilter, BothChannelsFollowOneGlidingCutoff)
{
    VelmoraSampleMemory sample = soundtest::loopedSine(44100, 100, 10);
    for (StereoFrame& f : sample.frames)
        f.second = f.first;
    for (bool blocks : {false, true}) {
        VelmoraSamplerVoice v(kRate);
        v.setEnvelope({0, 0, 1.0f, 20});
        v.Play(69, 127, 440.0, sample.loop, 0, 8192);
        const VelmoraSamplerVoice::Source src{sample.frames.data(), int(sample.frames.size()),
                                              1.0, true};
        std::vector<double> acc(2 * 64);
        long differing = 0;
        double energy = 0.0;
        for (int block = 0; block < 200; ++block) {
            if (block % 20 == 0)
                v.Change(1, 74, (block * 37) % 128);
            if (blocks) {
                std::fill(acc.begin(), acc.end(), 0.0);
                v.accumulate(src, src, 64, acc.data());
                for (int i = 0; i < 64; ++i) {
                    differing += acc[size_t(2 * i)] != acc[size_t(2 * i + 1)];
                    energy += acc[size_t(2 * i)] * acc[size_t(2 * i)];
                }
            } else {
                for (int i = 0; i < 64; ++i) {
                    const StereoFrame f = v.output(&sample.frames);
                    differing += std::memcmp(&f.first, &f.second, sizeof(float)) != 0;
                    energy += double(f.first) * f.first;
                }
            }
        }
        EXPECT_EQ(differing, 0) << (blocks ? "blocks" : "frames");
        EXPECT_GT(energy, 1.0) << (blocks ? "blocks" : "frames");
        EXPECT_EQ(v.lowpass(1).currentCutoff, v.lowpass(0).currentCutoff);
        EXPECT_EQ(v.lowpass(1).a1First, v.lowpass(0).a1First);
        EXPECT_EQ(v.lowpass(1).gain, v.lowpass(0).gain);
    }
}

TEST(SamplerVoiceSteal, FadeThenTheQueuedNoteStartsInTheSameFrame)
{
    const auto sample = soundtest::loopedSine();
    VelmoraSamplerVoice v(kRate);
    v.Play(60, 127, 441.0, sample.loop, 0, 8192); // gain 1
    run(v, sample.frames, 50);
    v.VoiceStealStart(72, 64, 441.0, sample.loop, 123, 8192);
    EXPECT_EQ(v.amplitudeEnvelope().stage, 4);
    int frames = 0;
    while (v.stealIsPending() && frames < 5000) {
        v.output(&sample.frames);
        ++frames;
    }
    EXPECT_NEAR(frames, 1001, 2); // 1.0 / 0.001 frames of fade, then the start
    EXPECT_EQ(v.note(), 72);
    EXPECT_NEAR(v.gain(), 64 / 127.0, 1e-6);
    EXPECT_DOUBLE_EQ(v.playPosition(), 123.0 + v.playSpeed()); // started and advanced once
    EXPECT_NEAR(v.frequency(), VelmoraSamplerVoice::MidiToFreq(72), 1e-3);
    EXPECT_EQ(v.amplitudeEnvelope().stage, 1);
}

TEST(SamplerVoiceSteal, ASecondStealReplacesThePendingStart)
{
    const auto sample = soundtest::loopedSine();
    VelmoraSamplerVoice v(kRate);
    v.Play(60, 127, 441.0, sample.loop, 0, 8192);
    v.VoiceStealStart(72, 100, 441.0, sample.loop, 0, 8192);
    run(v, sample.frames, 10);
    v.VoiceStealStart(76, 100, 441.0, sample.loop, 0, 8192);
    while (v.stealIsPending())
        v.output(&sample.frames);
    EXPECT_EQ(v.note(), 76);
}

TEST(SamplerVoiceSteal, KillCancelsThePendingStart)
{
    const auto sample = soundtest::loopedSine();
    VelmoraSamplerVoice v(kRate);
    v.Play(60, 127, 441.0, sample.loop, 0, 8192);
    v.VoiceStealStart(72, 100, 441.0, sample.loop, 0, 8192);
    run(v, sample.frames, 10);
    v.KillVoice();
    EXPECT_FALSE(v.stealIsPending());
    v.Play(64, 90, 441.0, sample.loop, 777, 8192);
    // The new note plays at once from its own start, with no fade in front.
    EXPECT_FALSE(v.stealIsPending());
    v.output(&sample.frames);
    EXPECT_EQ(v.note(), 64);
    EXPECT_NEAR(v.gain(), 90 / 127.0, 1e-6);
    EXPECT_DOUBLE_EQ(v.playPosition(), 777.0 + v.playSpeed());
}

TEST(SamplerVoiceSteal, OldSampleEndingMidFadeStartsTheQueuedNoteAtOnce)
{
    const auto shortSample = soundtest::ramp(50); // no loop
    VelmoraSamplerVoice v(kRate);
    v.TriggerSingle(127, kNoLoop, 0);
    v.VoiceStealStart(60, 100, 441.0, {1, 0, 100}, 5, 8192);
    int frames = 0;
    while (v.stealIsPending() && frames < 5000) {
        v.output(&shortSample.frames);
        ++frames;
    }
    EXPECT_EQ(frames, 50); // at the old sample's end, not after the full fade
    EXPECT_TRUE(v.isPlaying());
    EXPECT_EQ(v.note(), 60);
    EXPECT_DOUBLE_EQ(v.playPosition(), 5.0);
}

TEST(SamplerVoiceSteal, QueuedStartKeepsItsOwnForm)
{
    const auto sample = soundtest::loopedSine();
    // A one-shot request queued on a pitched voice starts at speed 1.
    VelmoraSamplerVoice pitched(kRate);
    pitched.Play(84, 127, 441.0, sample.loop, 0, 8192);
    pitched.VoiceStealStart(100, sample.loop, 0, 8192);
    while (pitched.stealIsPending())
        pitched.output(&sample.frames);
    EXPECT_EQ(pitched.oneShotForm(), 1);
    EXPECT_DOUBLE_EQ(pitched.playSpeed(), 1.0);

    // A pitched request queued on a one-shot voice starts at its own pitch.
    VelmoraSamplerVoice oneShot(kRate);
    oneShot.TriggerSingle(127, sample.loop, 0);
    oneShot.VoiceStealStart(81, 100, 441.0, sample.loop, 0, 8192);
    while (oneShot.stealIsPending())
        oneShot.output(&sample.frames);
    EXPECT_EQ(oneShot.oneShotForm(), 0);
    EXPECT_NEAR(oneShot.playSpeed(), 880.0 / 441.0, 1e-4);
}

TEST(SamplerVoiceSteal, NoteOffDuringTheFadeReleasesTheQueuedNote)
{
    const auto sample = soundtest::loopedSine();
    VelmoraSamplerVoice v(kRate);
    v.setEnvelope({1, 2, 0.8f, 2}); // release 1000 frames
    v.Play(60, 127, 441.0, sample.loop, 0, 8192);
    v.VoiceStealStart(72, 100, 441.0, sample.loop, 0, 8192);
    run(v, sample.frames, 100);
    v.Stop();
    int frames = 0;
    while (v.stealIsPending() && frames < 5000) {
        v.output(&sample.frames);
        ++frames;
    }
    EXPECT_EQ(v.note(), 72); // the queued note did start, and released at once
    int toIdle = 0;
    while (v.isPlaying() && toIdle < 20000) {
        v.output(&sample.frames);
        ++toIdle;
    }
    EXPECT_LE(toIdle, 1001); // ends within its release length on a looping sample
    EXPECT_FALSE(v.isPlaying());
}

TEST(SamplerVoiceHazards, EmptySampleOneFrameLoopAndBrokenPitch)
{
    const std::vector<StereoFrame> empty;
    VelmoraSamplerVoice a(kRate);
    a.TriggerSingle(127, kNoLoop, 0);
    const StereoFrame s = a.output(&empty);
    EXPECT_EQ(s.first, 0.0f);
    EXPECT_EQ(s.second, 0.0f);
    EXPECT_FALSE(a.isPlaying());

    const std::vector<StereoFrame> one{{0.5f, 0.5f}};
    VelmoraSamplerVoice b(kRate);
    b.TriggerSingle(127, {1, 0, 0}, 0);
    run(b, one, 10);
    EXPECT_TRUE(b.isPlaying());
    EXPECT_EQ(b.getPlayNormal(), 0.0f);

    // Loop points a file put at the ends of their range: the play position
    // relative to them is still a number (no overflow in the span).
    VelmoraSamplerVoice e(kRate);
    e.TriggerSingle(127, {1, INT32_MIN, INT32_MAX}, 0);
    run(e, one, 2);
    EXPECT_TRUE(std::isfinite(e.getPlayNormal()));

    // A base frequency of 0 gives an infinite speed, a NaN one a NaN
    // position: the unlooped voice ends, the looped one never converts a
    // non-finite position to an index (UBSan).
    const auto looped = soundtest::loopedSine();
    const auto plain = soundtest::sine(441, 1000);
    for (double base : {0.0, std::numeric_limits<double>::quiet_NaN()}) {
        VelmoraSamplerVoice c(kRate);
        c.Play(60, 127, base, VelmoraSamplerLoopInfo{}, 0, 8192);
        run(c, plain.frames, 3);
        EXPECT_FALSE(c.isPlaying()) << base;
        VelmoraSamplerVoice d(kRate);
        d.Play(60, 127, base, looped.loop, 0, 8192);
        run(d, looped.frames, 3);
    }
}

TEST(SamplerVoiceHazards, EmptySampleDuringAFadeStartsTheQueuedNote)
{
    const std::vector<StereoFrame> empty;
    VelmoraSamplerVoice v(kRate);
    v.TriggerSingle(127, kNoLoop, 0);
    v.VoiceStealStart(100, kNoLoop, 3, 8192);
    v.output(&empty);
    EXPECT_FALSE(v.stealIsPending());
    EXPECT_TRUE(v.isPlaying());
    EXPECT_DOUBLE_EQ(v.playPosition(), 3.0);
}

} // namespace
