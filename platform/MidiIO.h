#pragma once
// MIDI ports as the device link sees them: the few port operations it needs,
// behind an interface of our own so that the engine runs over the system's
// MIDI services in use and over scripted fakes in tests.
//
// Contract every implementation keeps:
// - no exception leaves any call; a failure leaves the port closed and is
//   written to the debug log;
// - a new input drops SysEx, timing and active-sensing messages until
//   ignoreTypes() says otherwise;
// - openPort() on a port that is already open leaves it open and only warns;
// - isPortOpen() is true exactly while an openPort() has succeeded and no
//   closePort() followed;
// - once closePort() or cancelCallback() has returned, the callback is not
//   running and is not called again for that port.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vplat {

// Called on the input's own delivery thread with one complete message (a
// SysEx message whole, from F0 to F7). It is never a real-time thread of the
// MIDI services: over JACK the messages are handed from the process thread
// to a thread of ours ("velmora-midi") through a preallocated ring.
using MidiCallback = void (*)(double stamp, std::vector<unsigned char>* message, void* user);

// Called on the input's real-time thread with each message as it arrives,
// before the message is queued for the delivery thread. Over JACK, when the
// program's audio output runs in the same JACK client, it is called before
// that client renders the period the message arrived in, so whatever it
// hands to the sound engine sounds in that period. It must not allocate,
// lock, log or wait. It returns true when it has already handled the
// message's sound: the message then reaches the `handled` callback on the
// delivery thread instead of the input's callback, in its place among the
// other messages. It is only called when the message is sure to be queued,
// so a message it handled is never dropped.
using MidiIntakeFn = bool (*)(void* user, const unsigned char* bytes, size_t count);

struct MidiPort {
    virtual ~MidiPort() = default;
    virtual unsigned getPortCount() = 0;
    // Name of port i of the last getPortCount() listing; empty when out of range.
    virtual std::string getPortName(unsigned i) = 0;
    virtual void openPort(unsigned i, const std::string& ownPortName) = 0;
    virtual void closePort() = 0;
    virtual bool isPortOpen() const = 0;
};

struct MidiIn : MidiPort {
    virtual void setCallback(MidiCallback callback, void* user) = 0;
    virtual void cancelCallback() = 0;
    virtual void ignoreTypes(bool sysex, bool timing, bool activeSensing) = 0;
    // Installs the real-time intake, or removes it with a null `intake`; once
    // the call has returned the old intake is not running and is not called
    // again. False when this input has no real-time thread of its own (every
    // message then goes to the callback as before).
    virtual bool setRealtimeIntake(MidiIntakeFn intake, MidiCallback handled, void* user)
    {
        (void)intake;
        (void)handled;
        (void)user;
        return false;
    }
};

struct MidiOut : MidiPort {
    // Dropped when the port is not open.
    virtual void sendMessage(const std::vector<unsigned char>* message) = 0;
};

struct MidiBackend {
    virtual ~MidiBackend() = default;
    virtual std::unique_ptr<MidiIn> createIn(const std::string& clientName, unsigned queueLimit) = 0;
    virtual std::unique_ptr<MidiOut> createOut(const std::string& clientName) = 0;
    // Whether a listed port belongs to the device of that name.
    virtual bool portMatches(const std::string& portName, const std::string& deviceName) const = 0;
    // What carries the ports ("ALSA sequencer", "JACK", "no MIDI", "fake").
    virtual const char* name() const = 0;
};

// The MIDI services the backends can sit on.
enum class MidiApi { AlsaSequencer, Jack, None };

// The services in order of preference: the ALSA sequencer when it can be
// opened; otherwise JACK when a server is running; otherwise none, where the
// backend lists no ports and the program runs without a device.
MidiApi choosePlatformMidiApi();
bool alsaSequencerAvailable();
bool jackServerRunning();

// A backend over one service; MidiApi::None gives the dead backend.
std::unique_ptr<MidiBackend> createMidiBackend(MidiApi api);
// createMidiBackend(choosePlatformMidiApi()).
std::unique_ptr<MidiBackend> createPlatformMidiBackend();

} // namespace vplat
