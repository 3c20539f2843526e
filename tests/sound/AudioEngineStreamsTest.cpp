// The engine's streams and song side: Init and Close with the output and
// the input, the null output when no device opens, the player's mix in the
// render callback, the metronome reaching the GUI thread, the input level
// monitor and the note feed.

#include "SongFixtures.h"
#include "SoundFixtures.h"
#include "sound/VelmoraAudioEngine.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The raw pointers let a test drive and inspect the devices after the backends have been handed to
// the engine. The engine is declared last because its initialiser takes the address of the
// backends, and it is destroyed first for the same reason.
struct Rig {
    vplat::ManualAudioOutput* out = new vplat::ManualAudioOutput;
    vplat::FakeAudioInput* in = new vplat::FakeAudioInput;
    vplat::AudioBackends backends = soundtest::manualBackends(out, in);
    VelmoraAudioEngine engine{&backends};
    Rig() { engine.Init(44100); }
};

TEST(AudioEngineStreams, InitStartsOutputAndInputAndCloseStopsBoth)
{
    Rig r;
    EXPECT_TRUE(r.out->isStarted());
    EXPECT_EQ(r.out->rate(), 44100.0);
    EXPECT_TRUE(r.in->isStarted());
    // 2048 bytes are 512 stereo frames of 16-bit samples: 512 * 2 * 2.
    EXPECT_EQ(r.in->bufferBytes(), 2048u);
    EXPECT_EQ(r.in->bufferCount(), 3u);
    EXPECT_TRUE(r.engine.isInputRunning());
    EXPECT_EQ(r.out->pull(512), 512u);

    // Close is expected to leave the fake input alive, since it is still asked for its state and
    // pushed to afterwards.
    vplat::FakeAudioInput* in = r.in;
    r.engine.Close();
    EXPECT_EQ(r.engine.audioOutput(), nullptr);
    EXPECT_FALSE(in->isStarted());
    EXPECT_FALSE(in->push(std::vector<int16_t>(1024, 1000))) << "no input callback after Close";
}

TEST(AudioEngineStreams, InputFeedsTheLevelMonitor)
{
    Rig r;
    EXPECT_EQ(r.engine.getInMonitor(), 0.0f);
    // 512 frames of L = R = 16383: each ring value is 2 * 32766 / 65534.
    ASSERT_TRUE(r.in->push(std::vector<int16_t>(1024, 16383)));
    EXPECT_NEAR(r.engine.getInMonitor(), 2.0 * 32766 / 65534.0, 1e-4);
    // 512 values are 256 frames, so the older half of the ring keeps its value near 1 and the
    // monitor reads the mean of both halves, about 0.75.
    ASSERT_TRUE(r.in->push(std::vector<int16_t>(512, 8191))); // half the ring at a quarter
    EXPECT_NEAR(r.engine.getInMonitor(), (256 * 1.0 + 256 * 0.49998) / 512.0, 2e-3);
    // Full scale clamps at 1.
    ASSERT_TRUE(r.in->push(std::vector<int16_t>(1024, 32767)));
    EXPECT_EQ(r.engine.getInMonitor(), 1.0f);
}

TEST(AudioEngineStreams, NoteFeedAndUtilities)
{
    Rig r;
    // Stepping back before anything was fed must not go below zero: the next value is still 0.
    // Each get returns the current number and moves on, and a step back makes the last one come
    // again.
    r.engine.previousMidiNoteFeed();
    EXPECT_EQ(r.engine.getMidiNoteFeed(), 0);
    EXPECT_EQ(r.engine.getMidiNoteFeed(), 1);
    EXPECT_EQ(r.engine.getMidiNoteFeed(), 2);
    r.engine.previousMidiNoteFeed();
    EXPECT_EQ(r.engine.getMidiNoteFeed(), 2);
    // The threshold does not read back as it was set: 0.5 comes back as 0.25.
    r.engine.setMonitorThreshold(0.5f);
    EXPECT_EQ(r.engine.getMonitorThreshold(), 0.25f);
    // Input beyond full scale is held at 32766 instead of wrapping round to a negative number.
    EXPECT_EQ(VelmoraAudioEngine::FloatToPCM(2.0f), 32766);
    EXPECT_EQ(VelmoraAudioEngine::FloatToPCM(-0.5f), -12287);
    EXPECT_EQ(r.engine.MSecsToSamples(10), 441);
    EXPECT_EQ(r.engine.SamplesToMSecs(441), 10);
    // Half a second at 44100 Hz and 4 bytes a frame is 88200 bytes. Ten seconds would be 1764000,
    // so the result is capped at 327680.
    EXPECT_EQ(r.engine.DeriveBufferSize(0.5, 4), 88200u);
    EXPECT_EQ(r.engine.DeriveBufferSize(10.0, 4), 327680u);
    EXPECT_NEAR(VelmoraAudioEngine::MidiToFreq(69), 440.0f, 1e-3);
}

TEST(AudioEngineStreams, RenderMixesSamplerAndStems)
{
    Rig r;
    QTemporaryDir song;
    MultitrackPlayer* p = r.engine.getPlayer();
    // The stem is handed over already decoded, so no file is read. Its 44100 frames outlast all
    // the pulls in this test.
    p->OpenDecoded(song.path(), {QStringLiteral("a.VTRACK")}, {songtest::constantFrames(44100, 0.125f, 0.0625f)},
                   44100);
    p->Mute(0, false);
    p->SetVol(0, 1.0f);
    r.engine.Tracker_Play();
    EXPECT_TRUE(r.engine.Tracker_isPlaying());
    r.engine.setEnvelopeParameters({0, 0, 1.0f, 20});
    r.engine.AddSampleMemory(soundtest::constant(40000, 0.25f, -0.5f), false);
    r.engine.SamplerPlay(0, 69, 127);
    r.out->pull(8192);
    // Late in the pull, when the levels have settled.
    const size_t i = 8000;
    // The stem alone is its frames at the settled master level: subtract it
    // and what remains is the sampler, right and left in their buffers.
    const float samplerRight = r.out->right()[i] - 0.125f;
    const float samplerLeft = r.out->left()[i] - 0.0625f;
    EXPECT_GT(samplerRight, 0.0f);
    EXPECT_LT(samplerLeft, 0.0f);
    // The ratio of the sample's two values, -0.5 / 0.25. It holds whatever gain the sampler
    // applies, so no absolute level has to be known.
    EXPECT_NEAR(samplerLeft / samplerRight, -2.0f, 1e-3);
    EXPECT_EQ(r.engine.getFramePosition(), 8192u);

    // Mute: exact zeros, and the song does not advance.
    r.engine.setMuteFlag(true);
    r.out->clear();
    r.out->pull(1024);
    for (size_t k = 0; k < 1024; ++k)
        ASSERT_EQ(r.out->left()[k], 0.0f);
    EXPECT_EQ(r.engine.getFramePosition(), 8192u);
    r.engine.setMuteFlag(false);
    r.out->pull(8);
    // 8192 + 8: the song goes on from where the mute stopped it, not from where it would have
    // been.
    EXPECT_EQ(r.engine.getFramePosition(), 8200u);

    r.engine.Tracker_Rewind();
    r.out->pull(5);
    EXPECT_EQ(r.engine.getFramePosition(), 5u);
    r.engine.Tracker_setMute(0);
    EXPECT_TRUE(p->track(0)->isMuted());
    r.engine.Tracker_setMainVol(0.5f);
    EXPECT_EQ(p->getMainVol(), 0.5f);
    r.engine.Tracker_Pause();
    EXPECT_FALSE(r.engine.Tracker_isPlaying());
}

TEST(AudioEngineStreams, MetroTickIsEmittedOnTheGuiThreadOnly)
{
    Rig r;
    QTemporaryDir song;
    // 100000 frames are more than the 66153 rendered below, so the song does not end before the
    // last tick.
    ASSERT_TRUE(vtracks::writeStemFile(song.filePath(QStringLiteral("a.VTRACK")),
                                         songtest::constantFrames(100000, 0.0f, 0.0f)));
    r.engine.Tracker_OpenFolder(song.path());
    r.engine.setTrackerTempo(120);
    r.engine.Tracker_Play();
    std::vector<std::thread::id> tickThreads;
    // A direct connection runs the lambda on the thread that emits, so the recorded id shows where
    // the signal came from. A queued one would hide that.
    QObject::connect(&r.engine, &VelmoraAudioEngine::MetroTick, &r.engine,
                     [&] { tickThreads.push_back(std::this_thread::get_id()); }, Qt::DirectConnection);
    // At 120 beats a minute a beat is 22050 frames, so 66153 frames just pass three beats. The
    // join comes before tickThreads is read, which keeps the two threads from touching it at once.
    std::thread renderer([&] { r.out->pull(3 * 22051, 512); });
    renderer.join();
    EXPECT_TRUE(tickThreads.empty());
    // The ticks noted while rendering are emitted here, on the calling thread.
    r.engine.PreBufferize();
    ASSERT_EQ(tickThreads.size(), 3u);
    for (auto id : tickThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(AudioEngineStreams, NullOutputRendersWhenNoDeviceOpens)
{
    vplat::AudioBackends backends;
    // With an empty list of APIs there is no device to open, which forces the null output.
    backends.out = std::make_unique<vplat::DefaultAudioOutput>(std::vector<vplat::AudioApi>{});
    backends.in = std::make_unique<vplat::FakeAudioInput>();
    VelmoraAudioEngine engine(&backends);
    engine.Init(44100);
    ASSERT_NE(engine.audioOutput(), nullptr);
    EXPECT_STREQ(engine.audioOutput()->name(), "null output");

    QTemporaryDir song;
    // Ten seconds of silence, longer than the five-second wait below.
    ASSERT_TRUE(vtracks::writeStemFile(song.filePath(QStringLiteral("a.VTRACK")),
                                         songtest::constantFrames(441000, 0.0f, 0.0f)));
    engine.Tracker_OpenFolder(song.path());
    engine.Tracker_Play();
    // Nothing pulls this output by hand, so the test has to wait for it. The deadline turns a
    // stalled output into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (engine.getFramePosition() < 2048 && std::chrono::steady_clock::now() < deadline) {
        engine.PreBufferize();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(engine.getFramePosition(), 2048u);
    engine.Close();
    const unsigned long stopped = engine.getFramePosition();
    // If rendering went on, 50 ms would move the position by about 2205 frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(engine.getFramePosition(), stopped) << "no render call after Close";
}

} // namespace
