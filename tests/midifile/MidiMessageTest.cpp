/*
 * Pins down the byte-level behaviour of MidiMessage, whose objects are compared directly with
 * plain byte vectors. The first test reads fixed messages through the predicates and getters,
 * where -1 stands for a value the message does not have. The later tests change messages through
 * setters and builders, often reusing one object, so that a call must also cope with what the
 * previous one left behind. The spelling tests cover a two-bit code in the low bits of a note-on's
 * velocity, written by setSpelling() and read by getSpelling().
 */
#include "midifile/MidiMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Bytes = std::vector<unsigned char>;

// A braced list such as {1, 2, 3, 4} becomes a byte vector at the parameter, which keeps it away
// from the constructors that take ints.
MidiMessage msg(Bytes bytes) { return MidiMessage(bytes); }

// Rows are filled by position, so a new member must be added at the same place in every row: the
// bytes, then the booleans, then the integers.
struct MatrixRow {
    Bytes bytes;
    // predicates
    bool meta, endOfTrack, tempo, noteOn, noteOff, note, controller, timbre, pressure, pitchbend;
    // getters
    int command, channel, p1, p2, key, velocity, metaType, micro;
};

TEST(MidiMessage, PredicateAndGetterMatrix)
{
    // Length counts as well as status: 90 3C 00 is a note-off because its velocity is 0, while the
    // same command with a fourth byte is no note at all, yet its parameters still read. A tempo
    // one byte short stays a meta message of type 0x51 but has no tempo; complete, 07 A1 20 gives
    // 500000. The last row shows that a data byte above 127 (0x85) is not rejected.
    const MatrixRow rows[] = {
        {{}, false, false, false, false, false, false, false, false, false, false, -1, -1, -1, -1, -1, -1, -1, -1},
        {{0x90, 0x3C, 0x00}, false, false, false, false, true, true, false, false, false, false, 0x90, 0, 0x3C, 0,
         0x3C, 0, -1, -1},
        {{0x90, 0x3C, 0x40, 0x00}, false, false, false, false, false, false, false, false, false, false, 0x90, 0,
         0x3C, 0x40, -1, -1, -1, -1},
        {{0xC0, 0x05}, false, false, false, false, false, false, false, true, false, false, 0xC0, 0, 5, -1, -1, -1,
         -1, -1},
        {{0xC0, 0x05, 0x07}, false, false, false, false, false, false, false, false, false, false, 0xC0, 0, 5, 7, -1,
         -1, -1, -1},
        {{0xFF, 0x51, 0x03, 0x07, 0xA1}, true, false, false, false, false, false, false, false, false, false, 0xF0,
         15, 0x51, 3, -1, -1, 0x51, -1},
        {{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, true, false, true, false, false, false, false, false, false, false,
         0xF0, 15, 0x51, 3, -1, -1, 0x51, 500000},
        {{0xFF, 0x2F, 0x00}, true, true, false, false, false, false, false, false, false, false, 0xF0, 15, 0x2F, 0,
         -1, -1, 0x2F, -1},
        {{0xE0, 0x00, 0x40}, false, false, false, false, false, false, false, false, false, true, 0xE0, 0, 0, 0x40,
         -1, -1, -1, -1},
        {{0xD3, 0x10}, false, false, false, false, false, false, false, false, true, false, 0xD0, 3, 0x10, -1, -1, -1,
         -1, -1},
        {{0xB1, 0x40, 0x7F}, false, false, false, false, false, false, true, false, false, false, 0xB0, 1, 0x40, 0x7F,
         -1, -1, -1, -1},
        {{0x92, 0x85, 0x40}, false, false, false, true, false, true, false, false, false, false, 0x90, 2, 0x85, 0x40,
         0x85, 0x40, -1, -1},
    };
    for (const MatrixRow& r : rows) {
        const MidiMessage m = msg(r.bytes);
        SCOPED_TRACE(::testing::PrintToString(r.bytes));
        EXPECT_EQ(m.isMeta(), r.meta);
        EXPECT_EQ(m.isMetaMessage(), r.meta);
        EXPECT_EQ(m.isEndOfTrack(), r.endOfTrack);
        EXPECT_EQ(m.isTempo(), r.tempo);
        EXPECT_EQ(m.isNoteOn(), r.noteOn);
        EXPECT_EQ(m.isNoteOff(), r.noteOff);
        EXPECT_EQ(m.isNote(), r.note);
        EXPECT_EQ(m.isController(), r.controller);
        EXPECT_EQ(m.isTimbre(), r.timbre);
        EXPECT_EQ(m.isPatchChange(), r.timbre);
        EXPECT_EQ(m.isPressure(), r.pressure);
        EXPECT_EQ(m.isPitchbend(), r.pitchbend);
        // The command keeps its place in the high half: D3 gives 0xD0 here and 3 as the channel.
        EXPECT_EQ(m.getCommandNibble(), r.command);
        EXPECT_EQ(m.getChannel(), r.channel);
        EXPECT_EQ(m.getP1(), r.p1);
        EXPECT_EQ(m.getP2(), r.p2);
        EXPECT_EQ(m.getKeyNumber(), r.key);
        EXPECT_EQ(m.getVelocity(), r.velocity);
        EXPECT_EQ(m.getMetaType(), r.metaType);
        EXPECT_EQ(m.getTempoMicro(), r.micro);
        // Without a tempo the derived getters return exactly -1.0, whatever tick resolution is
        // passed, so plain equality is right here.
        if (r.micro < 0) {
            EXPECT_EQ(m.getTempoBPM(), -1.0);
            EXPECT_EQ(m.getTempoSeconds(), -1.0);
            EXPECT_EQ(m.getTempoTPS(480), -1.0);
            EXPECT_EQ(m.getTempoSPT(480), -1.0);
        }
    }
}

TEST(MidiMessage, EmptyMessageSetters)
{
    MidiMessage a;
    // Setters on an empty message grow it just far enough, filling skipped bytes with 0;
    // setParameters() therefore yields a zero command byte in front.
    a.setCommandByte(0x90);
    EXPECT_EQ(a, Bytes({0x90}));
    MidiMessage b;
    b.setChannel(3);
    EXPECT_EQ(b, Bytes({0x03}));
    MidiMessage c;
    c.setParameters(1, 2);
    EXPECT_EQ(c, Bytes({0x00, 0x01, 0x02}));
    // Setters store the low 8 bits unmasked; builders mask to 7 bits.
    MidiMessage d(0x90, 0x1C8, 0x80);
    EXPECT_EQ(d, Bytes({0x90, 0xC8, 0x80}));
    // The channel is masked to four bits (0x13 gives 3) and the data to seven (0xC8 gives 0x48,
    // 0x80 gives 0).
    d.makeNoteOn(0x13, 0xC8, 0x80);
    EXPECT_EQ(d, Bytes({0x93, 0x48, 0x00}));
    MidiMessage e(Bytes{0x83, 0x40, 0x10});
    // Both a bare nibble and a whole byte are accepted: 9 is moved to the high half, 0xB7 loses
    // its low half, and channel 3 survives both calls.
    e.setCommandNibble(9);
    EXPECT_EQ(e[0], 0x93);
    e.setCommandNibble(0xB7);
    EXPECT_EQ(e[0], 0xB3);
    // Integers keep their low 8 bits as well: 300 is 0x12C and becomes 0x2C.
    MidiMessage f(std::vector<int>{0x190, -1, 300});
    EXPECT_EQ(f, Bytes({0x90, 0xFF, 0x2C}));
}

TEST(MidiMessage, SizeAndDataBytes)
{
    // The result is the size after the call, or 0 when the first byte sets no fixed length, in
    // which case the bytes stay. A message that is too long is cut, but a short one is not padded:
    // 90 3C stays at 2.
    struct Row {
        Bytes in;
        int result;
        Bytes out;
    } rows[] = {
        {{0xC0, 0x05, 0x07}, 2, {0xC0, 0x05}},
        {{0x90, 0x3C}, 2, {0x90, 0x3C}},
        {{0xF0, 0x7E, 0x01}, 0, {0xF0, 0x7E, 0x01}},
        {{0x40, 0x01, 0x02, 0x03}, 0, {0x40, 0x01, 0x02, 0x03}},
        {{}, 0, {}},
        {{0xE1, 1, 2, 3, 4}, 3, {0xE1, 1, 2}},
    };
    for (const Row& r : rows) {
        MidiMessage m = msg(r.in);
        EXPECT_EQ(m.setSizeToCommand(), r.result);
        EXPECT_EQ(m, r.out);
    }
    MidiMessage p2(0xC0);
    // Writing the second parameter of a one-byte message has to create the first one, as 0.
    p2.setP2(5);
    EXPECT_EQ(p2, Bytes({0xC0, 0x00, 0x05}));
    MidiMessage p1 = msg({1, 2, 3, 4});
    p1.setP1(7);
    EXPECT_EQ(p1, Bytes({1, 7, 3, 4}));
}

TEST(MidiMessage, TempoWritingAndReading)
{
    MidiMessage m;
    // 60000000 / 120 is 500000 microseconds per quarter note, or 07 A1 20; at 480 ticks per
    // quarter, two quarters a second make 960 ticks.
    m.setMetaTempo(120.0);
    EXPECT_EQ(m, Bytes({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
    EXPECT_DOUBLE_EQ(m.getTempoBPM(), 120.0);
    EXPECT_DOUBLE_EQ(m.getTempoTPS(480), 960.0);
    EXPECT_DOUBLE_EQ(m.getTempoSeconds(), 0.5);
    EXPECT_DOUBLE_EQ(m.getTempoSPT(480), 0.5 / 480);

    // 60000000 / 104 is 576923.07, stored as 576923. Its bytes CD and 9B have the top bit set, so
    // a signed read would give a wrong number.
    m.setTempo(104.0);
    EXPECT_EQ(m, Bytes({0xFF, 0x51, 0x03, 0x08, 0xCD, 0x9B}));
    EXPECT_EQ(m.getTempoMicro(), 576923); // the three bytes read unsigned

    // Nonsense tempi change nothing.
    const Bytes before = m;
    for (double bpm : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        m.setMetaTempo(bpm);
        EXPECT_EQ(m, before) << bpm;
    }
    // Tiny tempi are defined: the low 24 bits of the microsecond count.
    m.setMetaTempo(1e-9);
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m.getTempoMicro(), static_cast<int>(60000000000000000LL & 0xFFFFFF));
    // The count, about 6e307, is beyond any 64-bit integer, so only the size of the message is
    // checked.
    m.setMetaTempo(1e-300);
    EXPECT_EQ(m.size(), 6u);

    // A tempo of micro 0 reads back as infinite bpm, not as UB.
    const MidiMessage zero = msg({0xFF, 0x51, 0x03, 0, 0, 0});
    EXPECT_TRUE(std::isinf(zero.getTempoBPM()));
}

TEST(MidiMessage, NoteOffBuilder)
{
    // Without arguments a sounding note keeps its command, channel and key and only loses its
    // velocity. The patch change and the empty message have no note to keep and turn into 90 00
    // 00.
    struct Row {
        Bytes in, out;
    } rows[] = {
        {{0x93, 0x40, 0x64}, {0x93, 0x40, 0x00}},
        {{0x83, 0x40, 0x64}, {0x83, 0x40, 0x64}}, // already a note-off
        {{0x95, 0x41, 0x00}, {0x95, 0x41, 0x00}},
        {{0xC0, 0x05}, {0x90, 0x00, 0x00}},
        {{}, {0x90, 0x00, 0x00}},
    };
    for (const Row& r : rows) {
        MidiMessage m = msg(r.in);
        m.makeNoteOff();
        EXPECT_EQ(m, r.out);
    }
    MidiMessage m;
    // Without a release velocity the result is a 0x90 command with velocity 0; with one it is a
    // real 0x80 command.
    m.makeNoteOff(2, 60);
    EXPECT_EQ(m, Bytes({0x92, 60, 0}));
    m.makeNoteOff(2, 60, 64);
    EXPECT_EQ(m, Bytes({0x82, 60, 64}));
    m.makeController(1, 64, 127);
    EXPECT_EQ(m, Bytes({0xB1, 64, 127}));
    // 17 masks to channel 1 and 130 to 2. The message must also shrink, as it held three bytes
    // before.
    m.makePatchChange(17, 130);
    EXPECT_EQ(m, Bytes({0xC1, 2}));
}

TEST(MidiMessage, MetaMessageLengths)
{
    // The head is FF, the type and the length in groups of seven bits, highest first, with 0x80 on
    // all but the last: 200 is 1 * 128 + 72, giving 81 48.
    struct Row {
        size_t textLength;
        Bytes head;
    } rows[] = {
        {0, {0xFF, 0x03, 0x00}},
        {127, {0xFF, 0x03, 0x7F}},
        {128, {0xFF, 0x03, 0x81, 0x00}},
        {200, {0xFF, 0x03, 0x81, 0x48}},
        {20000, {0xFF, 0x03, 0x81, 0x9C, 0x20}},
    };
    for (const Row& r : rows) {
        std::string text(r.textLength, 'x');
        // A cycling alphabet shows shifted or lost characters, which a run of one letter would
        // hide.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        MidiMessage m;
        m.makeTrackName(text);
        // Must hold before the iterators below step past the head.
        ASSERT_EQ(m.size(), r.head.size() + r.textLength) << r.textLength;
        EXPECT_EQ(Bytes(m.begin(), m.begin() + static_cast<long>(r.head.size())), r.head);
        EXPECT_EQ(std::string(m.begin() + static_cast<long>(r.head.size()), m.end()), text);
    }
    MidiMessage m;
    // The type is masked to seven bits, so 0x85 is written as 5.
    m.makeMetaMessage(0x85, "ab");
    EXPECT_EQ(m, Bytes({0xFF, 0x05, 0x02, 'a', 'b'}));
    const std::pair<void (MidiMessage::*)(const std::string&), int> builders[] = {
        {&MidiMessage::makeCopyright, 2}, {&MidiMessage::makeTrackName, 3}, {&MidiMessage::makeInstrumentName, 4},
        {&MidiMessage::makeLyric, 5},     {&MidiMessage::makeMarker, 6},    {&MidiMessage::makeCue, 7}};
    // The same message is reused, so each builder has to replace the old content rather than
    // append to it.
    for (const auto& b : builders) {
        (m.*b.first)("z");
        EXPECT_EQ(m, Bytes({0xFF, static_cast<unsigned char>(b.second), 1, 'z'}));
    }
}

TEST(MidiMessage, SpellingExamples)
{
    // Velocity 100 has code 0 in its low two bits. Key 64 then reads as 5 * 7 + 2, where letters
    // count from C as 0.
    MidiMessage m(0x90, 64, 100);
    int base7 = -99, accidental = -99;
    m.getSpelling(base7, accidental);
    EXPECT_EQ(base7, 37); // E of octave 5
    EXPECT_EQ(accidental, 0);
    m.setSpelling(38, -1); // F flat
    EXPECT_EQ(m[2], 101);
    m.getSpelling(base7, accidental);
    EXPECT_EQ(base7, 38);
    EXPECT_EQ(accidental, -1);

    // 34 is 4 * 7 + 6, the B of octave 4; 12 * 4 + 11 + 1 is again key 60.
    MidiMessage c(0x90, 60, 103); // code 3: B sharp of the octave below
    c.getSpelling(base7, accidental);
    EXPECT_EQ(base7, 34);
    EXPECT_EQ(accidental, 1);

    // Velocity 2 has no bits above the code, so 4 is added. With code 0 the velocity could
    // otherwise end as 0, which reads as a note-off.
    MidiMessage low(0x90, 60, 2);
    low.setSpelling(35, 0);
    EXPECT_EQ(low[2], 4 + 2);

    MidiMessage negative(0x90, 60, 100);
    negative.setSpelling(-3, 0); // no letter: code 0
    EXPECT_EQ(negative[2], 100);

    // Not a sounding note-on: untouched, and the outputs stay as they were.
    MidiMessage off(0x80, 60, 100);
    off.setSpelling(35, 0);
    EXPECT_EQ(off[2], 100);
    base7 = accidental = 77;
    off.getSpelling(base7, accidental);
    EXPECT_EQ(base7, 77);
    EXPECT_EQ(accidental, 77);
}

// For every key and code, the spelling read names the key's pitch, and
// storing it again reads back the same (the read and write tables agree).
// Keys 0 and 1 spelled as B sharp fall in octave -1, whose negative
// diatonic numbers store code 0, as they always have.
TEST(MidiMessage, SpellingRoundTripsForEveryKeyAndCode)
{
    const int semitones[7] = {0, 2, 4, 5, 7, 9, 11};
    for (int key = 0; key < 128; ++key) {
        for (int code = 0; code < 4; ++code) {
            SCOPED_TRACE("key " + std::to_string(key) + " code " + std::to_string(code));
            MidiMessage m(0x90, key, 64 | code);
            int base7 = 0, accidental = 0;
            m.getSpelling(base7, accidental);
            // Rounds down for negative numbers too: -1 gives octave -1 and letter 6, where plain
            // division would give octave 0 and a negative index.
            const int octave = base7 >= 0 ? base7 / 7 : -((-base7 + 6) / 7);
            const int letter = base7 - 7 * octave;
            EXPECT_EQ(12 * octave + semitones[letter] + accidental, key);

            // Starts with code 0, so a nonzero code found below was written by setSpelling().
            MidiMessage copy(0x90, key, 64);
            copy.setSpelling(base7, accidental);
            const int storedCode = copy[2] & 3;
            if (base7 < 0) {
                EXPECT_EQ(storedCode, 0);
                continue;
            }
            // Codes 0 and 2 count as the same spelling, so either may be stored for the other.
            EXPECT_EQ(storedCode == 0 ? 2 : storedCode, code == 0 ? 2 : code);
            int base7b = 0, accidentalb = 0;
            copy.getSpelling(base7b, accidentalb);
            EXPECT_EQ(base7b, base7);
            EXPECT_EQ(accidentalb, accidental);
        }
    }
}

} // namespace
