/*
 * Turns the events of another JACK client's MIDI port into whole messages and passes them to
 * callbacks off the real-time thread. On the process thread readPeriod() feeds take(), which joins
 * split SysEx, and offer(), which filters, stamps, tries the intake and queues. The delivery
 * thread then runs deliver(), which calls either the input's callback or the intake's `handled`.
 * The controlling thread lists, opens and closes; what it shares with the other two while the port
 * is open is atomic, and the SysEx state is reset only before the reader is attached.
 */
#include "platform/JackMidiIn.h"

#include "platform/JackClient.h"
#include "platform/MidiDeliveryQueue.h"
#include "platform/MidiPortName.h"
#include "platform/PlatformLog.h"

#include <QDebug>

#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace vplat {

namespace {

// 65536 bytes, used both for the delivery queue and for the buffer that joins SysEx pieces; a
// split SysEx longer than this is counted as dropped.
constexpr size_t kQueueBytes = 1u << 16;
// Same-named ports of one client get a number: "RtMidi Input", "RtMidi Input 2".
constexpr int kMaxPortNameTries = JackClient::kMaxMidiReaders + 1;

constexpr unsigned char kSysExStart = 0xF0;
constexpr unsigned char kSysExEnd = 0xF7;

// 0xF8 to 0xFF may arrive in the middle of a SysEx without ending it, which is why take() asks.
bool isRealTimeByte(unsigned char b)
{
    return b >= 0xF8;
}

class JackMidiInput final : public MidiIn, private JackClient::MidiReader {
public:
    JackMidiInput()
        : delivery_([this](double stamp, std::vector<unsigned char>* message) { deliver(stamp, message, false); },
                    [this](double stamp, std::vector<unsigned char>* message) { deliver(stamp, message, true); },
                    [](uint64_t dropped) {
                        qCWarning(lcMidiPlatform)
                            << "MIDI input:" << dropped << "message(s) dropped, the delivery queue was full";
                    },
                    kQueueBytes),
          sysex_(kQueueBytes)
    {
    }

    ~JackMidiInput() override
    {
        // Callbacks are silenced first, so none runs into the caller's object while the port is
        // torn down.
        cancelCallback();
        closePort();
    }

    unsigned getPortCount() override
    {
        // Set even when no server answers: a later openPort() then works from the empty list and
        // reports the index as missing instead of listing again.
        listed_ = true;
        names_.clear();
        if (!holdClient())
            return 0;
        // A message source is an output port of another client. Skipped names leave no gap, so an
        // index means the same entry in getPortName() and openPort() until the next listing.
        for (std::string& name : client_->foreignPorts(JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput))
            if (!name.empty() && !isOwnMidiClientPort(name))
                names_.push_back(std::move(name));
        return static_cast<unsigned>(names_.size());
    }

    std::string getPortName(unsigned i) override { return i < names_.size() ? names_[i] : std::string(); }

    void openPort(unsigned i, const std::string& ownName) override
    {
        if (open_) {
            qCDebug(lcMidiPlatform) << "MIDI port already open:" << ownName.c_str();
            return;
        }
        // A port object that has never listed opens by the current list.
        if (!listed_)
            getPortCount();
        if (i >= names_.size()) {
            qCWarning(lcMidiPlatform) << "no MIDI port" << i << "to open";
            return;
        }
        if (!holdClient()) {
            qCWarning(lcMidiPlatform) << "opening MIDI port failed: no JACK server";
            return;
        }
        jack_client_t* c = client_->handle();
        const std::string& source = names_[i];
        // The listing may be stale: open only a source that still exists.
        if (!jack_port_by_name(c, source.c_str())) {
            qCWarning(lcMidiPlatform) << "MIDI port list changed, not opening" << source.c_str();
            return;
        }
        jack_port_t* port = registerPort(c, ownName);
        if (!port) {
            qCWarning(lcMidiPlatform) << "opening MIDI port failed: JACK refused the port" << ownName.c_str();
            return;
        }
        // The delivery thread runs and the SysEx and time state is reset before the reader is
        // attached; after that the process thread owns this state and may post at once.
        delivery_.start("velmora-midi");
        port_ = port;
        rate_ = double(client_->sampleRate());
        sysexLength_ = 0;
        inSysEx_ = false;
        sysexOverflow_ = false;
        haveLastFrame_ = false;
        if (!client_->attachMidiReader(this)) {
            qCWarning(lcMidiPlatform) << "opening MIDI port failed: too many MIDI inputs";
            abandon();
            return;
        }
        const int connected = jack_connect(c, source.c_str(), jack_port_name(port));
        if (connected != 0 && connected != EEXIST) {
            qCWarning(lcMidiPlatform) << "opening MIDI port failed: JACK did not connect" << source.c_str();
            // Undoes the registration, the attachment and the delivery thread. open_ is still
            // false, so a later closePort() only lets the client go.
            abandon();
            return;
        }
        open_ = true;
    }

    void closePort() override
    {
        if (open_) {
            abandon();
            open_ = false;
        }
        // The last user of the shared client closes it.
        client_.reset();
    }

    bool isPortOpen() const override { return open_; }

    void setCallback(MidiCallback callback, void* user) override
    {
        // The user is stored before the callback, so a delivery that loads the new callback finds
        // its user already there.
        user_.store(user);
        callback_.store(callback);
        delivering_.store(true);
    }

    void cancelCallback() override
    {
        callback_.store(nullptr);
        // Clearing callback_ alone would not stop the intake's `handled` callback; this flag holds
        // back both.
        delivering_.store(false);
        waitOutOfDelivery();
    }

    void ignoreTypes(bool sysex, bool timing, bool activeSensing) override
    {
        ignoreSysEx_.store(sysex);
        ignoreTiming_.store(timing);
        ignoreSensing_.store(activeSensing);
    }

    bool setRealtimeIntake(MidiIntakeFn intake, MidiCallback handled, void* user) override
    {
        // A removed intake leaves its `handled` in place for the messages
        // it handled that are still queued.
        const Intake* current = intake_.load();
        // Example: after an intake f with handled h and user u, a call with a null intake stores
        // {null, h, u}. New messages go to the callback, while queued ones that f took still reach
        // h.
        auto next = std::make_unique<Intake>(
            Intake{intake, intake ? handled : (current ? current->handled : nullptr),
                   intake ? user : (current ? current->user : nullptr)});
        intake_.store(next.get());
        // Records are kept while the input lives: the delivery thread may
        // be reading the previous one.
        intakes_.push_back(std::move(next));
        // Once this returns, no process call is still inside the previous intake, so the caller
        // may release what that intake used. Without a client there is no process call to wait
        // for.
        if (client_)
            client_->waitOutOfProcess();
        return true;
    }

private:
    struct Intake {
        MidiIntakeFn intake;
        MidiCallback handled;
        void* user;
    };

    // An open port stays with the client it was opened on, alive or not,
    // until closePort().
    bool holdClient()
    {
        // A closed input whose server went away swaps its dead client for a fresh one. A failed
        // acquire() leaves client_ null, so the next call tries again.
        if (!client_ || (!open_ && !client_->alive()))
            client_ = JackClient::acquire();
        return client_ != nullptr;
    }

    static jack_port_t* registerPort(jack_client_t* c, const std::string& ownName)
    {
        // For "RtMidi Input" it looks up "Velmora:RtMidi Input" when the client has that name,
        // then tries "RtMidi Input 2" and so on. The limit of 33 is one more than the reader
        // slots. The client's name is asked for because the server may have changed it to keep it
        // unique.
        for (int n = 1; n <= kMaxPortNameTries; ++n) {
            const std::string name = n == 1 ? ownName : ownName + " " + std::to_string(n);
            if (jack_port_by_name(c, (std::string(jack_get_client_name(c)) + ":" + name).c_str()))
                continue;
            if (jack_port_t* p = jack_port_register(c, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0))
                return p;
        }
        return nullptr;
    }

    // Takes the port off the process thread, then out of the server, then
    // stops the delivery thread: nothing is queued after it stops.
    void abandon()
    {
        // Also serves an open that failed before a slot was found: detaching a reader that holds
        // none changes no slot.
        if (client_) {
            client_->detachMidiReader(this);
            if (port_ && client_->alive())
                jack_port_unregister(client_->handle(), port_);
            else if (port_)
                qCWarning(lcMidiPlatform) << "MIDI input: the JACK server had gone away";
        }
        port_ = nullptr;
        delivery_.stop();
    }

    // Without the thread check, a callback that cancels itself would wait for its own end forever.
    void waitOutOfDelivery()
    {
        // A delivery that read the callback before the store may still be
        // running; wait until it has left (unless this is that delivery).
        if (std::this_thread::get_id() == deliveryThread_.load())
            return;
        while (inDelivery_.load() != 0)
            std::this_thread::yield();
    }

    // ---- delivery thread

    void deliver(double stamp, std::vector<unsigned char>* message, bool handled)
    {
        deliveryThread_.store(std::this_thread::get_id());
        // Counted before delivering_ is read. cancelCallback() does the reverse, clearing the flag
        // and then reading the count, so either this delivery sees the flag off or the cancel
        // waits for it.
        inDelivery_.fetch_add(1);
        if (delivering_.load()) {
            // The record in force now is used, not the one that took the message, hence the care
            // setRealtimeIntake() takes with `handled`. A message with no callback to go to is
            // discarded.
            if (!handled) {
                if (MidiCallback cb = callback_.load())
                    cb(stamp, message, user_.load());
            } else if (const Intake* in = intake_.load(); in && in->handled) {
                in->handled(stamp, message, in->user);
            }
        }
        inDelivery_.fetch_sub(1);
    }

    // ---- process thread: no allocation, lock, log or wait from here on

    void readPeriod(jack_nframes_t frames) override
    {
        void* buffer = jack_port_get_buffer(port_, frames);
        if (!buffer)
            return;
        // Event times are offsets into the period: a cycle starting at frame 48000 and an event
        // time of 64 give frame 48064.
        const jack_nframes_t cycleStart = jack_last_frame_time(client_->handle());
        const uint32_t count = jack_midi_get_event_count(buffer);
        for (uint32_t e = 0; e < count; ++e) {
            jack_midi_event_t event{};
            // Empty events must not get through, since take() reads the first and the last byte.
            if (jack_midi_event_get(&event, buffer, e) != 0 || event.size == 0 || !event.buffer)
                continue;
            take(event.buffer, event.size, cycleStart + event.time);
        }
    }

    void take(const unsigned char* bytes, size_t size, jack_nframes_t frame)
    {
        // Example: F0 7E 7F, then F8, then 09 01 F7. The first event starts a SysEx of 3 bytes, F8
        // is offered at once by itself, and the last event completes a message of 6 bytes.
        if (inSysEx_) {
            // A status byte other than a real-time one ends an unfinished
            // SysEx: the broken SysEx is discarded, and this event is a
            // message of its own.
            if (bytes[0] >= 0x80 && bytes[0] != kSysExEnd && !isRealTimeByte(bytes[0])) {
                inSysEx_ = false;
            } else if (size == 1 && isRealTimeByte(bytes[0])) {
                offer(bytes, size, frame);
                return;
            } else {
                append(bytes, size);
                if (bytes[size - 1] == kSysExEnd)
                    finishSysEx(frame);
                return;
            }
        }
        // A SysEx that is whole within one event skips the buffer and is offered as it is.
        if (bytes[0] == kSysExStart && bytes[size - 1] != kSysExEnd) {
            // The rest follows in the next events.
            inSysEx_ = true;
            sysexOverflow_ = false;
            sysexLength_ = 0;
            append(bytes, size);
            return;
        }
        offer(bytes, size, frame);
    }

    void append(const unsigned char* bytes, size_t size)
    {
        // Compares with the room left, which cannot wrap because sysexLength_ never exceeds the
        // buffer. With 65530 bytes held, 10 more do not fit in the 6 left; later pieces are then
        // skipped until the SysEx ends, so no message with a hole is offered.
        if (sysexOverflow_ || size > sysex_.size() - sysexLength_) {
            sysexOverflow_ = true;
            return;
        }
        std::memcpy(sysex_.data() + sysexLength_, bytes, size);
        sysexLength_ += size;
    }

    void finishSysEx(jack_nframes_t frame)
    {
        inSysEx_ = false;
        if (sysexOverflow_)
            delivery_.countDropped();
        else
            offer(sysex_.data(), sysexLength_, frame);
        sysexLength_ = 0;
    }

    bool ignored(unsigned char status) const
    {
        // Relaxed loads are enough: each flag stands alone, and no other data depends on seeing it
        // change.
        if (status == kSysExStart)
            return ignoreSysEx_.load(std::memory_order_relaxed);
        if (status == 0xF1 || status == 0xF8)
            return ignoreTiming_.load(std::memory_order_relaxed);
        if (status == 0xFE)
            return ignoreSensing_.load(std::memory_order_relaxed);
        return false;
    }

    void offer(const unsigned char* bytes, size_t size, jack_nframes_t frame)
    {
        // Ignored messages leave lastFrame_ alone, so the next stamp covers the whole time since
        // the last message that passed the filter.
        if (ignored(bytes[0]))
            return;
        // Seconds since the previous message, 0 for the first one.
        const double stamp = haveLastFrame_ && rate_ > 0 ? double(jack_nframes_t(frame - lastFrame_)) / rate_ : 0.0;
        lastFrame_ = frame;
        haveLastFrame_ = true;
        // Asked before the intake runs, so the intake does not act on a message that has no room
        // in the queue for its `handled` call.
        if (!delivery_.fits(size)) {
            delivery_.countDropped();
            return;
        }
        bool handled = false;
        const Intake* in = intake_.load();
        if (in && in->intake)
            handled = in->intake(in->user, bytes, size);
        delivery_.post(stamp, bytes, size, handled);
    }

    std::shared_ptr<JackClient> client_;
    jack_port_t* port_ = nullptr;
    bool open_ = false;
    bool listed_ = false;
    std::vector<std::string> names_;

    MidiDeliveryThread delivery_;
    std::atomic<MidiCallback> callback_{nullptr};
    std::atomic<void*> user_{nullptr};
    // Starts true so that messages the intake took are delivered even when no callback was ever
    // set.
    std::atomic<bool> delivering_{true};
    std::atomic<int> inDelivery_{0};
    std::atomic<std::thread::id> deliveryThread_{};

    // Points at the newest record in intakes_, which owns it.
    std::atomic<const Intake*> intake_{nullptr};
    std::vector<std::unique_ptr<Intake>> intakes_;

    std::atomic<bool> ignoreSysEx_{true};
    std::atomic<bool> ignoreTiming_{true};
    std::atomic<bool> ignoreSensing_{true};

    // Process thread only (reset while the input is not attached).
    std::vector<unsigned char> sysex_;
    size_t sysexLength_ = 0;
    bool inSysEx_ = false;
    bool sysexOverflow_ = false;
    // Frame times are 32-bit and wrap; the unsigned difference in offer() stays right across that.
    // From 4294967040 to 224 is 480 frames, or 0.01 s at 48000.
    jack_nframes_t lastFrame_ = 0;
    bool haveLastFrame_ = false;
    double rate_ = 0.0;
};

} // namespace

// Needs no server: the shared client is first acquired when the input lists or opens ports.
std::unique_ptr<MidiIn> makeJackMidiIn()
{
    return std::make_unique<JackMidiInput>();
}

} // namespace vplat
