// Finding the instrument's ports: names, extra ports and their pairing,
// repeated searches, no devices, shutdown, and the system's own MIDI
// services where none are usable.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace devicetest;
using Strings = std::vector<std::string>;

namespace {

// A search emits these two texts before its results, so an expected list is built from them with
// the case's own texts appended.
const std::string kRemoving = "Removing old port connections";
const std::string kSearching = "Searching for Devices...";

// A plain-value copy of an extra port, so that a whole list of extras can be compared in one
// expectation.
struct ExtraSeen {
    std::string name;
    std::string inputPort;
    std::string outputPort;   // empty: no output paired
    bool operator==(const ExtraSeen& o) const
    {
        return name == o.name && inputPort == o.inputPort && outputPort == o.outputPort;
    }
};

// gtest finds this operator through the type's namespace and uses it to print a mismatch readably;
// without it the failure would show raw bytes.
std::ostream& operator<<(std::ostream& os, const ExtraSeen& e)
{
    return os << "{" << e.name << ", " << e.inputPort << ", " << e.outputPort << "}";
}

// Reads the engine's extras back through the fakes that the test backend made. An input that is
// null or not a fake shows as "?", which matches no expected port, while a missing output becomes
// the empty string that ExtraSeen uses for "not paired".
std::vector<ExtraSeen> extrasOf(const VelmoraMidiEngine& engine)
{
    std::vector<ExtraSeen> out;
    for (const ExtraMidiPort& e : engine.extraPorts()) {
        auto* in = dynamic_cast<vplat::FakeMidiIn*>(e.input.get());
        auto* o = dynamic_cast<vplat::FakeMidiOut*>(e.output.get());
        out.push_back({e.name.toStdString(), in ? in->openedPort() : "?", o ? o->openedPort() : ""});
    }
    return out;
}

struct SearchCase {
    const char* name;
    Strings inputs;
    Strings outputs;
    Strings texts;              // after "Removing..." and "Searching..."
    std::string mainInput;      // port the main input is open on, or empty
    // An empty name here also means that the engine must report itself as not connected.
    std::string mainOutput;
    std::vector<ExtraSeen> extras;
};

TEST(PortSearch, FindsTheInstrumentsPortsByName)
{
    // The two HARNEL names are told apart by direction: the JACK OUT name is accepted as an input
    // and the JACK IN name as an output. The opposite one still appears in the device list but is
    // not opened.
    const std::string tb = "Touch Board", ble = "VLMR-BLE Bluetooth", harnelOut = "HARNEL MIDI JACK OUT EMD",
                      harnelIn = "HARNEL MIDI JACK IN EMD", keys = "Launchkey 25 Launchkey MIDI";
    // Texts come in search order, inputs before outputs. The first matching name becomes the main
    // port, and later matching inputs become extras. A further output is opened just when an extra
    // input is waiting for it: in the last row VLMR-BLE Bluetooth is listed as an output, but with
    // no extra input it stays closed.
    const SearchCase cases[] = {
        {"only system ports", {"Network Session 1", "IAC Driver Bus 1"}, {"Network Session 1", "IAC Driver Bus 1"},
         {"No devices found", "No devices found"}, "", "", {}},
        {"no ports at all", {}, {}, {"No devices found", "No devices found"}, "", "", {}},
        {"two devices",
         {tb, ble},
         {tb, ble},
         {"connected to: Touch Board", "Extra port connected to: VLMR-BLE Bluetooth",
          "MIDI IN Devices: Touch Board, VLMR-BLE Bluetooth, ", "connected to: Touch Board",
          "Extra out also connected: VLMR-BLE Bluetooth", "MIDI OUT Devices: Touch Board, VLMR-BLE Bluetooth, "},
         tb, tb, {{ble, ble, ble}}},
        {"keyboard input alone", {keys}, {keys},
         {"connected to: " + keys, "MIDI IN Devices: " + keys + ", ", "No devices found"}, keys, "", {}},
        {"letter case differs", {"touch board"}, {"TOUCH BOARD"}, {"No devices found", "No devices found"}, "", "", {}},
        {"system ports left out of the list", {"Network Session 1", tb, "IAC Driver Bus 1"}, {tb, "IAC Driver Bus 1"},
         {"connected to: Touch Board", "MIDI IN Devices: Touch Board, ", "connected to: Touch Board",
          "MIDI OUT Devices: Touch Board, "},
         tb, tb, {}},
        {"names as the ALSA sequencer lists them",
         {"Midi Through:Midi Through Port-0 14:0", "Touch Board:Touch Board MIDI 1 24:0"},
         {"Midi Through:Midi Through Port-0 14:0", "Touch Board:Touch Board MIDI 1 24:0"},
         {"connected to: Touch Board:Touch Board MIDI 1 24:0",
          "MIDI IN Devices: Midi Through:Midi Through Port-0 14:0, Touch Board:Touch Board MIDI 1 24:0, ",
          "connected to: Touch Board:Touch Board MIDI 1 24:0",
          "MIDI OUT Devices: Midi Through:Midi Through Port-0 14:0, Touch Board:Touch Board MIDI 1 24:0, "},
         "Touch Board:Touch Board MIDI 1 24:0", "Touch Board:Touch Board MIDI 1 24:0", {}},
        {"each direction has its own names", {harnelIn, harnelOut}, {harnelOut, harnelIn},
         {"connected to: " + harnelOut, "MIDI IN Devices: " + harnelIn + ", " + harnelOut + ", ",
          "connected to: " + harnelIn, "MIDI OUT Devices: " + harnelOut + ", " + harnelIn + ", "},
         harnelOut, harnelIn, {}},
        // Extras pair with outputs by order of discovery, not by name.
        {"more extra inputs than outputs", {tb, ble, harnelOut}, {harnelIn, tb},
         {"connected to: Touch Board", "Extra port connected to: VLMR-BLE Bluetooth",
          "Extra port connected to: " + harnelOut, "MIDI IN Devices: Touch Board, VLMR-BLE Bluetooth, " + harnelOut + ", ",
          "connected to: " + harnelIn, "Extra out also connected: Touch Board",
          "MIDI OUT Devices: " + harnelIn + ", Touch Board, "},
         tb, harnelIn, {{ble, ble, tb}, {harnelOut, harnelOut, ""}}},
        {"more outputs than extra inputs", {tb}, {tb, ble},
         {"connected to: Touch Board", "MIDI IN Devices: Touch Board, ", "connected to: Touch Board",
          "MIDI OUT Devices: Touch Board, VLMR-BLE Bluetooth, "},
         tb, tb, {}},
    };
    for (const SearchCase& c : cases) {
        // A new rig for every row keeps ports and texts of one case out of the next. The port
        // lists have to be set before Init(), which is what reads them.
        EngineRig rig;
        rig.backend.setInputPorts(c.inputs);
        rig.backend.setOutputPorts(c.outputs);
        rig.engine.Init();
        Strings texts{kRemoving, kSearching};
        texts.insert(texts.end(), c.texts.begin(), c.texts.end());
        EXPECT_EQ(rig.log.texts(), texts) << c.name;
        const auto inputs = rig.backend.inputs();
        const auto outputs = rig.backend.outputs();
        // The main port objects exist even when nothing was found, merely unopened, so the first
        // rows pass here too. Asserting also protects the [0] below.
        ASSERT_FALSE(inputs.empty());
        ASSERT_FALSE(outputs.empty());
        EXPECT_EQ(inputs[0]->openedPort(), c.mainInput) << c.name;
        EXPECT_EQ(outputs[0]->openedPort(), c.mainOutput) << c.name;
        // The output alone decides the connection state: the keyboard row has its main input open
        // and still expects false.
        EXPECT_EQ(rig.engine.isMIDIConnected(), !c.mainOutput.empty()) << c.name;
        EXPECT_EQ(extrasOf(rig.engine), c.extras) << c.name;
    }
}

// The same SysEx bytes are delivered from the extra and from the main port. The extra's copy is
// filtered out before the engine, while its note message gets through, so extras can play but
// cannot answer requests.
TEST(PortSearch, OnlyTheMainInputPassesSysEx)
{
    EngineRig rig;
    rig.backend.setInputPorts({"Touch Board", "VLMR-BLE Bluetooth"});
    rig.backend.setOutputPorts({"Touch Board", "VLMR-BLE Bluetooth"});
    rig.engine.Init();
    EXPECT_EQ(rig.backend.deliverFrom("VLMR-BLE Bluetooth", bytes("F0 7D 0E 01 F7")), 0);
    EXPECT_EQ(rig.backend.deliverFrom("VLMR-BLE Bluetooth", bytes("90 40 40")), 1);
    EXPECT_EQ(rig.backend.deliverFrom("Touch Board", bytes("F0 7D 0E 01 F7")), 1);
    // The note 90 40 40 gives 64 64 in decimal. A single setDeviceType shows that the extra's
    // answer had no effect.
    EXPECT_EQ(rig.log.signalsOnly(), (Strings{"MidiPlay 0 64 64", "setDeviceType 1"}));
}

TEST(PortSearch, ASecondSearchRebuildsTheExtrasAndKeepsTheMainPorts)
{
    EngineRig rig;
    rig.backend.setInputPorts({"Touch Board", "VLMR-BLE Bluetooth"});
    rig.backend.setOutputPorts({"Touch Board", "VLMR-BLE Bluetooth"});
    rig.engine.Init();
    // Both logs are emptied so that the comparison below covers the second search and nothing of
    // the first.
    rig.backend.clearLog();
    rig.log.clear();
    rig.engine.Init();

    // The old extra is closed and its callback cancelled before anything
    // new is made; the main ports are only asked to open again.
    const Strings expected{
        "out2 close", "in2 close", "in2 cancel", "out2 delete", "in2 delete",
        "in1 open again", "in3 create RtMidi Input Client", "in3 callback", "in3 open 1 VLMR-BLE Bluetooth",
        "in1 ignore 0 1 1",
        "out1 open again", "out3 create RtMidi Output Client", "out3 open 1 VLMR-BLE Bluetooth",
    };
    // The whole order is compared, so moving a step in the search fails here. Numbers keep
    // counting up, which is why the rebuilt pair is in3 and out3. The ignore line for in1 has 0 as
    // its first flag, which in RtMidi's ignoreTypes lets SysEx through; in3 gets no such line.
    EXPECT_EQ(rig.backend.log(), expected);
    // One main port plus one extra in each direction: a leftover in2 or out2 would make this
    // three.
    EXPECT_EQ(rig.backend.inputs().size(), 2u);
    EXPECT_EQ(rig.backend.outputs().size(), 2u);
    EXPECT_TRUE(rig.engine.isMIDIConnected());
    // The two opening texts plus the six results of the two-device case, so the main ports are
    // announced again although they were already open.
    EXPECT_EQ(rig.log.texts().size(), 8u);
}

TEST(PortSearch, ADeviceAppearingLaterIsFoundByTheNextSearch)
{
    EngineRig rig;
    rig.engine.Init();
    EXPECT_FALSE(rig.engine.isMIDIConnected());
    // With no output open the request is dropped quietly. It is not queued either, as the single
    // message at the end of the test shows.
    rig.engine.SendDeviceInfoRequest();
    EXPECT_TRUE(rig.backend.sent().empty());

    rig.backend.setInputPorts({"Touch Board"});
    rig.backend.setOutputPorts({"Touch Board"});
    rig.log.clear();
    // The same engine searches again, so a fruitless first search must leave its main ports able
    // to open later.
    rig.engine.Init();
    EXPECT_TRUE(rig.engine.isMIDIConnected());
    EXPECT_EQ(rig.log.texts(), (Strings{kRemoving, kSearching, "connected to: Touch Board",
                                        "MIDI IN Devices: Touch Board, ", "connected to: Touch Board",
                                        "MIDI OUT Devices: Touch Board, "}));
    rig.engine.SendDeviceInfoRequest();
    EXPECT_EQ(rig.sentHex(), Strings{"F0 7D 0D F7"});
}

TEST(PortSearch, CloseAndDestructionStopEveryInput)
{
    // Pacer and backend are declared before the engines that hold pointers to them, so they are
    // destroyed after them.
    vplat::FakePacer pacer;
    vplat::FakeMidiBackend backend;
    backend.setInputPorts({"Touch Board", "VLMR-BLE Bluetooth"});
    backend.setOutputPorts({"Touch Board", "VLMR-BLE Bluetooth"});
    auto engine = std::make_unique<VelmoraMidiEngine>(nullptr, &backend, &pacer);
    engine->Init();
    backend.clearLog();

    engine->Close();
    EXPECT_FALSE(engine->isMIDIConnected());
    // The main input loses its callback before it is deleted, so no delivery can reach an engine
    // that is going away.
    EXPECT_EQ(backend.log(), (Strings{"in1 close", "in1 cancel", "in1 delete", "out1 delete"}));
    // Whatever still calls it afterwards finds nothing to use.
    engine->SendStateRemote(noteState(24, 60), 0, 0.2f, false);
    // A search after Close() must not bring the engine back to life, even though the backend still
    // offers both ports.
    engine->Init();
    EXPECT_FALSE(engine->isMIDIConnected());

    backend.setInputPorts({"Touch Board", "VLMR-BLE Bluetooth"});
    auto second = std::make_unique<VelmoraMidiEngine>(nullptr, &backend, &pacer);
    second->Init();
    ASSERT_EQ(second->extraPorts().size(), 1u);
    backend.clearLog();
    // Destroys a connected engine without calling Close() first, so the destructor has to do the
    // stopping by itself.
    second.reset();
    const Strings log = backend.log();
    // The extra input and the main input are closed and lose their callback
    // before they are deleted.
    auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    // The first engine used up in1 and in2, so these are the inputs of the second one. If the
    // Init() after Close() had created inputs, the numbers would have moved on.
    for (const char* id : {"in3", "in4"}) {
        const std::string s(id);
        EXPECT_LT(at(s + " close"), at(s + " delete")) << s;
        EXPECT_LT(at(s + " cancel"), at(s + " delete")) << s;
        // A line that is missing gives the log's size as its position. This check therefore proves
        // that the delete happened and, with the two above, that close and cancel did as well.
        EXPECT_LT(at(s + " delete"), static_cast<long>(log.size())) << s;
    }
    // The first engine is closed but still exists here, so the count covers its inputs as well as
    // those of the second.
    EXPECT_TRUE(backend.inputs().size() == 0u);
}

TEST(PortSearch, WithoutUsableMidiServicesTheProgramRunsAndFindsNoDevices)
{
    // No JACK server under this name; on a machine without an ALSA
    // sequencer the engine gets the dead backend.
    const std::string server = "velmora-none-" + std::to_string(getpid());
    // Must be set before the engine is constructed, because JACK takes the default server name
    // from the environment when a client connects.
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    if (!vplat::alsaSequencerAvailable()) {
        EXPECT_EQ(vplat::choosePlatformMidiApi(), vplat::MidiApi::None);
    }

    vplat::FakePacer pacer;
    // A null backend makes the engine choose the platform's own MIDI services instead of a fake.
    VelmoraMidiEngine engine(nullptr, nullptr, &pacer);
    SignalLog log(engine);
    engine.Init();
    EXPECT_FALSE(engine.isMIDIConnected());
    const Strings texts = log.texts();
    // Two opening texts and one result per direction. It asserts because the next lines index into
    // the list.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2], "No devices found");
    EXPECT_EQ(texts[3], "No devices found");
    // Nothing is checked after these calls: returning normally with no open output is the whole
    // test.
    engine.SendStateRemote(noteState(24, 60), 0, 0.2f, false);
    engine.SendSettings(VelmoraCalibration{});
    engine.Close();

    auto dead = vplat::createMidiBackend(vplat::MidiApi::None);
    VelmoraMidiEngine onDead(nullptr, dead.get(), &pacer);
    SignalLog deadLog(onDead);
    onDead.Init();
    EXPECT_EQ(deadLog.texts(), (Strings{kRemoving, kSearching, "No devices found", "No devices found"}));

    // Forcing the sequencer where it cannot be opened: every port fails to
    // come up, and the failure stays inside the port layer.
    if (!vplat::alsaSequencerAvailable()) {
        auto alsa = vplat::createMidiBackend(vplat::MidiApi::AlsaSequencer);
        VelmoraMidiEngine onAlsa(nullptr, alsa.get(), &pacer);
        SignalLog alsaLog(onAlsa);
        onAlsa.Init();
        // Searching twice makes sure that ports which failed to come up can be cleaned away and
        // tried again; the 8 texts below are two full searches of 4.
        onAlsa.Init();
        EXPECT_FALSE(onAlsa.isMIDIConnected());
        EXPECT_EQ(alsaLog.texts().size(), 8u);
        EXPECT_EQ(alsaLog.texts()[3], "No devices found");
        onAlsa.SendDeviceInfoRequest();
        onAlsa.Close();
    }
    // The environment belongs to the whole process, so later tests in the same binary would
    // otherwise look for this server too.
    unsetenv("JACK_DEFAULT_SERVER");
}

} // namespace
