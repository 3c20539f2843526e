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
#include <ostream>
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
    // text and converted first. A file read by name must be a regular file
    // of at most kMaxFileBytes; anything else is refused with a report and
    // gives 0, and a name that cannot be opened gives 0 without one.
    static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(64) << 20;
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

    // ---- Writing ----------------------------------------------------------------
    // As a Standard MIDI File: format 0 for a single track list, else 1; no
    // running status; every track closed by exactly one end-of-track. Each
    // answers 1, or 0 when the lists are out of time order (a negative delta),
    // when a file cannot be opened or the stream fails; the reason goes to the
    // standard error stream. The lists are never changed by writing.
    int write(const char* filename);
    int write(const std::string& filename);
    int write(std::ostream& out);
    // The file's bytes as hex text, width values a line (0: one line without
    // a line end; below 0: 25).
    int writeHex(const char* filename, int width = 25);
    int writeHex(const std::string& filename, int width = 25);
    int writeHex(std::ostream& out, int width = 25);
    // The file's bytes as a binasc listing, without and with comments.
    int writeBinasc(const char* filename);
    int writeBinasc(const std::string& filename);
    int writeBinasc(std::ostream& out);
    int writeBinascWithComments(const char* filename);
    int writeBinascWithComments(const std::string& filename);
    int writeBinascWithComments(std::ostream& out);

    // Variable-length quantities: writeVLValue appends one to five bytes
    // (bits above 35 are lost); makeVLV writes one to four bytes at the start
    // of buffer (room for 4 needed) and returns their number, reporting values
    // below 0 or of 2^28 and more and writing the single byte 0 for them.
    static void writeVLValue(long value, std::vector<unsigned char>& out);
    static int makeVLV(unsigned char* buffer, int number);

    static std::ostream& writeBigEndianUShort(std::ostream& out, uint16_t value);
    static std::ostream& writeLittleEndianUShort(std::ostream& out, uint16_t value);
    static std::ostream& writeBigEndianShort(std::ostream& out, int16_t value);
    static std::ostream& writeLittleEndianShort(std::ostream& out, int16_t value);
    static std::ostream& writeBigEndianULong(std::ostream& out, uint64_t value);
    static std::ostream& writeLittleEndianULong(std::ostream& out, uint64_t value);
    static std::ostream& writeBigEndianLong(std::ostream& out, int64_t value);
    static std::ostream& writeLittleEndianLong(std::ostream& out, int64_t value);
    static std::ostream& writeBigEndianFloat(std::ostream& out, float value);
    static std::ostream& writeLittleEndianFloat(std::ostream& out, float value);
    static std::ostream& writeBigEndianDouble(std::ostream& out, double value);
    static std::ostream& writeLittleEndianDouble(std::ostream& out, double value);

    // ---- Editing ----------------------------------------------------------------
    // Event adders append at the end of the track (not sorted into place) with
    // the tick as given, and answer the new event's index, or -1 for a track
    // that does not exist. They invalidate the time map.
    int addEvent(int track, int tick, std::vector<unsigned char>& midiData);
    // Keeps the event's tick, track, seconds, seq and bytes; goes to the track
    // its track field names, or to list 0 when the tracks are joined.
    int addEvent(MidiEvent& event);
    int addMetaEvent(int track, int tick, int type, std::vector<unsigned char>& metaData);
    int addMetaEvent(int track, int tick, int type, const char* metaData);
    int addCopyright(int track, int tick, const std::string& text);
    int addTrackName(int track, int tick, const std::string& text);
    int addInstrumentName(int track, int tick, const std::string& text);
    int addLyric(int track, int tick, const std::string& text);
    int addMarker(int track, int tick, const std::string& text);
    int addCue(int track, int tick, const std::string& text);
    int addTempo(int track, int tick, double beatsPerMinute);
    int addNoteOn(int track, int tick, int channel, int key, int velocity);
    int addNoteOff(int track, int tick, int channel, int key, int velocity);
    int addNoteOff(int track, int tick, int channel, int key);
    int addController(int track, int tick, int channel, int number, int value);
    int addPatchChange(int track, int tick, int channel, int patch);
    int addTimbre(int track, int tick, int channel, int patch);
    // amount -1.0 .. 1.0 (held there; NaN is the centre); channel held to 0..15.
    int addPitchBend(int track, int tick, int channel, double amount);

    // Tracks. Invalid indices change nothing.
    int addTrack();
    int addTrack(int count);
    void deleteTrack(int track);
    // Merges track2 into track1 (they must differ); the merged list is sorted.
    void mergeTracks(int track1, int track2);
    void allocateEvents(int track, int count);
    void sortTrack(MidiEventList& list);
    void sortTracks();
    // Splits a joined file by the events' track fields (nothing when a field
    // lies outside 0..65535, or fewer than two tracks result).
    void splitTracks();
    // Joins, then gives track 0 the meta and system events and track c+1 the
    // events of channel c.
    void splitTracksByChannel();
    int getTrackCountAsType1();
    int getSplitTrack(int track, int index);
    int getSplitTrack(int index);
    // The division must be 1..65535; other values are refused.
    void setTicksPerQuarterNote(int ticks);
    void setTPQ(int ticks);
    // The SMPTE division of 25 frames of 40 ticks: 1000 ticks a second.
    void setMillisecondTicks();

    int linkNotePairs();
    int linkEventPairs();
    void clearLinks();

    // ---- Time map -----------------------------------------------------------------
    // Building fills every event's seconds field from the tempo messages (120
    // beats a minute until the first; a tempo applies from the next later
    // tick) and never rearranges the tracks. The division is taken as ticks
    // per quarter note, SMPTE words included. Queries build the map when it
    // is stale and answer -1 (-1.0) outside it, for an empty map, or for a
    // division of 0.
    void buildTimeMap();
    void doTimeAnalysis();
    double getTimeInSeconds(int track, int index);
    double getTimeInSeconds(int tick);
    int getAbsoluteTickTime(double seconds);
    double linearSecondInterpolationAtTick(int tick);
    int linearTickInterpolationAtSecond(double seconds);
    double getTotalTimeInSeconds();
    int getTotalTimeInTicks();
    double getTotalTimeInQuarters();
    // Comparators of two TickTime entries, by tick and by seconds.
    static int ticksearch(const void* a, const void* b);
    static int secondsearch(const void* a, const void* b);

private:
    // The parse itself, over the whole input held in memory.
    int readBytes(const unsigned char* data, size_t size);
    template <typename Source>
    int parse(Source& src);
    // The whole input: a Standard MIDI File, or binasc text to convert.
    int readData(const std::vector<unsigned char>& bytes);
    // The next `length` bytes of a stream, the same way.
    int readKnown(std::streambuf& buf, uint64_t length);

    // Writing and editing.
    // Replaces the named file with the content only once it is complete.
    int saveToFile(const char* filename, const std::string& content);
    bool hasTrack(int track) const;
    int appendMessage(int track, int tick, const std::vector<unsigned char>& bytes);
    // One stretch of constant tempo of the time map, from its first tick on.
    struct TempoSegment {
        int tick = 0;
        double seconds = 0.0;
        double secondsPerTick = 0.0;
    };

    std::vector<MidiEventList*> m_tracks;
    int m_ticksPerQuarterNote = 120;
    int m_trackCount = 1;
    int m_trackState = 0;  // 0 split, 1 joined
    int m_tickState = 1;   // 1 absolute, 0 delta
    std::vector<char> m_fileName;
    int m_timeMapValid = 0;
    std::vector<TickTime> m_timeMap;
    // Built with the map: every map entry's seconds are its segment's start
    // plus its distance times the segment's rate, so a query at any tick is
    // one short search away.
    std::vector<TempoSegment> m_tempoSegments;
    int m_readStatus = 1;
};

// Event order for qsort: tick, then seq, then kind (metas, other messages,
// note-offs, note-ons, end-of-track). Each argument points at a MidiEvent*.
int eventcompare(const void* a, const void* b);

// The commented binasc listing of the file.
std::ostream& operator<<(std::ostream& out, MidiFile& file);
