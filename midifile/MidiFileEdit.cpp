// MidiFile, editing: event adders, track operations, sorting, the time
// division, file-wide links, and the tick/seconds time map.
#include "midifile/MidiFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Bounds the lists splitTracks can create, since it makes one for every number up to the highest
// track field.
constexpr int kMaxTrackField = 0xFFFF;

// eventcompare expects pointers to event pointers, as qsort passes them, hence the addresses of
// the parameters.
bool before(const MidiEvent* a, const MidiEvent* b) { return eventcompare(&a, &b) < 0; }

// A double that is to become an int: finite and within range, else -1.
int checkedTick(double value)
{
    // Tested before the cast, because converting a NaN or an out-of-range double to int is
    // undefined.
    if (!std::isfinite(value) || value < static_cast<double>(INT_MIN) || value > static_cast<double>(INT_MAX))
        return -1;
    return static_cast<int>(value);
}

} // namespace

// ---- event adders -------------------------------------------------------------------

bool MidiFile::hasTrack(int track) const
{
    return track >= 0 && static_cast<size_t>(track) < m_tracks.size();
}

// The adders that build or receive raw bytes end here. The track is checked before anything is
// allocated, so a refused call leaves the file unchanged. The list takes ownership of the new
// event.
int MidiFile::appendMessage(int track, int tick, const std::vector<unsigned char>& bytes)
{
    if (!hasTrack(track))
        return -1;
    MidiEvent* event = new MidiEvent;
    event->setMessage(bytes);
    event->tick = tick;
    event->track = track;
    // Only marks the map as stale; the next query that needs it rebuilds it.
    m_timeMapValid = 0;
    return m_tracks[static_cast<size_t>(track)]->push_back_no_copy(event);
}

int MidiFile::addEvent(int track, int tick, std::vector<unsigned char>& midiData)
{
    return appendMessage(track, tick, midiData);
}

int MidiFile::addEvent(MidiEvent& event)
{
    // In a joined file the event goes to list 0 but keeps its track field, which splitTracks later
    // uses to sort it back into a list of its own. The caller keeps its event, as the list stores
    // a copy.
    const int target = hasJoinedTracks() ? 0 : event.track;
    if (!hasTrack(target))
        return -1;
    m_timeMapValid = 0;
    return m_tracks[static_cast<size_t>(target)]->push_back(event);
}

int MidiFile::addMetaEvent(int track, int tick, int type, std::vector<unsigned char>& metaData)
{
    // Checked first because makeVLV writes at most four bytes of seven bits each; this also keeps
    // the size within an int for the call below.
    if (metaData.size() >= (size_t(1) << 28))
        return -1; // no length field can say so
    // The message is 0xFF, the type, the length as a variable-length quantity, then the data. For
    // type 1 and 200 data bytes it starts FF 01 81 48, since 200 = 1 * 128 + 72.
    std::vector<unsigned char> bytes = {0xFF, static_cast<unsigned char>(type & 0x7F)};
    unsigned char length[4];
    const int lengthBytes = makeVLV(length, static_cast<int>(metaData.size()));
    bytes.insert(bytes.end(), length, length + lengthBytes);
    bytes.insert(bytes.end(), metaData.begin(), metaData.end());
    return appendMessage(track, tick, bytes);
}

int MidiFile::addMetaEvent(int track, int tick, int type, const char* metaData)
{
    std::vector<unsigned char> data;
    // A null pointer gives a meta event without data. The text ends at its first zero byte, so
    // data containing zeros needs the vector overload.
    if (metaData)
        data.assign(metaData, metaData + std::strlen(metaData));
    return addMetaEvent(track, tick, type, data);
}

namespace {

template <typename Build>
std::vector<unsigned char> built(Build build)
{
    // The bytes are made in a scratch message, so that no event exists until appendMessage has
    // accepted the track.
    MidiMessage message;
    build(message);
    return std::vector<unsigned char>(message.begin(), message.end());
}

} // namespace

int MidiFile::addCopyright(int track, int tick, const std::string& text)
{
    return appendMessage(track, tick, built([&](MidiMessage& m) { m.makeCopyright(text); }));
}

int MidiFile::addTrackName(int track, int tick, const std::string& text)
{
    return appendMessage(track, tick, built([&](MidiMessage& m) { m.makeTrackName(text); }));
}

int MidiFile::addInstrumentName(int track, int tick, const std::string& text)
{
    return appendMessage(track, tick, built([&](MidiMessage& m) { m.makeInstrumentName(text); }));
}

int MidiFile::addLyric(int track, int tick, const std::string& text)
{
    return appendMessage(track, tick, built([&](MidiMessage& m) { m.makeLyric(text); }));
}

int MidiFile::addMarker(int track, int tick, const std::string& text)
{
    return appendMessage(track, tick, built([&](MidiMessage& m) { m.makeMarker(text); }));
}

int MidiFile::addCue(int track, int tick, const std::string& text)
{
    return appendMessage(track, tick, built([&](MidiMessage& m) { m.makeCue(text); }));
}

int MidiFile::addTempo(int track, int tick, double beatsPerMinute)
{
    const std::vector<unsigned char> bytes = built([&](MidiMessage& m) { m.setTempo(beatsPerMinute); });
    if (bytes.empty())
        return -1; // a tempo of 0, below 0 or not finite has no message
    return appendMessage(track, tick, bytes);
}

int MidiFile::addNoteOn(int track, int tick, int channel, int key, int velocity)
{
    return appendMessage(track, tick, built([&](MidiMessage& m) { m.makeNoteOn(channel, key, velocity); }));
}

int MidiFile::addNoteOff(int track, int tick, int channel, int key, int velocity)
{
    return appendMessage(track, tick, built([&](MidiMessage& m) { m.makeNoteOff(channel, key, velocity); }));
}

int MidiFile::addNoteOff(int track, int tick, int channel, int key)
{
    return appendMessage(track, tick, built([&](MidiMessage& m) { m.makeNoteOff(channel, key); }));
}

int MidiFile::addController(int track, int tick, int channel, int number, int value)
{
    return appendMessage(track, tick,
                         built([&](MidiMessage& m) { m.makeController(channel, number, value); }));
}

int MidiFile::addPatchChange(int track, int tick, int channel, int patch)
{
    return appendMessage(track, tick, built([&](MidiMessage& m) { m.makePatchChange(channel, patch); }));
}

int MidiFile::addTimbre(int track, int tick, int channel, int patch)
{
    return addPatchChange(track, tick, channel, patch);
}

// The amount maps to 0..16383 with 8192 as the centre, and the extra half makes the later
// truncation round to the nearest value. An amount of 0 gives 8192, sent as data bytes 0 and 64;
// 0.5 gives 12288, sent as 0 and 96; 1.0 gives 16384.5, which is held at 16383.
int MidiFile::addPitchBend(int track, int tick, int channel, double amount)
{
    // Held within range as a double before it becomes an integer.
    double scaled = amount * 8192.0 + 8192.5;
    if (std::isnan(scaled))
        scaled = 8192.0;
    const int value = static_cast<int>(std::clamp(scaled, 0.0, 16383.0));
    // A channel outside 0..15 would change the kind of message: 0xE0 | 16 is 0xF0, no longer a
    // pitch bend.
    const int held = std::clamp(channel, 0, 15);
    return appendMessage(track, tick,
                         {static_cast<unsigned char>(0xE0 | held), static_cast<unsigned char>(value & 0x7F),
                          static_cast<unsigned char>(value >> 7)});
}

// ---- tracks -------------------------------------------------------------------------

int MidiFile::addTrack()
{
    MidiEventList* list = new MidiEventList;
    list->reserve(10000);
    m_tracks.push_back(list);
    return static_cast<int>(m_tracks.size()) - 1;
}

// Returns the index of the last track, not the first one added. A count of 0 or less adds nothing.
int MidiFile::addTrack(int count)
{
    for (int i = 0; i < count; ++i)
        addTrack();
    return static_cast<int>(m_tracks.size()) - 1;
}

void MidiFile::deleteTrack(int track)
{
    // The last remaining track cannot be deleted. After a deletion the tracks behind it move down
    // by one index.
    if (m_tracks.size() <= 1 || !hasTrack(track))
        return;
    delete m_tracks[static_cast<size_t>(track)];
    m_tracks.erase(m_tracks.begin() + track);
    m_timeMapValid = 0;
    m_timeMap.clear();
}

void MidiFile::mergeTracks(int track1, int track2)
{
    if (track1 == track2 || !hasTrack(track1) || !hasTrack(track2))
        return;
    // Delta ticks of two lists cannot be compared with each other, so the merge works on absolute
    // ticks and restores the delta state at the end.
    const bool wasDelta = isDeltaTicks();
    if (wasDelta)
        absoluteTicks();

    MidiEventList* merged = new MidiEventList;
    const MidiEventList& first = *m_tracks[static_cast<size_t>(track1)];
    const MidiEventList& second = *m_tracks[static_cast<size_t>(track2)];
    merged->reserve(first.size() + second.size());
    // The merged list is filled with copies, which start unlinked, so pairs in either track must
    // be linked again afterwards. The originals stay alive until the copies are complete.
    for (const MidiEvent* event : first.m_events)
        merged->push_back_no_copy(new MidiEvent(*event));
    for (const MidiEvent* event : second.m_events) {
        MidiEvent* copy = new MidiEvent(*event);
        copy->track = track1;
        merged->push_back_no_copy(copy);
    }
    sortTrack(*merged);

    // Slot track1 is replaced before track2 is erased, because the erase shifts the indices behind
    // it and both numbers refer to the old order.
    delete m_tracks[static_cast<size_t>(track1)];
    m_tracks[static_cast<size_t>(track1)] = merged;
    delete m_tracks[static_cast<size_t>(track2)];
    m_tracks.erase(m_tracks.begin() + track2);

    if (wasDelta)
        deltaTicks();
}

void MidiFile::allocateEvents(int track, int count)
{
    if (hasTrack(track))
        m_tracks[static_cast<size_t>(track)]->reserve(count);
}

void MidiFile::sortTrack(MidiEventList& list)
{
    // Ticks are compared as stored, so the list should hold absolute ticks; deltas would be
    // ordered by the size of their gaps. The sort is stable, and events that compare equal keep
    // their order.
    std::stable_sort(list.m_events.begin(), list.m_events.end(), before);
}

void MidiFile::sortTracks()
{
    for (MidiEventList* list : m_tracks)
        sortTrack(*list);
}

void MidiFile::splitTracks()
{
    if (!hasJoinedTracks())
        return;
    std::vector<MidiEvent*>& events = m_tracks[0]->m_events;
    if (events.empty())
        return;
    // Every track field is checked before anything changes, so a refused split leaves the joined
    // list intact.
    int highest = 0;
    for (const MidiEvent* event : events) {
        if (event->track < 0 || event->track > kMaxTrackField)
            return; // no list for such an event
        highest = std::max(highest, event->track);
    }
    // Numbers without events still get a list: track fields 0 and 2 give three lists, the middle
    // one empty.
    const int count = highest + 1;
    if (count < 2)
        return;

    // A delta tick in the joined list counts from the previous event of whatever track, so it
    // loses its meaning once its neighbours go elsewhere. The deltas are worked out anew for each
    // list below.
    const bool wasDelta = isDeltaTicks();
    if (wasDelta)
        absoluteTicks();
    std::vector<MidiEventList*> lists;
    lists.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        lists.push_back(new MidiEventList);
    // The pointers move, not the events, so links between events survive the split.
    for (MidiEvent* event : events)
        lists[static_cast<size_t>(event->track)]->push_back_no_copy(event);
    // The list must let go of its events before it is deleted, or its destructor would delete
    // those the new lists now hold. The events reference dies with it.
    m_tracks[0]->detach();
    delete m_tracks[0];
    m_tracks.erase(m_tracks.begin());
    m_tracks.insert(m_tracks.begin(), lists.begin(), lists.end());
    if (wasDelta)
        deltaTicks();
    m_trackState = 0;
}

void MidiFile::splitTracksByChannel()
{
    joinTracks();
    // Goes on only if the join took effect, since the code below takes everything from list 0.
    if (!hasJoinedTracks())
        return;
    std::vector<MidiEvent*>& events = m_tracks[0]->m_events;
    // Status bytes below 0xF0 carry the channel in their low four bits. Empty messages do not
    // count as channel events and go to track 0.
    auto isChannelEvent = [](const MidiEvent* e) { return !e->empty() && (*e)[0] < 0xF0; };
    int highest = -1;
    for (const MidiEvent* event : events) {
        if (isChannelEvent(event))
            highest = std::max(highest, (*event)[0] & 0x0F);
    }
    // One list for track 0 plus one for each channel up to the highest used: channel 9 as the
    // highest gives 11 lists. Without channel events there are still two, the second empty.
    const int count = highest < 0 ? 2 : highest + 2;

    const bool wasDelta = isDeltaTicks();
    if (wasDelta)
        absoluteTicks();
    std::vector<MidiEventList*> lists;
    for (int i = 0; i < count; ++i)
        lists.push_back(new MidiEventList);
    for (MidiEvent* event : events) {
        const int target = isChannelEvent(event) ? ((*event)[0] & 0x0F) + 1 : 0;
        lists[static_cast<size_t>(target)]->push_back_no_copy(event);
    }
    m_tracks[0]->detach();
    delete m_tracks[0];
    m_tracks.erase(m_tracks.begin());
    m_tracks.insert(m_tracks.begin(), lists.begin(), lists.end());
    if (wasDelta)
        deltaTicks();
    m_trackState = 0;
}

int MidiFile::getTrackCountAsType1()
{
    // A joined file answers with the highest track field plus one, counting numbers no event uses;
    // an empty joined list gives 1.
    if (!hasJoinedTracks())
        return getNumTracks();
    int highest = 0;
    for (const MidiEvent* event : m_tracks[0]->m_events)
        highest = std::max(highest, event->track);
    return highest + 1;
}

int MidiFile::getSplitTrack(int track, int index)
{
    // While the tracks are split, the track number comes back as given, and neither it nor the
    // index is checked.
    if (!hasJoinedTracks())
        return track;
    if (!hasTrack(track) || index < 0 || index >= m_tracks[static_cast<size_t>(track)]->size())
        return -1;
    return (*m_tracks[static_cast<size_t>(track)])[index].track;
}

int MidiFile::getSplitTrack(int index)
{
    if (!hasJoinedTracks())
        return 0;
    return getSplitTrack(0, index);
}

void MidiFile::setTicksPerQuarterNote(int ticks)
{
    // 0 would be divided by; the header field holds 16 bits.
    if (ticks < 1 || ticks > 0xFFFF)
        return;
    m_ticksPerQuarterNote = ticks;
    // Every time in the map depends on the division, so the map is dropped along with the old
    // value.
    m_timeMapValid = 0;
    m_timeMap.clear();
}

void MidiFile::setTPQ(int ticks) { setTicksPerQuarterNote(ticks); }

void MidiFile::setMillisecondTicks()
{
    // The high byte 0xE7 is -25 as a signed byte, the SMPTE frame rate, and the low byte 0x28 is
    // 40 ticks a frame.
    m_ticksPerQuarterNote = 0xE728;
    m_timeMapValid = 0;
    m_timeMap.clear();
}

// Each list is paired on its own, so a note-on and its note-off in different tracks stay unlinked.
int MidiFile::linkNotePairs()
{
    int pairs = 0;
    for (MidiEventList* list : m_tracks)
        pairs += list->linkNotePairs();
    return pairs;
}

int MidiFile::linkEventPairs() { return linkNotePairs(); }

void MidiFile::clearLinks()
{
    for (MidiEventList* list : m_tracks)
        list->clearLinks();
}

// ---- time map -----------------------------------------------------------------------

void MidiFile::buildTimeMap()
{
    // Emptied and marked stale before the division is tested, so after a refused build the queries
    // find an empty map and report failure.
    m_timeMap.clear();
    m_timeMapValid = 0;
    if (m_ticksPerQuarterNote <= 0)
        return; // no time without a division

    // The events in time order, their absolute ticks worked out aside: the
    // lists themselves are neither joined nor re-sorted.
    struct Timed {
        // Wider than the event's own tick, because a running sum of deltas can pass the range of
        // int.
        int64_t tick;
        MidiEvent* event;
    };
    std::vector<Timed> timed;
    size_t total = 0;
    for (const MidiEventList* list : m_tracks)
        total += list->m_events.size();
    timed.reserve(total);
    const bool absolute = isAbsoluteTicks();
    for (const MidiEventList* list : m_tracks) {
        int64_t tick = 0;
        for (size_t i = 0; i < list->m_events.size(); ++i) {
            MidiEvent* event = list->m_events[i];
            // Deltas are summed along each list: 10, 20, 30 become 10, 30, 60. The sum restarts
            // for each list.
            tick = absolute || i == 0 ? event->tick : tick + event->tick;
            timed.push_back({tick, event});
        }
    }
    // Stable, so events on the same tick stay in track and list order. This decides which of
    // several tempos on one tick comes last and holds.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.tick < b.tick; });

    // 120 beats a minute until the first tempo; a tempo applies from the
    // next later tick. Within a segment of one tempo each time is the
    // segment's start plus the distance times its rate.
    m_timeMap.reserve(timed.size() + 10);
    m_tempoSegments.clear();
    // At 120 beats a minute a quarter note lasts 0.5 seconds. Starting this segment at tick 0
    // guarantees that a search for any tick from 0 on finds a segment.
    m_tempoSegments.push_back({0, 0.0, 0.5 / m_ticksPerQuarterNote});
    double current = 0.0;
    for (const Timed& item : timed) {
        MidiEvent& event = *item.event;
        if (item.tick < 0 || item.tick > INT_MAX) {
            event.seconds = item.tick < 0 ? 0.0 : current;
            continue; // no entry can hold such a tick
        }
        // Events sharing a tick share one entry, so the ticks in the map strictly increase, which
        // the binary searches rely on.
        if (m_timeMap.empty() || item.tick > m_timeMap.back().tick) {
            const TempoSegment& segment = m_tempoSegments.back();
            // With division 100 and a change to 60 beats a minute at tick 200, that tick falls at
            // 200 * 0.005 = 1.0 second, and tick 300 at 1.0 + 100 * 0.01 = 2.0. Counting from the
            // segment's start keeps rounding errors from adding up event by event.
            current = segment.seconds + static_cast<double>(item.tick - segment.tick) * segment.secondsPerTick;
            TickTime entry;
            entry.tick = static_cast<int>(item.tick);
            entry.seconds = current;
            m_timeMap.push_back(entry);
        }
        event.seconds = current;
        // A tempo of 0 would stop time; it is passed over.
        if (event.isTempo() && event.getTempoMicro() > 0) {
            const double rate = event.getTempoSPT(m_ticksPerQuarterNote);
            // Changing the rate in place keeps one segment per tick; a tempo at tick 0 thus
            // replaces the default one.
            if (m_tempoSegments.back().tick == item.tick)
                m_tempoSegments.back().secondsPerTick = rate; // the last tempo of a tick holds
            else
                m_tempoSegments.push_back({static_cast<int>(item.tick), current, rate});
        }
    }
    m_timeMapValid = 1;
}

void MidiFile::doTimeAnalysis() { buildTimeMap(); }

double MidiFile::getTimeInSeconds(int track, int index)
{
    if (!hasTrack(track) || index < 0 || index >= m_tracks[static_cast<size_t>(track)]->size())
        return -1.0;
    return getTimeInSeconds((*m_tracks[static_cast<size_t>(track)])[index].tick);
}

double MidiFile::getTimeInSeconds(int tick)
{
    if (!m_timeMapValid)
        buildTimeMap();
    // Ticks before the first entry or after the last are refused, even though the segments could
    // give a time for them.
    if (m_timeMap.empty() || tick < m_timeMap.front().tick || tick > m_timeMap.back().tick)
        return -1.0;
    // The same sum that gave the map entries: exact at their ticks, and the
    // straight line between them elsewhere.
    auto next = std::upper_bound(m_tempoSegments.begin(), m_tempoSegments.end(), tick,
                                 [](int t, const TempoSegment& s) { return t < s.tick; });
    // There is a segment before next: the map holds no negative ticks, so tick is at least 0 here,
    // where the first segment starts.
    const TempoSegment& segment = *(next - 1);
    return segment.seconds + static_cast<double>(tick - segment.tick) * segment.secondsPerTick;
}

int MidiFile::getAbsoluteTickTime(double seconds)
{
    if (!m_timeMapValid)
        buildTimeMap();
    if (m_timeMap.empty() || std::isnan(seconds))
        return -1;
    // The search works because only positive tempos enter the map, so seconds never fall from one
    // entry to the next. An exact match returns the stored tick without interpolation.
    auto found = std::lower_bound(m_timeMap.begin(), m_timeMap.end(), seconds,
                                  [](const TickTime& e, double s) { return e.seconds < s; });
    if (found != m_timeMap.end() && found->seconds == seconds)
        return found->tick;
    return linearTickInterpolationAtSecond(seconds);
}

double MidiFile::linearSecondInterpolationAtTick(int tick)
{
    if (!m_timeMapValid)
        buildTimeMap();
    if (m_timeMap.empty() || tick < 0 || tick > m_timeMap.back().tick)
        return -1.0;
    // The last entry at or before the tick.
    auto next = std::upper_bound(m_timeMap.begin(), m_timeMap.end(), tick,
                                 [](int t, const TickTime& e) { return t < e.tick; });
    // The tick lies before the first entry, so there is nothing to interpolate from.
    if (next == m_timeMap.begin())
        return -1.0;
    const TickTime& at = *(next - 1);
    if (at.tick == tick || next == m_timeMap.end())
        return at.seconds;
    // With entries at tick 100 (0.5 s) and tick 300 (1.5 s), tick 150 gives 0.5 + 1.0 * 50 / 200 =
    // 0.75. A tempo change has an entry of its own, so the rate is constant between two
    // neighbours.
    return at.seconds
        + (next->seconds - at.seconds) * static_cast<double>(tick - at.tick)
        / static_cast<double>(next->tick - at.tick);
}

int MidiFile::linearTickInterpolationAtSecond(double seconds)
{
    if (!m_timeMapValid)
        buildTimeMap();
    if (m_timeMap.empty() || std::isnan(seconds) || seconds < 0.0 || seconds > m_timeMap.back().seconds)
        return -1;
    // Finds the first entry later than the given time, so the one before it is the last at or
    // before that time.
    auto next = std::upper_bound(m_timeMap.begin(), m_timeMap.end(), seconds,
                                 [](double s, const TickTime& e) { return s < e.seconds; });
    if (next == m_timeMap.begin())
        return -1;
    const TickTime& at = *(next - 1);
    if (at.seconds == seconds || next == m_timeMap.end())
        return at.tick;
    const double span = next->seconds - at.seconds;
    if (!(span > 0.0))
        return at.tick; // entries too close to tell apart
    // The reverse of the interpolation by tick, with the fraction cut off. With entries at tick
    // 100 (0.5 s) and tick 300 (1.5 s), 0.752 s gives about 150.4 and returns 150.
    const double tick = static_cast<double>(at.tick)
        + static_cast<double>(next->tick - at.tick) * (seconds - at.seconds) / span;
    return checkedTick(std::trunc(tick));
}

double MidiFile::getTotalTimeInSeconds()
{
    if (!m_timeMapValid)
        buildTimeMap();
    // Still stale after a build means the division was refused. A file without events builds a
    // valid, empty map and gets 0.0 instead.
    if (!m_timeMapValid)
        return -1.0;
    double total = 0.0;
    for (const MidiEventList* list : m_tracks) {
        // The build has filled the seconds of each event. The last event of a list stands for its
        // end, so each list should be in time order.
        if (!list->m_events.empty())
            total = std::max(total, list->m_events.back()->seconds);
    }
    return total;
}

int MidiFile::getTotalTimeInTicks()
{
    int64_t total = 0;
    const bool absolute = isAbsoluteTicks();
    for (const MidiEventList* list : m_tracks) {
        if (list->m_events.empty())
            continue;
        int64_t tick = 0;
        // An absolute list ends at its last event's tick, while a delta list needs the sum of all
        // its deltas: 10, 20, 30 end at 60. The longest track decides.
        if (absolute) {
            tick = list->m_events.back()->tick;
        } else {
            for (const MidiEvent* event : list->m_events)
                tick += event->tick;
        }
        total = std::max(total, tick);
    }
    // A sum of deltas may exceed int, so the result is capped at INT_MAX.
    return static_cast<int>(std::min<int64_t>(total, INT_MAX));
}

double MidiFile::getTotalTimeInQuarters()
{
    if (m_ticksPerQuarterNote <= 0)
        return -1.0;
    return static_cast<double>(getTotalTimeInTicks()) / m_ticksPerQuarterNote;
}

int MidiFile::ticksearch(const void* a, const void* b)
{
    const TickTime& x = *static_cast<const TickTime*>(a);
    const TickTime& y = *static_cast<const TickTime*>(b);
    // Compared rather than subtracted, since the difference of two ints can overflow.
    return x.tick < y.tick ? -1 : x.tick > y.tick ? 1 : 0;
}

int MidiFile::secondsearch(const void* a, const void* b)
{
    const TickTime& x = *static_cast<const TickTime*>(a);
    const TickTime& y = *static_cast<const TickTime*>(b);
    // A difference cast to int would call 0.25 and 0.75 equal, hence the comparisons.
    return x.seconds < y.seconds ? -1 : x.seconds > y.seconds ? 1 : 0;
}
