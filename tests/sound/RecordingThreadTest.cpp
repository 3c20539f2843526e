// The input thread pushes buffers while the GUI thread starts, stops and
// processes recordings and another thread renders. Run under ThreadSanitizer.

#include "SoundFixtures.h"

#include "platform/FakeAudioInput.h"
#include "platform/ManualAudioOutput.h"
#include "sound/VelmoraAudioEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(20000))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(RecordingThreads, InputPushesWhileTheGuiStartsAndStopsRecordings)
{
    vplat::FakeAudioInput* in = new vplat::FakeAudioInput;
    vplat::AudioBackends backends = soundtest::manualBackends(nullptr, in);
    VelmoraAudioEngine engine(&backends);
    std::atomic<int> recEnded{0};
    std::atomic<float> indicator{0.0f};
    // Direct connections: these run on the input thread, as the core's
    // queued slots would be posted from it.
    QObject::connect(&engine, &VelmoraAudioEngine::RecEnded, &engine, [&] { recEnded.fetch_add(1); },
                     Qt::DirectConnection);
    QObject::connect(&engine, &VelmoraAudioEngine::SendRecIndicator, &engine, [&](float f) { indicator.store(f); },
                     Qt::DirectConnection);
    engine.Init(44100);
    engine.ReadyRecSampler();

    std::atomic<bool> stopRender{false};
    std::thread renderer([&] {
        vplat::ManualAudioOutput out;
        out.open(44100, &Sound_Module_AuCallBackProc, &engine);
        out.setKeepOutput(false);
        while (!stopRender.load(std::memory_order_acquire))
            out.pull(256, 128);
    });

    std::atomic<long> pushed{0};
    double phase = 0.0;
    in->pushOnThread([&](std::vector<int16_t>& buffer) {
        buffer.resize(1024);
        for (size_t i = 0; i < 512; ++i) {
            const int16_t v = int16_t(12000.0 * std::sin(phase));
            phase += 2.0 * M_PI * 440.0 / 44100.0;
            buffer[2 * i] = v;
            buffer[2 * i + 1] = v;
        }
        pushed.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return true;
    });

    // A take that runs into the 12 s limit: RecEnded once, then nothing more
    // is appended although the input keeps coming.
    const int limit = 12 * 44100;
    engine.StartRecord();
    ASSERT_TRUE(waitFor([&] { return !engine.isRecording(); }));
    ASSERT_TRUE(waitFor([&] { return recEnded.load() == 1; }));
    const long at = pushed.load();
    ASSERT_TRUE(waitFor([&] { return pushed.load() > at + 20; }));
    EXPECT_EQ(recEnded.load(), 1);
    EXPECT_GE(indicator.load(), 1.0f);
    engine.StopRecord();
    EXPECT_GE(engine.getRecordBuffer().size(), size_t(limit));
    EXPECT_LT(engine.getRecordBuffer().size(), size_t(limit) + 512);
    EXPECT_EQ(engine.getSampleAmount(), 1);

    // Short takes, started and stopped while the input runs.
    for (int take = 0; take < 40; ++take) {
        if (take % 2)
            engine.StartActionRecord(40 + take % 5);
        else
            engine.StartRecord();
        const int want = 2048 + 256 * (take % 8);
        ASSERT_TRUE(waitFor([&] { return engine.getRecordCount() >= want; }));
        (void)engine.getInMonitor();
        if (take % 2)
            engine.StopActionRecord();
        else
            engine.StopRecord();
        // After the stop the GUI owns the buffer: it stays as it was.
        const size_t size = engine.getRecordBuffer().size();
        EXPECT_EQ(size, size_t(engine.getRecordCount()));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        EXPECT_EQ(engine.getRecordBuffer().size(), size);
        engine.PreBufferize();
    }
    EXPECT_EQ(recEnded.load(), 1);
    EXPECT_GT(engine.getSampleAmount(), 1);

    in->stop();
    const long after = pushed.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(pushed.load(), after) << "no delivery after stop()";
    stopRender.store(true, std::memory_order_release);
    renderer.join();
}

} // namespace
