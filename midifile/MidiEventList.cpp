/*
 * Holds one track as a vector of event pointers, deletes the events it holds, and pairs note-ons
 * with note-offs and switch-controller ons with offs. Copying the list makes new, unlinked events,
 * while moving, swapping and detaching only pass pointers along and leave events and links alone.
 * Pairing is one walk in stored order, so an off can only meet an on that stands before it in the
 * same list.
 */
#include "midifile/MidiEventList.h"

#include <cassert>
#include <utility>

MidiEventList::MidiEventList() { m_events.reserve(1000); }

MidiEventList::MidiEventList(const MidiEventList& other)
{
    m_events.reserve(other.m_events.size());
    for (const MidiEvent* event : other.m_events)
        m_events.push_back(new MidiEvent(*event));
}

MidiEventList::MidiEventList(MidiEventList&& other) noexcept : m_events(std::move(other.m_events))
{
    other.m_events.clear();
}

MidiEventList::~MidiEventList() { clear(); }

// The parameter is already a copy or a moved list, so a swap is enough. The old events are deleted
// with the parameter, and self-assignment needs no check.
MidiEventList& MidiEventList::operator=(MidiEventList other)
{
    m_events.swap(other.m_events);
    return *this;
}

MidiEvent& MidiEventList::operator[](int index)
{
    assert(index >= 0 && index < size());
    return *m_events[static_cast<size_t>(index)];
}

const MidiEvent& MidiEventList::operator[](int index) const
{
    assert(index >= 0 && index < size());
    return *m_events[static_cast<size_t>(index)];
}

MidiEvent& MidiEventList::getEvent(int index) { return (*this)[index]; }
const MidiEvent& MidiEventList::getEvent(int index) const { return (*this)[index]; }

MidiEvent& MidiEventList::back()
{
    assert(!m_events.empty());
    return *m_events.back();
}

const MidiEvent& MidiEventList::back() const
{
    assert(!m_events.empty());
    return *m_events.back();
}

MidiEvent& MidiEventList::last() { return back(); }
const MidiEvent& MidiEventList::last() const { return back(); }
MidiEvent** MidiEventList::data() { return m_events.data(); }

int MidiEventList::size() const { return static_cast<int>(m_events.size()); }
int MidiEventList::getSize() const { return size(); }

void MidiEventList::reserve(int count)
{
    if (count > 0 && static_cast<size_t>(count) > m_events.size()
        && static_cast<size_t>(count) > m_events.capacity())
        m_events.reserve(static_cast<size_t>(count));
}

void MidiEventList::clear()
{
    // Each destructor clears its partner's link back to it, so partners in
    // other lists are never left pointing at a deleted event.
    for (MidiEvent* event : m_events)
        delete event;
    m_events.clear();
}

int MidiEventList::append(MidiEvent& event) { return push_back(event); }
int MidiEventList::push(MidiEvent& event) { return push_back(event); }

int MidiEventList::push_back(MidiEvent& event)
{
    m_events.push_back(new MidiEvent(event));
    return static_cast<int>(m_events.size()) - 1;
}

// The event must come from new and belong to no other list, because clear deletes it.
int MidiEventList::push_back_no_copy(MidiEvent* event)
{
    m_events.push_back(event);
    return static_cast<int>(m_events.size()) - 1;
}

// The caller must hold the pointers elsewhere by now, as the track splitting does, or the events
// leak.
void MidiEventList::detach() { m_events.clear(); }

int MidiEventList::linkEventPairs() { return linkNotePairs(); }

// The result counts note pairs only; controller pairs are linked but not counted.
int MidiEventList::linkNotePairs()
{
    // The 18 switch controllers; every other controller is left alone.
    static const int kSwitches[18] = {64, 65, 66, 67, 68, 69, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 122};
    // Maps a controller number to its row in kSwitches, with -1 for the rest: 64 gives 0 and 80
    // gives 6.
    signed char switchIndex[128];
    for (int i = 0; i < 128; ++i)
        switchIndex[i] = -1;
    for (int i = 0; i < 18; ++i)
        switchIndex[kSwitches[i]] = static_cast<signed char>(i);

    enum { None, On, Off };
    struct SwitchState {
        int state = None;
        MidiEvent* pending = nullptr;
    };
    // One stack for each channel and key: channel 2, key 60 is at 2 * 128 + 60 = 316.
    std::vector<std::vector<MidiEvent*>> waiting(16 * 128);
    std::vector<SwitchState> switches(18 * 16);

    int pairs = 0;
    for (MidiEvent* event : m_events) {
        // Old links go first, so an event that finds no partner this time ends up unlinked.
        event->unlinkEvent();
        if (event->isNoteOn()) {
            const int key = (*event)[1];
            // A larger key would land in the next channel's stacks or, on channel 15, past the
            // end: 15 * 128 + 128 = 2048.
            if (key > 127)
                continue;
            waiting[static_cast<size_t>(event->getChannel() * 128 + key)].push_back(event);
        } else if (event->isNoteOff()) {
            const int key = (*event)[1];
            if (key > 127)
                continue;
            std::vector<MidiEvent*>& stack = waiting[static_cast<size_t>(event->getChannel() * 128 + key)];
            if (stack.empty())
                continue;
            // The latest open note closes first: after ons A and B on one key, the first off takes
            // B and the second takes A.
            MidiEvent* on = stack.back();
            stack.pop_back();
            on->linkEvent(event);
            ++pairs;
        } else if (event->isController()) {
            const int number = (*event)[1];
            if (number > 127 || switchIndex[number] < 0)
                continue;
            SwitchState& s = switches[static_cast<size_t>(switchIndex[number] * 16 + event->getChannel())];
            const bool on = (*event)[2] > 63;
            if (on) {
                // A repeated on is ignored, so values 100, 127, 0 link the first event with the
                // third.
                if (s.state != On) {
                    s.pending = event;
                    s.state = On;
                }
            } else if (s.state == On) {
                s.pending->linkEvent(event);
                s.pending = event;
                s.state = Off;
            }
        }
    }
    return pairs;
}

void MidiEventList::clearLinks()
{
    for (MidiEvent* event : m_events)
        event->unlinkEvent();
}
