#pragma once
// The program's one client of a JACK server, shared by the JACK audio output
// and the JACK MIDI inputs.
//
// With the MIDI input and the audio output in one client, the server runs
// that client after the instrument's client in each cycle (a connection
// orders them), and the client reads the period's MIDI before it renders the
// period. A note handed to the sound engine from the MIDI input's real-time
// intake therefore sounds in the period it arrived in.
//
// The client is made on first use (acquire) and closed when the last user
// lets its handle go. Each process call, in this order:
//   1. every attached MIDI input reads its port's events for the period;
//   2. the attached audio source renders the period.
// Users attach and detach on their own (controlling) thread; detaching
// returns only once the process thread no longer calls them.
//
// When the server goes away the client is dead for good: alive() turns
// false, process calls stop, and the next acquire() makes a fresh client.

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vplat {

class JackClient {
public:
    // Runs on the process thread: nothing in it may allocate, lock, log or
    // wait.
    struct MidiReader {
        virtual void readPeriod(jack_nframes_t frames) = 0;

    protected:
        ~MidiReader() = default;
    };
    struct AudioSource {
        virtual void renderPeriod(jack_nframes_t frames) = 0;

    protected:
        ~AudioSource() = default;
    };

    static constexpr const char* kClientName = "Velmora";
    static constexpr int kMaxMidiReaders = 32;

    // The live shared client, opening it (without starting a server) when
    // there is none; null when no server accepts it. The reason of a
    // failure is logged.
    static std::shared_ptr<JackClient> acquire();

    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    jack_client_t* handle() const { return client_; }
    bool alive() const { return alive_.load(std::memory_order_acquire); }
    jack_nframes_t sampleRate() const;
    jack_nframes_t bufferSize() const;

    // False when every reader slot is taken.
    bool attachMidiReader(MidiReader* reader);
    void detachMidiReader(MidiReader* reader);
    // Null detaches.
    void setAudioSource(AudioSource* source);

    // Returns once no process call that began before it is still running.
    void waitOutOfProcess() const;

    // Names of the ports of other clients of a type and direction, in the
    // server's order.
    std::vector<std::string> foreignPorts(const char* type, unsigned long flags) const;

private:
    JackClient() = default;
    bool open();
    static int process(jack_nframes_t frames, void* self);
    static void shutdown(jack_status_t code, const char* reason, void* self);

    jack_client_t* client_ = nullptr;
    std::atomic<bool> alive_{false};
    std::atomic<MidiReader*> readers_[kMaxMidiReaders] = {};
    std::atomic<AudioSource*> audio_{nullptr};
    // Set for the length of each process call; counts finished calls.
    std::atomic<bool> inProcess_{false};
    std::atomic<uint64_t> cycles_{0};
};

} // namespace vplat
