/*
 * Holds one MIDI message as the bytes of the vector it derives from, and reads its meaning from
 * the length and the first byte. Setters cut their arguments to a byte or to seven bits and resize
 * the vector where needed; numeric getters answer -1 when the message is too short or of the wrong
 * kind. The note and tempo methods build on the predicates, so a message of the wrong length is
 * not treated as a note or tempo. Note spelling is kept in the two lowest bits of a note-on's
 * velocity, which makes setting it a small change to the velocity itself.
 */
#include "midifile/MidiMessage.h"

#include <cmath>
#include <cstdint>

namespace {

// low8 keeps a whole byte and serves raw access; low7 also clears the status bit, so the builders
// cannot produce a data byte that looks like a command.
unsigned char low8(int value) { return static_cast<unsigned char>(value & 0xFF); }
unsigned char low7(int value) { return static_cast<unsigned char>(value & 0x7F); }

// Going through int and the mask gives the same bytes whether char is signed or not: -1 becomes
// 0xFF.
template <typename T>
void assignLow8(std::vector<unsigned char>& target, const std::vector<T>& source)
{
    target.resize(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        target[i] = static_cast<unsigned char>(static_cast<int>(source[i]) & 0xFF);
}

// Letter (0 C .. 6 B), accidental and octave offset of each spelling, by
// pitch class and code (0 and 2 share the primary spelling).
struct Spelling {
    signed char letter;
    signed char accidental;
    signed char octave;
};
// Indexed by key % 12. These tables and the code tables below are inverses of each other, so a
// change to one needs the matching change in the other.
const Spelling kPrimary[12] = {{0, 0, 0},  {0, 1, 0},  {1, 0, 0}, {2, -1, 0}, {2, 0, 0}, {3, 0, 0},
                               {3, 1, 0},  {4, 0, 0},  {4, 1, 0}, {5, 0, 0},  {6, -1, 0}, {6, 0, 0}};
const Spelling kFlat[12] = {{1, -2, 0}, {1, -1, 0}, {2, -2, 0}, {3, -2, 0}, {3, -1, 0}, {4, -2, 0},
                            {4, -1, 0}, {5, -2, 0}, {5, -1, 0}, {6, -2, 0}, {0, -2, 1}, {0, -1, 1}};
const Spelling kSharp[12] = {{6, 1, -1}, {6, 2, -1}, {0, 2, 0}, {1, 1, 0}, {1, 2, 0}, {2, 1, 0},
                             {2, 2, 0},  {3, 2, 0},  {3, 3, 0}, {4, 2, 0}, {5, 1, 0}, {5, 2, 0}};

// Spelling code by letter group and accidental -2 .. +3.
const int kCodeCG[6] = {1, 1, 2, 2, 3, 0};
// D and A need code 3 already for a single sharp, because the primary spelling of those keys is E
// flat and B flat.
const int kCodeDA[6] = {1, 1, 2, 3, 3, 0};
const int kCodeEB[6] = {1, 2, 2, 3, 3, 0};
// F alone has a code for a triple sharp; the other letters fall back to 0, the primary spelling.
const int kCodeF[6] = {1, 1, 2, 2, 3, 3};

} // namespace

MidiMessage::MidiMessage(int command) : std::vector<unsigned char>(1, low8(command)) {}

MidiMessage::MidiMessage(int command, int p1)
{
    reserve(2);
    push_back(low8(command));
    push_back(low8(p1));
}

MidiMessage::MidiMessage(int command, int p1, int p2)
{
    reserve(3);
    push_back(low8(command));
    push_back(low8(p1));
    push_back(low8(p2));
}

MidiMessage::MidiMessage(const std::vector<unsigned char>& bytes) : std::vector<unsigned char>(bytes) {}
MidiMessage::MidiMessage(const std::vector<char>& bytes) { assignLow8(*this, bytes); }
MidiMessage::MidiMessage(const std::vector<int>& bytes) { assignLow8(*this, bytes); }

MidiMessage& MidiMessage::operator=(const std::vector<unsigned char>& bytes)
{
    setMessage(bytes);
    return *this;
}

MidiMessage& MidiMessage::operator=(const std::vector<char>& bytes)
{
    setMessage(bytes);
    return *this;
}

MidiMessage& MidiMessage::operator=(const std::vector<int>& bytes)
{
    setMessage(bytes);
    return *this;
}

void MidiMessage::setMessage(const std::vector<unsigned char>& bytes)
{
    // The base operator is named explicitly, since plain assignment to *this would come back here
    // through operator= without end.
    if (static_cast<const std::vector<unsigned char>*>(this) != &bytes)
        std::vector<unsigned char>::operator=(bytes);
}

void MidiMessage::setMessage(const std::vector<char>& bytes) { assignLow8(*this, bytes); }
void MidiMessage::setMessage(const std::vector<int>& bytes) { assignLow8(*this, bytes); }

// ---- size and command byte ------------------------------------------------

void MidiMessage::setSize(int size) { resize(size > 0 ? static_cast<size_t>(size) : 0); }
int MidiMessage::getSize() const { return static_cast<int>(size()); }

// Only shortens, never pads: a four-byte 0xC0 message is cut to 2, while a lone 0x90 stays at 1
// and 1 is returned. Empty messages, and those whose first byte is below 0x80 or from 0xF0 up, are
// left alone and give 0.
int MidiMessage::setSizeToCommand()
{
    if (empty() || (*this)[0] < 0x80 || (*this)[0] >= 0xF0)
        return 0;
    size_t expected = 3;
    switch ((*this)[0] & 0xF0) {
    case 0xC0:
    case 0xD0: expected = 2; break;
    default: expected = 3; break;
    }
    if (size() > expected)
        resize(expected);
    return static_cast<int>(size());
}

int MidiMessage::resizeToCommand() { return setSizeToCommand(); }

int MidiMessage::getCommandByte() const { return empty() ? -1 : (*this)[0]; }
int MidiMessage::getP0() const { return getCommandByte(); }
int MidiMessage::getCommandNibble() const { return empty() ? -1 : ((*this)[0] & 0xF0); }
int MidiMessage::getChannelNibble() const { return empty() ? -1 : ((*this)[0] & 0x0F); }
int MidiMessage::getChannel() const { return getChannelNibble(); }

void MidiMessage::setCommandByte(int value)
{
    if (empty())
        resize(1);
    (*this)[0] = low8(value);
}

void MidiMessage::setCommand(int value) { setCommandByte(value); }

// Sets the size to exactly 2, so later bytes of a longer message are lost.
void MidiMessage::setCommand(int command, int p1)
{
    resize(2);
    (*this)[0] = low8(command);
    (*this)[1] = low8(p1);
}

void MidiMessage::setCommand(int command, int p1, int p2)
{
    resize(3);
    (*this)[0] = low8(command);
    (*this)[1] = low8(p1);
    (*this)[2] = low8(p2);
}

void MidiMessage::setCommandNibble(int value)
{
    if (empty())
        resize(1);
    // Accepts the command as a nibble or in place: 9 and 0x90 both give 0x90. The channel bits
    // stay.
    const int high = value < 16 ? ((value * 16) & 0xF0) : (value & 0xF0);
    (*this)[0] = static_cast<unsigned char>(((*this)[0] & 0x0F) | high);
}

void MidiMessage::setChannelNibble(int value)
{
    if (empty())
        resize(1);
    (*this)[0] = static_cast<unsigned char>(((*this)[0] & 0xF0) | (value & 0x0F));
}

void MidiMessage::setChannel(int value) { setChannelNibble(value); }

// Keeps the command byte but fixes the size at 2; an empty message gets 0 as its command.
void MidiMessage::setParameters(int p1)
{
    resize(2);
    (*this)[1] = low8(p1);
}

void MidiMessage::setParameters(int p1, int p2)
{
    resize(3);
    (*this)[1] = low8(p1);
    (*this)[2] = low8(p2);
}

// ---- data bytes -------------------------------------------------------------

int MidiMessage::getP1() const { return size() > 1 ? (*this)[1] : -1; }
int MidiMessage::getP2() const { return size() > 2 ? (*this)[2] : -1; }
int MidiMessage::getP3() const { return size() > 3 ? (*this)[3] : -1; }

void MidiMessage::setP0(int value) { setCommandByte(value); }

// Unlike setParameters, the single-byte setters only grow the message, filling any gap with zeros
// and keeping the bytes behind.
void MidiMessage::setP1(int value)
{
    if (size() < 2)
        resize(2);
    (*this)[1] = low8(value);
}

void MidiMessage::setP2(int value)
{
    if (size() < 3)
        resize(3);
    (*this)[2] = low8(value);
}

void MidiMessage::setP3(int value)
{
    if (size() < 4)
        resize(4);
    (*this)[3] = low8(value);
}

// Polyphonic aftertouch (0xA0) counts here because it names a key, but getVelocity excludes it,
// since its third byte is a pressure.
int MidiMessage::getKeyNumber() const
{
    if (size() != 3)
        return -1;
    const int nibble = (*this)[0] & 0xF0;
    return (nibble == 0x80 || nibble == 0x90 || nibble == 0xA0) ? (*this)[1] : -1;
}

int MidiMessage::getVelocity() const
{
    if (size() != 3)
        return -1;
    const int nibble = (*this)[0] & 0xF0;
    return (nibble == 0x80 || nibble == 0x90) ? (*this)[2] : -1;
}

void MidiMessage::setKeyNumber(int value)
{
    if (getKeyNumber() >= 0)
        (*this)[1] = low8(value);
}

// getVelocity serves as the type check, so other messages stay unchanged. Setting 0 on a 0x90
// message turns it from a note-on into a note-off for the predicates.
void MidiMessage::setVelocity(int value)
{
    if (getVelocity() >= 0)
        (*this)[2] = low8(value);
}

// ---- predicates ---------------------------------------------------------------

bool MidiMessage::isMeta() const { return size() >= 3 && (*this)[0] == 0xFF; }
bool MidiMessage::isMetaMessage() const { return isMeta(); }
// Checks only the type byte, not the length field behind it.
bool MidiMessage::isEndOfTrack() const { return isMeta() && (*this)[1] == 0x2F; }
bool MidiMessage::isTempo() const { return size() == 6 && (*this)[0] == 0xFF && (*this)[1] == 0x51; }

// By MIDI convention a 0x90 message with velocity 0 ends a note, so it is excluded here and
// accepted by isNoteOff.
bool MidiMessage::isNoteOn() const
{
    return size() == 3 && ((*this)[0] & 0xF0) == 0x90 && (*this)[2] != 0;
}

bool MidiMessage::isNoteOff() const
{
    if (size() != 3)
        return false;
    const int nibble = (*this)[0] & 0xF0;
    return nibble == 0x80 || (nibble == 0x90 && (*this)[2] == 0);
}

bool MidiMessage::isNote() const
{
    if (size() != 3)
        return false;
    const int nibble = (*this)[0] & 0xF0;
    return nibble == 0x80 || nibble == 0x90;
}

bool MidiMessage::isAftertouch() const { return size() == 3 && ((*this)[0] & 0xF0) == 0xA0; }
bool MidiMessage::isController() const { return size() == 3 && ((*this)[0] & 0xF0) == 0xB0; }
bool MidiMessage::isTimbre() const { return size() == 2 && ((*this)[0] & 0xF0) == 0xC0; }
bool MidiMessage::isPatchChange() const { return isTimbre(); }
bool MidiMessage::isPressure() const { return size() == 2 && ((*this)[0] & 0xF0) == 0xD0; }
bool MidiMessage::isPitchbend() const { return size() == 3 && ((*this)[0] & 0xF0) == 0xE0; }

int MidiMessage::getMetaType() const { return isMeta() ? (*this)[1] : -1; }

// ---- tempo ----------------------------------------------------------------------

int MidiMessage::getTempoMicro() const
{
    if (!isTempo())
        return -1;
    // Three bytes, highest first: 07 A1 20 is 500000 microseconds per quarter note.
    return ((*this)[3] << 16) | ((*this)[4] << 8) | (*this)[5];
}

int MidiMessage::getTempoMicroseconds() const { return getTempoMicro(); }

double MidiMessage::getTempoSeconds() const
{
    const int micro = getTempoMicro();
    return micro < 0 ? -1.0 : micro * 1.0e-6;
}

double MidiMessage::getTempoBPM() const
{
    const int micro = getTempoMicro();
    // 500000 microseconds per quarter note give 60000000 / 500000 = 120 beats per minute.
    return micro < 0 ? -1.0 : 60000000.0 / micro;
}

double MidiMessage::getTempoTPS(int ticksPerQuarterNote) const
{
    const int micro = getTempoMicro();
    // Ticks per second: 480 ticks per quarter note at 500000 microseconds give 960.
    return micro < 0 ? -1.0 : ticksPerQuarterNote * 1000000.0 / micro;
}

double MidiMessage::getTempoSPT(int ticksPerQuarterNote) const
{
    const int micro = getTempoMicro();
    return micro < 0 ? -1.0 : micro * 1.0e-6 / ticksPerQuarterNote;
}

void MidiMessage::setMetaTempo(double bpm)
{
    // A tempo that is not finite or not positive leaves the message as it was.
    if (!std::isfinite(bpm) || bpm <= 0.0)
        return;
    // For tiny tempi the microsecond count exceeds every integer type; only
    // its low 24 bits are stored, and fmod of the truncated value gives them
    // exactly without an out-of-range conversion.
    const double micro = std::trunc(60000000.0 / bpm + 0.5);
    // The quotient itself can overflow to infinity for an extremely small bpm; fmod would then
    // yield NaN, so 0 is used.
    const uint32_t low24 = std::isfinite(micro)
        ? static_cast<uint32_t>(std::fmod(micro, 16777216.0))
        : 0;
    resize(6);
    (*this)[0] = 0xFF;
    (*this)[1] = 0x51;
    (*this)[2] = 0x03;
    (*this)[3] = static_cast<unsigned char>((low24 >> 16) & 0xFF);
    (*this)[4] = static_cast<unsigned char>((low24 >> 8) & 0xFF);
    (*this)[5] = static_cast<unsigned char>(low24 & 0xFF);
}

void MidiMessage::setTempo(double bpm) { setMetaTempo(bpm); }

// ---- builders -------------------------------------------------------------------

void MidiMessage::makeNoteOn(int channel, int key, int velocity)
{
    setCommand(0x90 | (channel & 0x0F), low7(key), low7(velocity));
}

void MidiMessage::makeNoteOff(int channel, int key, int velocity)
{
    setCommand(0x80 | (channel & 0x0F), low7(key), low7(velocity));
}

// Without a release velocity the note-off is written as a note-on with velocity 0.
void MidiMessage::makeNoteOff(int channel, int key) { setCommand(0x90 | (channel & 0x0F), low7(key), 0); }

// Converts in place: a note-on keeps its channel and key and loses its velocity, an existing
// note-off is untouched, and anything else becomes 0x90 0 0.
void MidiMessage::makeNoteOff()
{
    if (isNoteOff())
        return;
    if (isNoteOn()) {
        (*this)[2] = 0;
        return;
    }
    setCommand(0x90, 0, 0);
}

void MidiMessage::makeController(int channel, int number, int value)
{
    setCommand(0xB0 | (channel & 0x0F), low7(number), low7(value));
}

void MidiMessage::makePatchChange(int channel, int patch) { setCommand(0xC0 | (channel & 0x0F), low7(patch)); }
void MidiMessage::makeTimbre(int channel, int patch) { makePatchChange(channel, patch); }

void MidiMessage::makeMetaMessage(int type, const std::string& text)
{
    clear();
    reserve(text.size() + 8);
    push_back(0xFF);
    push_back(low7(type));
    // The length is a variable-length quantity, so texts of any size are
    // kept whole; below 128 bytes it is the single length byte.
    uint64_t length = text.size();
    // Ten groups of seven bits cover a 64-bit length.
    unsigned char groups[10];
    int count = 0;
    do {
        // Groups come out lowest first and are therefore stored in reverse. A text of 200 bytes
        // gives 0x48 and then 1, written as 0x81 0x48.
        groups[count++] = static_cast<unsigned char>(length & 0x7F);
        length >>= 7;
    } while (length != 0 && count < 10);
    for (int i = count - 1; i >= 0; --i)
        push_back(static_cast<unsigned char>(groups[i] | (i > 0 ? 0x80 : 0x00)));
    insert(end(), text.begin(), text.end());
}

void MidiMessage::makeCopyright(const std::string& text) { makeMetaMessage(2, text); }
void MidiMessage::makeTrackName(const std::string& text) { makeMetaMessage(3, text); }
void MidiMessage::makeInstrumentName(const std::string& text) { makeMetaMessage(4, text); }
void MidiMessage::makeLyric(const std::string& text) { makeMetaMessage(5, text); }
void MidiMessage::makeMarker(const std::string& text) { makeMetaMessage(6, text); }
void MidiMessage::makeCue(const std::string& text) { makeMetaMessage(7, text); }

// ---- spelling ---------------------------------------------------------------------

void MidiMessage::setSpelling(int base7, int accidental)
{
    if (!isNoteOn())
        return;
    int velocity = (*this)[2];
    // The lowest two bits are about to be replaced; a velocity of 1 to 3 with code 0 would drop to
    // 0 and turn the note-on into a note-off.
    if (velocity < 4)
        velocity = 4;
    const int letter = base7 % 7; // keeps the sign: a negative remainder has no letter
    int code = 0;
    // A letter or accidental outside the tables keeps code 0. The key byte is neither checked nor
    // changed, so the spelling must fit the key already stored. For key 63 with velocity 64, base7
    // 36 and accidental 1 mean D sharp: code 3, velocity 67.
    if (letter >= 0 && accidental >= -2 && accidental <= 3) {
        const int column = accidental + 2;
        switch (letter) {
        case 0:
        case 4: code = kCodeCG[column]; break;
        case 1:
        case 5: code = kCodeDA[column]; break;
        case 2:
        case 6: code = kCodeEB[column]; break;
        case 3: code = kCodeF[column]; break;
        default: code = 0; break;
        }
    }
    (*this)[2] = static_cast<unsigned char>((velocity & ~0x03) | code);
}

void MidiMessage::getSpelling(int& base7, int& accidental) const
{
    // Other messages leave both arguments untouched, so callers should initialise them.
    if (!isNoteOn())
        return;
    const int key = (*this)[1];
    const int code = (*this)[2] & 0x03;
    const Spelling& s = code == 1 ? kFlat[key % 12] : code == 3 ? kSharp[key % 12] : kPrimary[key % 12];
    // Counts seven letters per octave. Key 60 with code 0 gives 35; with code 3 it is B sharp, 7 *
    // (5 - 1) + 6 = 34 with accidental 1.
    base7 = 7 * (key / 12 + s.octave) + s.letter;
    accidental = s.accidental;
}
