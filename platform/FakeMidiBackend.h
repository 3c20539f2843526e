#pragma once
// Test MIDI backend: scripted port lists per direction, one ordered log of
// every port operation, recorded sends with their virtual time, and
// deliveries into the open inputs on the caller's thread (or any thread the
// test starts).
//
// Log lines: "<id> create <client>", "<id> callback", "<id> cancel",
// "<id> ignore <sysex> <timing> <sensing>", "<id> open <i> <port name>",
// "<id> open again", "<id> close", "<id> delete", where <id> is "in1",
// "in2", ... or "out1", ... in order of creation; inputs with a real-time
// thread also log "<id> intake" and "<id> intake off".

#include "platform/MidiIO.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vplat {

class FakePacer;
class FakeMidiBackend;

// What a fake input and a fake output share: the port list taken at each
// listing, opening by index into that list, closing, and the log lines.
template <class Port>
class FakeMidiPort : public Port {
public:
    ~FakeMidiPort() override;
    unsigned getPortCount() override;
    std::string getPortName(unsigned i) override;
    void openPort(unsigned i, const std::string& ownPortName) override;
    void closePort() override;
    bool isPortOpen() const override;

    const std::string& id() const { return id_; }
    // The port this object is open on; empty while closed.
    std::string openedPort() const;

protected:
    FakeMidiPort(FakeMidiBackend& backend, std::string id) : backend_(backend), id_(std::move(id)) {}
    // The names a listing of this direction reports now.
    virtual std::vector<std::string> currentNames() const = 0;
    // After a close: drops whatever the port still had to deliver.
    virtual void closed() {}

    FakeMidiBackend& backend_;
    std::string id_;
    mutable std::mutex mutex_;
    std::vector<std::string> listing_;
    bool listed_ = false;
    std::string openPort_;
};

class FakeMidiIn final : public FakeMidiPort<MidiIn> {
public:
    void setCallback(MidiCallback callback, void* user) override;
    void cancelCallback() override;
    void ignoreTypes(bool sysex, bool timing, bool activeSensing) override;

    // Inputs the backend made with a real-time thread accept an intake.
    bool setRealtimeIntake(MidiIntakeFn intake, MidiCallback handled, void* user) override;

    // Hands one message to the callback, as the system's services would:
    // only while open with a callback, and not when the type is ignored.
    // Returns whether the callback ran. The port's mutex is held through the
    // delivery, so closing waits for it. With an intake installed it is
    // offer() and deliverQueued() on the calling thread, and returns whether
    // the message was delivered either way.
    bool deliver(std::vector<unsigned char> message);

    // The two halves of an input with a real-time thread, for tests that
    // run them apart. offer() is the real-time half: the intake (when one is
    // installed) runs on the calling thread and the message is queued for
    // the delivery half; it returns whether the intake took the message
    // (false too when the message is not taken in at all: port closed, no
    // callback, type ignored). deliverQueued() is the delivery half: every
    // queued message, oldest first, to the intake's `handled` callback when
    // the intake took it and to the input's callback otherwise; it returns
    // how many it delivered. Closing the port drops what is queued.
    bool offer(std::vector<unsigned char> message);
    int deliverQueued();
    // Messages offered and not delivered yet.
    size_t queued() const;
    // Called on the offering thread right before and right after each call
    // of the intake (a test marks the real-time part with them).
    void setIntakeScope(void (*enter)(), void (*leave)());
    bool hasRealtimeIntake() const;

private:
    friend class FakeMidiBackend;
    FakeMidiIn(FakeMidiBackend& backend, std::string id, bool realtime)
        : FakeMidiPort(backend, std::move(id)), realtime_(realtime)
    {
    }
    std::vector<std::string> currentNames() const override;
    bool takesIn(const std::vector<unsigned char>& message) const; // the port's mutex held
    void closed() override;

    struct Offered {
        std::vector<unsigned char> bytes;
        MidiCallback handled; // null: refused, to the callback
        void* user;
    };

    MidiCallback callback_ = nullptr;
    void* user_ = nullptr;
    bool ignore_[3] = {true, true, true};
    const bool realtime_;
    // The intake, its callback and user; held through each intake call, so
    // a change waits for the call in progress.
    mutable std::mutex intakeMutex_;
    MidiIntakeFn intake_ = nullptr;
    MidiCallback handled_ = nullptr;
    void* intakeUser_ = nullptr;
    void (*scopeEnter_)() = nullptr;
    void (*scopeLeave_)() = nullptr;
    mutable std::mutex queueMutex_;
    std::deque<Offered> queue_;
    // Held by the delivery half, so deliveries stay in order.
    std::mutex deliveryMutex_;
};

class FakeMidiOut final : public FakeMidiPort<MidiOut> {
public:
    void sendMessage(const std::vector<unsigned char>* message) override;

private:
    friend class FakeMidiBackend;
    FakeMidiOut(FakeMidiBackend& backend, std::string id) : FakeMidiPort(backend, std::move(id)) {}
    std::vector<std::string> currentNames() const override;
};

class FakeMidiBackend final : public MidiBackend {
public:
    struct Sent {
        std::string output;             // id of the sending port ("out1")
        std::string port;               // the port it was open on
        std::vector<unsigned char> bytes;
        int64_t timeMs;                 // virtual time of the pacer, 0 without one
    };
    using Sink = std::function<void(const std::vector<unsigned char>& message, int64_t timeMs)>;

    FakeMidiBackend() = default;
    ~FakeMidiBackend() override;
    FakeMidiBackend(const FakeMidiBackend&) = delete;
    FakeMidiBackend& operator=(const FakeMidiBackend&) = delete;

    // Port lists the next listings report; may change between searches.
    void setInputPorts(std::vector<std::string> names);
    void setOutputPorts(std::vector<std::string> names);
    // Time stamps of the sends come from this pacer's virtual clock.
    void setClock(const FakePacer* pacer);
    // Every message sent on an output open on `port` is also handed to the sink.
    void setSink(const std::string& port, Sink sink);
    // Inputs created from now on have a real-time thread and accept the
    // real-time intake (off by default: then every message goes to the
    // callback, as over the ALSA sequencer).
    void setRealtimeInputs(bool on);

    std::vector<std::string> log() const;
    void clearLog();
    std::vector<Sent> sent() const;
    void clearSent();

    // Delivers a message to every input open on `port`; returns how many took it.
    int deliverFrom(const std::string& port, const std::vector<unsigned char>& message);
    // Inputs and outputs that exist now, in order of creation.
    std::vector<FakeMidiIn*> inputs() const;
    std::vector<FakeMidiOut*> outputs() const;

    std::unique_ptr<MidiIn> createIn(const std::string& clientName, unsigned queueLimit) override;
    std::unique_ptr<MidiOut> createOut(const std::string& clientName) override;
    bool portMatches(const std::string& portName, const std::string& deviceName) const override;
    const char* name() const override { return "fake"; }

private:
    template <class>
    friend class FakeMidiPort;
    friend class FakeMidiIn;
    friend class FakeMidiOut;
    void record(const std::string& line);
    std::vector<std::string> inputNames() const;
    std::vector<std::string> outputNames() const;
    void sendFrom(const FakeMidiOut& out, const std::string& port, const std::vector<unsigned char>& message);
    void forget(const MidiPort* port);

    mutable std::mutex mutex_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> outputNames_;
    std::vector<std::string> log_;
    std::vector<Sent> sent_;
    std::vector<std::pair<std::string, Sink>> sinks_;
    std::vector<FakeMidiIn*> inputs_;
    std::vector<FakeMidiOut*> outputs_;
    const FakePacer* clock_ = nullptr;
    bool realtimeInputs_ = false;
    int nextIn_ = 1;
    int nextOut_ = 1;
};

} // namespace vplat
