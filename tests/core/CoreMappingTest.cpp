// Mapping files through the core, the mode mappings, the device's mapping
// and type answers, and the scale requests with what reaches the device.

#include "CoreTestSupport.h"

#include "core/MappingFile.h"
#include "core/Scales.h"
#include "platform/ByteIO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

using namespace coretest;
using Slot = vplat::SimulatedDevice::Slot;

namespace {

// Gives bytes as two-digit upper-case hex with single spaces between them, so 0xF0, 0x7D becomes
// "F0 7D". Results are compared with literal strings, so the case and spacing must stay as they
// are. Empty input gives an empty string.
std::string hex(const std::vector<unsigned char>& b)
{
    std::string s;
    // Two digits and the terminating zero need three of the four characters.
    char buf[4];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        if (!s.empty())
            s += ' ';
        s += buf;
    }
    return s;
}

// The value a node carries on the wire for its kind.
int wireValue(const VelmoraSensorNode& n)
{
    // The type decides which field counts: types 1, 3 and 5 travel as a controller, 2, 4 and 6 as
    // an action. A type outside 0 to 6 yields 0 rather than failing.
    switch (n.type) {
    case 0: return n.note;
    case 1: case 3: case 5: return n.control;
    case 2: case 4: case 6: return n.action;
    default: return 0;
    }
}

// Builds the expected message for one node. Type and value are split into 4-bit halves because
// MIDI data bytes between F0 and F7 must stay below 0x80. Type 0 with value 60 (0x3C) gives F0 7D
// 03 00 00 03 0C F7. Bits above the low eight are dropped, so a value of -1 is sent as 0F 0F.
std::string slotMessage(int type, int value)
{
    return hex({0xF0, 0x7D, 0x03, static_cast<unsigned char>((type >> 4) & 15), static_cast<unsigned char>(type & 15),
                static_cast<unsigned char>((value >> 4) & 15), static_cast<unsigned char>(value & 15), 0xF7});
}

// The 25 messages of a glove mapping of 24 nodes.
std::vector<std::string> gloveMessages(const VelmoraSensorsState& s)
{
    // Nodes leave in this order, not by index: nodes 8 to 11 are woven in between 3, 4, 5, 6 and
    // 7. The state must hold at least 18 nodes, since the loop below indexes without a check.
    const int order[18] = {0, 1, 2, 3, 8, 4, 9, 5, 10, 6, 11, 7, 12, 13, 14, 15, 16, 17};
    // The announcement carries the node count, 0x18 = 24. Eighteen node messages and six fixed
    // ones follow, which makes 1 + 18 + 6 = 25.
    std::vector<std::string> m{"F0 7D 02 18 F7"};
    for (int k : order)
        m.push_back(slotMessage(s.nodes[size_t(k)].type, wireValue(s.nodes[size_t(k)])));
    // The last six slots are the same whatever nodes 18 to 23 hold, so a change to those nodes
    // cannot be seen in the expected messages.
    for (int k = 0; k < 6; ++k)
        m.push_back("F0 7D 03 06 04 00 00 F7");
    return m;
}

std::vector<std::string> receivedHex(const vplat::SimulatedDevice& d)
{
    std::vector<std::string> out;
    for (const auto& m : d.received)
        out.push_back(hex(m));
    return out;
}

// Forgets what the device received and the pauses noted so far, so that later counts cover one
// step of a test. The fault counters and announcedNodes are not reset here.
void clearDevice(CoreRig& r)
{
    r.device.received.clear();
    r.device.receivedAt.clear();
    r.device.mapping.clear();
    r.pacer.clearPauses();
}

// Narrows each node to the two bytes the device knows, so states can be compared as the device
// would see them. A note of -1 becomes 255, and the fields that are not sent do not take part.
std::vector<Slot> slotsOf(const VelmoraSensorsState& s)
{
    std::vector<Slot> out;
    for (const auto& n : s.nodes)
        out.push_back({uint8_t(n.type), uint8_t(wireValue(n))});
    return out;
}

std::vector<int> notesOf(const VelmoraSensorsState& s)
{
    std::vector<int> out;
    for (const auto& n : s.nodes)
        out.push_back(n.note);
    return out;
}

// Builds a mapping file by hand: a 40-byte header (version, eight words, node count), then 20
// bytes per record. The count and the number of records are separate arguments so that a test can
// make them disagree. Record i ends with its note, 30 + i.
QByteArray mapBytes(float version, int32_t count, int records)
{
    vplat::LeWriter w;
    w.f32(version);
    for (int i = 0; i < 8; ++i)
        w.i32(i == 0 || i == 7 ? 1 : 0);
    w.i32(count);
    for (int i = 0; i < records; ++i) {
        w.i32(0); w.i32(0); w.i32(0); w.i32(-1); w.i32(30 + i);
    }
    return QByteArray(reinterpret_cast<const char*>(w.data().data()), int(w.data().size()));
}

} // namespace

TEST(CoreScales, ScaleRequestReachesTheDeviceByteForByteWithItsPacing)
{
    CoreRig r;
    const VelmoraSensorsState before = r.core->getState();
    clearDevice(r);
    r.sig->clear();
    // Starts at a value the check below does not accept, so the test fails if the signal is not
    // raised at all. The flag after it starts false for the same reason.
    size_t receivedAtUi = 99;
    bool audioOldAtUi = false;
    QObject probe;
    // The slot runs inside ScaleRequest, on the same thread, and so catches the device and the
    // audio copy as they are at that moment. Looking after the call would not show the order.
    QObject::connect(r.core.get(), &VelmoraCore::SendStateUI, &probe, [&](VelmoraSensorsState) {
        receivedAtUi = r.device.received.size();
        audioOldAtUi = r.audio().getMappingState() == before;
    });

    // The arguments are key, octave and scale kind, and -1 leaves that one as it is. This call
    // changes the octave alone.
    r.core->ScaleRequest(-1, 5, -1);
    const VelmoraSensorsState after = r.core->getState();
    ASSERT_EQ(after.nodes.size(), 24u);
    for (size_t i = 0; i < 24; ++i)
        EXPECT_EQ(after.nodes[i].note, before.nodes[i].note + 12) << "node " << i << ", action nodes included";
    EXPECT_EQ(after.octave, 5);
    EXPECT_EQ(r.sig->count("SendStateUI"), 1);
    EXPECT_EQ(receivedAtUi, 0u) << "the hand view hears first";
    EXPECT_TRUE(audioOldAtUi) << "the audio copy comes last";
    EXPECT_EQ(receivedHex(r.device), gloveMessages(after));
    // One pause of 20 for each of the 25 messages, the announcement included.
    EXPECT_EQ(r.pacer.pauses(), std::vector<int>(25, 20));
    EXPECT_EQ(r.device.spacingFaults, 0);
    EXPECT_EQ(r.device.formFaults, 0);
    EXPECT_EQ(r.audio().getMappingState(), after);

    // Nothing to change still shows, sends and copies.
    clearDevice(r);
    r.sig->clear();
    r.core->ScaleRequest(-1, -1, -1);
    EXPECT_EQ(r.core->getState(), after);
    EXPECT_EQ(r.sig->count("SendStateUI"), 1);
    EXPECT_EQ(r.device.received.size(), 25u);

    // Kind and key: laid twice, the second time from the new key.
    r.core->ScaleRequest(3, -1, 0);
    // The expected notes come from a single layout with the new key and kind already set. The
    // request must end on the same notes although it lays the scale twice.
    VelmoraSensorsState expected = after;
    expected.key = 3;
    expected.scalePreset = VelmoraScaleMajor;
    Scales::CreateScale(expected, false);
    EXPECT_EQ(notesOf(r.core->getState()), notesOf(expected));
}

TEST(CoreScales, ChromaticTranspositionAndBendRemovalRefreshTheAudioCopy)
{
    CoreRig r;
    const VelmoraSensorsState start = r.core->getState();
    struct Case {
        int semitones;
        int key;
        int shift;
    };
    // The cases build on each other, while shift is measured from the start. -13 leaves key -1
    // (the remainder of -13 by 12) and notes 13 lower. 12 then leaves the key alone and brings the
    // notes to -1, and 1 returns both to 0. Reordering the rows would break the numbers.
    const Case cases[] = {{-13, -1, -13}, {12, -1, -1}, {1, 0, 0}};
    for (const Case& c : cases) {
        clearDevice(r);
        r.sig->clear();
        r.core->TransposeScaleChromatic(c.semitones);
        const VelmoraSensorsState s = r.core->getState();
        EXPECT_EQ(s.key, c.key) << c.semitones;
        EXPECT_EQ(s.nodes[7].note, start.nodes[7].note + c.shift) << c.semitones;
        EXPECT_EQ(r.audio().getMappingState(), s) << c.semitones;
        EXPECT_EQ(r.sig->count("SendStateUI"), 0);
        EXPECT_EQ(r.device.received.size(), 25u);
    }

    clearDevice(r);
    r.sig->clear();
    r.core->RemoveSensorBends();
    EXPECT_TRUE(r.device.received.empty()) << "no bend node, nothing sent";
    EXPECT_TRUE(r.sig->events.isEmpty());

    // Two forms of bend must both be found: a node whose type is a bend, and an action node whose
    // action is a bend.
    VelmoraSensorNode bend(4, VelmoraNodeGyroBend);
    bend.action = 3;
    r.core->setNodeAt(bend, 4);
    EXPECT_EQ(r.audio().getMappingState().nodes[4].type, VelmoraNodeGyroBend);
    VelmoraSensorNode bendUp(6, VelmoraNodeAction);
    bendUp.action = VelmoraActionBendUp;
    r.core->setNodeAt(bendUp, 6);
    r.core->RemoveSensorBends();
    for (int i : {4, 6}) {
        EXPECT_EQ(r.core->getNodeAt(i).type, VelmoraNodeAction);
        EXPECT_EQ(r.core->getNodeAt(i).action, 0);
        EXPECT_EQ(r.audio().getMappingState().nodes[size_t(i)].type, VelmoraNodeAction);
    }
    // The counts run from before both setNodeAt calls. One signal and 25 messages therefore also
    // show that setting a node neither signals the interface nor sends the mapping; the removal
    // does both, once for the two nodes.
    EXPECT_EQ(r.sig->count("SendStateUI"), 1);
    EXPECT_EQ(r.device.received.size(), 25u);
}

TEST(CoreMappingFiles, LoadSaveAndRefusals)
{
    CoreRig r;
    const QString maps = r.dataPath() + "/maps/";
    r.sig->clear();
    r.core->LoadState(maps + "recordMode.vls");
    // The whole event list is compared, so an extra status or signal would fail here as well.
    EXPECT_EQ(r.sig->events, QStringList{"LoadCompleted"});
    EXPECT_EQ(r.core->getCurrentStateName(), "recordMode.vls");
    EXPECT_EQ(r.core->getNodeAt(1).control, 74);
    EXPECT_EQ(r.audio().getMappingState(), r.core->getState()) << "a load refreshes the audio copy";

    const VelmoraSensorsState loaded = r.core->getState();
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList events;
    };
    const QStringList incompatible{"status Incompatible file"};
    // Every row spoils one thing: the version, the records present, the count, or the header
    // itself, cut at 20 of its 40 bytes. The old version alone raises a version error before the
    // status. With 2^30 nodes of 20 bytes the size no longer fits 32 bits.
    const std::vector<Case> cases = {
        {"version 0.1", mapBytes(0.1f, 24, 24), {"SendVersionError", "status Incompatible file"}},
        {"cut after 10 records", mapBytes(0.2f, 24, 10), incompatible},
        {"23 nodes", mapBytes(0.2f, 23, 23), incompatible},
        {"-1 nodes", mapBytes(0.2f, -1, 24), incompatible},
        {"2^30 nodes", mapBytes(0.2f, 1 << 30, 24), incompatible},
        {"header only", mapBytes(0.2f, 24, 0).left(20), incompatible},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(r.home.root() + "/bad.vls", c.bytes));
        r.sig->clear();
        r.core->LoadState(r.home.root() + "/bad.vls");
        EXPECT_EQ(r.sig->events, c.events) << c.name;
        // A refused load must leave state, node count and name as the last good load set them. The
        // cases share one rig, so damage done by one would also show in the next.
        EXPECT_EQ(r.core->getState(), loaded) << c.name;
        EXPECT_EQ(r.core->getNodeCount(), 24) << c.name;
        EXPECT_EQ(r.core->getCurrentStateName(), "recordMode.vls") << c.name;
    }

    // A newer version is read; a missing file changes nothing silently.
    ASSERT_TRUE(writeFile(r.home.root() + "/newer.vls", mapBytes(0.3f, 24, 24)));
    r.sig->clear();
    r.core->LoadState(r.home.root() + "/newer.vls");
    EXPECT_EQ(r.sig->events, QStringList{"LoadCompleted"});
    // Record 23 carries 30 + 23 = 53, which shows that the last record was read too.
    EXPECT_EQ(r.core->getNodeAt(23).note, 53);
    r.sig->clear();
    r.core->LoadState(r.home.root() + "/missing.vls");
    EXPECT_TRUE(r.sig->events.isEmpty());
    EXPECT_EQ(r.core->getCurrentStateName(), "newer.vls");

    // Save and load back.
    r.core->SaveState(r.home.root() + "/mine.vls");
    EXPECT_EQ(r.core->getCurrentStateName(), "mine.vls");
    // Another mapping is loaded in between, so the notes checked below must come from the saved
    // file and not from what was still in memory.
    r.core->LoadState(maps + "playMode.vls");
    r.core->LoadState(r.home.root() + "/mine.vls");
    EXPECT_EQ(notesOf(r.core->getState()), notesOf(MappingFile::LoadStateTemp(r.home.root() + "/newer.vls")));
    // A save that cannot be written keeps the name.
    r.core->SaveState(r.home.root() + "/no/such/folder/x.vls");
    EXPECT_EQ(r.core->getCurrentStateName(), "mine.vls");
}

TEST(CoreMappingFiles, ExtremeHeaderValuesAreClampedAndTranspositionStopsAtTheEnds)
{
    CoreRig r;
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t key, octave;
        int32_t loadedKey, loadedOctave;
    };
    // Loading holds the key within -127 to 127 and the octave within -1 to 10. The first two rows
    // use the widest values, the third is one past each upper limit, and the last two are in range
    // and must come through unchanged.
    const Case cases[] = {
        {kMax, kMin, 127, -1},
        {kMin, kMax, -127, 10},
        {128, 11, 127, 10},
        {-5, -1, -5, -1},
        {11, 6, 11, 6},
    };
    for (const Case& c : cases) {
        VelmoraSensorsState s = VelmoraMapping::defaultState(0);
        s.key = c.key;
        s.octave = c.octave;
        // Notes are not clamped on loading, so these two put the transposition below at the ends
        // of the integer range.
        s.nodes[3].note = kMax;
        s.nodes[4].note = kMin;
        const std::vector<uint8_t> file = MappingFile::encode(s, 1);
        ASSERT_TRUE(writeFile(r.home.root() + "/extreme.vls",
                              QByteArray(reinterpret_cast<const char*>(file.data()), int(file.size()))));
        r.core->LoadState(r.home.root() + "/extreme.vls");
        ASSERT_EQ(r.core->getCurrentStateName(), "extreme.vls");
        EXPECT_EQ(r.core->getState().key, c.loadedKey) << c.key;
        EXPECT_EQ(r.core->getState().octave, c.loadedOctave) << c.octave;

        // The player transposes both ways as far as the action goes.
        r.core->TransposeScaleChromatic(kMax);
        // Node 3 is already at the maximum and stays there instead of wrapping. Node 4 goes from
        // the minimum to minimum + maximum = -1.
        EXPECT_EQ(r.core->getNodeAt(3).note, kMax);
        EXPECT_EQ(r.core->getNodeAt(4).note, -1);
        // The key moves by the remainder, here 7, and is not clamped again: a loaded key of 127
        // becomes 134.
        EXPECT_EQ(r.core->getState().key, c.loadedKey + kMax % 12);
        r.core->TransposeScaleChromatic(kMin);
        // Now the ends change places: maximum + minimum = -1 for node 3, while node 4 would fall
        // below the minimum and stops at it.
        EXPECT_EQ(r.core->getNodeAt(3).note, -1);
        EXPECT_EQ(r.core->getNodeAt(4).note, kMin);
        EXPECT_EQ(r.audio().getMappingState(), r.core->getState());
        // Octave and key requests on what was loaded.
        r.core->ScaleRequest(-1, 4, -1);
        r.core->ScaleRequest(3, -1, 0);
        EXPECT_EQ(r.core->getState().key, 3);
    }
}

TEST(CoreMappingFiles, ModeLoadersPickTheDeviceVariantAndSend)
{
    CoreRig r;
    struct Case {
        int remoteMap;
        std::function<void()> load;
        const char* file;
    };
    // Remote map 2 selects the "-mat" files, except for drums, where both devices share one file.
    const std::vector<Case> cases = {
        {0, [&] { r.core->loadPlayModeMapping(); }, "playMode.vls"},
        {0, [&] { r.core->loadRecModeMapping(); }, "recordMode.vls"},
        {0, [&] { r.core->loadBandModeMapping(); }, "bandMode.vls"},
        {0, [&] { r.core->loadDrumsModeMapping(); }, "drumsMode.vls"},
        {2, [&] { r.core->loadPlayModeMapping(); }, "playMode-mat.vls"},
        {2, [&] { r.core->loadRecModeMapping(); }, "recordMode-mat.vls"},
        {2, [&] { r.core->loadBandModeMapping(); }, "bandMode-mat.vls"},
        {2, [&] { r.core->loadDrumsModeMapping(); }, "drumsMode.vls"},
    };
    for (const Case& c : cases) {
        r.core->setRemoteMap(c.remoteMap);
        // Cleared after the remote map is set and before the load, so the 25 messages counted are
        // the loader's own.
        clearDevice(r);
        c.load();
        EXPECT_EQ(r.core->getCurrentStateName(), c.file);
        EXPECT_EQ(r.device.received.size(), 25u) << c.file;
        EXPECT_EQ(r.device.announcedNodes, 24) << c.file;
    }
    // The band file's odd header words are kept as data.
    r.core->setRemoteMap(0);
    r.core->loadBandModeMapping();
    EXPECT_EQ(r.core->getState().stateIndex, 59061808);
    EXPECT_EQ(r.core->getState().scaleSize, -805304321);

    // The remote type is a separate setting from the remote map: the map picks the file, the type
    // picks the message dialect. Type 2 must send nothing at all.
    r.core->setRemoteType(2);
    clearDevice(r);
    r.core->SendState();
    EXPECT_TRUE(r.device.received.empty()) << "no dialect 2";
    r.core->setRemoteType(0);
    clearDevice(r);
    r.core->SendState();
    EXPECT_FALSE(r.device.received.empty()) << "the first dialect";
}

TEST(CoreDeviceAnswers, MappingAnswerIsMatchedAgainstTheStoredMaps)
{
    CoreRig r;
    const QString maps = r.dataPath() + "/maps/";
    // An old map and a short one in the folder never match and never read
    // past their nodes.
    ASSERT_TRUE(writeFile(maps + "aaa-old.vls", mapBytes(0.1f, 24, 24)));
    ASSERT_TRUE(writeFile(maps + "zzz-short.vls", mapBytes(0.2f, 2, 2)));
    // Unreadable ones neither: a map cut inside its records and an empty file.
    ASSERT_TRUE(writeFile(maps + "mmm-cut.vls", mapBytes(0.2f, 24, 10)));
    ASSERT_TRUE(writeFile(maps + "nnn-empty.vls", QByteArray()));
    const VelmoraSensorsState play = MappingFile::LoadStateTemp(maps + "playMode.vls");
    // Later steps rely on this file having been read, so the test stops here if it was not.
    ASSERT_EQ(play.nodes.size(), 24u);

    r.sig->clear();
    r.device.sendMapping(slotsOf(play));
    EXPECT_EQ(r.sig->count("SysExLoadCompleted"), 1);
    EXPECT_EQ(r.sig->count("SendVersionError"), 1);
    EXPECT_EQ(r.sig->count("status Incompatible file"), 4) << "one for each map that cannot be read";
    // A matched answer sets the name without the extension, while LoadState below sets it with
    // ".vls".
    EXPECT_EQ(r.core->getCurrentStateName(), "playMode");
    EXPECT_EQ(slotsOf(r.core->getState()), slotsOf(play));
    EXPECT_EQ(r.audio().getMappingState(), r.core->getState()) << "the answer refreshes the audio copy";
    EXPECT_EQ(r.sig->count("SendStateUI"), 0);
    r.core->LoadState(maps + "playMode.vls");
    EXPECT_EQ(r.core->getCurrentStateName(), "playMode.vls");

    // A 5-node answer matches nothing; the state holds 5 nodes and every
    // user of it stays within them.
    r.sig->clear();
    r.device.sendMapping({{0, 60}, {0, 62}, {0, 64}, {2, 1}, {0, 67}});
    EXPECT_EQ(r.core->getCurrentStateName(), "playMode.vls") << "no match keeps the name";
    ASSERT_EQ(r.core->getState().nodes.size(), 5u);
    EXPECT_EQ(r.core->getNodeCount(), 24) << "the answer leaves the file node count";
    r.core->SaveState(r.home.root() + "/five.vls");
    const QByteArray five = readFile(r.home.root() + "/five.vls");
    // The save writes the nodes actually held: 40 header bytes and 5 records of 20, 140 in all.
    // The count at offset 36 is a little-endian 5, not the 24 that getNodeCount still reports.
    ASSERT_EQ(five.size(), 40 + 5 * 20);
    EXPECT_EQ(five.mid(36, 4), QByteArray("\x05\x00\x00\x00", 4));
    // These three normally work on 24 nodes. With five they must neither reach past the end nor
    // grow the list.
    r.core->ScaleRequest(2, 5, 4);
    r.core->TransposeScaleChromatic(3);
    r.core->RemoveSensorBends();
    EXPECT_EQ(r.core->getState().nodes.size(), 5u);
    EXPECT_THROW(r.core->getNodeAt(5), std::out_of_range);
}

TEST(CoreDeviceAnswers, DeviceTypeAnswerSavesTheSettingsAndSendsThePlayMapping)
{
    CoreRig r({true, true, vplat::SimulatedDevice::Mat});
    clearDevice(r);
    r.sig->clear();
    // With the old file gone, finding settings below proves that the answer itself wrote them.
    QFile::remove(r.dataPath() + "/settings.ini");
    r.device.sendDeviceType();
    EXPECT_EQ(r.sig->events.first(), "SendRemoteDevice 2");
    EXPECT_EQ(r.core->getRemoteMap(), 2);
    const QByteArray settings = readFile(r.dataPath() + "/settings.ini");
    ASSERT_EQ(settings.size(), 66);
    // The remote map is stored as four little-endian bytes at offset 58.
    EXPECT_EQ(settings.mid(58, 4), QByteArray("\x02\x00\x00\x00", 4));
    EXPECT_EQ(r.sig->count("status Settings saved."), 1);
    // Calling front() on an empty list is undefined, so this check has to stop the test first.
    ASSERT_FALSE(r.pacer.pauses().empty());
    EXPECT_EQ(r.pacer.pauses().front(), 2000) << "the settle pause comes before the mapping";
    EXPECT_EQ(r.core->getCurrentStateName(), "playMode-mat.vls");
    const VelmoraSensorsState mat = MappingFile::LoadStateTemp(r.dataPath() + "/maps/playMode-mat.vls");
    ASSERT_EQ(r.device.received.size(), 25u);
    ASSERT_EQ(r.device.mapping.size(), 24u);
    // Slot i is compared with node i directly, for the first 18 nodes.
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(r.device.mapping[i], (Slot{uint8_t(mat.nodes[i].type), uint8_t(wireValue(mat.nodes[i]))})) << i;

    // An unknown type keeps the device, and still saves, waits and sends.
    clearDevice(r);
    r.sig->clear();
    r.core->setDeviceFromSysEx(5);
    EXPECT_EQ(r.sig->events.first(), "SendRemoteDevice 2");
    EXPECT_EQ(r.pacer.pauses().front(), 2000);
    EXPECT_EQ(r.device.received.size(), 25u);
    r.core->setDeviceFromSysEx(0);
    EXPECT_EQ(r.core->getCurrentStateName(), "playMode.vls");
}

TEST(CoreScales, RequestsInAKeyOfTheOctaveLayTheTransposedKeysScale)
{
    // The desktop asks for every transposition t with the key 0..11 and the
    // octave that KeyForTransposition gives; the nodes the layout writes
    // must end where key t itself puts them at octave 4.
    CoreRig r;
    // For t = -13, key 11 taken two octaves down is the same transposition, since 11 - 24 = -13.
    // The range of 54 either way covers more than four octaves in each direction.
    for (bool mat : {false, true}) {
        r.core->setRemoteMap(mat ? 2 : 0);
        for (int kind : {0, 1, 4}) {
            // Kind 4 writes no node beyond 17. Unwritten nodes are left out of the comparison,
            // because an octave request moves notes that the layout itself does not set. Node 0 is
            // not compared either.
            const int lastWritten = kind == 4 ? 17 : 23;
            for (int t = -54; t <= 54; ++t) {
                SCOPED_TRACE("t " + std::to_string(t) + " kind " + std::to_string(kind) + (mat ? " mat" : ""));
                r.core->loadPlayModeMapping();
                // The mapping is loaded afresh for each t, so the expected and the requested
                // layout start from the same nodes and nothing carries over from the round before.
                VelmoraSensorsState expected = r.core->getState();
                expected.scalePreset = static_cast<VelmoraPresetScale>(kind);
                expected.key = t;
                expected.octave = 4;
                Scales::CreateScale(expected, mat);

                const KeyAndOctave k = Scales::KeyForTransposition(t, 4);
                r.core->ScaleRequest(k.key, k.octave, kind);
                const VelmoraSensorsState got = r.core->getState();
                // The stored key is the one within the octave, not t, so it is checked against k
                // and not against expected.
                EXPECT_EQ(got.key, k.key);
                ASSERT_EQ(got.nodes.size(), 24u);
                for (int n = 1; n <= lastWritten; ++n) {
                    EXPECT_EQ(got.nodes[size_t(n)].note, expected.nodes[size_t(n)].note) << "node " << n;
                    EXPECT_EQ(got.nodes[size_t(n)].type, expected.nodes[size_t(n)].type) << "node " << n;
                }
            }
        }
    }
}
