// The instrument's SysEx answers: framing, the command machine, mapping,
// type, version, temporal-offset and settings answers, on split,
// interleaved, cut and oversized input.

#include "EngineTestSupport.h"

#include "platform/SimulatedDevice.h"
#include "tests/core/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace devicetest;

namespace {

struct SequenceCase {
    const char* name;
    std::vector<const char*> deliveries;
    std::vector<std::string> expected;   // signals only
};

TEST(SysExInput, AnswersInEveryShapeGiveTheirSignals)
{
    const SequenceCase cases[] = {
        {"temporal offset 0", {"F0 7D 16 40 F7"}, {"SendTemporalOffset 0"}},
        {"temporal offset -64", {"F0 7D 16 00 F7"}, {"SendTemporalOffset -64"}},
        {"temporal offset 63", {"F0 7D 16 7F F7"}, {"SendTemporalOffset 63"}},
        {"device type", {"F0 7D 0E 01 F7"}, {"setDeviceType 1"}},
        {"version", {"F0 7D 01 05 F7"}, {"PassDeviceVersionNumber 5"}},
        // A payload 7D never reaches the command machine: 125 is lost.
        {"version 125", {"F0 7D 01 7D F7"}, {}},
        // Bytes before our manufacturer byte are skipped.
        {"skipped prefix", {"F0 43 7D 01 05 F7"}, {"PassDeviceVersionNumber 5"}},
        {"other manufacturer", {"F0 43 10 4C 00 F7", "90 3C 40"}, {"MidiPlay 0 60 64"}},
        {"no payload", {"F0 7D F7", "F0 7D 01 05 F7"}, {"PassDeviceVersionNumber 5"}},
        {"bare F0 F7", {"F0 F7", "90 3C 40"}, {"MidiPlay 0 60 64"}},
        // Commands without an effect hold until the message ends.
        {"command without effect", {"F0 7D 0B 00 F7", "F0 7D 01 05 F7"}, {"PassDeviceVersionNumber 5"}},
        {"unknown command swallows its message", {"F0 7D 20 01 05 16 40 F7", "F0 7D 16 41 F7"},
         {"SendTemporalOffset 1"}},
        // Several commands in one message.
        {"two answers in one message", {"F0 7D 01 05 0E 00 F7"}, {"PassDeviceVersionNumber 5", "setDeviceType 0"}},
        // Split over several deliveries.
        {"split answer", {"F0 7D", "16", "40 F7"}, {"SendTemporalOffset 0"}},
        {"split mapping node", {"F0 7D 02 01 F7", "F0 7D 03 00", "00 03", "0C F7"},
         {"UpdateStateFromSysEX 1 nodes, octave 4"}},
        // Channel messages between complete answers are decoded.
        {"interleaved", {"F0 7D 02 02 F7", "90 3C 40", "F0 7D 03 00 00 03 0C F7", "B0 7A 00", "F0 7D 03 00 02 00 00 F7"},
         {"MidiPlay 0 60 64", "RecReady true", "UpdateStateFromSysEX 2 nodes, octave 4"}},
        // A record cut short by F7 is dropped; the next message starts afresh.
        {"cut node", {"F0 7D 02 01 F7", "F0 7D 03 00 00 03 F7", "F0 7D 03 00 00 03 0C F7"},
         {"UpdateStateFromSysEX 1 nodes, octave 4"}},
        {"cut version", {"F0 7D 01 F7", "F0 7D 01 05 F7"}, {"PassDeviceVersionNumber 5"}},
        {"cut then note", {"F0 7D 03 00 00 F7", "90 3C 40"}, {"MidiPlay 0 60 64"}},
        // A new F0 inside an open message is ignored; the message goes on.
        {"F0 inside", {"F0 7D F0 16 40 F7"}, {"SendTemporalOffset 0"}},
    };
    for (const SequenceCase& c : cases) {
        EngineRig rig;
        for (const char* d : c.deliveries)
            rig.feed(bytes(d));
        EXPECT_EQ(rig.log.signalsOnly(), c.expected) << c.name;
    }
}

TEST(SysExInput, MappingAnswerRebuildsTheState)
{
    EngineRig rig;
    rig.feed(bytes("F0 7D 02 02 F7"));
    rig.feed(bytes("F0 7D 03 00 00 03 0C F7"));
    EXPECT_TRUE(rig.log.states.empty());
    rig.feed(bytes("F0 7D 03 00 02 00 00 F7"));
    ASSERT_EQ(rig.log.states.size(), 1u);
    const VelmoraSensorsState& s = rig.log.states[0];
    ASSERT_EQ(s.nodes.size(), 2u);
    const VelmoraSensorNode& n0 = s.nodes[0];
    EXPECT_EQ(n0.index, 0);
    EXPECT_EQ(n0.type, 0);
    EXPECT_EQ(n0.note, 60);
    EXPECT_EQ(n0.control, 60);
    EXPECT_EQ(n0.action, 60);
    EXPECT_EQ(n0.extra, 0);
    const VelmoraSensorNode& n1 = s.nodes[1];
    EXPECT_EQ(n1.index, 1);
    EXPECT_EQ(n1.type, 2);
    EXPECT_EQ(n1.note, 0);
    EXPECT_EQ(n1.action, 0);
    EXPECT_EQ(s.key, 0);
    EXPECT_EQ(s.scaleSize, 0);
    EXPECT_EQ(s.stateIndex, 0);

    // A node after the completed answer has no header to belong to: it
    // neither grows the state nor completes it again.
    rig.feed(bytes("F0 7D 03 00 01 04 0A F7"));
    EXPECT_EQ(rig.log.states.size(), 1u);

    // The next header starts a fresh answer.
    rig.feed(bytes("F0 7D 02 01 F7"));
    rig.feed(bytes("F0 7D 03 00 01 04 0A F7"));
    ASSERT_EQ(rig.log.states.size(), 2u);
    ASSERT_EQ(rig.log.states[1].nodes.size(), 1u);
    EXPECT_EQ(rig.log.states[1].nodes[0].index, 0);
    EXPECT_EQ(rig.log.states[1].nodes[0].control, 74);
}

// Node records packed into one message: "03 th tl vh vl" each.
std::string nodeRecords(size_t count, unsigned note)
{
    std::string out;
    char buf[24];
    for (size_t k = 0; k < count; ++k) {
        std::snprintf(buf, sizeof buf, " 03 00 00 %02X %02X", (note >> 4) & 15, note & 15);
        out += buf;
    }
    return out;
}

TEST(SysExInput, AMappingAnswerHoldsNoMoreNodesThanAStateCan)
{
    struct Case {
        const char* name;
        std::string deliveries;   // one message per '|'
        size_t states;
        size_t nodes;             // of the single emitted state
    };
    const Case cases[] = {
        // A single 50 KB answer of 10,000 nodes announcing 127.
        {"flood in one message", "F0 7D 02 7F" + nodeRecords(10000, 60) + " F7", 1, 24},
        {"flood after its header", "F0 7D 02 7F F7|F0 7D" + nodeRecords(10000, 60) + " F7", 1, 24},
        {"more nodes than announced", "F0 7D 02 03" + nodeRecords(50, 60) + " F7", 1, 3},
        {"nodes with no header", "F0 7D" + nodeRecords(30, 60) + " F7", 0, 0},
        {"announced none", "F0 7D 02 00" + nodeRecords(5, 60) + " F7", 0, 0},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EngineRig rig;
        const QString deliveries = QString::fromStdString(c.deliveries);
        for (const QString& d : deliveries.split(QLatin1Char('|')))
            rig.feed(bytes(d.toStdString()));
        ASSERT_EQ(rig.log.states.size(), c.states) << c.name;
        if (c.states == 1) {
            EXPECT_EQ(rig.log.states[0].nodes.size(), c.nodes) << c.name;
            EXPECT_EQ(rig.log.states[0].nodes.back().index, static_cast<int>(c.nodes) - 1) << c.name;
            EXPECT_EQ(rig.log.states[0].octave, 4) << c.name;
        }
        const QStringList dropped = log.lines().filter(QStringLiteral("beyond the announced"));
        EXPECT_EQ(dropped.size(), 1) << c.name;
    }
}

TEST(SysExInput, OctaveOfAMappingAnswerComesFromNode12)
{
    struct Case {
        int nodes;
        int node12Note;
        int octave;
    };
    const Case cases[] = {
        {24, 60, 4},
        {24, 30, 1},
        {13, 127, 9},
        {24, 0, -1},
        // Too short to carry node 12: the default octave, nothing read
        // beyond the answer.
        {12, 0, 4},
        {1, 0, 4},
    };
    for (const Case& c : cases) {
        vplat::SimulatedDevice device;
        EngineRig rig;
        device.setReply([&](const Bytes& m) { rig.feed(m); });
        std::vector<vplat::SimulatedDevice::Slot> nodes(static_cast<size_t>(c.nodes), {0, 10});
        if (c.nodes > 12)
            nodes[12].value = static_cast<uint8_t>(c.node12Note);
        device.sendMapping(nodes);
        ASSERT_EQ(rig.log.states.size(), 1u) << c.nodes;
        EXPECT_EQ(rig.log.states[0].octave, c.octave) << c.nodes << " nodes, node 12 " << c.node12Note;
        EXPECT_EQ(rig.log.states[0].nodes.size(), static_cast<size_t>(c.nodes));
    }
}

TEST(SysExInput, SettingsAnswersFillTheReceivedCalibration)
{
    EngineRig rig;
    const VelmoraCalibration fresh;
    auto feedAll = [&](std::initializer_list<const char*> ms) {
        for (const char* m : ms)
            rig.feed(bytes(m));
    };

    feedAll({"F0 7D 07 01 F7", "F0 7D 08 00 02 00 03 F7"});
    EXPECT_EQ(rig.engine.receivedCalibration().controlMapType, 2);
    EXPECT_EQ(rig.engine.receivedCalibration().ccScalar, 3.0f);
    EXPECT_EQ(rig.engine.receivedCalibration().velocityMapType, fresh.velocityMapType);

    // Nibbles above 0F are not masked: 2 << 4 | 0x14 = 0x34.
    feedAll({"F0 7D 07 00 F7", "F0 7D 08 00 01 02 14 F7"});
    EXPECT_EQ(rig.engine.receivedCalibration().velocityMapType, 1);
    EXPECT_EQ(rig.engine.receivedCalibration().velocityScalar, 52.0f);

    // A curve index other than 0 and 1 changes nothing.
    feedAll({"F0 7D 07 02 F7", "F0 7D 08 00 05 00 05 F7"});
    EXPECT_EQ(rig.engine.receivedCalibration().velocityMapType, 1);
    EXPECT_EQ(rig.engine.receivedCalibration().controlMapType, 2);

    feedAll({"F0 7D 05 00 F7", "F0 7D 06 02 00 01 04 00 09 F7"});
    EXPECT_EQ(rig.engine.receivedCalibration().atDelay, 0x20);
    EXPECT_EQ(rig.engine.receivedCalibration().atThreshold, 0x14);
    EXPECT_EQ(rig.engine.receivedCalibration().releaseThreshold, 0x09);

    feedAll({"F0 7D 09 00 F7", "F0 7D 0A 00 06 04 0A 00 03 F7"});
    EXPECT_EQ(rig.engine.receivedCalibration().noteSendType, 6);
    EXPECT_EQ(rig.engine.receivedCalibration().ccNumber, 74);
    EXPECT_EQ(rig.engine.receivedCalibration().midiChannel, 3);

    feedAll({"F0 7D 0F 00 F7", "F0 7D 10 01 00 00 05 F7"});
    EXPECT_EQ(rig.engine.receivedCalibration().atDelay, 0x20);
    EXPECT_EQ(rig.engine.receivedCalibration().atThreshold, 0x10);
    EXPECT_EQ(rig.engine.receivedCalibration().releaseThreshold, 0x05);

    feedAll({"F0 7D 11 00 F7", "F0 7D 12 0F 0F 00 07 F7"});
    EXPECT_EQ(rig.engine.receivedCalibration().noteSendType, 255);
    EXPECT_EQ(rig.engine.receivedCalibration().ccNumber, 7);

    feedAll({"F0 7D 13 00 F7", "F0 7D 14 03 07 00 0F F7"});
    EXPECT_EQ(rig.engine.receivedCalibration().atDelay, 0x37);
    EXPECT_EQ(rig.engine.receivedCalibration().midiChannel, 15);

    // A record cut short leaves the calibration as it was.
    const VelmoraCalibration before = rig.engine.receivedCalibration();
    feedAll({"F0 7D 06 01 01 01 01 01 F7", "F0 7D 0A 01 F7", "F0 7D 14 01 F7"});
    EXPECT_TRUE(rig.engine.receivedCalibration() == before);
    // None of it is passed on.
    EXPECT_TRUE(rig.log.signalsOnly().empty());
}

TEST(SysExInput, OversizedMessagesStayInsideTheirBytes)
{
    EngineRig rig;
    // A payload far longer than any record, with and without a command that
    // collects nibbles, then a normal answer.
    Bytes huge = bytes("F0 7D 06");
    huge.insert(huge.end(), 5000, 0x0F);
    huge.push_back(0xF7);
    rig.feed(huge);

    Bytes longUnknown = bytes("F0 7D 30");
    longUnknown.insert(longUnknown.end(), 5000, 0x16);
    longUnknown.push_back(0xF7);
    rig.feed(longUnknown);

    // A message that never closes gates what follows until an F7 comes.
    Bytes open = bytes("F0 7D 0B");
    open.insert(open.end(), 3000, 0x01);
    rig.feed(open);
    rig.feed(bytes("90 3C 40"));
    rig.feed(bytes("F7"));

    rig.log.clear();
    rig.feed(bytes("F0 7D 16 40 F7"));
    rig.feed(bytes("90 3C 40"));
    EXPECT_EQ(rig.log.signalsOnly(), (std::vector<std::string>{"SendTemporalOffset 0", "MidiPlay 0 60 64"}));
}

TEST(SysExInput, SimulatedDeviceAnswersTheTypeRequest)
{
    for (int type : {vplat::SimulatedDevice::Glove, vplat::SimulatedDevice::Mat}) {
        EngineRig rig;
        vplat::SimulatedDevice device(type);
        device.attach(rig.backend);
        rig.connectTouchBoard();
        rig.engine.SendDeviceInfoRequest();
        EXPECT_EQ(device.infoRequests, 1);
        EXPECT_EQ(rig.log.signalsOnly(), std::vector<std::string>{"setDeviceType " + std::to_string(type)});

        rig.log.clear();
        device.sendVersion(3);
        device.sendTemporalOffset(-5);
        device.sendNoteOn(0, 64, 90);
        device.sendControl(0, 127, 2);
        device.sendPitchBend(0, 8192);
        device.sendNoteOff(0, 64, 0);
        EXPECT_EQ(rig.log.signalsOnly(),
                  (std::vector<std::string>{"PassDeviceVersionNumber 3", "SendTemporalOffset -5", "MidiPlay 0 64 90",
                                            "ActionNextSound", "SendControlValue " + num(2 / 127.0f),
                                            "MidiChange 0 127 1 2", "SendControlValue 0.5", "MidiChange 0 0 7 8192",
                                            "MidiStop 0 64 0"}));
    }
}

} // namespace
