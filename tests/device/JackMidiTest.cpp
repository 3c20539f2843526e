// The engine against a real MIDI server: a JACK server of its own with the
// dummy driver, and a simulated instrument on a port pair named
// "Touch Board" in another client.

#include "EngineTestSupport.h"

#include "platform/SimulatedDevice.h"
#include "tests/platform/JackTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <RtMidi.h>
#include <jack/jack.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <pthread.h>

using namespace devicetest;
using Strings = std::vector<std::string>;

namespace {

// The instrument's side: virtual ports in a client of its own.
class JackPeer {
public:
    JackPeer()
        : out_(RtMidi::UNIX_JACK, "Touch Board"), in_(RtMidi::UNIX_JACK, "Touch Board"),
          device_(vplat::SimulatedDevice::Mat)
    {
        in_.ignoreTypes(false, true, true);
        in_.setCallback(&JackPeer::received, this);
        in_.openVirtualPort("Touch Board");
        out_.openVirtualPort("Touch Board");
        start_ = std::chrono::steady_clock::now();
        // Answers leave from the input's thread; the server carries them over.
        device_.setReply([this](const Bytes& m) { out_.sendMessage(&m); });
    }
    ~JackPeer() { in_.closePort(); }

    void send(const Bytes& m) { out_.sendMessage(&m); }

    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return device_.received.size();
    }
    std::vector<Bytes> messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return device_.received;
    }
    vplat::SimulatedDevice snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return device_;
    }

private:
    static void received(double, std::vector<unsigned char>* m, void* self)
    {
        auto* p = static_cast<JackPeer*>(self);
        std::lock_guard<std::mutex> lock(p->mutex_);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                              - p->start_).count();
        p->device_.receive(*m, ms);
    }

    RtMidiOut out_;
    RtMidiIn in_;
    std::mutex mutex_;
    vplat::SimulatedDevice device_;
    std::chrono::steady_clock::time_point start_;
};

template <typename Pred>
bool waitFor(Pred done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Whether every port of the instrument's clients has a connection.
bool peerConnected(jack_client_t* c)
{
    const char** ports = jack_get_ports(c, "^Touch Board", JACK_DEFAULT_MIDI_TYPE, 0);
    if (!ports)
        return false;
    int n = 0;
    bool all = true;
    for (; ports[n]; ++n)
        if (jack_port_t* p = jack_port_by_name(c, ports[n]))
            all = all && jack_port_connected(p) > 0;
    jack_free(ports);
    return n == 2 && all;
}

int portsOfOurClients(jack_client_t* c)
{
    int n = 0;
    if (const char** ports = jack_get_ports(c, "^RtMidi ", nullptr, 0)) {
        while (ports[n])
            ++n;
        jack_free(ports);
    }
    return n;
}

TEST(JackMidi, EngineFindsTheInstrumentSendsItsMappingAndDecodesItsMessages)
{
    vtest::JackTestServer server;
    std::string why;
    if (!server.start(why)) {
        if (why == vtest::JackTestServer::kNotInstalled)
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    // Where no ALSA sequencer can be opened, the program itself picks JACK.
    if (!vplat::alsaSequencerAvailable()) {
        EXPECT_EQ(vplat::choosePlatformMidiApi(), vplat::MidiApi::Jack);
    }

    JackPeer peer;
    jack_status_t status{};
    jack_client_t* observer = jack_client_open("vtest-observer", JackNoStartServer, &status);
    ASSERT_NE(observer, nullptr);
    auto backend = vplat::createMidiBackend(vplat::MidiApi::Jack);
    auto engine = std::make_unique<VelmoraMidiEngine>(nullptr, backend.get());
    SignalLog log(*engine, Qt::QueuedConnection);

    engine->Init();
    waitFor([&] { return log.texts().size() >= 6; });
    ASSERT_TRUE(engine->isMIDIConnected());
    const Strings texts = log.texts();
    ASSERT_EQ(texts.size(), 6u);
    // JACK names the ports "client:port"; the second client of the same
    // name is renamed, its port still matches.
    EXPECT_EQ(texts[2].rfind("connected to: Touch Board", 0), 0u) << texts[2];
    EXPECT_EQ(texts[4].rfind("connected to: Touch Board", 0), 0u) << texts[4];
    // Our own clients' ports are not offered.
    for (const std::string& t : texts)
        EXPECT_EQ(t.find("RtMidi"), std::string::npos) << t;
    // The server takes a new connection into its graph a cycle or two after
    // it is made; until then a message on it would not arrive.
    ASSERT_TRUE(waitFor([&] { return peerConnected(observer); }));
    waitFor([] { return false; }, 100);

    // A glove mapping, byte for byte as the engine builds it, paced for real.
    VelmoraSensorsState state = noteState(24, 48);
    state.nodes[0] = node(0, 2, 8, 0, 48);
    state.nodes[5] = node(5, 1, 0, 74, 0);
    EngineRig reference;
    reference.connectTouchBoard();
    reference.engine.SendStateRemote(state, 0, 0.2f, false);

    QElapsedTimer sendTime;
    sendTime.start();
    engine->SendStateRemote(state, 0, 0.2f, false);
    EXPECT_GE(sendTime.elapsed(), 25 * 20 - 1);
    ASSERT_TRUE(waitFor([&] { return peer.count() >= 25; }))
        << peer.count() << " messages arrived; server: " << server.output();
    std::vector<std::string> arrived;
    for (const Bytes& m : peer.messages())
        arrived.push_back(hex(m));
    EXPECT_EQ(arrived, reference.sentHex());

    // The instrument's notes, controllers and bends become the engine's
    // signals, decoded on a thread of the program's own rather than on the
    // server's process thread.
    std::mutex threadsMutex;
    std::vector<std::string> decodeThreads;
    QObject::connect(engine.get(), &VelmoraMidiEngine::MidiPlay, engine.get(),
                     [&](int, int, int) {
                         char name[32] = {};
                         pthread_getname_np(pthread_self(), name, sizeof name);
                         std::lock_guard<std::mutex> lock(threadsMutex);
                         decodeThreads.push_back(name);
                     },
                     Qt::DirectConnection);
    log.clear();
    peer.send(bytes("90 3C 40"));
    peer.send(bytes("B0 07 64"));
    peer.send(bytes("E0 00 40"));
    peer.send(bytes("80 3C 00"));
    ASSERT_TRUE(waitFor([&] { return log.signalsOnly().size() >= 6; }));
    EXPECT_EQ(log.signalsOnly(), (Strings{"MidiPlay 0 60 64", "SendControlValue " + num(100 / 127.0f),
                                          "MidiChange 0 7 1 100", "SendControlValue 0.5", "MidiChange 0 0 7 8192",
                                          "MidiStop 0 60 0"}));
    {
        std::lock_guard<std::mutex> lock(threadsMutex);
        EXPECT_EQ(decodeThreads, Strings{"velmora-midi"});
    }

    // A SysEx answer through the main input: the type request.
    log.clear();
    engine->SendDeviceInfoRequest();
    ASSERT_TRUE(waitFor([&] { return !log.signalsOnly().empty(); }));
    EXPECT_EQ(log.signalsOnly(), Strings{"setDeviceType 1"});
    EXPECT_EQ(peer.snapshot().infoRequests, 1);

    // Searching again keeps the main ports and makes no further clients.
    const int before = portsOfOurClients(observer);
    engine->Init();
    EXPECT_TRUE(engine->isMIDIConnected());
    EXPECT_TRUE(engine->extraPorts().empty());
    EXPECT_EQ(portsOfOurClients(observer), before);
    jack_client_close(observer);

    engine->Close();
    EXPECT_FALSE(engine->isMIDIConnected());
    engine.reset();
}

} // namespace
