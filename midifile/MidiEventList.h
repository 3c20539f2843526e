#pragma once
// One track: an ordered list of heap-allocated events that the list owns.
// Pointers are stored so that sorting and moving events between lists move
// pointers, not events.

#include "midifile/MidiEvent.h"

#include <vector>

class MidiEventList {
public:
    MidiEventList();
    MidiEventList(const MidiEventList& other);
    MidiEventList(MidiEventList&& other) noexcept;
    ~MidiEventList();

    MidiEventList& operator=(MidiEventList other);

    // Indices are preconditions: 0 .. size()-1.
    MidiEvent& operator[](int index);
    const MidiEvent& operator[](int index) const;
    MidiEvent& getEvent(int index);
    const MidiEvent& getEvent(int index) const;
    MidiEvent& back();
    const MidiEvent& back() const;
    MidiEvent& last();
    const MidiEvent& last() const;
    MidiEvent** data();

    int size() const;
    int getSize() const;
    void reserve(int count);
    void clear();

    // Append a new, unlinked copy; return its index.
    int append(MidiEvent& event);
    int push(MidiEvent& event);
    int push_back(MidiEvent& event);
    // Append the pointer itself; the list takes ownership.
    int push_back_no_copy(MidiEvent* event);
    // Empty the list without deleting the events.
    void detach();

    int linkNotePairs();
    int linkEventPairs();
    void clearLinks();

    friend void swap(MidiEventList& a, MidiEventList& b) noexcept { a.m_events.swap(b.m_events); }

private:
    friend class MidiFile;
    // The reader creates its lists empty and reserves per track from what
    // the input can hold.
    struct NoReserve {};
    explicit MidiEventList(NoReserve) {}

    std::vector<MidiEvent*> m_events;
};
