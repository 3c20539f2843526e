#pragma once
// Binasc: a line-oriented text notation in which every byte of a file can be
// written by hand (hex and binary bytes, decimal and floating-point numbers,
// characters, strings, variable-length quantities, tempo and pitch-bend
// words), and its conversions to and from bytes.
//
// The object holds only its five settings; no stream or buffer survives a
// call. Diagnostics go to the standard error stream; nothing is thrown.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

class Binasc {
public:
    Binasc() = default;

    // Settings (used by the bytes-to-text direction).
    int setBytes(int state);
    void setBytesOn();
    void setBytesOff();
    int getBytes() const;
    int setComments(int state);
    void setCommentsOn();
    void setCommentsOff();
    int getComments() const;
    int setMidi(int state);
    void setMidiOn();
    void setMidiOff();
    int getMidi() const;
    int setLineLength(int length);
    int getLineLength() const;
    int setLineBytes(int length);
    int getLineBytes() const;

    // Text to bytes. Each returns 1 when every word converted, 0 otherwise
    // (the bytes of the good words are written all the same). A quoted text
    // must close on its line, and one directly after a v length must give
    // that many bytes, by itself or with the words after it on the line.
    int writeToBinary(const std::string& outfile, const std::string& infile);
    int writeToBinary(const std::string& outfile, std::istream& input);
    int writeToBinary(std::ostream& out, const std::string& infile);
    int writeToBinary(std::ostream& out, std::istream& input);

    // Word processing: write the bytes and return 1, or report and return 0.
    int processLine(std::ostream& out, const std::string& input, int lineNumber);
    int getWord(std::string& word, const std::string& input, const std::string& terminators,
                int index);
    int processStringWord(std::ostream& out, const std::string& word, int lineNumber);
    int processAsciiWord(std::ostream& out, const std::string& word, int lineNumber);
    int processBinaryWord(std::ostream& out, const std::string& word, int lineNumber);
    int processDecimalWord(std::ostream& out, const std::string& word, int lineNumber);
    int processHexWord(std::ostream& out, const std::string& word, int lineNumber);
    int processVlvWord(std::ostream& out, const std::string& word, int lineNumber);
    int processMidiPitchBendWord(std::ostream& out, const std::string& word, int lineNumber);
    int processMidiTempoWord(std::ostream& out, const std::string& word, int lineNumber);

    // ---- Bytes to text: listings ------------------------------------------------
    // The style follows the flags: midi gives the commented Standard MIDI File
    // listing (outputStyleMidi), else bytes with comments the hex-and-character
    // rows (outputStyleBoth), bytes alone plain hex rows (outputStyleBinary),
    // and bytes off the printable words (outputStyleAscii). The hex, both and
    // (for well-formed files) MIDI listings convert back to the same bytes;
    // the MIDI listing quotes a text unless one of its bytes could not come
    // back from between quotes, and then lists it as hex bytes.
    int readFromBinary(const std::string& outfile, const std::string& infile);
    int readFromBinary(const std::string& outfile, std::istream& input);
    int readFromBinary(std::ostream& out, const std::string& infile);
    int readFromBinary(std::ostream& out, std::istream& input);

    int outputStyleAscii(std::ostream& out, std::istream& input);
    int outputStyleBinary(std::ostream& out, std::istream& input);
    int outputStyleBoth(std::ostream& out, std::istream& input);
    // Writes nothing unless the whole input lists; a truncated input fails.
    int outputStyleMidi(std::ostream& out, std::istream& input);

    // Lists one track event; trackBytes counts the bytes consumed, command is
    // the running status. Returns 1 while the track goes on, 0 after its
    // end-of-track, and -1 when the input ends inside the event.
    int readMidiEvent(std::ostream& out, std::istream& input, int& trackBytes, int& command);
    // One variable-length quantity of at most five bytes; -1 when the input
    // ends inside it, INT_MAX for a value beyond the int range.
    int getVLV(std::istream& input, int& trackBytes);
    // "C4" for key 60; a negative key gives only its octave number.
    static std::string keyToPitchName(int key);

    // Endian writers.
    static std::ostream& writeBigEndianShort(std::ostream& out, int16_t value);
    static std::ostream& writeLittleEndianShort(std::ostream& out, int16_t value);
    static std::ostream& writeBigEndianUShort(std::ostream& out, uint16_t value);
    static std::ostream& writeLittleEndianUShort(std::ostream& out, uint16_t value);
    static std::ostream& writeBigEndianLong(std::ostream& out, int64_t value);
    static std::ostream& writeLittleEndianLong(std::ostream& out, int64_t value);
    static std::ostream& writeBigEndianULong(std::ostream& out, uint64_t value);
    static std::ostream& writeLittleEndianULong(std::ostream& out, uint64_t value);
    static std::ostream& writeBigEndianFloat(std::ostream& out, float value);
    static std::ostream& writeLittleEndianFloat(std::ostream& out, float value);
    static std::ostream& writeBigEndianDouble(std::ostream& out, double value);
    static std::ostream& writeLittleEndianDouble(std::ostream& out, double value);

private:
    int m_bytes = 1;
    int m_comments = 0;
    int m_midi = 0;
    int m_lineLength = 75;
    int m_lineBytes = 25;
};
