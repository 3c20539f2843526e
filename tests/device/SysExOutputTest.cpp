// What the engine sends to the instrument, byte for byte, with its pauses:
// the nibble dialect (mapping, calibration, settings, bend, gyro, type
// request) and the plain dialect (mapping notes, settings).

#include "EngineTestSupport.h"

#include "platform/SimulatedDevice.h"

#include <gtest/gtest.h>

using namespace devicetest;
using Strings = std::vector<std::string>;

namespace {

// Type 100 is hex 64, sent as the nibbles 06 04, with value 0. The simulated device reads it back
// as the slot {100, 0}.
const std::string kEmptySlot = "F0 7D 03 06 04 00 00 F7";

// Builds the expected message for one mapping slot by splitting type and value into two nibbles,
// high one first. Value 40 is hex 28 and goes out as 02 08. The masks keep just the low byte, so
// larger numbers wrap as they do in the engine.
std::string slotMessage(int type, int value)
{
    return hex({0xF0, 0x7D, 0x03, static_cast<unsigned char>((type >> 4) & 15), static_cast<unsigned char>(type & 15),
                static_cast<unsigned char>((value >> 4) & 15), static_cast<unsigned char>(value & 15), 0xF7});
}

// ---- nibble dialect ----

TEST(NibbleDialect, GloveMappingGoesOutInTheGlovesSensorOrder)
{
    EngineRig rig;
    rig.connectTouchBoard();
    // The last argument picks the order: false sends in the glove's order, true in the stored
    // order.
    rig.engine.SendStateRemote(noteState(24, 40), 0, 0.2f, false);

    // Indexed by wire position, giving the sensor sent there: position 4 carries sensor 8 and
    // position 5 sensor 4. From position 12 on, both numbers are the same.
    const int gloveOrder[18] = {0, 1, 2, 3, 8, 4, 9, 5, 10, 6, 11, 7, 12, 13, 14, 15, 16, 17};
    Strings expected{"F0 7D 02 18 F7"};
    for (int k : gloveOrder)
        expected.push_back(slotMessage(0, 40 + k));
    // The state has 24 nodes, but positions 18 to 23 go out empty. The header still announces all
    // 24, hex 18, so the count matches the slot messages that follow.
    for (int k = 0; k < 6; ++k)
        expected.push_back(kEmptySlot);
    const Strings sent = rig.sentHex();
    EXPECT_EQ(sent, expected);
    // One header and 24 slots. With the header at index 0, sent[n] is the nth slot message.
    ASSERT_EQ(sent.size(), 25u);
    // Spot checks: the 3rd slot message carries slot 2, the 5th slot 8, the
    // 6th slot 4, the 12th slot 7, the 13th slot 12.
    EXPECT_EQ(sent[3], slotMessage(0, 42));
    EXPECT_EQ(sent[5], slotMessage(0, 48));
    EXPECT_EQ(sent[6], slotMessage(0, 44));
    EXPECT_EQ(sent[12], slotMessage(0, 47));
    EXPECT_EQ(sent[13], slotMessage(0, 52));

    // As many pauses as messages, so one also follows the last message. Whatever is sent next is
    // then spaced correctly too.
    EXPECT_EQ(rig.pacer.pauses(), std::vector<int>(25, 20));
    EXPECT_EQ(rig.log.texts(), (Strings{"Sending sensor mapping", "Sending sysex to Brelvox: .. success?"}));
}

TEST(NibbleDialect, MatMappingKeepsTheStoredOrder)
{
    EngineRig rig;
    rig.connectTouchBoard();
    // Same state as in the glove test with the last argument changed, so any difference in the
    // bytes comes from the ordering.
    rig.engine.SendStateRemote(noteState(24, 40), 0, 0.2f, true);
    Strings expected{"F0 7D 02 18 F7"};
    for (int k = 0; k < 18; ++k)
        expected.push_back(slotMessage(0, 40 + k));
    for (int k = 0; k < 6; ++k)
        expected.push_back(kEmptySlot);
    EXPECT_EQ(rig.sentHex(), expected);
}

TEST(NibbleDialect, EachNodeKindSendsItsOwnField)
{
    // The three fields hold different values, so the value that goes out shows which field was
    // read: 11 is the action, 22 the control and 200 the note.
    struct Case {
        int type;
        std::string message;
    };
    // action 11, control 22, note 200 in every node.
    const Case cases[] = {
        {0, "F0 7D 03 00 00 0C 08 F7"},   // note, 200 as 0C 08
        {1, slotMessage(1, 22)},
        {2, slotMessage(2, 11)},
        {3, slotMessage(3, 22)},
        {4, slotMessage(4, 11)},          // gyro bend: action
        {5, slotMessage(5, 22)},          // gyro action: control
        {6, slotMessage(6, 11)},
        {9, "F0 7D 03 00 09 00 00 F7"},   // no value field: 0
        {300, "F0 7D 03 02 0C 00 00 F7"}, // the type's low byte
        {-1, "F0 7D 03 0F 0F 00 00 F7"},
    };
    for (const Case& c : cases) {
        EngineRig rig;
        rig.connectTouchBoard();
        VelmoraSensorsState s;
        // A single node at index 0 comes first in either order, so the choice of order does not
        // affect this test.
        s.nodes.push_back(node(0, c.type, 11, 22, 200));
        rig.engine.SendStateRemote(s, 0, 0.2f, true);
        const Strings sent = rig.sentHex();
        ASSERT_EQ(sent.size(), 2u) << c.type;
        EXPECT_EQ(sent[0], "F0 7D 02 01 F7");
        EXPECT_EQ(sent[1], c.message) << "type " << c.type;
    }
}

TEST(NibbleDialect, StatesOfOtherSizesSendOneSlotPerNode)
{
    // Six nodes as the glove: the fifth wire slot is sensor 8, which the
    // state does not have.
    {
        EngineRig rig;
        rig.connectTouchBoard();
        rig.engine.SendStateRemote(noteState(6, 60), 0, 0.2f, false);
        // The first six entries of the glove's order are sensors 0, 1, 2, 3, 8 and 4. Sensor 8 is
        // missing and becomes an empty slot, and node 5 with note 65 is not sent, because its
        // place comes after the sixth position.
        EXPECT_EQ(rig.sentHex(), (Strings{"F0 7D 02 06 F7", slotMessage(0, 60), slotMessage(0, 61), slotMessage(0, 62),
                                          slotMessage(0, 63), kEmptySlot, slotMessage(0, 64)}));
    }
    // Thirty nodes (an answer may announce more than the 24 slots): the
    // count says 30 and the positions past the slot table are empty.
    {
        EngineRig rig;
        rig.connectTouchBoard();
        rig.engine.SendStateRemote(noteState(30, 60), 0, 0.2f, true);
        const Strings sent = rig.sentHex();
        ASSERT_EQ(sent.size(), 31u);
        EXPECT_EQ(sent[0], "F0 7D 02 1E F7");
        // Index 18 is wire position 17, the last that carries a node: 60 + 17 = 77. The 12
        // messages after it are empty, although the state has nodes for them.
        EXPECT_EQ(sent[18], slotMessage(0, 77));
        for (size_t k = 19; k < 31; ++k)
            EXPECT_EQ(sent[k], kEmptySlot) << k;
        EXPECT_EQ(rig.pacer.pauses().size(), 31u);
    }
    // No nodes: the count alone.
    {
        EngineRig rig;
        rig.connectTouchBoard();
        rig.engine.SendStateRemote(VelmoraSensorsState{}, 0, 0.2f, false);
        // Even an empty state sends its header, here with the default-constructed state and a
        // count of 0.
        EXPECT_EQ(rig.sentHex(), Strings{"F0 7D 02 00 F7"});
    }
}

TEST(NibbleDialect, SettingRecordsGoOutAsHeaderAndDataPairs)
{
    VelmoraCalibration calib;
    // Every byte travels as two nibbles, high first, so these three give 03 07, 01 00 and 0C 08 in
    // the 06 record.
    calib.atDelay = 0x37;
    calib.atThreshold = 0x10;
    calib.releaseThreshold = 0xC8;
    calib.velocityMapType = 3;
    // Scalars are cut to whole numbers and then to their low byte, so fractions are lost and 300.0
    // arrives as hex 2C, sent as 02 0C.
    calib.velocityScalar = 2.9f;   // truncated to 2
    calib.controlMapType = 257;    // low byte 1
    calib.ccScalar = 300.0f;       // low byte of 300: 2C
    calib.noteSendType = 6;
    calib.ccNumber = 74;
    calib.midiChannel = 9;
    // The six values go out as two records of three, each behind a header numbered 00 or 01. The
    // fifth, 20, is hex 14 and becomes 01 04.
    VelmoraBendSettings bend;      // 2, 1, 15, 0, 20, 1
    const VelmoraGyroSettings gyro(10, 200, 2);

    struct Case {
        const char* name;
        // Lets one loop drive four different send methods. The lambdas refer to the settings
        // objects above, which outlive the loop.
        std::function<void(VelmoraMidiEngine&)> send;
        Strings messages;
        std::string text;
    };
    const Case cases[] = {
        {"calibration", [&](VelmoraMidiEngine& e) { e.SendCalibrationRemote(calib, 0.2f); },
         {"F0 7D 05 00 F7", "F0 7D 06 03 07 01 00 0C 08 F7", "F0 7D 07 00 F7", "F0 7D 08 00 03 00 02 F7",
          "F0 7D 07 01 F7", "F0 7D 08 00 01 02 0C F7"},
         "Sending calibration sysex to Brelvox: .. success?"},
        {"settings", [&](VelmoraMidiEngine& e) { e.SendSettingsRemote(calib, 0.2f); },
         {"F0 7D 09 00 F7", "F0 7D 0A 00 06 04 0A 00 09 F7"}, "Sending sysex settings to Brelvox: .. success?"},
        {"bend", [&](VelmoraMidiEngine& e) { e.SendBendSettingsRemote(bend, 0.2f); },
         {"F0 7D 0B 00 F7", "F0 7D 0C 00 02 00 01 00 0F F7", "F0 7D 0B 01 F7", "F0 7D 0C 00 00 01 04 00 01 F7"},
         "Sending sysex bend settings to Brelvox: .. success?"},
        {"gyro", [&](VelmoraMidiEngine& e) { e.SendGyroSettingsRemote(gyro, 0.2f); },
         {"F0 7D 18 00 F7", "F0 7D 19 00 0A 0C 08 00 02 F7"}, "Sending sysex gyro settings to Brelvox: .. success?"},
    };
    for (const Case& c : cases) {
        EngineRig rig;
        rig.connectTouchBoard();
        c.send(rig.engine);
        EXPECT_EQ(rig.sentHex(), c.messages) << c.name;
        EXPECT_EQ(rig.pacer.pauses(), std::vector<int>(c.messages.size(), 20)) << c.name;
        // Each message 20 ms after the one before.
        const auto sent = rig.backend.sent();
        // The stamps are compared with absolute times, which also requires that connecting the rig
        // has not moved the fake clock from 0.
        for (size_t k = 0; k < sent.size(); ++k)
            EXPECT_EQ(sent[k].timeMs, static_cast<int64_t>(20 * k)) << c.name;
        EXPECT_EQ(rig.log.texts(), Strings{c.text}) << c.name;
    }
}

TEST(NibbleDialect, TypeRequestGoesToTheMainOutputOnly)
{
    EngineRig rig;
    rig.backend.setInputPorts({"Touch Board", "VLMR-BLE Bluetooth"});
    rig.backend.setOutputPorts({"Touch Board", "VLMR-BLE Bluetooth"});
    rig.engine.Init();
    // Switched on so that the extra output would receive the request if it followed the rule for
    // settings; one message on the main port shows that it does not.
    rig.engine.setMultiDevice(true);
    rig.backend.clearSent();
    rig.pacer.clearPauses();
    rig.log.clear();
    rig.engine.SendDeviceInfoRequest();
    const auto sent = rig.backend.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(hex(sent[0].bytes), "F0 7D 0D F7");
    EXPECT_EQ(sent[0].port, "Touch Board");
    EXPECT_EQ(rig.pacer.pauses(), std::vector<int>{20});
    // Unlike mappings and settings, the request emits no status text.
    EXPECT_TRUE(rig.log.events.empty());
}

TEST(NibbleDialect, SeveralDevicesGetEveryMessageBeforeThePause)
{
    EngineRig rig;
    rig.backend.setInputPorts({"Touch Board", "VLMR-BLE Bluetooth", "HARNEL MIDI JACK OUT EMD"});
    rig.backend.setOutputPorts({"Touch Board", "VLMR-BLE Bluetooth", "HARNEL MIDI JACK IN EMD"});
    rig.engine.Init();
    // Both extras have to exist, otherwise the silence checked next would prove nothing.
    ASSERT_EQ(rig.engine.extraPorts().size(), 2u);

    // Without the multi-device flag the extras get nothing.
    rig.backend.clearSent();
    rig.engine.SendGyroSettingsRemote(VelmoraGyroSettings(1, 2, 3), 0.2f);
    for (const auto& s : rig.backend.sent())
        EXPECT_EQ(s.port, "Touch Board");

    rig.engine.setMultiDevice(true);
    rig.backend.clearSent();
    // The gyro messages above have already advanced the clock, so times are measured from here.
    const int64_t start = rig.pacer.nowMs();
    rig.engine.SendBendSettingsRemote(VelmoraBendSettings{}, 0.2f);
    const auto sent = rig.backend.sent();
    // Four bend messages to three ports.
    ASSERT_EQ(sent.size(), 12u);
    const char* ports[3] = {"Touch Board", "VLMR-BLE Bluetooth", "HARNEL MIDI JACK IN EMD"};
    // k % 3 is the port and k / 3 the message. For k = 7 that is the first extra port with the
    // third message, equal to sent[6] and stamped start + 40. Devices therefore share a single
    // pause per message instead of adding their own.
    for (size_t k = 0; k < sent.size(); ++k) {
        EXPECT_EQ(sent[k].port, ports[k % 3]) << k;
        EXPECT_EQ(sent[k].bytes, sent[k - k % 3].bytes) << k;
        EXPECT_EQ(sent[k].timeMs, start + static_cast<int64_t>(20 * (k / 3))) << k;
    }
}

TEST(NibbleDialect, ClosedOutputDropsTheMessagesButKeepsPausesAndText)
{
    EngineRig rig;
    rig.engine.Init();   // no ports at all
    ASSERT_FALSE(rig.engine.isMIDIConnected());
    rig.log.clear();
    rig.engine.SendStateRemote(noteState(24, 60), 0, 0.2f, false);
    rig.engine.SendSettingsRemote(VelmoraCalibration{}, 0.2f);
    EXPECT_TRUE(rig.backend.sent().empty());
    // 25 for the mapping (a header and 24 slots) and 2 for the settings. Timing is the same
    // whether or not an output is open.
    EXPECT_EQ(rig.pacer.pauses().size(), 27u);
    EXPECT_EQ(rig.log.texts(), (Strings{"Sending sensor mapping", "Sending sysex to Brelvox: .. success?",
                                        "Sending sysex settings to Brelvox: .. success?"}));
}

TEST(NibbleDialect, SimulatedDeviceReadsBackEverythingSent)
{
    // The simulated device decodes the bytes independently of the strings expected in the other
    // tests, once for each sensor order.
    for (bool mat : {false, true}) {
        EngineRig rig;
        vplat::SimulatedDevice device(mat ? vplat::SimulatedDevice::Mat : vplat::SimulatedDevice::Glove);
        device.attach(rig.backend);
        rig.connectTouchBoard();

        VelmoraSensorsState state = noteState(24, 50);
        // Two nodes of other kinds make the reordering visible: sensor 8 lands in wire slot 4 for
        // the glove but stays in slot 8 for the mat.
        state.nodes[3] = node(3, 1, 0, 74, 0);
        state.nodes[8] = node(8, 2, 9, 0, 0);
        rig.engine.SendStateRemote(state, 0, 0.2f, mat);
        VelmoraCalibration calib;
        calib.atThreshold = 20;
        calib.velocityMapType = 1;
        calib.ccScalar = 5.0f;
        calib.midiChannel = 4;
        rig.engine.SendCalibrationRemote(calib, 0.2f);
        rig.engine.SendSettingsRemote(calib, 0.2f);
        VelmoraBendSettings bend;
        bend[2] = 99;
        bend[5] = 7;
        rig.engine.SendBendSettingsRemote(bend, 0.2f);
        rig.engine.SendGyroSettingsRemote(VelmoraGyroSettings(10, 20, 1), 0.2f);

        // Checked before the values, since a badly formed, badly spaced or unknown message would
        // make the decoded values meaningless.
        EXPECT_EQ(device.formFaults, 0);
        EXPECT_EQ(device.spacingFaults, 0);
        EXPECT_EQ(device.unknownCommands, 0);
        EXPECT_EQ(device.announcedNodes, 24);
        ASSERT_EQ(device.mapping.size(), 24u);
        EXPECT_EQ(device.mapping[mat ? 3 : 3], (vplat::SimulatedDevice::Slot{1, 74}));
        EXPECT_EQ(device.mapping[mat ? 8 : 4], (vplat::SimulatedDevice::Slot{2, 9}));
        EXPECT_EQ(device.mapping[mat ? 4 : 5], (vplat::SimulatedDevice::Slot{0, 54}));
        EXPECT_EQ(device.mapping[17], (vplat::SimulatedDevice::Slot{0, 67}));
        EXPECT_EQ(device.mapping[18], (vplat::SimulatedDevice::Slot{100, 0}));
        // Fields not set above show their defaults: delay 55 (hex 37) and release threshold 8
        // surround the 20 set here. The curves, settings and bend values below mix defaults and
        // changes in the same way.
        EXPECT_EQ(device.thresholds, (std::array<uint8_t, 3>{55, 20, 8}));
        EXPECT_EQ(device.curves[0], (vplat::SimulatedDevice::Slot{1, 1}));
        EXPECT_EQ(device.curves[1], (vplat::SimulatedDevice::Slot{2, 5}));
        EXPECT_EQ(device.settings, (std::array<uint8_t, 3>{4, 1, 4}));
        EXPECT_EQ(device.bend, (std::array<uint8_t, 6>{2, 1, 99, 0, 20, 7}));
        EXPECT_EQ(device.gyro, (std::array<uint8_t, 3>{10, 20, 1}));
    }
}

// ---- plain dialect ----

TEST(PlainDialect, MappingSendsTwelveNotesInTheGlovesOrder)
{
    EngineRig rig;
    rig.connectTouchBoard();
    rig.engine.SendState(noteState(24, 60), 0);
    // Sent twice to see whether a mapping leaves a gap before the next message.
    rig.engine.SendState(noteState(24, 60), 0);
    const Strings sent = rig.sentHex();
    ASSERT_EQ(sent.size(), 2u);
    // One message carries all twelve notes as whole bytes, without nibbles. The fifth is 44, or
    // 68, from sensor 8, following the first twelve entries of the glove's order.
    EXPECT_EQ(sent[0], "F0 7D 07 3C 3D 3E 3F 44 40 45 41 46 42 47 43 F7");
    EXPECT_EQ(rig.backend.sent()[0].bytes.size(), 16u);
    // No pause after a mapping: both went out back to back.
    EXPECT_TRUE(rig.pacer.pauses().empty());
    EXPECT_EQ(rig.backend.sent()[1].timeMs, rig.backend.sent()[0].timeMs);
    EXPECT_EQ(rig.log.texts()[0], "Sending sysex to Corvane:  60 61 62 63 68 64 69 65 70 66 71 67.. success?");
}

TEST(PlainDialect, MappingOfAnyStateStaysDefinedAndValid)
{
    struct Case {
        const char* name;
        VelmoraSensorsState state;
        std::string message;
    };
    VelmoraSensorsState high = noteState(12, 60);
    high.nodes[0].note = 200;     // above 7F: kept at 7F
    // The low byte is taken before the limit is applied: 300 becomes 2C and passes, whereas
    // limiting first would give 7F. For 200 the low byte is still too large, so it ends at 7F.
    high.nodes[1].note = 300;     // low byte 2C
    high.nodes[2].type = VelmoraNodeControl;   // the note is sent whatever the kind
    // The message keeps its twelve places for any state. Sensors that do not exist are filled with
    // 00 where they would stand, so with six nodes the zeros are mixed in between the notes.
    const Case cases[] = {
        {"six nodes, device answer", noteState(6, 60, 0), "F0 7D 07 3C 3D 3E 3F 00 40 00 41 00 00 00 00 F7"},
        {"small scale", noteState(24, 60, 4), "F0 7D 07 3C 3D 3E 3F 44 40 45 41 46 42 47 43 F7"},
        {"no nodes", VelmoraSensorsState{}, "F0 7D 07 00 00 00 00 00 00 00 00 00 00 00 00 F7"},
        {"high notes", high, "F0 7D 07 7F 2C 3E 3F 44 40 45 41 46 42 47 43 F7"},
    };
    for (const Case& c : cases) {
        EngineRig rig;
        rig.connectTouchBoard();
        rig.engine.SendState(c.state, 0);
        EXPECT_EQ(rig.sentHex(), Strings{c.message}) << c.name;
    }
}

TEST(PlainDialect, SettingsAreTenMessagesEightMillisecondsApart)
{
    EngineRig rig;
    rig.connectTouchBoard();
    rig.engine.SendSettings(VelmoraCalibration{});
    // The default curve as 20 points in steps of 6, from 0 to 114 (hex 72). Both curve messages,
    // 03 and 04, carry it.
    const std::string line = "00 06 0C 12 18 1E 24 2A 30 36 3C 42 48 4E 54 5A 60 66 6C 72";
    EXPECT_EQ(rig.sentHex(), (Strings{"F0 7D 10 37 F7", "F0 7D 05 10 F7", "F0 7D 06 08 F7", "F0 7D 0C 04 F7",
                                      "F0 7D 08 01 F7", "F0 7D 0D 00 F7", "F0 7D 03 " + line + " F7",
                                      "F0 7D 0E 01 F7", "F0 7D 04 " + line + " F7", "F0 7D 0F 01 F7"}));
    // Nine pauses for ten messages: here they lie between messages, with none after the last,
    // unlike the nibble dialect. That gives the 72 ms from first to last below.
    EXPECT_EQ(rig.pacer.pauses(), std::vector<int>(9, 8));
    const auto sent = rig.backend.sent();
    EXPECT_EQ(sent.back().timeMs - sent.front().timeMs, 72);
    EXPECT_EQ(rig.log.texts(), Strings{"Sending sysex to Corvane: .. success?"});
}

TEST(PlainDialect, DataBytesAboveSevenFAreKeptAtSevenF)
{
    // "Sudden" and "Fast" curves reach 128..133; scalers and channels can
    // exceed a data byte as well.
    VelmoraCalibration calib;
    calib.setVeloctyMapType(3);
    calib.setControlMapType(2);
    // These three values do not fit a data byte even after cutting to the low byte: 200 is C8,
    // 0x90 stays 90 and 0x1FF becomes FF. They appear as 7F in messages 0E, 0D and 0C.
    calib.velocityScalar = 200.0f;
    calib.midiChannel = 0x90;
    calib.noteSendType = 0x1FF;

    EngineRig rig;
    vplat::SimulatedDevice device(vplat::SimulatedDevice::Glove, vplat::SimulatedDevice::Dialect::Plain);
    device.attach(rig.backend);
    rig.connectTouchBoard();
    rig.engine.SendSettings(calib);
    // Notes run from 120 upwards, so the first twelve sensors reach 131. Sensors 8 to 11 are held
    // at 7F, while sensor 7 is 127 in its own right.
    rig.engine.SendState(noteState(24, 120), 0);
    EXPECT_EQ(device.formFaults, 0);
    // Looks at everything between F0 and F7. In MIDI a byte above 7F is a status byte, and inside
    // a SysEx message it would break the message off.
    for (const auto& s : rig.backend.sent())
        for (size_t k = 1; k + 1 < s.bytes.size(); ++k)
            EXPECT_LE(s.bytes[k], 0x7F) << hex(s.bytes);

    const Strings sent = rig.sentHex();
    // Ten settings messages, then the mapping at index 10.
    ASSERT_EQ(sent.size(), 11u);
    EXPECT_EQ(sent[3], "F0 7D 0C 7F F7");
    EXPECT_EQ(sent[5], "F0 7D 0D 7F F7");
    EXPECT_EQ(sent[6], "F0 7D 03 06 38 49 54 5B 61 66 6A 6E 71 74 76 79 7B 7D 7F 7F 7F 7F 7F F7");
    EXPECT_EQ(sent[7], "F0 7D 0E 7F F7");
    EXPECT_EQ(sent[8], "F0 7D 04 05 22 2E 37 3F 46 4C 52 57 5C 61 65 69 6E 72 75 79 7D 7F 7F F7");
    EXPECT_EQ(sent[10], "F0 7D 07 78 79 7A 7B 7F 7C 7F 7D 7F 7E 7F 7F F7");
}

TEST(PlainDialect, ClosedOutputDropsTheMessagesButKeepsPausesAndText)
{
    EngineRig rig;
    // No search has run on this rig, so the output has not been opened at all, a different start
    // from the nibble version, which searches and finds nothing.
    rig.engine.SendSettings(VelmoraCalibration{});
    rig.engine.SendState(noteState(24, 60), 0);
    EXPECT_TRUE(rig.backend.sent().empty());
    // All nine pauses come from the settings, as a plain mapping has none. The two texts below are
    // one from each call.
    EXPECT_EQ(rig.pacer.pauses(), std::vector<int>(9, 8));
    EXPECT_EQ(rig.log.texts().size(), 2u);
}

} // namespace
