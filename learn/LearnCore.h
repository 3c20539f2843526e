#pragma once
// The learn-track logic without Qt: per-track note lists built from a read
// MIDI file, the song's tempo, and the note windows around a song position.
// LearnMidiPlayer wraps it for the application; the fuzz target drives it
// directly.

#include "learn/LearnTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MidiFile;

class LearnCore {
public:
    static constexpr int kListCount = 16;
    static constexpr double kDefaultTempo = 120.0;
    // Tolerance in ticks on either side of the song position.
    static constexpr uint32_t kTolerance = 7;

    struct NoteList {
        uint64_t firstStart = 0;
        uint64_t firstEnd = 0;
        uint64_t lastStart = 0;
        std::vector<Note> notes;
        int highest = 0;
        int lowest = 127;
    };

    using Log = std::function<void(const std::string&)>;

    // Starts a load: not loaded, and the tempo back at 120 bpm until the new
    // file gives a usable one.
    void beginLoad();

    // Builds the lists from a file that has been read successfully (the
    // tracks are joined here). Returns true when the file held a usable
    // tempo event; its tempo is then getTempo().
    bool load(MidiFile& file, const Log& log);

    MidiWindow getCurrent(uint32_t tick, int list) const;
    MidiWindow getWindow(uint32_t from, uint32_t to, int list) const;

    static bool compareNotePredicate(const Note& a, const Note& b) { return a.start < b.start; }
    // The list a file track's notes go to: tracks 0 and 1 share list 0,
    // tracks from 17 on go to list 15.
    static int listIndexOfTrack(int track);

    double getTempo() const { return m_tempo; }
    int getTicksPerQuarterNote() const { return m_ticksPerQuarter; }
    bool isLoaded() const { return m_loaded; }
    void setSongLength(uint32_t frames) { m_songLength = frames; }
    uint32_t getSongLength() const { return m_songLength; }
    const NoteList& list(int index) const { return m_lists[static_cast<size_t>(index)]; }

private:
    int m_ticksPerQuarter = 0;
    double m_tempo = kDefaultTempo;
    bool m_loaded = false;
    uint32_t m_songLength = 0;
    std::array<NoteList, kListCount> m_lists;
};
