/*
 * Implements how an event is copied, destroyed and paired with a partner, on top of the message
 * bytes it inherits. Copies take over tick, track, seconds and seq but not the link, and both
 * assignment and destruction go through dropLink first, so a partner loses its pointer before this
 * event changes or goes away. Durations are read across the link, from the partner's tick and
 * seconds.
 */
#include "midifile/MidiEvent.h"

#include "midifile/EventStorage.h"

#include <cmath>
#include <cstdlib>

MidiEvent::MidiEvent(int command) : MidiMessage(command) {}
MidiEvent::MidiEvent(int command, int p1) : MidiMessage(command, p1) {}
MidiEvent::MidiEvent(int command, int p1, int p2) : MidiMessage(command, p1, p2) {}

MidiEvent::MidiEvent(int tickValue, int trackValue, std::vector<unsigned char>& message)
    : MidiMessage(message), tick(tickValue), track(trackValue)
{
}

// The storage place and the link are left to their member initializers: the copy claims its own
// slot and starts unlinked. Copying m_home would make the delete compute a wrong block address.
MidiEvent::MidiEvent(const MidiEvent& other)
    : MidiMessage(other), tick(other.tick), track(other.track), seconds(other.seconds), seq(other.seq)
{
}


MidiEvent::~MidiEvent()
{
    dropLink();
    tick = -1;
    track = -1;
    clear();
    // operator delete runs after the destructor, when m_home can no longer be read, so the place
    // is handed over here.
    midistore::noteDying(this, m_home);
}

// Events of 64-bit builds fill their block slots without a gap.
static_assert(sizeof(void*) != 8 || sizeof(MidiEvent) == 56, "MidiEvent grew past its slot size");

MidiEvent& MidiEvent::operator=(const MidiEvent& other)
{
    if (this == &other)
        return *this;
    dropLink();
    MidiMessage::operator=(other);
    tick = other.tick;
    track = other.track;
    seconds = other.seconds;
    seq = other.seq;
    return *this;
}

MidiEvent& MidiEvent::operator=(const MidiMessage& other)
{
    // Compared as messages, because other may be this very event seen through its base;
    // clearVariables would then wipe its tick and track.
    if (static_cast<const MidiMessage*>(this) == &other)
        return *this;
    clearVariables();
    MidiMessage::operator=(other);
    return *this;
}

MidiEvent& MidiEvent::operator=(const std::vector<unsigned char>& bytes)
{
    clearVariables();
    setMessage(bytes);
    return *this;
}

MidiEvent& MidiEvent::operator=(const std::vector<char>& bytes)
{
    clearVariables();
    setMessage(bytes);
    return *this;
}

MidiEvent& MidiEvent::operator=(const std::vector<int>& bytes)
{
    clearVariables();
    setMessage(bytes);
    return *this;
}

void MidiEvent::clearVariables()
{
    dropLink();
    tick = 0;
    track = 0;
    seconds = 0.0;
    seq = 0;
}

void MidiEvent::dropLink()
{
    if (m_link && m_link != this && m_link->m_link == this)
        m_link->m_link = nullptr;
    m_link = nullptr;
}

void MidiEvent::linkEvent(MidiEvent* other)
{
    if (!other)
        return;
    // Both events leave earlier partners first. If A is paired with B and is now linked to C, B
    // ends up unlinked.
    other->unlinkEvent();
    unlinkEvent();
    m_link = other;
    other->m_link = this;
}

void MidiEvent::linkEvent(MidiEvent& other) { linkEvent(&other); }

void MidiEvent::unlinkEvent()
{
    // Follow the chain, clearing each link before moving on, so a pair is
    // cleared on both sides and a cycle cannot loop.
    MidiEvent* next = m_link;
    m_link = nullptr;
    while (next && next->m_link) {
        MidiEvent* after = next->m_link;
        next->m_link = nullptr;
        next = after;
    }
}

MidiEvent* MidiEvent::getLinkedEvent() const { return m_link; }
bool MidiEvent::isLinked() const { return m_link != nullptr; }

int MidiEvent::getTickDuration() const
{
    if (!m_link)
        return 0;
    // Widened first, since the difference of two int ticks can overflow. Either partner may ask:
    // ticks 0 and 480 give 480 from both sides.
    const long long d = static_cast<long long>(m_link->tick) - tick;
    const long long a = d < 0 ? -d : d;
    return a > 2147483647LL ? 2147483647 : static_cast<int>(a);
}

double MidiEvent::getDurationInSeconds() const
{
    if (!m_link)
        return 0.0;
    return std::fabs(m_link->seconds - seconds);
}
