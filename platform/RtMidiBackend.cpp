// MIDI ports over RtMidi, on one fixed service per backend (ALSA sequencer or
// JACK), and the dead backend that lists nothing. Over JACK the inputs sit on
// the program's shared JACK client (platform/JackMidiIn.h); the outputs stay
// on RtMidi.
//
// RtMidi reports failures by throwing RtMidiError, from its constructors too;
// nothing of it may reach the engine or a Qt slot, so every call runs inside
// a catch and a failure leaves the port closed.

#include "platform/MidiIO.h"

#include "platform/AlsaLog.h"
#include "platform/JackMidiIn.h"
#include "platform/MidiPortName.h"
#include "platform/PlatformLog.h"

#include <QDebug>

#include <RtMidi.h>
#include <jack/jack.h>

#include <atomic>
#include <thread>

Q_LOGGING_CATEGORY(lcMidiPlatform, "velmora.midi")

#include <unistd.h>

namespace vplat {
namespace {

void logRtMidiError(RtMidiError::Type type, const std::string& text, void*)
{
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING)
        qCDebug(lcMidiPlatform) << "MIDI warning:" << text.c_str();
    else
        qCWarning(lcMidiPlatform) << "MIDI error:" << text.c_str();
}

RtMidi::Api rtApi(MidiApi api)
{
    return api == MidiApi::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

// What both port directions share: the lazily made RtMidi object, the
// filtered port listing and the open/close bookkeeping. T is RtMidiIn or
// RtMidiOut.
template <typename T>
class RtPort {
public:
    RtPort(MidiApi api, std::string client) : api_(api), client_(std::move(client)) {}

    unsigned count()
    {
        listed_ = true;
        names_.clear();
        real_.clear();
        T* p = port();
        if (!p)
            return 0;
        try {
            const unsigned n = p->getPortCount();
            for (unsigned i = 0; i < n; ++i) {
                std::string name = p->getPortName(i);
                if (name.empty() || isOwnMidiClientPort(name))
                    continue;
                names_.push_back(std::move(name));
                real_.push_back(i);
            }
        } catch (const RtMidiError& e) {
            qCWarning(lcMidiPlatform) << "listing MIDI ports failed:" << e.what();
            names_.clear();
            real_.clear();
        }
        return static_cast<unsigned>(names_.size());
    }

    std::string name(unsigned i) const { return i < names_.size() ? names_[i] : std::string(); }

    void open(unsigned i, const std::string& ownName)
    {
        T* p = port();
        if (!p)
            return;
        if (isOpen()) {
            qCDebug(lcMidiPlatform) << "MIDI port already open:" << client_.c_str();
            return;
        }
        // A port object that has never listed opens by the current list.
        if (!listed_)
            count();
        if (i >= real_.size()) {
            qCWarning(lcMidiPlatform) << "no MIDI port" << i << "to open";
            return;
        }
        try {
            // The listing may be stale: open the port only if it still
            // carries the name the caller chose it by.
            if (p->getPortName(real_[i]) != names_[i]) {
                qCWarning(lcMidiPlatform) << "MIDI port list changed, not opening" << names_[i].c_str();
                return;
            }
            p->openPort(real_[i], ownName);
        } catch (const RtMidiError& e) {
            qCWarning(lcMidiPlatform) << "opening MIDI port failed:" << e.what();
        }
    }

    void close()
    {
        if (!object_)
            return;
        try {
            object_->closePort();
        } catch (const RtMidiError& e) {
            qCWarning(lcMidiPlatform) << "closing MIDI port failed:" << e.what();
        }
        // A JACK port keeps its client's process thread, which may still be
        // inside a delivery; closing the client waits for it. The next use
        // makes a fresh client.
        if (api_ == MidiApi::Jack)
            object_.reset();
    }

    bool isOpen() const
    {
        try {
            return object_ && object_->isPortOpen();
        } catch (const RtMidiError&) {
            return false;
        }
    }

    T* existing() const { return object_.get(); }

protected:
    virtual std::unique_ptr<T> make() = 0;
    virtual void configure(T&) {}
    virtual ~RtPort() = default;

    T* port()
    {
        if (!object_) {
            try {
                object_ = make();
                object_->setErrorCallback(logRtMidiError, nullptr);
                configure(*object_);
            } catch (const RtMidiError& e) {
                qCWarning(lcMidiPlatform) << "creating MIDI client" << client_.c_str() << "failed:" << e.what();
                object_.reset();
            }
        }
        return object_.get();
    }

    MidiApi api_;
    std::string client_;

private:
    std::unique_ptr<T> object_;
    std::vector<std::string> names_;
    std::vector<unsigned> real_;
    bool listed_ = false;
};

// An input over the ALSA sequencer, which delivers on RtMidi's own thread.
class RtInPort final : public MidiIn, private RtPort<RtMidiIn> {
public:
    RtInPort(MidiApi api, const std::string& client, unsigned queueLimit)
        : RtPort(api, client), queueLimit_(queueLimit)
    {
        port();
    }
    ~RtInPort() override
    {
        cancelCallback();
        closePort();
    }

    unsigned getPortCount() override { return count(); }
    std::string getPortName(unsigned i) override { return name(i); }
    void openPort(unsigned i, const std::string& ownName) override { open(i, ownName); }
    void closePort() override { close(); }
    bool isPortOpen() const override { return isOpen(); }

    void setCallback(MidiCallback callback, void* user) override
    {
        user_.store(user);
        callback_.store(callback);
    }
    void cancelCallback() override
    {
        callback_.store(nullptr);
        // A delivery that read the callback before the store may still be
        // running; wait until it has left.
        while (inDelivery_.load() != 0)
            std::this_thread::yield();
    }
    void ignoreTypes(bool sysex, bool timing, bool activeSensing) override
    {
        ignore_[0] = sysex;
        ignore_[1] = timing;
        ignore_[2] = activeSensing;
        if (RtMidiIn* p = existing()) {
            try {
                p->ignoreTypes(sysex, timing, activeSensing);
            } catch (const RtMidiError& e) {
                qCWarning(lcMidiPlatform) << "MIDI filter failed:" << e.what();
            }
        }
    }

private:
    std::unique_ptr<RtMidiIn> make() override
    {
        return std::make_unique<RtMidiIn>(rtApi(api_), client_, queueLimit_);
    }
    void configure(RtMidiIn& in) override
    {
        in.ignoreTypes(ignore_[0], ignore_[1], ignore_[2]);
        in.setCallback(&RtInPort::trampoline, this);
    }

    static void trampoline(double stamp, std::vector<unsigned char>* message, void* self)
    {
        auto* port = static_cast<RtInPort*>(self);
        port->inDelivery_.fetch_add(1);
        if (MidiCallback cb = port->callback_.load())
            cb(stamp, message, port->user_.load());
        port->inDelivery_.fetch_sub(1);
    }

    unsigned queueLimit_;
    bool ignore_[3] = {true, true, true};
    std::atomic<MidiCallback> callback_{nullptr};
    std::atomic<void*> user_{nullptr};
    std::atomic<int> inDelivery_{0};
};

class RtOutPort final : public MidiOut, private RtPort<RtMidiOut> {
public:
    RtOutPort(MidiApi api, const std::string& client) : RtPort(api, client) { port(); }
    ~RtOutPort() override { close(); }

    unsigned getPortCount() override { return count(); }
    std::string getPortName(unsigned i) override { return name(i); }
    void openPort(unsigned i, const std::string& ownName) override { open(i, ownName); }
    void closePort() override { close(); }
    bool isPortOpen() const override { return isOpen(); }

    void sendMessage(const std::vector<unsigned char>* message) override
    {
        if (!message || message->empty() || !isOpen())
            return;
        try {
            existing()->sendMessage(message);
        } catch (const RtMidiError& e) {
            qCWarning(lcMidiPlatform) << "sending MIDI failed:" << e.what();
        }
    }

private:
    std::unique_ptr<RtMidiOut> make() override { return std::make_unique<RtMidiOut>(rtApi(api_), client_); }
};

class RtBackend final : public MidiBackend {
public:
    explicit RtBackend(MidiApi api) : api_(api) {}
    std::unique_ptr<MidiIn> createIn(const std::string& client, unsigned queueLimit) override
    {
        if (api_ == MidiApi::Jack)
            return makeJackMidiIn();
        return std::make_unique<RtInPort>(api_, client, queueLimit);
    }
    std::unique_ptr<MidiOut> createOut(const std::string& client) override
    {
        return std::make_unique<RtOutPort>(api_, client);
    }
    bool portMatches(const std::string& portName, const std::string& deviceName) const override
    {
        return midiPortMatches(portName, deviceName);
    }
    const char* name() const override { return api_ == MidiApi::Jack ? "JACK" : "ALSA sequencer"; }

private:
    MidiApi api_;
};

// No MIDI service: no ports, nothing opens, sends vanish.
class DeadIn final : public MidiIn {
public:
    unsigned getPortCount() override { return 0; }
    std::string getPortName(unsigned) override { return {}; }
    void openPort(unsigned, const std::string&) override {}
    void closePort() override {}
    bool isPortOpen() const override { return false; }
    void setCallback(MidiCallback, void*) override {}
    void cancelCallback() override {}
    void ignoreTypes(bool, bool, bool) override {}
};

class DeadOut final : public MidiOut {
public:
    unsigned getPortCount() override { return 0; }
    std::string getPortName(unsigned) override { return {}; }
    void openPort(unsigned, const std::string&) override {}
    void closePort() override {}
    bool isPortOpen() const override { return false; }
    void sendMessage(const std::vector<unsigned char>*) override {}
};

class DeadBackend final : public MidiBackend {
public:
    std::unique_ptr<MidiIn> createIn(const std::string&, unsigned) override { return std::make_unique<DeadIn>(); }
    std::unique_ptr<MidiOut> createOut(const std::string&) override { return std::make_unique<DeadOut>(); }
    bool portMatches(const std::string& portName, const std::string& deviceName) const override
    {
        return midiPortMatches(portName, deviceName);
    }
    const char* name() const override { return "no MIDI"; }
};

} // namespace

bool alsaSequencerAvailable()
{
    // Without a sequencer both the ALSA library and RtMidi would print
    // their failures to stderr: look for the device first.
    routeAlsaErrorsToLog();
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
        qCDebug(lcMidiPlatform) << "no ALSA sequencer: /dev/snd/seq cannot be opened";
        return false;
    }
    try {
        RtMidiIn probe(RtMidi::LINUX_ALSA, "RtMidi Input Client");
        return probe.getCurrentApi() == RtMidi::LINUX_ALSA;
    } catch (const RtMidiError& e) {
        qCDebug(lcMidiPlatform) << "no ALSA sequencer:" << e.what();
        return false;
    }
}

bool jackServerRunning()
{
    routeJackMessagesToLog();
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("velmora-probe", JackNoStartServer, &status);
    if (!probe)
        return false;
    jack_client_close(probe);
    return true;
}

MidiApi choosePlatformMidiApi()
{
    if (alsaSequencerAvailable())
        return MidiApi::AlsaSequencer;
    if (jackServerRunning())
        return MidiApi::Jack;
    return MidiApi::None;
}

std::unique_ptr<MidiBackend> createMidiBackend(MidiApi api)
{
    if (api == MidiApi::None)
        return std::make_unique<DeadBackend>();
    if (api == MidiApi::Jack)
        routeJackMessagesToLog();
    return std::make_unique<RtBackend>(api);
}

std::unique_ptr<MidiBackend> createPlatformMidiBackend()
{
    const MidiApi api = choosePlatformMidiApi();
    auto backend = createMidiBackend(api);
    qCDebug(lcMidiPlatform) << "MIDI over" << backend->name();
    return backend;
}

} // namespace vplat
