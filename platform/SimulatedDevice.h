#pragma once
// A simulated instrument (the glove or the mat) for tests of the device link
// and the core. It reads the messages the program sends, keeps what they set,
// checks their form and spacing, answers the device-type request and sends
// on demand what a real instrument sends: mapping, version and
// temporal-offset answers, notes, controllers and bends.
//
// It is transport-neutral: receive() takes the program's messages and the
// reply function carries its own. attach() wires it to a fake port pair.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vplat {

class FakeMidiBackend;

class SimulatedDevice {
public:
    enum Kind { Glove = 0, Mat = 1 };
    // What the program sends: second dialect (header + nibble records,
    // 20 ms apart) or the first dialect of plain bytes.
    enum class Dialect { Nibbles, Plain };

    struct Slot {
        uint8_t type = 0;
        uint8_t value = 0;
        bool operator==(const Slot& o) const { return type == o.type && value == o.value; }
    };

    explicit SimulatedDevice(int deviceType = Glove, Dialect dialect = Dialect::Nibbles);

    using Reply = std::function<void(const std::vector<unsigned char>&)>;
    void setReply(Reply reply) { reply_ = std::move(reply); }
    // Receives what the program sends on `port` and answers through the
    // inputs open on the same port.
    void attach(FakeMidiBackend& backend, const std::string& port = "Touch Board");

    // One message from the program, at `timeMs` on the sender's clock.
    void receive(const std::vector<unsigned char>& message, int64_t timeMs);

    // ---- what the program has set ----
    int deviceType() const { return type_; }
    int announcedNodes = -1;              // count of the last mapping header
    std::vector<Slot> mapping;             // slots received since that header
    std::array<uint8_t, 3> thresholds{};  // atDelay, atThreshold, releaseThreshold
    std::array<Slot, 2> curves{};         // {map type, scaler} of the velocity and control curves
    std::array<uint8_t, 3> settings{};    // noteSendType, ccNumber, midiChannel
    std::array<uint8_t, 6> bend{};
    std::array<uint8_t, 3> gyro{};
    std::array<uint8_t, 12> plainNotes{}; // first dialect: the twelve mapping notes
    std::vector<std::vector<unsigned char>> plainSettings; // first dialect: every other message
    int infoRequests = 0;

    // ---- checks ----
    std::vector<std::vector<unsigned char>> received; // every message, in order
    std::vector<int64_t> receivedAt;
    int spacingFaults = 0;    // second dialect: a message less than 20 ms after the previous one
    int formFaults = 0;       // not F0 7D ... F7, a data byte above 7F, a nibble above 0F, a bad length
    int unknownCommands = 0;

    // ---- what the device sends ----
    void sendMapping(const std::vector<Slot>& nodes);
    void sendVersion(uint8_t version);
    void sendTemporalOffset(int offset);   // -64..63
    void sendDeviceType();
    void sendNoteOn(int channel, int note, int velocity);
    void sendNoteOff(int channel, int note, int velocity);
    void sendControl(int channel, int controller, int value);
    void sendPitchBend(int channel, int value14);
    void sendRaw(const std::vector<unsigned char>& message);

private:
    void receiveNibbles(const std::vector<unsigned char>& data, unsigned char command);
    void receivePlain(const std::vector<unsigned char>& data, const std::vector<unsigned char>& message,
                      unsigned char command);
    bool nibbles(const std::vector<unsigned char>& data, size_t bytes, std::vector<uint8_t>& out);

    int type_;
    Dialect dialect_;
    Reply reply_;
    int curveIndex_ = 0;
    int bendHalf_ = 0;
};

} // namespace vplat
