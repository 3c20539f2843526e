#pragma once
// How a port listed by the system's MIDI services is recognised as a device.
//
// The device names are the names the instruments give themselves. The Linux
// services decorate them: the ALSA sequencer lists "client:port c:p"
// ("Touch Board:Touch Board MIDI 1 24:0"), JACK lists "client:port"
// ("Touch Board:Touch Board"). A port matches a device name when its whole
// name equals it, or the client or the port part does. Comparison is exact
// and case-sensitive.

#include <string>

namespace vplat {

struct MidiPortNameParts {
    std::string client;   // empty when the name has no client part
    std::string port;     // the whole name when it has no client part
};

// Splits an ALSA ("client:port c:p") or JACK ("client:port") port name.
MidiPortNameParts splitMidiPortName(const std::string& portName);

bool midiPortMatches(const std::string& portName, const std::string& deviceName);

// Ports of the program's own MIDI clients ("RtMidi Input Client",
// "RtMidi Output Client", the shared JACK client "Velmora", or JACK's
// renamed "RtMidi Input Client-01", "Velmora-01").
// They are never offered as devices.
bool isOwnMidiClientPort(const std::string& portName);

} // namespace vplat
