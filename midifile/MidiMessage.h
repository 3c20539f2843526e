#pragma once
// One MIDI message held as its raw bytes, exactly as they stand in a track
// after the delta time: the status (command) byte first, then the data bytes.
//
// The message *is* its byte vector: callers use size(), operator[], resize()
// and push_back() directly. Setters store the low 8 bits of their arguments
// unchanged; only the builders (makeNoteOn and its kin) mask data bytes to
// 7 bits. Getters answer -1 (or -1.0) for a message they do not apply to.
// Standard library only; nothing is thrown or reported.

#include <string>
#include <vector>

class MidiMessage : public std::vector<unsigned char> {
public:
    MidiMessage() = default;
    explicit MidiMessage(int command);
    MidiMessage(int command, int p1);
    MidiMessage(int command, int p1, int p2);
    MidiMessage(const std::vector<unsigned char>& bytes);
    MidiMessage(const std::vector<char>& bytes);
    MidiMessage(const std::vector<int>& bytes);
    MidiMessage(const MidiMessage&) = default;
    MidiMessage(MidiMessage&&) noexcept = default;
    ~MidiMessage() = default;

    MidiMessage& operator=(const MidiMessage&) = default;
    MidiMessage& operator=(MidiMessage&&) noexcept = default;
    MidiMessage& operator=(const std::vector<unsigned char>& bytes);
    MidiMessage& operator=(const std::vector<char>& bytes);
    MidiMessage& operator=(const std::vector<int>& bytes);

    void setMessage(const std::vector<unsigned char>& bytes);
    void setMessage(const std::vector<char>& bytes);
    void setMessage(const std::vector<int>& bytes);

    // Size and command byte.
    void setSize(int size);
    int getSize() const;
    int setSizeToCommand();
    int resizeToCommand();
    int getCommandByte() const;
    int getP0() const;
    int getCommandNibble() const;
    int getChannelNibble() const;
    int getChannel() const;
    void setCommandByte(int value);
    void setCommand(int value);
    void setCommand(int command, int p1);
    void setCommand(int command, int p1, int p2);
    void setCommandNibble(int value);
    void setChannelNibble(int value);
    void setChannel(int value);
    void setParameters(int p1);
    void setParameters(int p1, int p2);

    // Data bytes.
    int getP1() const;
    int getP2() const;
    int getP3() const;
    void setP0(int value);
    void setP1(int value);
    void setP2(int value);
    void setP3(int value);
    int getKeyNumber() const;
    int getVelocity() const;
    void setKeyNumber(int value);
    void setVelocity(int value);

    // Predicates; an empty message answers false to all.
    bool isMeta() const;
    bool isMetaMessage() const;
    bool isEndOfTrack() const;
    bool isTempo() const;
    bool isNoteOn() const;
    bool isNoteOff() const;
    bool isNote() const;
    bool isAftertouch() const;
    bool isController() const;
    bool isTimbre() const;
    bool isPatchChange() const;
    bool isPressure() const;
    bool isPitchbend() const;
    int getMetaType() const;

    // Tempo (0xFF 0x51 0x03 and a 24-bit microseconds-per-quarter number).
    int getTempoMicro() const;
    int getTempoMicroseconds() const;
    double getTempoSeconds() const;
    double getTempoBPM() const;
    double getTempoTPS(int ticksPerQuarterNote) const;
    double getTempoSPT(int ticksPerQuarterNote) const;
    // A bpm of 0, below 0 or not finite leaves the message as it is.
    void setMetaTempo(double bpm);
    void setTempo(double bpm);

    // Builders: each replaces the whole message.
    void makeNoteOn(int channel, int key, int velocity);
    void makeNoteOff(int channel, int key, int velocity);
    void makeNoteOff(int channel, int key);
    void makeNoteOff();
    void makeController(int channel, int number, int value);
    void makePatchChange(int channel, int patch);
    void makeTimbre(int channel, int patch);
    void makeMetaMessage(int type, const std::string& text);
    void makeCopyright(const std::string& text);
    void makeTrackName(const std::string& text);
    void makeInstrumentName(const std::string& text);
    void makeLyric(const std::string& text);
    void makeMarker(const std::string& text);
    void makeCue(const std::string& text);

    // Enharmonic spelling carried in the low two velocity bits of a
    // sounding note-on; base7 is 7 * octave + letter (C 0 .. B 6).
    void setSpelling(int base7, int accidental);
    void getSpelling(int& base7, int& accidental) const;
};
