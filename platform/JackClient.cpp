#include "platform/JackClient.h"

#include "platform/PlatformLog.h"

#include <QDebug>

#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcJack, "velmora.jack")

namespace vplat {

namespace {

std::mutex sharedMutex;
std::weak_ptr<JackClient> sharedClient;

void quietJack(const char* text)
{
    qCDebug(lcJack) << "JACK:" << text;
}

} // namespace

void routeJackMessagesToLog()
{
    // libjack prints every failed connection attempt and its chatter to
    // stderr; keep it in the debug log instead.
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
}

std::shared_ptr<JackClient> JackClient::acquire()
{
    std::lock_guard<std::mutex> lock(sharedMutex);
    std::shared_ptr<JackClient> client = sharedClient.lock();
    if (client && client->alive())
        return client;
    if (client)
        qCWarning(lcJack) << "the JACK server closed the program's client; joining the server anew";
    // A client whose server went away stays with the users that hold it;
    // a new server gets a new client.
    client.reset(new JackClient);
    if (!client->open())
        return nullptr;
    sharedClient = client;
    return client;
}

bool JackClient::open()
{
    routeJackMessagesToLog();
    jack_status_t status{};
    client_ = jack_client_open(kClientName, JackNoStartServer, &status);
    if (!client_) {
        qCDebug(lcJack) << "no JACK server to join, status" << Qt::hex << int(status);
        return false;
    }
    jack_set_process_callback(client_, &JackClient::process, this);
    jack_on_info_shutdown(client_, &JackClient::shutdown, this);
    alive_.store(true, std::memory_order_release);
    if (jack_activate(client_) != 0) {
        qCWarning(lcJack) << "the JACK client" << jack_get_client_name(client_) << "did not activate";
        alive_.store(false, std::memory_order_release);
        return false;
    }
    qCDebug(lcJack) << "JACK client" << jack_get_client_name(client_) << "at" << jack_get_sample_rate(client_)
                    << "Hz," << jack_get_buffer_size(client_) << "frames per period";
    return true;
}

JackClient::~JackClient()
{
    if (!client_)
        return;
    // Closing waits for a process call in progress; after a shutdown it
    // only frees what the library holds.
    if (alive())
        jack_deactivate(client_);
    jack_client_close(client_);
}

jack_nframes_t JackClient::sampleRate() const { return client_ ? jack_get_sample_rate(client_) : 0; }

jack_nframes_t JackClient::bufferSize() const { return client_ ? jack_get_buffer_size(client_) : 0; }

int JackClient::process(jack_nframes_t frames, void* self)
{
    auto* c = static_cast<JackClient*>(self);
    c->inProcess_.store(true);
    for (std::atomic<MidiReader*>& slot : c->readers_)
        if (MidiReader* reader = slot.load())
            reader->readPeriod(frames);
    if (AudioSource* source = c->audio_.load())
        source->renderPeriod(frames);
    c->cycles_.fetch_add(1);
    c->inProcess_.store(false);
    return 0;
}

void JackClient::shutdown(jack_status_t, const char*, void* self)
{
    // The library may call this on the process thread: only the flag here,
    // the users log what they notice.
    static_cast<JackClient*>(self)->alive_.store(false, std::memory_order_release);
}

void JackClient::waitOutOfProcess() const
{
    // Pairs with process(): a reader or source taken away before this load
    // is not seen by any process call that begins after it.
    if (!inProcess_.load())
        return;
    const uint64_t cycle = cycles_.load();
    while (inProcess_.load() && cycles_.load() == cycle && alive())
        std::this_thread::yield();
}

bool JackClient::attachMidiReader(MidiReader* reader)
{
    for (std::atomic<MidiReader*>& slot : readers_) {
        MidiReader* empty = nullptr;
        if (slot.compare_exchange_strong(empty, reader))
            return true;
    }
    return false;
}

void JackClient::detachMidiReader(MidiReader* reader)
{
    for (std::atomic<MidiReader*>& slot : readers_) {
        MidiReader* expected = reader;
        slot.compare_exchange_strong(expected, nullptr);
    }
    waitOutOfProcess();
}

void JackClient::setAudioSource(AudioSource* source)
{
    audio_.store(source);
    waitOutOfProcess();
}

std::vector<std::string> JackClient::foreignPorts(const char* type, unsigned long flags) const
{
    std::vector<std::string> names;
    if (!client_ || !alive())
        return names;
    const char** ports = jack_get_ports(client_, nullptr, type, flags);
    for (const char** p = ports; p && *p; ++p) {
        jack_port_t* port = jack_port_by_name(client_, *p);
        if (port && jack_port_is_mine(client_, port))
            continue;
        names.emplace_back(*p);
    }
    if (ports)
        jack_free(ports);
    return names;
}

} // namespace vplat
