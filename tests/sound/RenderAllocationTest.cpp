// The render path under every kind of work the GUI can hand it: no heap
// operation, mutex lock or sleep on the render thread (RenderGuard.cpp
// counts them inside render calls).

#include "RenderGuard.h"
#include "SoundFixtures.h"

#include "platform/ManualAudioOutput.h"
#include "sound/MultitrackPlayer.h"
#include "sound/VelmoraAudioEngine.h"
#include "sound/VelmoraRtCore.h"
#include "sound/VelmoraSampler.h"
#include "sound/tracks/StemFile.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

// Takes a difference from renderguard::since(), not a raw snapshot. EXPECT rather than ASSERT, so
// a failing run still reports heap, locks and sleeps together.
void expectNone(const renderguard::Counts& c, const char* what)
{
    EXPECT_EQ(c.heap, 0) << what << ": heap operations on the render thread";
    EXPECT_EQ(c.locks, 0) << what << ": locks on the render thread";
    EXPECT_EQ(c.sleeps, 0) << what << ": sleeps on the render thread";
}

// Checks the counters themselves: if they missed these calls, the zero counts expected in the
// scenario test would prove nothing.
TEST(RenderAllocationGuard, SeesWhatARenderCallMustNotDo)
{
    const renderguard::Counts before = renderguard::counts();
    std::mutex mutex;
    {
        // Declared first, so it is destroyed last: the vector's block is freed and the mutex
        // released while the scope is still open.
        VelmoraRenderScope scope;
        // The volatile pointers keep the optimizer from dropping allocations whose memory is never
        // used.
        void* volatile a = std::malloc(16);
        a = std::realloc(a, 4096);
        std::free(a);
        void* volatile b = std::calloc(4, 8);
        std::free(b);
        int* volatile n = new int(3);
        delete n;
        QVector<int> v;
        v.append(1); // Qt's containers allocate through malloc
        std::lock_guard<std::mutex> hold(mutex);
        std::this_thread::sleep_for(std::chrono::microseconds(1));
    }
    const renderguard::Counts inside = renderguard::since(before);
#if !defined(__SANITIZE_THREAD__)
    // A ThreadSanitizer build may lack the heap hook; the heap check below is then skipped, while
    // locks and sleeps are still checked.
    ASSERT_TRUE(renderguard::heapSeen()) << "the allocator is interposed, or hooked in the sanitizer's build";
#endif
    if (renderguard::heapSeen()) {
        // Seven explicit calls plus the vector's allocation make 8. It is a lower bound because
        // freeing the vector's block adds to it.
        EXPECT_GE(inside.heap, 8) << "malloc, realloc, free, calloc, free, new, delete, the vector's block";
    }
    // Exactly one: the unlock at the end of the block must not count as a second lock.
    EXPECT_EQ(inside.locks, 1);
    EXPECT_EQ(inside.sleeps, 1);

    // Outside a render call nothing is counted.
    const renderguard::Counts outside = renderguard::counts();
    {
        std::free(std::malloc(16));
        delete new int(4);
        std::lock_guard<std::mutex> hold(mutex);
        std::this_thread::sleep_for(std::chrono::microseconds(1));
    }
    expectNone(renderguard::since(outside), "outside a render call");
}

// A song of three stems, each a sine of its own long enough to play
// through the whole scenario.
struct Song {
    // Deletes the folder with its stems when the Song goes out of scope.
    QTemporaryDir dir;
    explicit Song(double base)
    {
        const char* names[] = {"1 Drums.VTRACK", "2 Bass.VTRACK", "3 Keys.VTRACK"};
        for (int t = 0; t < 3; ++t) {
            // Five seconds are 220500 frames. The scenario pulls 4096 + 48 * 2048 = 102400, so a
            // stem does not run out.
            std::vector<StereoFrame> frames(size_t(5) * 44100);
            for (size_t i = 0; i < frames.size(); ++i) {
                // Stem t sounds at base * (t + 1): a base of 110 gives 110, 220 and 330 Hz.
                const float v = float(0.2 * std::sin(2.0 * M_PI * base * (t + 1) * double(i) / 44100.0));
                frames[i] = StereoFrame{v, v};
            }
            EXPECT_TRUE(vtracks::writeStemFile(dir.filePath(QString::fromLatin1(names[t])), frames));
        }
    }
    QString path() const { return dir.path(); }
};

// Opens the folder before touching the tracks, then starts playback. The scenario also calls it
// while another song is playing.
void openSong(VelmoraAudioEngine& engine, const Song& song)
{
    engine.Tracker_OpenFolder(song.path());
    for (int i = 0; i < 3; ++i) {
        engine.getPlayer()->Mute(i, false);
        engine.getPlayer()->SetVol(i, 0.6f);
    }
    engine.getPlayer()->SetLearnMode(1, 2);
    engine.setTrackerTempo(600); // metronome ticks often
    engine.Tracker_Play();
}

// GUI calls and rendering share this one thread: commands are issued between pulls, and what they
// cause shows up in the counts when the next pull renders.
TEST(RenderAllocationGuard, EveryRenderCommandSongsAndVoiceControlsRunWithoutThem)
{
    // The raw pointer is kept so the test can drive the output after handing it to the backends;
    // the test never deletes it.
    auto* out = new vplat::ManualAudioOutput;
    vplat::AudioBackends backends = soundtest::manualBackends(out);
    VelmoraAudioEngine engine(&backends);
    engine.Init(44100);

    VelmoraSampleMemory low = soundtest::loopedSine(44100, 400, 100);
    // Notes 60 and 62 are the keys that the one-shot rounds trigger below.
    low.note = 60;
    engine.AddSampleMemory(low, false);
    VelmoraSampleMemory high = soundtest::loopedSine(44100, 100, 250);
    // 176.4 is 44100 / 250, the frequency of a wave that repeats every 250 frames.
    high.baseFrequency = 176.4;
    high.note = 62;
    engine.AddSampleMemory(high, false);
    engine.setSamplerWheelMode(VelmoraModwheelFilter);
    engine.setSamplerDelayMix(0.3f);
    engine.setSamplerReverbMix(0.2f);
    const Song first(110.0), second(165.0);
    openSong(engine, first);
    out->pull(4096); // the first blocks take the bank and the song
    engine.PreBufferize();

    // Taken after the warm-up pull, so opening the song and the first blocks stay out of the
    // result.
    const renderguard::Counts before = renderguard::counts();
    const unsigned long startPosition = engine.getFramePosition();
    double loudest = 0.0;
    for (int round = 0; round < 48; ++round) {
        // Notes: ten voices sounding, then steals of the oldest; stops.
        for (int k = 0; k < 12; ++k)
            engine.SamplerPlay(0, 40 + (round * 5 + k * 3) % 48, 90);
        // This is the key of k = 0, the round's first note. Twelve notes compete for ten voices,
        // so the stop can arrive after its voice was stolen.
        engine.SamplerStop(0, 40 + (round * 5) % 48);
        // Voice controls: wheel, aftertouch, speed up and down, bend,
        // reverse and scrub.
        engine.SamplerChange(0, 1, 1, (round * 29) % 128);
        engine.SamplerChange(0, 40 + (round * 5 + 3) % 48, 2, (round * 7) % 128);
        engine.SamplerChange(0, 0, round % 2 ? 4 : 5, (round * 11) % 128);
        // Stays within 0 to 16383: round 17 gives 17000 - 16384 = 616.
        engine.SamplerChange(0, 0, 7, (round * 1000) % 16384);
        engine.SamplerChange(0, 0, 8, round % 3 == 0 ? 127 : 0);
        engine.SamplerChange(0, 0, 9, (round * 37) % 128);
        // Effect and envelope commands.
        VelmoraEnvelope envelope;
        envelope.attack = 1 + round % 30;
        envelope.release = 5 + round % 50;
        envelope.sustain = 0.5f + 0.01f * float(round % 40);
        engine.setEnvelopeParameters(envelope);
        // Follows the whole envelope, so one pull meets both a full update and a single-field
        // change.
        engine.setSamplerEnvelopeAttack(2 + round % 10);
        VelmoraSamplerReverb reverb;
        reverb.roomSize = 0.2f + 0.01f * float(round % 60);
        // Runs from -0.5 up to 0.44 and passes zero at round 25, so both signs are rendered.
        reverb.mix = -0.5f + 0.02f * float(round % 50);
        engine.setReverbParameters(reverb);
        engine.setSamplerReverbAmount(0.01f * float(round % 80));
        engine.setSamplerWheelMode(round % 2 ? VelmoraModwheelFilter : VelmoraModwheelLevel);
        engine.getSampler()->setDelayTime(unsigned(1000 + 97 * round));
        engine.setSamplerDelayMix(0.1f * float(round % 5));
        engine.setSamplerVolume(0.5f + 0.01f * float(round % 50));
        if (round % 6 == 2)
            engine.SamplerPreviewPlay(round % 2);
        if (round % 6 == 4)
            engine.SamplerPreviewStop();
        if (round == 8)
            engine.Panic();
        if (round == 12) { // a bank swap while voices sound
            // The bank held two samples, so the new one is previewed as index 2. Freeing the old
            // bank inside a render call would raise the heap count.
            engine.AddSampleMemory(soundtest::loopedSine(44100, 50, 50), false);
            engine.SamplerPreviewPlay(2);
        }
        if (round == 14) {
            engine.setSamplerReady(false);
        }
        if (round == 15)
            engine.setSamplerReady(true);
        if (round == 18)
            engine.setMuteFlag(true);
        if (round == 19)
            engine.setMuteFlag(false);
        if (round == 20)
            engine.FlushPrevious();
        // One-shot triggers: each note plays the sample mapped to it.
        if (round == 24)
            engine.setSamplerMode(VelmoraSamplerModeOneShot);
        // The mode changes after the round's first notes, so the loop at the top plays in one-shot
        // mode from round 25 through 32.
        if (round >= 24 && round < 32) {
            engine.SamplerPlay(0, 60, 100);
            engine.SamplerPlay(0, 62, 80);
        }
        if (round == 32)
            engine.setSamplerMode(VelmoraSamplerModePitched);
        // The song: track mutes and volume, pause and play, rewind, and a
        // song swap while it plays.
        engine.Tracker_setMute(round % 3);
        engine.Tracker_setMainVol(0.4f + 0.1f * float(round % 6));
        if (round == 34)
            engine.Tracker_Pause();
        if (round == 35)
            engine.Tracker_Play();
        if (round == 38)
            engine.Tracker_Rewind();
        if (round == 40)
            openSong(engine, second);
        // Drops the previous round's output, so the level and the finite check cover this round
        // alone.
        out->clear();
        out->pull(2048, 256);
        loudest = std::max(loudest, soundtest::rmsOf(out->left()));
        for (float v : out->left())
            ASSERT_TRUE(std::isfinite(v)) << "round " << round;
        engine.PreBufferize();
    }
    expectNone(renderguard::since(before), "the scenario");
    // Guards against an empty pass: a scenario that rendered silence could meet the zero counts
    // without doing the work.
    EXPECT_GT(loudest, 1e-3) << "the scenario made sound";
    EXPECT_GT(engine.getPlayer()->metroTicks(), 0u);
    // Compared for inequality, not growth, because the rewind and the song swap can move the
    // position back.
    EXPECT_NE(engine.getFramePosition(), startPosition) << "the song played";
    EXPECT_TRUE(engine.Tracker_isPlaying());
}

} // namespace
