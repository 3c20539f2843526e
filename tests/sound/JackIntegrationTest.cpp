// The engine through a real audio server: a JACK server of the test's own
// (dummy backend, no sound card), the engine's output and input on RtAudio's
// JACK API, and a JACK client of the test that records what the engine plays
// and feeds its input. A sampled tone and a song stem must come out at their
// frequencies and levels; the input must reach the level monitor; Close must
// stop both streams.

#include <algorithm>
#include "SongFixtures.h"
#include "SoundFixtures.h"
#include "platform/RtAudioInput.h"
#include "platform/RtAudioOutput.h"
#include "sound/VelmoraAudioEngine.h"
#include "tests/platform/JackTestServer.h"

#include <jack/jack.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using soundtest::frequencyOf;
using soundtest::rmsOf;

// Records the engine's output and plays a constant into the engine's input.
struct Capture {
    static constexpr size_t kCapacity = 44100 * 4;
    jack_client_t* client = nullptr;
    jack_port_t* inL = nullptr;
    jack_port_t* inR = nullptr;
    jack_port_t* feed = nullptr;
    std::vector<float> left = std::vector<float>(kCapacity), right = std::vector<float>(kCapacity);
    std::atomic<size_t> written{0};
    std::atomic<bool> recording{false};
    std::atomic<float> feedLevel{0.0f};

    static int process(jack_nframes_t n, void* arg)
    {
        auto* c = static_cast<Capture*>(arg);
        const auto* l = static_cast<const float*>(jack_port_get_buffer(c->inL, n));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(c->inR, n));
        auto* f = static_cast<float*>(jack_port_get_buffer(c->feed, n));
        const float level = c->feedLevel.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < n; ++i)
            f[i] = level;
        if (c->recording.load(std::memory_order_acquire)) {
            size_t w = c->written.load(std::memory_order_relaxed);
            for (jack_nframes_t i = 0; i < n && w < kCapacity; ++i, ++w) {
                c->left[w] = l[i];
                c->right[w] = r[i];
            }
            c->written.store(w, std::memory_order_release);
        }
        return 0;
    }

    bool open()
    {
        jack_status_t status{};
        client = jack_client_open("velmora-capture", JackNoStartServer, &status);
        if (!client)
            return false;
        inL = jack_port_register(client, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        inR = jack_port_register(client, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        feed = jack_port_register(client, "feed", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &Capture::process, this);
        return inL && inR && feed && jack_activate(client) == 0;
    }
    void close()
    {
        if (client) {
            jack_deactivate(client);
            jack_client_close(client);
            client = nullptr;
        }
    }
    // Ports of another client whose full name starts with `prefix`.
    std::vector<std::string> ports(const std::string& prefix, unsigned long flags) const
    {
        std::vector<std::string> out;
        const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
        for (const char** p = names; p && *p; ++p)
            if (std::string(*p).rfind(prefix, 0) == 0)
                out.emplace_back(*p);
        jack_free(names);
        return out;
    }
    // Records `seconds` of the engine's output.
    void record(double seconds)
    {
        written = 0;
        recording = true;
        const size_t want = std::min(kCapacity, size_t(seconds * 44100));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (written.load() < want && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        recording = false;
    }
};

class JackIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!server_.start(why)) {
            if (why == vtest::JackTestServer::kNotInstalled)
                GTEST_SKIP() << "jackd is not installed; the JACK integration test needs it";
            FAIL() << "the JACK server did not come up: " << why;
        }
    }

    // jackd's default, asynchronous mode.
    vtest::JackTestServer server_{vtest::JackTestServer::Options{false}};
};

TEST_F(JackIntegration, EnginePlaysToneAndStemAndListensToItsInput)
{
    Capture cap;
    ASSERT_TRUE(cap.open());

    const std::vector<vplat::AudioApi> jackOnly = {vplat::AudioApi::Jack};
    vplat::AudioBackends backends;
    backends.out = std::make_unique<vplat::RtAudioOutput>(jackOnly);
    auto* input = new vplat::RtAudioInput(jackOnly);
    backends.in.reset(input);
    VelmoraAudioEngine engine(&backends);
    engine.Init(44100);
    ASSERT_NE(engine.audioOutput(), nullptr);
    ASSERT_STREQ(engine.audioOutput()->name(), "JACK");
    ASSERT_TRUE(input->isOpen());

    const auto outs = cap.ports("Velmora:", JackPortIsOutput);
    const auto ins = cap.ports("Velmora input:", JackPortIsInput);
    ASSERT_EQ(outs.size(), 2u);
    ASSERT_EQ(ins.size(), 2u);
    ASSERT_EQ(jack_connect(cap.client, outs[0].c_str(), jack_port_name(cap.inL)), 0);
    ASSERT_EQ(jack_connect(cap.client, outs[1].c_str(), jack_port_name(cap.inR)), 0);
    for (const auto& in : ins)
        ASSERT_EQ(jack_connect(cap.client, jack_port_name(cap.feed), in.c_str()), 0);

    // A sampled tone: a 441 Hz loop played at note 69 sounds at 440 Hz.
    engine.setEnvelopeParameters({0, 0, 1.0f, 1});
    engine.AddSampleMemory(soundtest::loopedSine(44100, 100, 100), false);
    engine.SamplerPlay(0, 69, 127);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cap.record(0.5);
    const size_t n1 = cap.written.load();
    ASSERT_GT(n1, 20000u);
    EXPECT_NEAR(frequencyOf(cap.left, n1), 440.0, 2.0);
    EXPECT_NEAR(frequencyOf(cap.right, n1), 440.0, 2.0);
    EXPECT_GT(rmsOf(cap.left, n1), 0.02);
    for (size_t i = 0; i < n1; ++i)
        ASSERT_TRUE(std::isfinite(cap.left[i]));

    // A stem through the player: 1 kHz at 0.25 peak, at full volume and master.
    engine.SamplerStop(0, 69);
    engine.Panic();
    QTemporaryDir song;
    std::vector<StereoFrame> stem(44100 * 2);
    for (size_t i = 0; i < stem.size(); ++i) {
        const float v = 0.25f * float(std::sin(2 * M_PI * 1000.0 * double(i) / 44100.0));
        stem[i] = StereoFrame{v, v};
    }
    ASSERT_TRUE(vtracks::writeStemFile(song.filePath(QStringLiteral("Keys.VTRACK")), stem));
    engine.Tracker_OpenFolder(song.path());
    engine.getPlayer()->Mute(0, false);
    engine.getPlayer()->SetVol(0, 1.0f);
    engine.Tracker_Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cap.record(0.5);
    const size_t n2 = cap.written.load();
    ASSERT_GT(n2, 20000u);
    EXPECT_NEAR(frequencyOf(cap.left, n2), 1000.0, 3.0);
    EXPECT_NEAR(rmsOf(cap.left, n2), 0.25 / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(rmsOf(cap.right, n2), 0.25 / std::sqrt(2.0), 0.02);
    EXPECT_GT(engine.getFramePosition(), 0u);

    // The input: 0.2 on both channels reaches the monitor as twice their mean.
    cap.feedLevel = 0.2f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (engine.getInMonitor() < 0.39f && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NEAR(engine.getInMonitor(), 0.4f, 0.01f);

    // Close stops both streams: the output's ports go, the monitor freezes.
    engine.Close();
    EXPECT_EQ(engine.audioOutput(), nullptr);
    cap.feedLevel = 0.0f;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NEAR(engine.getInMonitor(), 0.4f, 0.01f) << "an input callback ran after Close";
    EXPECT_TRUE(cap.ports("Velmora:", JackPortIsOutput).empty());
    cap.close();
}

} // namespace
