#pragma once
// A whole Standard MIDI File in memory: one MidiEventList per track, the time
// division, and the two arrangement states (tracks split or joined into one
// list; ticks absolute or delta).
//
// Problems are reported as lines on the standard error stream and by the
// read status; nothing is thrown. Operations answer 1 (done) or 0 (failed).

#include "midifile/MidiEventList.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class MidiFile {
public:
    // One entry of the tick-to-seconds map.
    struct TickTime {
        int tick = 0;
        double seconds = 0.0;
    };

    MidiFile();
    explicit MidiFile(const char* filename);
    explicit MidiFile(const std::string& filename);
    explicit MidiFile(std::istream& input);
    MidiFile(const MidiFile& other);
    MidiFile(MidiFile&& other) noexcept;
    ~MidiFile();

    MidiFile& operator=(MidiFile other);
    friend void swap(MidiFile& a, MidiFile& b) noexcept;

    // Reading. A stream that does not begin with 'M' is taken to be binasc
    // text and converted first.
    int read(const char* filename);
    int read(const std::string& filename);
    int read(std::istream& input);
    int status() const;

    void setFilename(const char* name);
    void setFilename(const std::string& name);
    const char* getFilename() const;

    // Tracks and events; indices are preconditions.
    int getNumTracks() const;
    int getTrackCount() const;
    int size() const;
    MidiEventList& operator[](int track);
    const MidiEventList& operator[](int track) const;
    MidiEvent& getEvent(int track, int index);
    const MidiEvent& getEvent(int track, int index) const;
    int getEventCount(int track) const;
    int getNumEvents(int track) const;
    int getTicksPerQuarterNote() const;
    int getTPQ() const;

    // States and conversions.
    int getTickState() const;
    bool isAbsoluteTicks() const;
    bool isDeltaTicks() const;
    int getTrackState() const;
    bool hasJoinedTracks() const;
    bool hasSplitTracks() const;
    void absoluteTicks();
    void deltaTicks();
    void joinTracks();
    void markSequence();
    void clearSequence();
    void clear();
    void erase();
    void clear_no_deallocate();

    // Low-level readers over a stream (big-endian, as the file stores them).
    int readByte(std::istream& input);
    uint64_t readLittleEndian4Bytes(std::istream& input);
    uint16_t readLittleEndian2Bytes(std::istream& input);
    uint64_t readVLValue(std::istream& input);
    static uint64_t unpackVLV(unsigned char a = 0, unsigned char b = 0, unsigned char c = 0,
                              unsigned char d = 0, unsigned char e = 0);
    int extractMidiData(std::istream& input, std::vector<unsigned char>& message,
                        unsigned char& runningCommand);

private:
    // The parse itself, over the whole input held in memory.
    int readBytes(const unsigned char* data, size_t size);

    std::vector<MidiEventList*> m_tracks;
    int m_ticksPerQuarterNote = 120;
    int m_trackCount = 1;
    int m_trackState = 0;  // 0 split, 1 joined
    int m_tickState = 1;   // 1 absolute, 0 delta
    std::vector<char> m_fileName;
    int m_timeMapValid = 0;
    std::vector<TickTime> m_timeMap;
    int m_readStatus = 1;
};

// Event order for qsort: tick, then seq, then kind (metas, other messages,
// note-offs, note-ons, end-of-track). Each argument points at a MidiEvent*.
int eventcompare(const void* a, const void* b);
