#pragma once
// Storage of heap events. Every MidiEvent made with new carries a one-word
// header in front of it naming where it lives: on its own in the heap, or in
// a block shared by the events one file read made. A read of many events
// then takes its event records a block at a time instead of one heap
// allocation each; a block is freed once its last event has been deleted,
// wherever that event has been moved to and on whichever thread. The byte
// vector of each message is the event's own as always.
//
// EventBlockScope marks the reading: while one exists on a thread, new
// events of that thread come from its blocks. Builds with the address
// sanitizer give every event its own allocation, so every misuse of a
// deleted event is still caught.

#include <cstddef>

namespace midistore {

void* allocateEvent(std::size_t size);
void releaseEvent(void* p) noexcept;

class EventBlockScope {
public:
    EventBlockScope();
    ~EventBlockScope();
    EventBlockScope(const EventBlockScope&) = delete;
    EventBlockScope& operator=(const EventBlockScope&) = delete;

private:
    void retire();

    EventBlockScope* m_outer;
    struct Block* m_block = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
    std::size_t m_handed = 0;
    friend void* allocateEvent(std::size_t size);
};

} // namespace midistore
