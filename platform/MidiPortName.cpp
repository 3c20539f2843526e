#include "platform/MidiPortName.h"

#include <cctype>

namespace vplat {
namespace {

bool allDigits(const std::string& s, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// Length of the name without ALSA's trailing " <client>:<port>" address, or
// npos when there is none.
size_t alsaAddressStart(const std::string& name)
{
    const size_t blank = name.rfind(' ');
    if (blank == std::string::npos)
        return std::string::npos;
    const size_t colon = name.find(':', blank + 1);
    if (colon == std::string::npos)
        return std::string::npos;
    if (!allDigits(name, blank + 1, colon) || !allDigits(name, colon + 1, name.size()))
        return std::string::npos;
    return blank;
}

// The RtMidi clients, and the program's shared JACK client, which carries
// its JACK MIDI inputs (platform/JackClient.h).
const char* const kOwnClients[] = {"RtMidi Input Client", "RtMidi Output Client", "Velmora"};

} // namespace

MidiPortNameParts splitMidiPortName(const std::string& portName)
{
    std::string name = portName;
    const size_t address = alsaAddressStart(name);
    if (address != std::string::npos)
        name.resize(address);
    const size_t colon = name.find(':');
    if (colon == std::string::npos)
        return {std::string(), name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

bool midiPortMatches(const std::string& portName, const std::string& deviceName)
{
    if (deviceName.empty())
        return false;
    if (portName == deviceName)
        return true;
    const MidiPortNameParts parts = splitMidiPortName(portName);
    return parts.client == deviceName || parts.port == deviceName;
}

bool isOwnMidiClientPort(const std::string& portName)
{
    const std::string client = splitMidiPortName(portName).client;
    for (const char* own : kOwnClients) {
        const std::string o(own);
        if (client == o)
            return true;
        // JACK renames a second client of the same name "name-01", "name-02", ...
        if (client.size() > o.size() + 1 && client.compare(0, o.size(), o) == 0
            && client[o.size()] == '-' && allDigits(client, o.size() + 1, client.size()))
            return true;
    }
    return false;
}

} // namespace vplat
