#pragma once
// Test MIDI backend: scripted port lists per direction, one ordered log of
// every port operation, recorded sends with their virtual time, and
// deliveries into the open inputs on the caller's thread (or any thread the
// test starts).
//
// Log lines: "<id> create <client>", "<id> callback", "<id> cancel",
// "<id> ignore <sysex> <timing> <sensing>", "<id> open <i> <port name>",
// "<id> open again", "<id> close", "<id> delete", where <id> is "in1",
// "in2", ... or "out1", ... in order of creation.

#include "platform/MidiIO.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vplat {

class FakePacer;
class FakeMidiBackend;

class FakeMidiIn final : public MidiIn {
public:
    ~FakeMidiIn() override;
    unsigned getPortCount() override;
    std::string getPortName(unsigned i) override;
    void openPort(unsigned i, const std::string& ownPortName) override;
    void closePort() override;
    bool isPortOpen() const override;
    void setCallback(MidiCallback callback, void* user) override;
    void cancelCallback() override;
    void ignoreTypes(bool sysex, bool timing, bool activeSensing) override;

    // Hands one message to the callback, as the system's services would:
    // only while open with a callback, and not when the type is ignored.
    // Returns whether the callback ran.
    bool deliver(std::vector<unsigned char> message);

    const std::string& id() const { return id_; }
    // The port this input is open on; empty while closed.
    std::string openedPort() const;

private:
    friend class FakeMidiBackend;
    FakeMidiIn(FakeMidiBackend& backend, std::string id);

    FakeMidiBackend& backend_;
    std::string id_;
    mutable std::mutex mutex_;       // held through a delivery, so closing waits for it
    std::vector<std::string> listing_;
    bool listed_ = false;
    std::string openPort_;
    MidiCallback callback_ = nullptr;
    void* user_ = nullptr;
    bool ignore_[3] = {true, true, true};
};

class FakeMidiOut final : public MidiOut {
public:
    ~FakeMidiOut() override;
    unsigned getPortCount() override;
    std::string getPortName(unsigned i) override;
    void openPort(unsigned i, const std::string& ownPortName) override;
    void closePort() override;
    bool isPortOpen() const override;
    void sendMessage(const std::vector<unsigned char>* message) override;

    const std::string& id() const { return id_; }
    std::string openedPort() const;

private:
    friend class FakeMidiBackend;
    FakeMidiOut(FakeMidiBackend& backend, std::string id);

    FakeMidiBackend& backend_;
    std::string id_;
    mutable std::mutex mutex_;
    std::vector<std::string> listing_;
    bool listed_ = false;
    std::string openPort_;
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
    int nextIn_ = 1;
    int nextOut_ = 1;
};

} // namespace vplat
