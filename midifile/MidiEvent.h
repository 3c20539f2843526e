#pragma once
// A MIDI message placed in time: tick (absolute or delta, as the owning
// file's tick state says), the track it came from, its time in seconds, its
// position in the file (seq) and an optional partner event (note-on with its
// note-off, switch-controller on with its off).
//
// Links are never owned. Destroying or overwriting a linked event also clears
// the partner's link back to it, so no event is ever left pointing at freed
// memory.

#include "midifile/EventStorage.h"
#include "midifile/MidiMessage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MidiEvent : public MidiMessage {
public:
    MidiEvent() = default;
    explicit MidiEvent(int command);
    MidiEvent(int command, int p1);
    MidiEvent(int command, int p1, int p2);
    MidiEvent(int tick, int track, std::vector<unsigned char>& message);
    MidiEvent(const MidiEvent& other);
    ~MidiEvent();

    // Events made with new live where midifile/EventStorage.h places them.
    static void* operator new(std::size_t size) { return midistore::allocateEvent(size); }
    static void operator delete(void* p) noexcept { midistore::releaseEvent(p); }

    MidiEvent& operator=(const MidiEvent& other);
    MidiEvent& operator=(const MidiMessage& other);
    MidiEvent& operator=(const std::vector<unsigned char>& bytes);
    MidiEvent& operator=(const std::vector<char>& bytes);
    MidiEvent& operator=(const std::vector<int>& bytes);

    void clearVariables();

    void linkEvent(MidiEvent* other);
    void linkEvent(MidiEvent& other);
    void unlinkEvent();
    MidiEvent* getLinkedEvent() const;
    bool isLinked() const;
    int getTickDuration() const;
    double getDurationInSeconds() const;

    int tick = 0;
    int track = 0;
    double seconds = 0.0;
    int seq = 0;

private:
    // Clears our link, and the partner's when it points back at us.
    void dropLink();
    // Where an event made with new lives (midifile/EventStorage.h). It
    // sits in what would be padding after seq, so it costs no space.
    std::uint32_t m_home = midistore::claimHome(this);
    MidiEvent* m_link = nullptr;
};
