/*
 * Turns a parsed MIDI file into sixteen note lists and one tempo, then answers which notes lie at
 * a tick or within a span of ticks. load() merges the tracks into one event list and walks it
 * twice, first for names and tempo, then for notes, and sorts each list by start. Both window
 * queries rely on that order to stop early. beginLoad() has to run before load(), because load()
 * sets the tempo only when it finds a usable one.
 */
#include "learn/LearnCore.h"

#include "midifile/MidiFile.h"

#include <algorithm>

namespace {

void say(const LearnCore::Log& log, const std::string& line)
{
    if (log)
        log(line);
}

// The text of a meta message: its data after the type and the
// variable-length length, clamped to the bytes the message holds.
std::string metaText(const MidiEvent& event)
{
    // Data begins after the status and type bytes. The length bytes hold seven bits each, highest
    // first, so 81 00 gives 1 * 128 + 0 = 128; at most four are read.
    size_t pos = 2;
    uint64_t length = 0;
    for (int i = 0; i < 4 && pos < event.size(); ++i) {
        const unsigned char b = event[pos++];
        length = (length << 7) | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    const size_t available = event.size() - std::min(pos, event.size());
    const size_t count = length < available ? static_cast<size_t>(length) : available;
    return std::string(event.begin() + static_cast<long>(pos), event.begin() + static_cast<long>(pos + count));
}

} // namespace

int LearnCore::listIndexOfTrack(int track)
{
    // Clamping before subtracting keeps the result within 0 to 15 for any track number, so load()
    // can index its lists with it directly; track 5 gives list 4.
    return std::clamp(track, 1, kListCount) - 1;
}

void LearnCore::beginLoad()
{
    // The note lists are not touched here; load() clears them. getCurrent() checks this flag and
    // returns a window without notes while it is false.
    m_loaded = false;
    m_tempo = kDefaultTempo;
}

bool LearnCore::load(MidiFile& file, const Log& log)
{
    m_ticksPerQuarter = file.getTicksPerQuarterNote();
    say(log, "tqp: " + std::to_string(m_ticksPerQuarter));
    // Joining has to come before file[0] is taken, as that list then holds the events of all
    // tracks; event.track still tells them apart below.
    file.joinTracks();
    const MidiEventList& events = file[0];
    const int count = events.size();

    // First pass: track names and the tempo.
    bool haveTempo = false;
    for (int i = 0; i < count; ++i) {
        const MidiEvent& event = events[i];
        if (!event.isMetaMessage())
            continue;
        if (event[1] == 0x03) {
            say(log, "track " + std::to_string(event.track) + " name:  " + metaText(event));
        } else if (event[1] == 0x51) {
            say(log, "got tempo meta");
            say(log, "tempo length: " + std::to_string(event[2]));
            // Status, type and length take one byte each, so three data bytes need a size of six.
            if (event.size() < 6)
                continue; // fewer than three data bytes
            // The tempo bytes are read as signed values, as the songs made
            // for this program expect.
            const int32_t sum = static_cast<int8_t>(event[3]) * 65536 + static_cast<int8_t>(event[4]) * 256
                + static_cast<int8_t>(event[5]);
            const uint32_t micro = static_cast<uint32_t>(sum);
            say(log, "msPQN: " + std::to_string(micro));
            // A first byte of 0x80 or more counts as negative and outweighs the other two, so such
            // an event ends here. Zero would also divide by zero below. A usable example is 07 A1
            // 20: 7 * 65536 - 95 * 256 + 32 = 434464, about 138.1 bpm.
            if (sum <= 0)
                continue; // no usable tempo
            const double bpm = 60000000.0 / micro;
            say(log, "realTempo: " + std::to_string(bpm));
            // The first usable tempo wins; later ones are only logged.
            if (!haveTempo) {
                haveTempo = true;
                m_tempo = bpm;
            }
        }
    }

    // Second pass: pair note-ons with their note-offs by list and key.
    struct Pending {
        bool active = false;
        uint32_t start = 0;
        uint8_t velocity = 0;
    };
    // One cell per list and key, at index * 128 + key: list 2 with key 60 uses cell 316. The
    // channel plays no part.
    std::vector<Pending> pending(static_cast<size_t>(kListCount) * 128);
    for (NoteList& list : m_lists) {
        list.notes.clear();
        list.highest = 0;
        list.lowest = 127;
    }
    for (int i = 0; i < count; ++i) {
        const MidiEvent& event = events[i];
        const bool on = event.isNoteOn();
        if (!on && !event.isNoteOff())
            continue;
        const int key = event[1];
        // A larger key would reach into the cells of the next list, or past the table for the last
        // one.
        if (key > 127)
            continue;
        const int index = listIndexOfTrack(event.track);
        Pending& cell = pending[static_cast<size_t>(index * 128 + key)];
        const uint32_t tick = static_cast<uint32_t>(event.tick);
        if (on) {
            // A second note-on for a held key replaces its start and velocity. A note enters a
            // list only at its note-off, so one still held at the end of the file is left out.
            cell.active = true;
            cell.start = tick;
            cell.velocity = event[2];
        } else if (cell.active) {
            cell.active = false;
            NoteList& list = m_lists[static_cast<size_t>(index)];
            list.lowest = std::min(list.lowest, key);
            list.highest = std::max(list.highest, key);
            list.notes.push_back(Note{cell.start, tick - cell.start, static_cast<uint8_t>(key), cell.velocity});
        }
    }

    say(log, "crawled midi: ");
    for (int index = 0; index < kListCount; ++index) {
        NoteList& list = m_lists[static_cast<size_t>(index)];
        // Notes were added as their note-offs came, so a long note can stand behind a short one
        // that began later. Equal starts keep their note-off order.
        std::stable_sort(list.notes.begin(), list.notes.end(), compareNotePredicate);
        if (list.notes.empty())
            continue;
        list.firstStart = list.notes.front().start;
        list.firstEnd = static_cast<uint32_t>(list.notes.front().start + list.notes.front().length);
        list.lastStart = list.notes.back().start;
        say(log, "track[" + std::to_string(index) + "] : " + std::to_string(list.notes.size()));
        say(log, "first note start: " + std::to_string(list.firstStart));
        say(log, "first note end: " + std::to_string(list.firstEnd));
        say(log, "last note start: " + std::to_string(list.lastStart));
    }
    m_loaded = true;
    return haveTempo;
}

MidiWindow LearnCore::getCurrent(uint32_t tick, int index) const
{
    MidiWindow window;
    window.from = tick;
    window.to = tick + kTolerance;
    if (!m_loaded || index < 0 || index >= kListCount)
        return window;
    const NoteList& list = m_lists[static_cast<size_t>(index)];
    window.lowest = list.lowest;
    window.highest = list.highest;
    if (list.notes.empty())
        return window;

    // Until the tolerance after the first note has passed, the first note
    // is shown, also before the song reaches it.
    if (static_cast<int64_t>(tick) - static_cast<int64_t>(kTolerance) <= static_cast<int64_t>(list.firstEnd)) {
        // With a first note ending at tick 480, this holds up to tick 487. The comparison is
        // signed because tick may be smaller than the tolerance.
        window.notes.push_back(list.notes.front());
        return window;
    }
    const uint64_t latestStart = uint64_t(tick) + kTolerance;
    for (const Note& note : list.notes) {
        if (note.start > latestStart)
            break; // sorted by start: no later note can start in time
        // A note from 960 to 1440 matches from tick 953 to tick 1446. The search ends at the first
        // match, so a chord gives one note. The sums are 64 bits wide so that they cannot wrap.
        if (uint64_t(note.start) + note.length + kTolerance > tick) {
            window.notes.push_back(note);
            break;
        }
    }
    return window;
}

MidiWindow LearnCore::getWindow(uint32_t from, uint32_t to, int index) const
{
    MidiWindow window;
    window.from = from;
    window.to = to;
    if (index < 0 || index >= kListCount)
        return window;
    const NoteList& list = m_lists[static_cast<size_t>(index)];
    window.lowest = list.lowest;
    window.highest = list.highest;
    for (const Note& note : list.notes) {
        if (note.start >= to)
            break;
        // Together with the test above this keeps each note that touches the span. For 480 to 960,
        // a note ending at 480 is in and one starting at 960 is out.
        if (uint64_t(note.start) + note.length >= from)
            window.notes.push_back(note);
    }
    return window;
}
