// Two inputs of one engine delivering at the same time, each on its own
// thread as the system's MIDI services do: every message must be decoded
// whole, none lost to the other's open SysEx, and every signal must reach
// the GUI thread queued with its values intact.

#include "EngineTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace devicetest;

namespace {

TEST(ConcurrentInput, TwoInputsDeliveringAtOnceAreDecodedWhole)
{
    vplat::FakePacer pacer;
    vplat::FakeMidiBackend backend;
    backend.setInputPorts({"Touch Board", "VLMR-BLE Bluetooth"});
    backend.setOutputPorts({"Touch Board", "VLMR-BLE Bluetooth"});
    VelmoraMidiEngine engine(nullptr, &backend, &pacer);
    SignalLog log(engine, Qt::QueuedConnection);
    engine.Init();
    QCoreApplication::processEvents();
    log.clear();

    const auto inputs = backend.inputs();
    ASSERT_EQ(inputs.size(), 2u);
    vplat::FakeMidiIn* mainIn = inputs[0];
    vplat::FakeMidiIn* extraIn = inputs[1];
    ASSERT_EQ(mainIn->openedPort(), "Touch Board");
    ASSERT_EQ(extraIn->openedPort(), "VLMR-BLE Bluetooth");

    const int rounds = 2000;
    // The main input alternates SysEx answers (which hold the SysEx gate
    // open while they are read) with notes on channel 0; the extra input
    // sends notes and controllers on channel 1.
    std::thread a([&] {
        for (int k = 0; k < rounds; ++k) {
            mainIn->deliver({0xF0, 0x7D, 0x01, static_cast<unsigned char>(k % 100), 0xF7});
            mainIn->deliver({0x90, static_cast<unsigned char>(k % 128), 0x40});
        }
    });
    std::thread b([&] {
        for (int k = 0; k < rounds; ++k) {
            extraIn->deliver({0x91, static_cast<unsigned char>(k % 128), 0x41});
            extraIn->deliver({0xB1, 0x07, static_cast<unsigned char>(k % 128)});
        }
    });
    a.join();
    b.join();

    QElapsedTimer timer;
    timer.start();
    while (log.events.size() < static_cast<size_t>(rounds) * 8 && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    std::vector<std::string> versions, notes0, notes1, controls;
    for (const std::string& e : log.events) {
        if (e.rfind("PassDeviceVersionNumber ", 0) == 0)
            versions.push_back(e);
        else if (e.rfind("MidiPlay 0 ", 0) == 0)
            notes0.push_back(e);
        else if (e.rfind("MidiPlay 1 ", 0) == 0)
            notes1.push_back(e);
        else if (e.rfind("MidiChange 1 7 1 ", 0) == 0)
            controls.push_back(e);
    }
    ASSERT_EQ(versions.size(), static_cast<size_t>(rounds));
    ASSERT_EQ(notes0.size(), static_cast<size_t>(rounds));
    ASSERT_EQ(notes1.size(), static_cast<size_t>(rounds));
    ASSERT_EQ(controls.size(), static_cast<size_t>(rounds));
    // Each input's messages arrive in the order it delivered them.
    for (int k = 0; k < rounds; ++k) {
        EXPECT_EQ(versions[k], "PassDeviceVersionNumber " + std::to_string(k % 100));
        EXPECT_EQ(notes0[k], "MidiPlay 0 " + std::to_string(k % 128) + " 64");
        EXPECT_EQ(notes1[k], "MidiPlay 1 " + std::to_string(k % 128) + " 65");
        EXPECT_EQ(controls[k], "MidiChange 1 7 1 " + std::to_string(k % 128));
    }
    engine.Close();
}

} // namespace
