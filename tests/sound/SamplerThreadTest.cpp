// The GUI thread changes the bank, the voices and the settings while another
// thread renders. Run under ThreadSanitizer.

#include "SoundFixtures.h"

#include "platform/ManualAudioOutput.h"
#include "sound/VelmoraAudioEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// Two threads share one engine for 400 rounds: the renderer pulls blocks through an output of its
// own, while the test thread replaces banks, plays and stops notes, moves settings and flushes.
// Results come back through atomics, since both threads touch them while running. The test thread
// calls the render callback itself only after the join, so rendering has one caller at a time, and
// the final checks read an engine that nothing else is using.
TEST(SamplerThreads, GuiChangesTheBankWhileAnotherThreadRenders)
{
    vplat::AudioBackends backends = soundtest::manualBackends(nullptr);
    VelmoraAudioEngine engine(&backends);
    engine.Init(44100);
    const VelmoraSampleMemory a = soundtest::loopedSine(44100, 40, 100);
    const VelmoraSampleMemory b = soundtest::sine(300, 3000);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> finite{true};
    std::thread renderer([&] {
        vplat::ManualAudioOutput out;
        // The output is opened, pulled and destroyed on this thread; the join below ends its use
        // of the engine before the engine goes away.
        out.open(44100, &Sound_Module_AuCallBackProc, &engine);
        while (!stop.load(std::memory_order_acquire)) {
            out.clear();
            out.pull(256, 128);
            for (float v : out.left())
                if (!std::isfinite(v))
                    finite.store(false);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    for (int round = 0; round < 400; ++round) {
        engine.AddSampleMemory(a, false);
        engine.AddSampleMemory(b, false);
        for (int k = 0; k < 12; ++k)
            engine.SamplerPlay(0, 50 + (round + k) % 30, 100);
        engine.SamplerChange(0, 74, 1, round % 128);
        // Cycles through -1, 0 and 1, so the mix crosses zero and changes sign under load.
        engine.setSamplerDelayMix(float(round % 3) - 1.0f);
        engine.setSamplerReverbMix(0.2f);
        engine.setSamplerVolume(0.4f + 0.001f * float(round % 100));
        engine.SamplerPreviewPlay(engine.getSamplerIdFeed() - 1);
        (void)engine.getSamplerPlayHeads();
        (void)engine.getReverbParameters();
        if (round % 3 == 0)
            engine.FlushPrevious();
        if (round % 7 == 0)
            engine.FlushSelection(0);
        if (round % 11 == 0) {
            // An instrument change as the core makes it.
            engine.Panic();
            engine.setSamplerReady(false);
            engine.FlushMemory();
            engine.AddSampleMemory(a, false);
            engine.setSamplerReady(true);
        }
        engine.SamplerStop(0, 50 + round % 30);
        engine.setMuteFlag(round % 13 == 0);
        engine.PreBufferize();
        std::this_thread::yield();
    }
    stop.store(true, std::memory_order_release);
    renderer.join();
    float left[64], right[64];
    Sound_Module_AuCallBackProc(&engine, 64, left, right); // runs what is still queued
    // Has to follow the callback above: what that last block lets go of can only be collected here
    // afterwards.
    engine.PreBufferize();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_TRUE(finite.load());
    // Everything retired came back: only the live bank is still owned.
    EXPECT_EQ(engine.getSampler()->snapshotsOwned(), 1u);
}

} // namespace
