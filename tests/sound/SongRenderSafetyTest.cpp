// The song side of the render path under load: no heap operation on the
// render thread through note steals, effects, five playing stems with a
// learn track, the metronome, a bank swap and a song swap; and song swaps,
// mixer changes and transport from the GUI thread while another thread
// renders (run under ThreadSanitizer).

#include "SongFixtures.h"
#include "SoundFixtures.h"
#include "sound/VelmoraAudioEngine.h"
#include "sound/VelmoraRtCore.h"

#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <thread>

namespace {
// Counts heap operations made during rendering by replacing the global allocation operators, then
// drives an engine with a sampler bank and a five-stem song. The first test pulls audio on its own
// thread, so a flag, not the thread, tells render work from setup work. It clears the counter once
// everything is playing and expects zero after both swaps. The second test leaves the counter
// alone and repeats song swaps against a real render thread.
std::atomic<long> g_renderHeapOps{0};
inline void countIfRendering()
{
    if (t_velmoraInRender)
        g_renderHeapOps.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t n)
{
    countIfRendering();
    // malloc(0) may return null, which would be mistaken for running out of memory, so a zero size
    // asks for one byte.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// The array forms forward to the single-object forms, so an operation is counted once, not twice.
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    countIfRendering();
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept
{
    // Deleting null does no heap work, so it is not counted.
    if (p)
        countIfRendering();
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
// Without the counting operators the counter would stay at 0 and the test would pass without
// checking anything; this macro lets it skip instead.
#define VELMORA_COUNTS_ALLOCATIONS 1
#endif

namespace {

// A temporary folder with five stems of one constant level and no mix.conf; the folder is removed
// when the object goes out of scope.
struct SongFolder {
    QTemporaryDir dir;
    explicit SongFolder(size_t frames, float level)
    {
        for (const char* n : {"a_drums.VTRACK", "b_bass.VTRACK", "c_keys.VTRACK", "d_guitar.VTRACK", "e_vox.VTRACK"})
            vtracks::writeStemFile(dir.filePath(QString::fromLatin1(n)), songtest::constantFrames(frames, level, level));
    }
    QString path() const { return dir.path(); }
};

// Called after each folder is opened, so that all five stems are audible and really get mixed.
void unmuteAll(VelmoraAudioEngine& e)
{
    for (int i = 0; i < 5; ++i) {
        e.getPlayer()->Mute(i, false);
        e.getPlayer()->SetVol(i, 0.5f);
    }
}

TEST(SongRenderSafety, FullLoadRendersWithoutHeapOperations)
{
#ifndef VELMORA_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "the sanitizer owns operator new in this build";
#endif
    auto* out = new vplat::ManualAudioOutput;
    vplat::AudioBackends backends = soundtest::manualBackends(out);
    VelmoraAudioEngine engine(&backends);
    engine.Init(44100);
    out->setKeepOutput(false);
    SongFolder first(30000, 0.1f), second(20000, 0.05f);

    for (int k = 0; k < 4; ++k) {
        VelmoraSampleMemory s = soundtest::loopedSine();
        s.baseFrequency = 220.0 * (k + 1);
        engine.AddSampleMemory(s, false);
    }
    engine.setSamplerDelayMix(0.2f);
    engine.setSamplerReverbMix(0.3f);
    engine.Tracker_OpenFolder(first.path());
    unmuteAll(engine);
    engine.getPlayer()->SetLearnMode(2, 2);
    engine.setTrackerTempo(600);
    engine.Tracker_Play();
    out->pull(2048); // first blocks: commands and the song take their places

    g_renderHeapOps = 0;
    // Notes 48 to 70 in steps of 2 make twelve, two more than the voices can hold.
    for (int n = 0; n < 12; ++n) // ten voices, then steals
        engine.SamplerPlay(0, 48 + n * 2, 100);
    for (int block = 0; block < 40; ++block) {
        engine.SamplerChange(0, 74, 0, (block * 13) % 128);
        out->pull(512);
        if (block == 10) {
            engine.AddSampleMemory(soundtest::sine(330.0, 5000), false); // bank swap
        }
        // By now 2048 + 21 * 512 = 12800 of the first song's 30000 frames have been pulled, so the
        // swap hits a song still playing. The 19 pulls left take 9728 frames, fewer than the
        // second song's 20000.
        if (block == 20) {
            engine.Tracker_OpenFolder(second.path()); // song swap
            unmuteAll(engine);
            engine.setTrackerTempo(600); // a new song has no tempo until told
            engine.Tracker_Play();
        }
        // Runs between pulls, outside the render flag, so heap work done here does not count.
        engine.PreBufferize();
    }
    EXPECT_EQ(g_renderHeapOps.load(), 0);
    // Shows that the metronome did run, so the zero above covers its path too.
    EXPECT_GT(engine.getPlayer()->metroTicks(), 0u);
}

TEST(SongRenderSafety, SongSwapsWhileAnotherThreadRenders)
{
    auto* out = new vplat::ManualAudioOutput;
    vplat::AudioBackends backends = soundtest::manualBackends(out);
    VelmoraAudioEngine engine(&backends);
    engine.Init(44100);
    out->setKeepOutput(false);
    SongFolder a(4000, 0.1f), b(3000, 0.2f);
    engine.setTrackerTempo(200);

    std::atomic<bool> stop{false};
    std::thread renderer([&] {
        while (!stop.load())
            out->pull(512);
    });
    for (int round = 0; round < 12; ++round) {
        // Round 0 opens b and round 11 opens a, so each round replaces the other song.
        engine.Tracker_OpenFolder(round % 2 ? a.path() : b.path());
        unmuteAll(engine);
        engine.getPlayer()->SetPan(1, 0.5f);
        engine.getPlayer()->SetLearnMode(round % 5, 2);
        engine.Tracker_Play();
        (void)engine.getFramePosition();
        engine.Tracker_setMute(round % 5);
        engine.Tracker_setMainVol(round % 3 * 0.3f);
        if (round % 4 == 3)
            engine.Tracker_Pause();
        engine.PreBufferize();
        // Gives the renderer time to play some of this song before the next swap.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    renderer.join();
    engine.PreBufferize();
    EXPECT_EQ(engine.getPlayer()->trackCount(), 5);
}

} // namespace
