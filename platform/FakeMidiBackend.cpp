/*
 * Simulates MIDI ports in memory: the backend keeps the port names, a log of calls and the sent
 * messages, and the ports it creates call back into it, so it must outlive them. An incoming
 * message goes through deliverFrom() to the inputs open on that port, then straight to the
 * callback or, with a real-time intake set, through offer() and a queue to deliverQueued(). An
 * outgoing message is stored with the clock's time and handed to the sinks of its port. Ports and
 * backend have separate mutexes, and log lines are recorded after the port's own is released.
 */
#include "platform/FakeMidiBackend.h"

#include "platform/FakePacer.h"
#include "platform/MidiPortName.h"

#include <algorithm>

namespace vplat {

// ---- what inputs and outputs share ----

template <class Port>
FakeMidiPort<Port>::~FakeMidiPort()
{
    // Takes the raw pointer out of the backend's lists, so later inputs() and outputs() calls do
    // not return a destroyed port; a list copied earlier still holds it.
    backend_.forget(this);
    backend_.record(id_ + " delete");
}

template <class Port>
unsigned FakeMidiPort<Port>::getPortCount()
{
    // Fetched before mutex_ is taken, so the backend's lock is not requested while this port's is
    // held.
    std::vector<std::string> names = currentNames();
    std::lock_guard<std::mutex> lock(mutex_);
    // getPortName() and openPort() index this snapshot, not the live list: after listing A and B,
    // index 1 still means B even if the backend now has only B.
    listing_ = std::move(names);
    listed_ = true;
    return static_cast<unsigned>(listing_.size());
}

template <class Port>
std::string FakeMidiPort<Port>::getPortName(unsigned i)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return i < listing_.size() ? listing_[i] : std::string();
}

template <class Port>
void FakeMidiPort<Port>::openPort(unsigned i, const std::string&)
{
    // A port object that has never listed opens by the current list.
    if (!listed_)
        getPortCount();
    std::string line;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second open is only logged; the port stays on its first name until closePort().
        if (!openPort_.empty())
            line = id_ + " open again";
        else if (i < listing_.size()) {
            // The stored name doubles as the open state, so an empty name counts as closed.
            openPort_ = listing_[i];
            line = id_ + " open " + std::to_string(i) + " " + openPort_;
        } else
            line = id_ + " open failed " + std::to_string(i);
    }
    backend_.record(line);
}

template <class Port>
void FakeMidiPort<Port>::closePort()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        openPort_.clear();
    }
    // Lets an input drop what is still queued, so those messages do not turn up after the port is
    // opened again.
    closed();
    backend_.record(id_ + " close");
}

template <class Port>
bool FakeMidiPort<Port>::isPortOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !openPort_.empty();
}

template <class Port>
std::string FakeMidiPort<Port>::openedPort() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openPort_;
}

// The member templates are defined in this source file, so these instantiations provide the code
// that other files link against.
template class FakeMidiPort<MidiIn>;
template class FakeMidiPort<MidiOut>;

// ---- inputs ----

std::vector<std::string> FakeMidiIn::currentNames() const { return backend_.inputNames(); }

void FakeMidiIn::setCallback(MidiCallback callback, void* user)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = callback;
        user_ = user;
    }
    backend_.record(id_ + " callback");
}

void FakeMidiIn::cancelCallback()
{
    {
        // Callbacks run with mutex_ held, so this waits for a running one to end, and callback_ is
        // not called with the old user pointer afterwards. For the same reason a callback must not
        // call methods of its own input that lock mutex_.
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = nullptr;
        user_ = nullptr;
    }
    backend_.record(id_ + " cancel");
}

void FakeMidiIn::ignoreTypes(bool sysex, bool timing, bool activeSensing)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ignore_[0] = sysex;
        ignore_[1] = timing;
        ignore_[2] = activeSensing;
    }
    backend_.record(id_ + " ignore " + std::to_string(sysex) + " " + std::to_string(timing) + " "
                    + std::to_string(activeSensing));
}

// The caller must hold mutex_, as the fields are read without locking. The filters look at the
// first byte only: with timing ignored, 0xF8 and 0xF1 are refused while 0xFA passes.
bool FakeMidiIn::takesIn(const std::vector<unsigned char>& message) const
{
    // A callback is required even when a real-time intake is set.
    if (openPort_.empty() || !callback_ || message.empty())
        return false;
    const unsigned char status = message.front();
    if (ignore_[0] && status == 0xF0)
        return false;
    if (ignore_[1] && (status == 0xF8 || status == 0xF1))
        return false;
    if (ignore_[2] && status == 0xFE)
        return false;
    return true;
}

bool FakeMidiIn::deliver(std::vector<unsigned char> message)
{
    if (hasRealtimeIntake()) {
        {
            // Held for the check alone, because offer() and deliverQueued() lock mutex_
            // themselves.
            std::lock_guard<std::mutex> lock(mutex_);
            if (!takesIn(message))
                return false;
        }
        offer(std::move(message));
        // Drains the whole queue, so messages left by earlier offer() calls arrive first and also
        // count towards a true result.
        return deliverQueued() > 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!takesIn(message))
        return false;
    callback_(0.0, &message, user_);
    return true;
}

bool FakeMidiIn::setRealtimeIntake(MidiIntakeFn intake, MidiCallback handled, void* user)
{
    if (!realtime_)
        return false;
    {
        // The intake runs under this mutex, so once the swap is done the old intake is no longer
        // being called.
        std::lock_guard<std::mutex> lock(intakeMutex_);
        intake_ = intake;
        // Turning the intake off clears its handler and user pointer too. Messages already queued
        // keep the pair they were taken with, so that user object must stay valid until they are
        // delivered or dropped.
        handled_ = intake ? handled : nullptr;
        intakeUser_ = intake ? user : nullptr;
    }
    backend_.record(id_ + (intake ? " intake" : " intake off"));
    return true;
}

bool FakeMidiIn::hasRealtimeIntake() const
{
    std::lock_guard<std::mutex> lock(intakeMutex_);
    return intake_ != nullptr;
}

void FakeMidiIn::setIntakeScope(void (*enter)(), void (*leave)())
{
    std::lock_guard<std::mutex> lock(intakeMutex_);
    scopeEnter_ = enter;
    scopeLeave_ = leave;
}

bool FakeMidiIn::offer(std::vector<unsigned char> message)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!takesIn(message))
            return false;
    }
    // A null handler sends the message to the ordinary callback when the queue is drained; one
    // that the intake takes carries the intake's handler instead.
    Offered item{std::move(message), nullptr, nullptr};
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(intakeMutex_);
        if (intake_) {
            if (scopeEnter_)
                scopeEnter_();
            taken = intake_(intakeUser_, item.bytes.data(), item.bytes.size());
            if (scopeLeave_)
                scopeLeave_();
        }
        if (taken) {
            item.handled = handled_;
            item.user = intakeUser_;
        }
    }
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Queued whether taken or not, which keeps both kinds in one order. False can therefore mean
    // either a filtered message or one waiting for the ordinary callback.
    queue_.push_back(std::move(item));
    return taken;
}

int FakeMidiIn::deliverQueued()
{
    // Held for the whole drain, so two threads draining at once cannot deliver messages out of
    // order.
    std::lock_guard<std::mutex> order(deliveryMutex_);
    int delivered = 0;
    for (;;) {
        Offered item;
        {
            // Released before mutex_ is taken, so the two locks are not nested and the queue is
            // free while a callback runs.
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (queue_.empty())
                break;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // The port may have closed since the message was queued; it is then dropped without being
        // counted.
        if (openPort_.empty())
            continue;
        if (item.handled)
            item.handled(0.0, &item.bytes, item.user);
        else if (callback_)
            callback_(0.0, &item.bytes, user_);
        else
            continue;
        ++delivered;
    }
    return delivered;
}

size_t FakeMidiIn::queued() const
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    return queue_.size();
}

void FakeMidiIn::closed()
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.clear();
}

// ---- outputs ----

std::vector<std::string> FakeMidiOut::currentNames() const { return backend_.outputNames(); }

void FakeMidiOut::sendMessage(const std::vector<unsigned char>* message)
{
    if (!message || message->empty())
        return;
    // Works on a copy of the name, so the port's lock is free while sinks run. A message sent on a
    // closed port is discarded without a log line.
    const std::string port = openedPort();
    if (port.empty())
        return;
    backend_.sendFrom(*this, port, *message);
}

// ---- backend ----

FakeMidiBackend::~FakeMidiBackend() = default;

void FakeMidiBackend::setInputPorts(std::vector<std::string> names)
{
    // Affects later listings only; ports already open keep their name and stay open.
    std::lock_guard<std::mutex> lock(mutex_);
    inputNames_ = std::move(names);
}

void FakeMidiBackend::setOutputPorts(std::vector<std::string> names)
{
    std::lock_guard<std::mutex> lock(mutex_);
    outputNames_ = std::move(names);
}

void FakeMidiBackend::setRealtimeInputs(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    realtimeInputs_ = on;
}

void FakeMidiBackend::setClock(const FakePacer* pacer)
{
    // The pacer is borrowed and must live as long as messages are sent with it; with null they are
    // stamped 0.
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = pacer;
}

void FakeMidiBackend::setSink(const std::string& port, Sink sink)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Sinks add up instead of replacing each other: two set for one port both get each message, in
    // the order they were added.
    sinks_.emplace_back(port, std::move(sink));
}

std::vector<std::string> FakeMidiBackend::log() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

void FakeMidiBackend::clearLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

std::vector<FakeMidiBackend::Sent> FakeMidiBackend::sent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

void FakeMidiBackend::clearSent()
{
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.clear();
}

int FakeMidiBackend::deliverFrom(const std::string& port, const std::vector<unsigned char>& message)
{
    int taken = 0;
    // Iterates over a copy with the backend unlocked, since callbacks may send or record through
    // it. No input may be destroyed during the loop. With two inputs open on the port and one
    // filtering the message, the result is 1.
    for (FakeMidiIn* in : inputs())
        if (in->openedPort() == port && in->deliver(message))
            ++taken;
    return taken;
}

std::vector<FakeMidiIn*> FakeMidiBackend::inputs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return inputs_;
}

std::vector<FakeMidiOut*> FakeMidiBackend::outputs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return outputs_;
}

std::unique_ptr<MidiIn> FakeMidiBackend::createIn(const std::string& clientName, unsigned)
{
    std::unique_ptr<FakeMidiIn> in;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The counter only rises, so a destroyed input's id is not given to a later one and log
        // lines stay distinct.
        in.reset(new FakeMidiIn(*this, "in" + std::to_string(nextIn_++), realtimeInputs_));
        inputs_.push_back(in.get());
        // Appended directly because record() would lock mutex_ a second time.
        log_.push_back(in->id() + " create " + clientName);
    }
    return in;
}

std::unique_ptr<MidiOut> FakeMidiBackend::createOut(const std::string& clientName)
{
    std::unique_ptr<FakeMidiOut> out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        out.reset(new FakeMidiOut(*this, "out" + std::to_string(nextOut_++)));
        outputs_.push_back(out.get());
        log_.push_back(out->id() + " create " + clientName);
    }
    return out;
}

bool FakeMidiBackend::portMatches(const std::string& portName, const std::string& deviceName) const
{
    return midiPortMatches(portName, deviceName);
}

void FakeMidiBackend::record(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(line);
}

std::vector<std::string> FakeMidiBackend::inputNames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return inputNames_;
}

std::vector<std::string> FakeMidiBackend::outputNames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return outputNames_;
}

void FakeMidiBackend::sendFrom(const FakeMidiOut& out, const std::string& port,
                               const std::vector<unsigned char>& message)
{
    std::vector<Sink> sinks;
    int64_t now = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Read once, so the stored entry and the sinks get the same time.
        now = clock_ ? clock_->nowMs() : 0;
        sent_.push_back({out.id(), port, message, now});
        for (const auto& s : sinks_)
            if (s.first == port)
                sinks.push_back(s.second);
    }
    // Outside the lock: a sink may answer straight into an input.
    for (const Sink& sink : sinks)
        sink(message, now);
}

void FakeMidiBackend::forget(const MidiPort* port)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The base pointer does not tell inputs from outputs, so both lists are searched; the one
    // without the port stays unchanged.
    inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), port), inputs_.end());
    outputs_.erase(std::remove(outputs_.begin(), outputs_.end(), port), outputs_.end());
}

} // namespace vplat
