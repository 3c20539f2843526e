/*
 * Checks the rules for reading MIDI port names with tables of names and expected results. One test
 * matches a port against a device name, one splits a name into client and port, and one recognises
 * the application's own clients. All three have to cope with names that carry a client prefix, a
 * trailing ALSA address, both or neither.
 */
#include "platform/MidiPortName.h"

#include <gtest/gtest.h>

namespace {

// The device must equal the whole name, the client part or the port part, case and trailing spaces
// included. A partial match is not enough: "VLMR-BLE Bluetooth 2" does not match "VLMR-BLE
// Bluetooth". An empty name on either side matches nothing, even for ":" where both parts are
// empty.
struct MatchCase {
    const char* port;
    const char* device;
    bool matches;
};

// Names as the ALSA sequencer ("client:port c:p"), JACK ("client:port") and
// plain listings report them.
const MatchCase kMatchCases[] = {
    {"Touch Board", "Touch Board", true},
    {"touch board", "Touch Board", false},
    {"Touch Board ", "Touch Board", false},
    {"Touch Board:Touch Board MIDI 1 24:0", "Touch Board", true},           // ALSA, client part
    {"Bridge:VLMR-BLE Bluetooth 28:0", "VLMR-BLE Bluetooth", true},          // ALSA, port part
    {"Bridge:VLMR-BLE Bluetooth 2 28:0", "VLMR-BLE Bluetooth", false},       // ALSA, neither
    {"Touch Boardx:Touch Board MIDI 1 24:0", "Touch Board", false},
    {"Touch Board:Touch Board", "Touch Board", true},                        // JACK
    {"Touch Board-01:Touch Board", "Touch Board", true},                     // JACK, renamed client
    {"a2j:Touch Board [24] (capture): Touch Board MIDI 1", "Touch Board", false},
    {"system:midi_capture_1", "Touch Board", false},
    {"HARNEL MIDI JACK OUT EMD", "HARNEL MIDI JACK IN EMD", false},
    {"USB:HARNEL MIDI JACK IN EMD 20:1", "HARNEL MIDI JACK IN EMD", true},
    {"Launchkey 25:Launchkey 25 Launchkey MIDI 32:0", "Launchkey 25 Launchkey MIDI", true},
    {"Launchkey 25 Launchkey MIDI 32:0", "Launchkey 25 Launchkey MIDI", true}, // ALSA address only
    {"", "Touch Board", false},
    {"Touch Board", "", false},
    {":", "", false},
};

TEST(MidiPortName, MatchesDeviceNamesInEveryListingForm)
{
    for (const MatchCase& c : kMatchCases)
        EXPECT_EQ(vplat::midiPortMatches(c.port, c.device), c.matches) << c.port << " / " << c.device;
}

TEST(MidiPortName, SplitsClientAndPort)
{
    struct Case {
        const char* name;
        const char* client;
        const char* port;
    };
    // The address goes first, then the first remaining colon divides the name: "system:midi:odd"
    // gives "system" and "midi:odd". Without a colon the client is empty and the whole name is the
    // port.
    const Case cases[] = {
        {"Touch Board:Touch Board MIDI 1 24:0", "Touch Board", "Touch Board MIDI 1"},
        {"Midi Through:Midi Through Port-0 14:0", "Midi Through", "Midi Through Port-0"},
        {"Touch Board:Touch Board", "Touch Board", "Touch Board"},
        {"system:midi:odd", "system", "midi:odd"},
        {"Network Session 1", "", "Network Session 1"},
        {"Name 1:x", "Name 1", "x"},   // not an ALSA address: letters after the colon
    };
    for (const Case& c : cases) {
        const vplat::MidiPortNameParts parts = vplat::splitMidiPortName(c.name);
        EXPECT_EQ(parts.client, c.client) << c.name;
        EXPECT_EQ(parts.port, c.port) << c.name;
    }
}

// The client part decides, and a colon must follow it, so the bare client name is refused. A dash
// and digits after the client name are accepted, as in "Velmora-02", but "-x" or a longer word
// such as "Clientele" makes it a different client.
TEST(MidiPortName, RecognisesThePortsOfOurOwnClients)
{
    const std::pair<const char*, bool> cases[] = {
        {"RtMidi Output Client:RtMidi Output 129:0", true},
        {"RtMidi Input Client:RtMidi Input 128:0", true},
        {"RtMidi Output Client:RtMidi Output", true},
        {"RtMidi Output Client-01:RtMidi Output", true},
        {"RtMidi Output Client-x:RtMidi Output", false},
        {"RtMidi Output Clientele:port", false},
        {"Touch Board:RtMidi Output Client", false},
        {"RtMidi Output Client", false},
        {"Touch Board:Touch Board", false},
        {"Velmora:RtMidi Input", true},
        {"Velmora-02:RtMidi Input 2", true},
        {"Velmora Band:out", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vplat::isOwnMidiClientPort(c.first), c.second) << c.first;
}

} // namespace
