/*
 * Renders the engine through a manual output and checks the very samples it writes: silence,
 * channel order, mute, pitch and repeatability. Most tests build a rig that hands the output to
 * the engine and calls Init, then add a sample, play a note and pull frames, which collect in
 * left() and right() until clear() empties them. Sound is made only during a pull, so notes and
 * effect changes fall on known frames, and the bit-exact comparisons depend on that. Each test
 * makes its own engines, so no voice or effect tail carries over.
 */
#include "SoundFixtures.h"

#include "platform/ManualAudioOutput.h"
#include "sound/VelmoraAudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The output pointer is made first, then the backends that take it, then the engine that takes the
// backends. The members depend on each other in this order, so they must not be rearranged.
struct EngineRig {
    vplat::ManualAudioOutput* manual = new vplat::ManualAudioOutput;
    vplat::AudioBackends backends = soundtest::manualBackends(manual);
    VelmoraAudioEngine engine{&backends};
    vplat::ManualAudioOutput& out = *manual; // owned by the engine
    EngineRig() { engine.Init(44100); }
};

// An empty range counts as silent too, so the check says something only after a pull has put
// frames there. The comparison is exact, with no tolerance for a faint residue.
bool allZero(const std::vector<float>& v, size_t from = 0)
{
    for (size_t i = from; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return false;
    return true;
}

TEST(AudioEngineRender, ZeroFramesWritesNothing)
{
    vplat::AudioBackends backends = soundtest::manualBackends(nullptr);
    VelmoraAudioEngine engine(&backends);
    engine.Init(44100);
    // The sevens are markers: if the callback cleared or wrote even one frame, they would change.
    float left[2] = {7.0f, 7.0f}, right[2] = {7.0f, 7.0f};
    EXPECT_EQ(Sound_Module_AuCallBackProc(&engine, 0, left, right), 0);
    EXPECT_EQ(left[0], 7.0f);
    EXPECT_EQ(right[1], 7.0f);
}

TEST(AudioEngineRender, SilentWithoutSamplesAndBeforeInit)
{
    vplat::AudioBackends none = soundtest::manualBackends(nullptr);
    // This engine never gets Init. The callback is attached to a separate output by hand, with the
    // engine as its user pointer.
    VelmoraAudioEngine bare(&none);
    vplat::ManualAudioOutput out;
    out.open(44100, &Sound_Module_AuCallBackProc, &bare);
    out.pull(600);
    EXPECT_TRUE(allZero(out.left()));

    EngineRig rig;
    rig.engine.SamplerPlay(0, 60, 100); // empty bank: nothing
    rig.out.pull(600);
    EXPECT_TRUE(allZero(rig.out.left()));
    EXPECT_TRUE(allZero(rig.out.right()));
}

TEST(AudioEngineRender, LeftBufferCarriesTheSecondValue)
{
    EngineRig rig;
    rig.engine.setEnvelopeParameters({0, 0, 1.0f, 20});
    // 20000 frames, so the sample is still sounding at the frame checked below.
    rig.engine.AddSampleMemory(soundtest::constant(20000, 0.25f, -0.5f), false);
    rig.engine.SamplerPlay(0, 69, 127);
    rig.out.pull(4096);
    // Past the filter's settling the right channel has the sign of the
    // first value and the left that of the second.
    EXPECT_GT(rig.out.right()[4000], 0.0f);
    EXPECT_LT(rig.out.left()[4000], 0.0f);
}

TEST(AudioEngineRender, MuteWritesZerosAndFreezesTheVoices)
{
    // Both runs make the same calls, except that one has a muted block of 512 frames after the
    // first 1024.
    auto run = [](bool withMutedBlock) {
        EngineRig rig;
        rig.engine.AddSampleMemory(soundtest::loopedSine(), false);
        rig.engine.SamplerPlay(0, 62, 100);
        rig.out.pull(1024);
        if (withMutedBlock) {
            rig.engine.setMuteFlag(true);
            rig.out.pull(512);
            // Frames before 1024 were played before the mute and are not silent, so the check
            // starts after them.
            EXPECT_TRUE(allZero(rig.out.left(), 1024));
            EXPECT_TRUE(allZero(rig.out.right(), 1024));
            rig.engine.setMuteFlag(false);
            // Keeps the first 1024 frames and drops the muted 512. With the 2048 that follow, the
            // result is 3072 frames long, like the plain run, and can be compared sample by
            // sample.
            std::vector<float> l(rig.out.left().begin(), rig.out.left().begin() + 1024);
            rig.out.clear();
            rig.out.pull(2048);
            l.insert(l.end(), rig.out.left().begin(), rig.out.left().end());
            return l;
        }
        rig.out.pull(2048);
        return rig.out.left();
    };
    const std::vector<float> plain = run(false);
    const std::vector<float> muted = run(true);
    ASSERT_EQ(plain.size(), muted.size());
    EXPECT_EQ(plain, muted); // bit-identical continuation
}

TEST(AudioEngineRender, SamplerPlayReportsTheVoiceStatusInEveryMode)
{
    EngineRig rig;
    QStringList status;
    // Signal and lambda share one thread, so the message has arrived when SamplerPlay returns and
    // can be counted at once.
    QObject::connect(&rig.engine, &VelmoraAudioEngine::SendStatusMessage,
                     [&status](const QString& s) { status << s; });
    rig.engine.AddSampleMemory(soundtest::sine(440, 1000), false);
    rig.engine.SamplerPlay(0, 60, 100);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0), QStringLiteral("Note 60 to play sample 0 on voice 0"));
    rig.engine.setSamplerMode(VelmoraSamplerMode(2));
    rig.engine.SamplerPlay(0, 61, 100);
    ASSERT_EQ(status.count(), 2);
    EXPECT_EQ(status.at(1), QStringLiteral("Note 60 to play sample 0 on voice 0"));
}

} // namespace

namespace {

// Frequency from the upward zero crossings, interpolated between frames.
double measuredFrequency(const std::vector<float>& x, size_t from, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            // A straight line between the two frames places the crossing: from -0.25 to 0.75 it
            // lies a quarter of a frame after the first.
            const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    // One crossing spans no period. The zero returned then makes the caller's logarithm infinite,
    // so a silent render fails the pitch check.
    if (crossings < 2)
        return 0.0;
    // n crossings enclose n - 1 periods: three of them at frames 10, 110 and 210 give 2 * 44100 /
    // 200 = 441 Hz.
    return (crossings - 1) * rate / (last - first);
}

TEST(AudioEngineRender, SampledSineComesOutAtTheNotesPitch)
{
    // From 110 Hz (45) to 1760 Hz (93), so the sample is played both well below and well above its
    // own pitch.
    for (int note : {45, 57, 64, 69, 76, 88, 93}) {
        EngineRig rig;
        // 441 Hz: exactly 100 frames a period, looped over whole periods.
        rig.engine.AddSampleMemory(soundtest::loopedSine(44100, 1000, 100), false);
        rig.engine.SamplerPlay(0, note, 127);
        // The first 22050 frames let the start of the note pass, and the second after them is
        // measured.
        rig.out.pull(44100 + 22050);
        const double f = measuredFrequency(rig.out.left(), 22050, 44100);
        const double expected = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        // In cents the limit is equally strict for every note: one cent is about 0.25 Hz at 440
        // Hz.
        const double cents = 1200.0 * std::log2(f / expected);
        EXPECT_LT(std::fabs(cents), 1.0) << "note " << note << " measured " << f << " Hz";
    }
}

// A script of notes, steals, controllers and effect changes.
std::vector<float> scriptedRender()
{
    EngineRig rig;
    rig.engine.AddSampleMemory(soundtest::loopedSine(44100, 300, 100), false);
    VelmoraSampleMemory low = soundtest::loopedSine(44100, 200, 200);
    rig.engine.AddSampleMemory(low, false);
    rig.engine.setSamplerDelayMix(0.2f);
    rig.engine.setSamplerReverbMix(0.1f);
    rig.engine.setEnvelopeParameters({1, 10, 0.7f, 4});
    for (int step = 0; step < 40; ++step) {
        // Runs through the notes 48 to 77 in leaps. As 7 and 30 share no factor, 30 steps pass
        // before a note returns.
        const int note = 48 + (step * 7) % 30;
        rig.engine.SamplerPlay(0, note, 60 + step);
        rig.engine.SamplerChange(0, 74, 1, (step * 13) % 128);
        // The value stays in the 14-bit range 0 to 16383: step 18 gives 16398, which wraps to 14.
        if (step % 3 == 0)
            rig.engine.SamplerChange(0, 0, 7, (step * 911) % 16384);
        // 700 is not a multiple of 256, so each step ends in a short block of 188 frames and the
        // engine has to cope with uneven block sizes.
        rig.out.pull(700, 256);
        // Only every fourth step stops its note, so the others overlap and compete for voices.
        if (step % 4 == 1)
            rig.engine.SamplerStop(0, note);
        if (step % 5 == 2) {
            rig.engine.setSamplerDelayMix(0.5f);
            rig.engine.setSamplerReverbMix(0.3f);
        }
        if (step == 20)
            rig.engine.FlushPrevious();
    }
    // Lets the releases and the effect tails run on, so they are compared as well.
    rig.out.pull(20000, 256);
    std::vector<float> both = rig.out.left();
    both.insert(both.end(), rig.out.right().begin(), rig.out.right().end());
    return both;
}

TEST(AudioEngineRender, NoteScriptRendersBitIdenticallyEveryTime)
{
    const std::vector<float> a = scriptedRender();
    const std::vector<float> b = scriptedRender();
    ASSERT_EQ(a.size(), b.size());
    // Compares the bits, so even 0.0 against -0.0 counts as a difference. Two equal NaNs would
    // pass, which is why each value is also checked to be finite.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    double energy = 0;
    for (float v : a) {
        ASSERT_TRUE(std::isfinite(v));
        energy += double(v) * v;
    }
    // Two silent renders would match as well, and this rules them out.
    EXPECT_GT(energy, 1.0); // the script did sound
}

} // namespace
