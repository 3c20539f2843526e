// The program's shared JACK client against a real JACK server of the test's
// own (dummy driver): an instrument client named "Touch Board" writes MIDI at
// chosen frames, the MIDI input and the audio output run in the shared
// client, and the test checks what reaches the intake, the render function
// and the delivery callbacks, and when.

#include "platform/JackAudioOutput.h"
#include "platform/JackClient.h"
#include "platform/MidiIO.h"
#include "tests/platform/JackTestServer.h"

#include <jack/midiport.h>
#include <jack/session.h>

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <pthread.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

template <typename Pred>
bool waitFor(Pred done, int ms = 5000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!done() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

std::string threadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// The instrument: a client "Touch Board" with a MIDI output "out". Events
// are scheduled before they are published; each one is written in a cycle
// of its own unless it is marked to share the previous one's.
class Instrument {
public:
    struct Event {
        Bytes bytes;
        uint32_t offset = 0;
        bool withPrevious = false;
        jack_nframes_t cycle = 0; // frame time of the cycle it went out in
    };

    bool open()
    {
        jack_status_t status{};
        client_ = jack_client_open("Touch Board", JackNoStartServer, &status);
        if (!client_)
            return false;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &Instrument::process, this);
        events_.reserve(4096);
        return out_ && jack_activate(client_) == 0;
    }
    ~Instrument() { close(); }
    void close()
    {
        if (client_)
            jack_client_close(client_);
        client_ = nullptr;
        events_.clear();
        published_.store(0);
        sent_.store(0);
    }

    // Test thread, before send().
    void schedule(Bytes bytes, uint32_t offset = 0, bool withPrevious = false)
    {
        events_.push_back(Event{std::move(bytes), offset, withPrevious, 0});
    }
    // Publishes what was scheduled and waits until it has gone out.
    bool send(int ms = 10000)
    {
        published_.store(events_.size(), std::memory_order_release);
        return waitFor([&] { return sent_.load(std::memory_order_acquire) == events_.size(); }, ms);
    }
    const std::vector<Event>& events() const { return events_; }
    size_t maxEventSize() const { return jack_midi_max_event_size(jack_port_get_buffer(out_, 256)); }
    jack_client_t* handle() const { return client_; }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* p = static_cast<Instrument*>(self);
        void* buffer = jack_port_get_buffer(p->out_, frames);
        jack_midi_clear_buffer(buffer);
        size_t next = p->sent_.load(std::memory_order_relaxed);
        const size_t end = p->published_.load(std::memory_order_acquire);
        const jack_nframes_t cycle = jack_last_frame_time(p->client_);
        bool first = true;
        uint32_t lastOffset = 0;
        while (next < end && (first || p->events_[next].withPrevious)) {
            Event& e = p->events_[next];
            const uint32_t offset = std::max(lastOffset, std::min(e.offset, frames - 1));
            if (jack_midi_event_write(buffer, offset, e.bytes.data(), e.bytes.size()) != 0)
                break;
            e.cycle = cycle;
            lastOffset = offset;
            first = false;
            ++next;
        }
        p->sent_.store(next, std::memory_order_release);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::vector<Event> events_;
    std::atomic<size_t> published_{0};
    std::atomic<size_t> sent_{0};
};

// What the program's side saw: the intake and the render function on the
// process thread (into preallocated tables), the callbacks on the delivery
// thread.
struct Probe {
    static constexpr size_t kTable = 1 << 14;
    struct IntakeCall {
        unsigned char status, data;
        jack_nframes_t cycle;
        uint64_t rendersBefore;
    };
    struct Render {
        jack_nframes_t cycle;
        uint64_t intakesBefore;
    };

    std::atomic<jack_client_t*> jack{nullptr}; // the shared client, for the cycle's frame time
    std::vector<IntakeCall> intakes = std::vector<IntakeCall>(kTable);
    std::atomic<size_t> intakeCount{0};
    std::vector<Render> renders = std::vector<Render>(kTable);
    std::atomic<size_t> renderCount{0};
    std::atomic<uint64_t> renderCalls{0};
    std::atomic<int> handledTrue{0};
    std::atomic<bool> inIntake{false};
    std::atomic<int> intakeSpinUs{0};

    std::mutex mutex;
    std::vector<std::string> delivered; // "callback 80 3c", "handled 90 3c"
    std::vector<Bytes> messages;
    std::vector<std::string> threads;
    std::atomic<bool> inCallback{false};
    std::atomic<int> callbackSleepMs{0};
    std::atomic<bool> holdCallback{false};

    static bool intake(void* user, const unsigned char* bytes, size_t count)
    {
        auto* p = static_cast<Probe*>(user);
        p->inIntake.store(true);
        if (const int us = p->intakeSpinUs.load()) {
            const auto until = Clock::now() + std::chrono::microseconds(us);
            while (Clock::now() < until) {
            }
        }
        const size_t i = p->intakeCount.load(std::memory_order_relaxed);
        if (i < kTable) {
            p->intakes[i] = IntakeCall{bytes[0], count > 1 ? bytes[1] : (unsigned char)0,
                                       jack_last_frame_time(p->jack), p->renderCalls.load()};
            p->intakeCount.store(i + 1, std::memory_order_release);
        }
        // It sounds note-ons itself; everything else is left to the callback.
        const bool handled = (bytes[0] & 0xF0) == 0x90;
        if (handled)
            p->handledTrue.fetch_add(1);
        p->inIntake.store(false);
        return handled;
    }

    static int render(void* ctx, unsigned frames, float* left, float* right)
    {
        auto* p = static_cast<Probe*>(ctx);
        for (unsigned i = 0; i < frames; ++i) {
            left[i] = 0.25f;
            right[i] = -0.25f;
        }
        const size_t i = p->renderCount.load(std::memory_order_relaxed);
        if (i < kTable) {
            p->renders[i] = Render{jack_last_frame_time(p->jack), p->intakeCount.load(std::memory_order_relaxed)};
            p->renderCount.store(i + 1, std::memory_order_release);
        }
        p->renderCalls.fetch_add(1);
        return 0;
    }

    void record(const char* kind, std::vector<unsigned char>* m)
    {
        inCallback.store(true);
        while (holdCallback.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (const int ms = callbackSleepMs.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        char text[32];
        std::snprintf(text, sizeof text, "%s %02x %02x", kind, (*m)[0], m->size() > 1 ? (*m)[1] : 0);
        {
            std::lock_guard<std::mutex> lock(mutex);
            delivered.push_back(text);
            messages.push_back(*m);
            threads.push_back(threadName());
        }
        inCallback.store(false);
    }
    static void callback(double, std::vector<unsigned char>* m, void* user)
    {
        static_cast<Probe*>(user)->record("callback", m);
    }
    static void handled(double, std::vector<unsigned char>* m, void* user)
    {
        static_cast<Probe*>(user)->record("handled", m);
    }

    size_t deliveredCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return delivered.size();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        delivered.clear();
        messages.clear();
        threads.clear();
    }
};

// Warnings of the platform layer, caught for the tests that check a report.
std::mutex logMutex;
std::vector<std::string> logLines;
void catchLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard<std::mutex> lock(logMutex);
    logLines.push_back(text.toStdString());
}
bool logged(const std::string& part)
{
    std::lock_guard<std::mutex> lock(logMutex);
    return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

std::vector<std::string> connections(jack_client_t* c, const std::string& port)
{
    std::vector<std::string> out;
    jack_port_t* p = jack_port_by_name(c, port.c_str());
    if (!p)
        return out;
    if (const char** names = jack_port_get_all_connections(c, p)) {
        for (const char** n = names; *n; ++n)
            out.emplace_back(*n);
        jack_free(names);
    }
    return out;
}

bool clientExists(jack_client_t* observer, const char* name)
{
    char* uuid = jack_get_uuid_for_client_name(observer, name);
    if (!uuid)
        return false;
    jack_free(uuid);
    return true;
}

Bytes sysex(size_t length, unsigned char seed)
{
    Bytes m(length);
    m.front() = 0xF0;
    for (size_t i = 1; i + 1 < length; ++i)
        m[i] = static_cast<unsigned char>((i * 7 + seed) & 0x7F);
    m.back() = 0xF7;
    return m;
}

class JackClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!server_.start(why)) {
            if (why == vtest::JackTestServer::kNotInstalled)
                GTEST_SKIP() << why;
            FAIL() << why;
        }
        ASSERT_TRUE(instrument_.open());
        backend_ = vplat::createMidiBackend(vplat::MidiApi::Jack);
        jack_status_t status{};
        observer_ = jack_client_open("vtest-observer", JackNoStartServer, &status);
        ASSERT_NE(observer_, nullptr);
        {
            std::lock_guard<std::mutex> lock(logMutex);
            logLines.clear();
        }
        previousHandler_ = qInstallMessageHandler(catchLog);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler_);
        if (observer_)
            jack_client_close(observer_);
    }

    // An input on the instrument, opened the way the device link opens it:
    // by the first listed port that matches "Touch Board".
    std::unique_ptr<vplat::MidiIn> openInput(Probe& probe, bool intake = true)
    {
        auto in = backend_->createIn("RtMidi Input Client", 100);
        in->setCallback(&Probe::callback, &probe);
        if (intake) {
            EXPECT_TRUE(in->setRealtimeIntake(&Probe::intake, &Probe::handled, &probe));
        }
        const unsigned n = in->getPortCount();
        for (unsigned i = 0; i < n; ++i) {
            if (backend_->portMatches(in->getPortName(i), "Touch Board")) {
                in->openPort(i, "RtMidi Input");
                break;
            }
        }
        EXPECT_TRUE(in->isPortOpen());
        // The server takes a connection into its graph a cycle or two later.
        EXPECT_TRUE(waitFor([&] { return !connections(observer_, "Touch Board:out").empty(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return in;
    }

    // The shared client, its handle handed to the probe (which reads each
    // cycle's frame time from it); the handle stays good while any user
    // holds the client.
    static std::shared_ptr<vplat::JackClient> shareClient(Probe& probe)
    {
        auto shared = vplat::JackClient::acquire();
        EXPECT_NE(shared, nullptr);
        probe.jack = shared ? shared->handle() : nullptr;
        return shared;
    }

    vtest::JackTestServer server_;
    Instrument instrument_;
    std::unique_ptr<vplat::MidiBackend> backend_;
    jack_client_t* observer_ = nullptr;
    QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(JackClientTest, NotesReachTheIntakeInTheirOwnCycleBeforeThatCyclesRender)
{
    Probe probe;
    auto shared = shareClient(probe);
    ASSERT_NE(shared, nullptr);

    vplat::JackAudioOutput out;
    ASSERT_TRUE(out.open(44100, &Probe::render, &probe));
    ASSERT_TRUE(out.start());
    EXPECT_STREQ(out.name(), "JACK");

    auto in = backend_->createIn("RtMidi Input Client", 100);
    in->setCallback(&Probe::callback, &probe);
    ASSERT_TRUE(in->setRealtimeIntake(&Probe::intake, &Probe::handled, &probe));
    // The instrument is listed by its JACK name and found by the device
    // name; none of the program's own ports is offered.
    std::vector<std::string> listed;
    for (unsigned i = 0, n = in->getPortCount(); i < n; ++i)
        listed.push_back(in->getPortName(i));
    ASSERT_EQ(listed, std::vector<std::string>{"Touch Board:out"});
    ASSERT_TRUE(backend_->portMatches(listed[0], "Touch Board"));
    in->openPort(0, "RtMidi Input");
    ASSERT_TRUE(in->isPortOpen());

    // One client carries both: the output on the system's playback ports,
    // the input fed by the instrument.
    EXPECT_EQ(connections(observer_, "Velmora:outport 0"), std::vector<std::string>{"system:playback_1"});
    EXPECT_EQ(connections(observer_, "Velmora:outport 1"), std::vector<std::string>{"system:playback_2"});
    EXPECT_EQ(connections(observer_, "Velmora:RtMidi Input"), std::vector<std::string>{"Touch Board:out"});
    EXPECT_EQ(in->getPortCount(), 1u);
    ASSERT_TRUE(waitFor([&] { return !connections(observer_, "Touch Board:out").empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Note-ons (the intake sounds them) and note-offs (left to the
    // callback) at random frames of their cycles.
    std::mt19937 random(27);
    for (unsigned char k = 0; k < 60; ++k) {
        const unsigned char note = static_cast<unsigned char>(40 + k);
        instrument_.schedule(k % 2 ? Bytes{0x80, note, 0} : Bytes{0x90, note, 100}, random() % 256);
    }
    ASSERT_TRUE(instrument_.send());
    ASSERT_TRUE(waitFor([&] { return probe.deliveredCount() == 60; })) << probe.deliveredCount();

    std::map<jack_nframes_t, uint64_t> intakesBeforeRender;
    for (size_t r = 0, n = probe.renderCount.load(); r < n; ++r)
        intakesBeforeRender[probe.renders[r].cycle] = probe.renders[r].intakesBefore;
    ASSERT_EQ(probe.intakeCount.load(), 60u);
    for (size_t i = 0; i < 60; ++i) {
        const Instrument::Event& sent = instrument_.events()[i];
        const Probe::IntakeCall& seen = probe.intakes[i];
        EXPECT_EQ(seen.status, sent.bytes[0]);
        EXPECT_EQ(seen.data, sent.bytes[1]);
        // In the cycle the instrument wrote it, before that cycle's render.
        EXPECT_EQ(seen.cycle, sent.cycle) << "message " << i;
        ASSERT_TRUE(intakesBeforeRender.count(sent.cycle)) << "no render in the note's cycle, message " << i;
        EXPECT_GE(intakesBeforeRender[sent.cycle], i + 1) << "rendered before the intake saw message " << i;
    }

    // Handled ones reach `handled`, the others the callback, in order, on
    // the delivery thread.
    std::lock_guard<std::mutex> lock(probe.mutex);
    for (size_t i = 0; i < 60; ++i) {
        char want[32];
        const Bytes& b = instrument_.events()[i].bytes;
        std::snprintf(want, sizeof want, "%s %02x %02x", b[0] == 0x90 ? "handled" : "callback", b[0], b[1]);
        EXPECT_EQ(probe.delivered[i], want);
        EXPECT_EQ(probe.threads[i], "velmora-midi");
    }
}

TEST_F(JackClientTest, TheOutputPlaysWhatTheRenderFunctionWritesAndSilenceWhenStopped)
{
    // The test's own reader of the output ports.
    struct Reader {
        jack_port_t* l = nullptr;
        jack_port_t* r = nullptr;
        std::atomic<float> left{0.0f}, right{0.0f};
        static int process(jack_nframes_t n, void* self)
        {
            auto* x = static_cast<Reader*>(self);
            x->left.store(static_cast<float*>(jack_port_get_buffer(x->l, n))[n - 1]);
            x->right.store(static_cast<float*>(jack_port_get_buffer(x->r, n))[n - 1]);
            return 0;
        }
    } reader;
    jack_status_t status{};
    jack_client_t* capture = jack_client_open("vtest-capture", JackNoStartServer, &status);
    ASSERT_NE(capture, nullptr);
    reader.l = jack_port_register(capture, "l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    reader.r = jack_port_register(capture, "r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(capture, &Reader::process, &reader);
    ASSERT_EQ(jack_activate(capture), 0);

    Probe probe;
    auto shared = shareClient(probe);
    ASSERT_NE(shared, nullptr);
    vplat::JackAudioOutput out;
    // Another rate than the server's is refused, as any output refuses it.
    EXPECT_FALSE(out.open(48000, &Probe::render, &probe));
    EXPECT_STREQ(out.name(), "no output");
    ASSERT_TRUE(out.open(44100, &Probe::render, &probe));
    ASSERT_EQ(jack_connect(capture, "Velmora:outport 0", "vtest-capture:l"), 0);
    ASSERT_EQ(jack_connect(capture, "Velmora:outport 1", "vtest-capture:r"), 0);
    ASSERT_TRUE(out.start());
    EXPECT_TRUE(waitFor([&] { return reader.left.load() == 0.25f && reader.right.load() == -0.25f; }));
    // The render function gets the server's period.
    EXPECT_EQ(shared->bufferSize(), 256u);

    out.stop();
    const uint64_t calls = probe.renderCalls.load();
    EXPECT_TRUE(waitFor([&] { return reader.left.load() == 0.0f && reader.right.load() == 0.0f; }));
    EXPECT_EQ(probe.renderCalls.load(), calls) << "rendered after stop() returned";
    ASSERT_TRUE(out.start());
    EXPECT_TRUE(waitFor([&] { return reader.left.load() == 0.25f; }));

    out.close();
    EXPECT_TRUE(connections(observer_, "Velmora:outport 0").empty());
    EXPECT_EQ(jack_port_by_name(observer_, "Velmora:outport 0"), nullptr);
    EXPECT_STREQ(out.name(), "no output");
    jack_client_close(capture);
}

TEST_F(JackClientTest, SysExArrivesWholeAndIsDroppedUntilAsked)
{
    Probe probe;
    auto in = openInput(probe);
    const size_t big = std::min<size_t>(3000, instrument_.maxEventSize() - 16);
    ASSERT_GT(big, 200u);
    const Bytes whole = sysex(big, 1);
    const Bytes split = sysex(2 * big, 2);
    // Dropped by default, like timing and active sensing.
    instrument_.schedule(sysex(20, 0));
    instrument_.schedule({0xF8});
    instrument_.schedule({0xFE});
    instrument_.schedule({0x80, 0x30, 0});
    ASSERT_TRUE(instrument_.send());
    ASSERT_TRUE(waitFor([&] { return probe.deliveredCount() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(probe.deliveredCount(), 1u);

    probe.clear();
    in->ignoreTypes(false, false, true);
    // One event; then one SysEx over three events of three cycles, with a
    // clock tick between its parts, which comes out at once.
    instrument_.schedule(whole);
    instrument_.schedule(Bytes(split.begin(), split.begin() + big));
    instrument_.schedule({0xF8});
    instrument_.schedule(Bytes(split.begin() + big, split.end() - 100));
    instrument_.schedule(Bytes(split.end() - 100, split.end()));
    // An unfinished SysEx cut short by a note: the SysEx is lost, the note is not.
    instrument_.schedule(Bytes(split.begin(), split.begin() + 50));
    instrument_.schedule({0x80, 0x31, 0});
    ASSERT_TRUE(instrument_.send());
    ASSERT_TRUE(waitFor([&] { return probe.deliveredCount() == 4; })) << probe.deliveredCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> lock(probe.mutex);
    ASSERT_EQ(probe.messages.size(), 4u);
    EXPECT_EQ(probe.messages[0], whole);
    EXPECT_EQ(probe.messages[1], Bytes{0xF8});
    EXPECT_EQ(probe.messages[2], split);
    EXPECT_EQ(probe.messages[3], (Bytes{0x80, 0x31, 0}));
}

TEST_F(JackClientTest, AFullQueueDropsAndReportsButNeverAHandledMessage)
{
    Probe probe;
    auto in = openInput(probe);
    in->ignoreTypes(false, true, true);
    // The delivery thread is held on the first message while the
    // instrument sends far more than the queue holds: 1000-byte SysEx
    // (left to the callback) and note-ons (handled by the intake), several
    // per cycle.
    probe.holdCallback.store(true);
    instrument_.schedule({0x80, 0x20, 0});
    ASSERT_TRUE(instrument_.send());
    ASSERT_TRUE(waitFor([&] { return probe.inCallback.load(); }));
    int total = 1;
    for (int k = 0; k < 150; ++k) {
        instrument_.schedule(sysex(1000, static_cast<unsigned char>(k)), 0, k % 3 != 0);
        instrument_.schedule({0x90, static_cast<unsigned char>(k % 128), 100}, 10, true);
        total += 2;
    }
    ASSERT_TRUE(instrument_.send());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    probe.holdCallback.store(false);
    ASSERT_TRUE(waitFor([&] { return logged("dropped, the delivery queue was full"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    size_t handledSeen = 0, callbacks = 0;
    {
        std::lock_guard<std::mutex> lock(probe.mutex);
        for (const std::string& d : probe.delivered)
            (d.rfind("handled", 0) == 0 ? handledSeen : callbacks) += 1;
    }
    // Every note the intake sounded was delivered as handled; the intake
    // was offered only what the queue took.
    EXPECT_EQ(handledSeen, size_t(probe.handledTrue.load()));
    EXPECT_EQ(probe.intakeCount.load(), handledSeen + callbacks);
    const size_t dropped = size_t(total) - handledSeen - callbacks;
    EXPECT_GT(dropped, 0u);
    EXPECT_TRUE(logged("MIDI input: " + std::to_string(dropped) + " message(s) dropped"))
        << "no report of " << dropped;

    // The queue works again once drained.
    probe.clear();
    instrument_.schedule({0x90, 0x7F, 1});
    ASSERT_TRUE(instrument_.send());
    ASSERT_TRUE(waitFor([&] { return probe.deliveredCount() == 1; }));
}

TEST_F(JackClientTest, PortsOpenCloseAndReopenWhileTheServerRuns)
{
    Probe probe;
    {
        auto shared = vplat::JackClient::acquire();
        ASSERT_NE(shared, nullptr);
    }
    // The shared client went with its last user.
    EXPECT_FALSE(clientExists(observer_, "Velmora"));

    auto in = openInput(probe);
    shareClient(probe);
    EXPECT_TRUE(clientExists(observer_, "Velmora"));

    // A second input on the same source takes a numbered port name, and
    // both receive.
    Probe second;
    second.jack = probe.jack.load();
    auto extra = openInput(second, false);
    EXPECT_EQ(connections(observer_, "Velmora:RtMidi Input 2"), std::vector<std::string>{"Touch Board:out"});
    instrument_.schedule({0x80, 0x40, 0});
    ASSERT_TRUE(instrument_.send());
    ASSERT_TRUE(waitFor([&] { return probe.deliveredCount() == 1 && second.deliveredCount() == 1; }));
    extra->closePort();
    EXPECT_EQ(jack_port_by_name(observer_, "Velmora:RtMidi Input 2"), nullptr);
    extra.reset();

    // closePort returns only once a delivery in progress has finished; none
    // comes after it.
    probe.clear();
    probe.callbackSleepMs.store(100);
    instrument_.schedule({0x80, 0x41, 0});
    instrument_.schedule({0x80, 0x42, 0});
    ASSERT_TRUE(instrument_.send());
    ASSERT_TRUE(waitFor([&] { return probe.inCallback.load(); }));
    in->closePort();
    EXPECT_FALSE(probe.inCallback.load());
    EXPECT_FALSE(in->isPortOpen());
    const size_t afterClose = probe.deliveredCount();
    EXPECT_LE(afterClose, 1u);
    EXPECT_EQ(jack_port_by_name(observer_, "Velmora:RtMidi Input"), nullptr);
    EXPECT_FALSE(clientExists(observer_, "Velmora"));

    // What is played while it is closed does not come out after it reopens.
    probe.callbackSleepMs.store(0);
    instrument_.schedule({0x80, 0x43, 0});
    ASSERT_TRUE(instrument_.send());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(probe.deliveredCount(), afterClose);
    const unsigned n = in->getPortCount();
    ASSERT_EQ(n, 1u);
    in->openPort(0, "RtMidi Input");
    ASSERT_TRUE(in->isPortOpen());
    // A second open leaves it open.
    in->openPort(0, "RtMidi Input");
    EXPECT_TRUE(in->isPortOpen());
    ASSERT_TRUE(waitFor([&] { return !connections(observer_, "Touch Board:out").empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    probe.clear();
    shareClient(probe);
    instrument_.schedule({0x90, 0x44, 1});
    ASSERT_TRUE(instrument_.send());
    ASSERT_TRUE(waitFor([&] { return probe.deliveredCount() == 1; }));
    {
        std::lock_guard<std::mutex> lock(probe.mutex);
        EXPECT_EQ(probe.delivered, std::vector<std::string>{"handled 90 44"});
    }

    // Once the intake is removed it is not running and not called again;
    // what it had handled still reaches `handled`.
    probe.clear();
    probe.intakeSpinUs.store(3000);
    const size_t intakesBefore = probe.intakeCount.load();
    for (unsigned char k = 0; k < 20; ++k)
        instrument_.schedule({0x90, static_cast<unsigned char>(0x50 + k), 1});
    instrument_.send(0); // publish, do not wait
    ASSERT_TRUE(waitFor([&] { return probe.intakeCount.load() >= 3; }));
    ASSERT_TRUE(in->setRealtimeIntake(nullptr, nullptr, nullptr));
    EXPECT_FALSE(probe.inIntake.load());
    const size_t intakes = probe.intakeCount.load() - intakesBefore;
    EXPECT_LT(intakes, 20u);
    ASSERT_TRUE(instrument_.send());
    ASSERT_TRUE(waitFor([&] { return probe.deliveredCount() == 20; }));
    EXPECT_EQ(probe.intakeCount.load() - intakesBefore, intakes);
    {
        std::lock_guard<std::mutex> lock(probe.mutex);
        for (size_t k = 0; k < 20; ++k)
            EXPECT_EQ(probe.delivered[k].rfind(k < intakes ? "handled" : "callback", 0), 0u) << probe.delivered[k];
    }

    // After cancelCallback nothing is delivered.
    in->cancelCallback();
    probe.clear();
    instrument_.schedule({0x80, 0x45, 0});
    ASSERT_TRUE(instrument_.send());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(probe.deliveredCount(), 0u);
    in.reset();
    EXPECT_FALSE(clientExists(observer_, "Velmora"));
}

TEST_F(JackClientTest, TheServerGoingAwayLeavesEverythingClosableAndANewServerUsable)
{
    Probe probe;
    auto in = openInput(probe);
    shareClient(probe);
    vplat::JackAudioOutput out;
    ASSERT_TRUE(out.open(44100, &Probe::render, &probe));
    ASSERT_TRUE(out.start());
    std::weak_ptr<vplat::JackClient> shared = vplat::JackClient::acquire();
    ASSERT_TRUE(waitFor([&] { return probe.renderCalls.load() > 5; }));

    jack_client_close(observer_);
    observer_ = nullptr;
    instrument_.close();
    server_.stop();
    ASSERT_TRUE(waitFor([&] { auto s = shared.lock(); return !s || !s->alive(); }));

    // Nothing waits for a process thread that is gone.
    const auto before = Clock::now();
    out.stop();
    in->closePort();
    out.close();
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
    EXPECT_FALSE(in->isPortOpen());
    // Without a server nothing opens, and nothing is listed.
    EXPECT_EQ(in->getPortCount(), 0u);
    EXPECT_FALSE(out.open(44100, &Probe::render, &probe));

    // A new server: a new shared client, the same names.
    std::string why;
    ASSERT_TRUE(server_.start(why)) << why;
    ASSERT_TRUE(instrument_.open());
    jack_status_t status{};
    observer_ = jack_client_open("vtest-observer", JackNoStartServer, &status);
    ASSERT_NE(observer_, nullptr);
    probe.clear();
    ASSERT_EQ(in->getPortCount(), 1u);
    in->openPort(0, "RtMidi Input");
    ASSERT_TRUE(in->isPortOpen());
    shareClient(probe);
    EXPECT_NE(probe.jack.load(), nullptr);
    ASSERT_TRUE(out.open(44100, &Probe::render, &probe));
    ASSERT_TRUE(out.start());
    EXPECT_EQ(connections(observer_, "Velmora:outport 0"), std::vector<std::string>{"system:playback_1"});
    ASSERT_TRUE(waitFor([&] { return !connections(observer_, "Touch Board:out").empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    instrument_.schedule({0x80, 0x46, 0});
    ASSERT_TRUE(instrument_.send());
    ASSERT_TRUE(waitFor([&] { return probe.deliveredCount() == 1; }));
    out.close();
    in.reset();
}

} // namespace
