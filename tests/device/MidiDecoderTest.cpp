// Incoming channel messages: notes, controllers with the reserved action
// controllers 120..127, aftertouch, bends, channels, and what is ignored.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace devicetest;

namespace {

// Scales a 7-bit value so that 127 gives exactly 1 and 64 about 0.504. Bends are divided by 16384
// instead, so their centre is exactly 0.5 and their top stays just below 1.
std::string cv(int v)
{
    return "SendControlValue " + num(static_cast<float>(v / 127.0));
}

// The fields run together without spaces, as the comparison is exact: control(0, 1, 64) gives
// "text Control: Channel:0CC#:1Value:64".
std::string control(int ch, int c, int v)
{
    return "text Control: Channel:" + std::to_string(ch) + "CC#:" + std::to_string(c) + "Value:" + std::to_string(v);
}

// The third number is the kind of change, 1 for a plain controller. Other rows expect 2 for
// aftertouch, 7 for bends, and 4, 5, 8 or 9 for actions on the reserved controllers.
std::string plainChange(int ch, int c, int v)
{
    return "MidiChange " + std::to_string(ch) + " " + std::to_string(c) + " 1 " + std::to_string(v);
}

// The expected list is the whole log in emission order, status texts included. An empty list means
// that the message must cause no signal at all.
struct DecodeCase {
    const char* input;
    std::vector<std::string> expected;
};

// The order within a row is part of the contract: a plain controller gives its value, its text and
// then its change. Reserved controllers add their signals before these three, or after them for
// 120 and 121, while 122 replaces them altogether. That is why 124 to 126 send the same value
// twice.
TEST(MidiDecoder, TurnsEachMessageIntoItsSignalsAndTexts)
{
    // The low four bits of the status byte are the channel, so 9F is a note on for channel 15. A
    // bend carries its low seven bits first: 00 40 is 0 + 64 * 128 = 8192, and 7F 7F is 127 + 127
    // * 128 = 16383. The effect mixes map 0..127 to -1..1, so 64 gives 64 * 2 / 127 - 1, about
    // 0.008.
    const DecodeCase cases[] = {
        // Notes; a velocity of 0 stays a note on.
        {"90 3C 00", {"MidiPlay 0 60 0", "text NoteOn: Channel:0 Note:60 Vol:0"}},
        {"9F 7F 7F", {"MidiPlay 15 127 127", "text NoteOn: Channel:15 Note:127 Vol:127"}},
        {"80 3C 40", {"MidiStop 0 60 64", "text NoteOff: Channel:0 Note:60 Vol:64"}},
        {"85 30 00", {"MidiStop 5 48 0", "text NoteOff: Channel:5 Note:48 Vol:0"}},
        // Aftertouch and bends.
        {"A0 3C 40", {cv(64), "MidiChange 0 60 2 64", "text Poly Aftertouch: Channel:0Note:60Value:64"}},
        {"E3 00 40", {"SendControlValue 0.5", "MidiChange 3 0 7 8192", "text PitchBend: Channel:3Value:8192"}},
        {"E0 7F 7F", {"SendControlValue " + num(16383.0f / 16384.0f), "MidiChange 0 0 7 16383",
                      "text PitchBend: Channel:0Value:16383"}},
        {"E9 00 00", {"SendControlValue 0", "MidiChange 9 0 7 0", "text PitchBend: Channel:9Value:0"}},
        // Plain controllers.
        {"B0 01 40", {cv(64), control(0, 1, 64), plainChange(0, 1, 64)}},
        {"BC 4A 7F", {cv(127), control(12, 74, 127), plainChange(12, 74, 127)}},
        // 120 and 121: effect mixes after the plain controller.
        {"B0 78 00", {cv(0), control(0, 120, 0), plainChange(0, 120, 0), "MIDISamplerDelayMix -1"}},
        {"B0 79 7F", {cv(127), control(0, 121, 127), plainChange(0, 121, 127), "MIDISamplerReverbMix 1"}},
        {"B2 79 40", {cv(64), control(2, 121, 64), plainChange(2, 121, 64),
                      "MIDISamplerReverbMix " + num(static_cast<float>(64 * 2.0 / 127.0 - 1.0))}},
        // 122: record readiness only.
        {"B0 7A 00", {"RecReady true"}},
        {"B0 7A 01", {"RecReady false"}},
        {"B0 7A 05", {}},
        // 123: record end and start, then the plain controller.
        {"B0 7B 00", {"ActionEndRec", cv(0), control(0, 123, 0), plainChange(0, 123, 0)}},
        {"B0 7B 3C", {"ActionStartRec 60", cv(60), control(0, 123, 60), plainChange(0, 123, 60)}},
        // 124..126: their own change and value, then the plain controller.
        {"B0 7C 40", {"MidiChange 0 124 9 64", cv(64), "text Scratch: 64", cv(64), control(0, 124, 64),
                      plainChange(0, 124, 64)}},
        {"B1 7D 10", {"MidiChange 1 125 5 16", cv(16), "text Speed Down: 16", cv(16), control(1, 125, 16),
                      plainChange(1, 125, 16)}},
        {"B1 7E 11", {"MidiChange 1 126 4 17", cv(17), "text Speed Up: 17", cv(17), control(1, 126, 17),
                      plainChange(1, 126, 17)}},
        // 127: sound and reverse actions.
        {"B0 7F 01", {"ActionPrevSound", "text Action:  Previous Sound", cv(1), control(0, 127, 1),
                      plainChange(0, 127, 1)}},
        {"B0 7F 02", {"ActionNextSound", "text Action:  Next Sound", cv(2), control(0, 127, 2),
                      plainChange(0, 127, 2)}},
        {"B0 7F 03", {"MidiChange 0 127 8 1", "text Action:  Reverse on", cv(3), control(0, 127, 3),
                      plainChange(0, 127, 3)}},
        {"B0 7F 04", {"MidiChange 0 127 8 0", "text Action:  Reverse off", cv(4), control(0, 127, 4),
                      plainChange(0, 127, 4)}},
        {"B0 7F 05", {cv(5), control(0, 127, 5), plainChange(0, 127, 5)}},
        // Not decoded: program change, channel pressure, short messages,
        // system messages, data without a status byte.
        {"C0 05", {}},
        {"D0 40", {}},
        {"C0 05 06", {}},
        {"D0 40 41", {}},
        {"90 3C", {}},
        {"B0 01", {}},
        {"E0 00", {}},
        {"90", {}},
        {"F8", {}},
        {"FE", {}},
        {"F2 01 02", {}},
        {"3C 40 40", {}},
        {"", {}},
    };
    for (const DecodeCase& c : cases) {
        // A new engine for each row keeps decoder state and logged lines from reaching the next
        // one.
        EngineRig rig;
        rig.feed(bytes(c.input));
        EXPECT_EQ(rig.log.events, c.expected) << c.input;
    }
}

// An F0 without its F7 leaves a gate open that outlasts the call, and channel messages fed
// meanwhile produce nothing, not even a status text.
TEST(MidiDecoder, DropsChannelMessagesWhileTheInstrumentsSysExIsOpen)
{
    EngineRig rig;
    rig.feed(bytes("F0 7D"));
    rig.feed(bytes("90 3C 40"));
    rig.feed(bytes("B0 01 40"));
    EXPECT_TRUE(rig.log.events.empty());
    rig.feed(bytes("F7"));
    // The velocity differs from that of the dropped note, 65 against 64, so the check below shows
    // that messages met by the closed gate are discarded and not replayed once the F7 has come.
    rig.feed(bytes("90 3C 41"));
    EXPECT_EQ(rig.log.signalsOnly(), std::vector<std::string>{"MidiPlay 0 60 65"});

    // Another manufacturer's SysEx gates too, until its F7.
    rig.log.clear();
    rig.feed(bytes("F0 43 10"));
    rig.feed(bytes("90 3C 40"));
    // Here the F7 follows a data byte, so the end has to be found inside a continuation and not
    // just at its start.
    rig.feed(bytes("4C F7"));
    rig.feed(bytes("80 3C 00"));
    EXPECT_EQ(rig.log.signalsOnly(), std::vector<std::string>{"MidiStop 0 60 0"});
}

TEST(MidiDecoder, MessagesFromAnInputReachTheDecoderThroughTheCallback)
{
    // The other tests hand bytes to the engine directly; this one needs an opened port, because it
    // checks the input's filter and callback as well. deliverFrom returns 1 for a message that got
    // through and 0 for one that was filtered out.
    EngineRig rig;
    rig.connectTouchBoard();
    EXPECT_EQ(rig.backend.deliverFrom("Touch Board", bytes("91 40 7F")), 1);
    // The main input passes the instrument's SysEx answers.
    EXPECT_EQ(rig.backend.deliverFrom("Touch Board", bytes("F0 7D 0E 01 F7")), 1);
    // Timing and active sensing are dropped before they reach the engine.
    EXPECT_EQ(rig.backend.deliverFrom("Touch Board", bytes("F8")), 0);
    EXPECT_EQ(rig.backend.deliverFrom("Touch Board", bytes("FE")), 0);
    // Both signals appear in delivery order. The SysEx came complete with its F7, and its last
    // data byte, 01, is the device type reported.
    EXPECT_EQ(rig.log.signalsOnly(), (std::vector<std::string>{"MidiPlay 1 64 127", "setDeviceType 1"}));
}

} // namespace
