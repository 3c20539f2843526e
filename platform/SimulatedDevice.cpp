/*
 * Plays the instrument's side of the link in memory. An incoming message is logged with its time,
 * checked for framing and then decoded by the rules of the chosen dialect into public fields that
 * a test can inspect; faults are only counted. In the nibble dialect some records rely on an
 * earlier header, so the selected curve and bend half are kept between messages and their order
 * matters. What the device sends, answers included, leaves through one function that hands it to
 * the reply callback.
 */
#include "platform/SimulatedDevice.h"

#include "platform/FakeMidiBackend.h"

namespace vplat {

SimulatedDevice::SimulatedDevice(int deviceType, Dialect dialect) : type_(deviceType), dialect_(dialect) {}

void SimulatedDevice::attach(FakeMidiBackend& backend, const std::string& port)
{
    // The sink keeps this and the reply keeps a reference to backend, so both objects must stay
    // alive, and the device at its address, while messages can still flow.
    backend.setSink(port, [this](const std::vector<unsigned char>& m, int64_t t) { receive(m, t); });
    setReply([&backend, port](const std::vector<unsigned char>& m) { backend.deliverFrom(port, m); });
}

void SimulatedDevice::receive(const std::vector<unsigned char>& message, int64_t timeMs)
{
    // Runs before the push below, so back() is the previous message, well-formed or not. A gap of
    // 19 ms counts as a fault, 20 ms does not, and the first message has nothing to be measured
    // against.
    if (dialect_ == Dialect::Nibbles && !receivedAt.empty() && timeMs - receivedAt.back() < 20)
        ++spacingFaults;
    received.push_back(message);
    receivedAt.push_back(timeMs);

    if (message.size() < 4 || message.front() != 0xF0 || message[1] != 0x7D || message.back() != 0xF7) {
        ++formFaults;
        return;
    }
    for (size_t i = 1; i + 1 < message.size(); ++i)
        if (message[i] > 0x7F) {
            ++formFaults;
            return;
        }
    const unsigned char command = message[2];
    const std::vector<unsigned char> data(message.begin() + 3, message.end() - 1);
    if (dialect_ == Dialect::Nibbles)
        receiveNibbles(data, command);
    else
        receivePlain(data, message, command);
}

// Joins pairs of data bytes, high nibble first, into exactly the given number of bytes. After
// false, out may hold old or partial content, so callers read it only on true.
bool SimulatedDevice::nibbles(const std::vector<unsigned char>& data, size_t bytes, std::vector<uint8_t>& out)
{
    if (data.size() != bytes * 2) {
        ++formFaults;
        return false;
    }
    out.clear();
    for (size_t k = 0; k < bytes; ++k) {
        if (data[2 * k] > 0x0F || data[2 * k + 1] > 0x0F) {
            ++formFaults;
            return false;
        }
        // 03 0C becomes 0x3C, which is 60.
        out.push_back(static_cast<uint8_t>(data[2 * k] << 4 | data[2 * k + 1]));
    }
    return true;
}

void SimulatedDevice::receiveNibbles(const std::vector<unsigned char>& data, unsigned char command)
{
    std::vector<uint8_t> b;
    // A header carries one data byte; with any other length the target keeps its earlier value.
    auto header = [&](int& target) {
        if (data.size() != 1) {
            ++formFaults;
            return;
        }
        target = data[0];
    };
    int ignored = 0;
    switch (command) {
    case 0x02:
        if (data.size() != 1) {
            ++formFaults;
            return;
        }
        announcedNodes = data[0];
        mapping.clear();
        break;
    case 0x03:
        if (nibbles(data, 2, b))
            mapping.push_back({b[0], b[1]});
        break;
    case 0x05:
    case 0x09:
    case 0x18:
        header(ignored);
        break;
    case 0x06:
        if (nibbles(data, 3, b))
            thresholds = {b[0], b[1], b[2]};
        break;
    case 0x07:
        header(curveIndex_);
        break;
    case 0x08:
        // Uses the index from the last 0x07 header. An index other than 0 or 1 is stored there but
        // leaves this record without effect, while its form is still checked.
        if (nibbles(data, 2, b) && curveIndex_ >= 0 && curveIndex_ < 2)
            curves[curveIndex_] = {b[0], b[1]};
        break;
    case 0x0A:
        if (nibbles(data, 3, b))
            settings = {b[0], b[1], b[2]};
        break;
    case 0x0B:
        header(bendHalf_);
        break;
    case 0x0C:
        // Half 0 fills bend[0] to bend[2], half 1 fills bend[3] to bend[5].
        if (nibbles(data, 3, b) && bendHalf_ >= 0 && bendHalf_ < 2)
            for (int k = 0; k < 3; ++k)
                bend[bendHalf_ * 3 + k] = b[k];
        break;
    case 0x0D:
        // Data after the request is a form fault, yet the request is still answered.
        if (!data.empty())
            ++formFaults;
        ++infoRequests;
        sendDeviceType();
        break;
    case 0x19:
        if (nibbles(data, 3, b))
            gyro = {b[0], b[1], b[2]};
        break;
    default:
        ++unknownCommands;
        break;
    }
}

void SimulatedDevice::receivePlain(const std::vector<unsigned char>& data, const std::vector<unsigned char>& message,
                                   unsigned char command)
{
    if (command == 0x07) {
        if (data.size() != plainNotes.size()) {
            ++formFaults;
            return;
        }
        for (size_t i = 0; i < plainNotes.size(); ++i)
            plainNotes[i] = data[i];
        return;
    }
    plainSettings.push_back(message);
}

void SimulatedDevice::sendRaw(const std::vector<unsigned char>& message)
{
    if (reply_)
        reply_(message);
}

void SimulatedDevice::sendMapping(const std::vector<Slot>& nodes)
{
    sendRaw({0xF0, 0x7D, 0x02, static_cast<unsigned char>(nodes.size() & 0x7F), 0xF7});
    for (const Slot& s : nodes)
        sendRaw({0xF0, 0x7D, 0x03, static_cast<unsigned char>(s.type >> 4), static_cast<unsigned char>(s.type & 15),
                 static_cast<unsigned char>(s.value >> 4), static_cast<unsigned char>(s.value & 15), 0xF7});
}

void SimulatedDevice::sendVersion(uint8_t version)
{
    sendRaw({0xF0, 0x7D, 0x01, static_cast<unsigned char>(version & 0x7F), 0xF7});
}

void SimulatedDevice::sendTemporalOffset(int offset)
{
    // Moves -64..63 into the data byte range: -64 is sent as 0, 0 as 64 and 63 as 127.
    sendRaw({0xF0, 0x7D, 0x16, static_cast<unsigned char>((offset + 64) & 0x7F), 0xF7});
}

void SimulatedDevice::sendDeviceType()
{
    sendRaw({0xF0, 0x7D, 0x0E, static_cast<unsigned char>(type_ & 0x7F), 0xF7});
}

void SimulatedDevice::sendNoteOn(int channel, int note, int velocity)
{
    sendRaw({static_cast<unsigned char>(0x90 | (channel & 15)), static_cast<unsigned char>(note & 0x7F),
             static_cast<unsigned char>(velocity & 0x7F)});
}

void SimulatedDevice::sendNoteOff(int channel, int note, int velocity)
{
    sendRaw({static_cast<unsigned char>(0x80 | (channel & 15)), static_cast<unsigned char>(note & 0x7F),
             static_cast<unsigned char>(velocity & 0x7F)});
}

void SimulatedDevice::sendControl(int channel, int controller, int value)
{
    sendRaw({static_cast<unsigned char>(0xB0 | (channel & 15)), static_cast<unsigned char>(controller & 0x7F),
             static_cast<unsigned char>(value & 0x7F)});
}

void SimulatedDevice::sendPitchBend(int channel, int value14)
{
    // Low seven bits first, then the high seven: 8192 goes out as 00 40.
    sendRaw({static_cast<unsigned char>(0xE0 | (channel & 15)), static_cast<unsigned char>(value14 & 0x7F),
             static_cast<unsigned char>((value14 >> 7) & 0x7F)});
}

} // namespace vplat
