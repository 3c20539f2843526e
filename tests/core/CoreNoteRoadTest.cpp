// The device's notes reach the sampler from the thread that decodes them:
// they sound before the GUI thread has run a single event, the interface
// learns of them afterwards, and the relays (band transpose and mutes,
// action recording, one-shot mapping, controllers) behave as they do on the
// GUI thread, in the order the device sent the messages.

#include "CoreRelaySupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace coretest;

namespace {

using Bytes = std::vector<unsigned char>;

// Delivers the messages into the main input from a thread of its own, as
// the MIDI services do, and returns once they have been decoded.
void deliverFromThread(CoreRig& r, const std::vector<Bytes>& messages)
{
    vplat::FakeMidiIn* in = r.midi.inputs().at(0);
    std::thread t([&] {
        for (const Bytes& m : messages)
            in->deliver(m);
    });
    t.join();
}

TEST(CoreNoteRoad, ADeviceNoteSoundsBeforeTheGuiThreadRunsAndTheHandViewLearnsOfItAfter)
{
    CoreRig r;
    loadSineBank(r);
    QCoreApplication::processEvents();
    r.sig->clear();

    deliverFromThread(r, {{0x90, 69, 100}});
    // No event has run: the note is in the sampler already.
    EXPECT_GT(rms(r.render(4096), 1024), 0.01);
    EXPECT_TRUE(r.sig->startingWith("trigger").isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(r.sig->startingWith("trigger"), QStringList{"trigger 69 1 100 0"});

    deliverFromThread(r, {{0x80, 69, 0}});
    r.render(44100);
    EXPECT_LT(rms(r.render(2048)), 1e-4) << "the note-off released the voice";
    QCoreApplication::processEvents();
    EXPECT_EQ(r.sig->startingWith("trigger").last(), "trigger 69 0 0 0");

    // A one-shot bank plays the mapped note only, on the same road.
    loadSineBank(r, VelmoraSamplerModeOneShot);
    deliverFromThread(r, {{0x90, 70, 100}, {0x90, 69, 100}});
    EXPECT_EQ(soundingNotes(r), std::vector<int>{69}) << "one-shot: only the mapped note sounds";
}

TEST(CoreNoteRoad, BandNotesAndActionsKeepTheirOrderWithTheNotesAfterThem)
{
    CoreRig r;
    MultitrackPlayer* player = bandOverFiveStems(r);
    ASSERT_EQ(player->trackCount(), 5);

    // An ordinary note in band mode sounds at once.
    deliverFromThread(r, {{0x90, 60, 90}});
    EXPECT_EQ(soundingNotes(r), std::vector<int>{60});

    // Note 21 flips the transpose on the GUI thread: the note after it
    // waits for that and then sounds 24 higher, as it did before.
    deliverFromThread(r, {{0x90, 21, 90}, {0x90, 62, 80}});
    EXPECT_EQ(soundingNotes(r), std::vector<int>{60}) << "nothing overtakes the queued transpose";
    QCoreApplication::processEvents();
    EXPECT_EQ(r.core->getBandTranspose(), 24);
    EXPECT_EQ(soundingNotes(r), std::vector<int>{86});
    EXPECT_EQ(r.sig->startingWith("trigger"), (QStringList{"trigger 60 1 90 0", "trigger 86 1 80 0"}));
    EXPECT_TRUE(r.sig->events.contains("SendTemporalOffset 24"));

    // Stem notes toggle the mute and do not sound; their note-off lights nothing.
    r.sig->clear();
    const bool before = player->track(0)->isMuted();
    deliverFromThread(r, {{0x90, 12, 90}, {0x80, 12, 0}, {0x80, 62, 0}});
    QCoreApplication::processEvents();
    EXPECT_EQ(player->track(0)->isMuted(), !before);
    EXPECT_EQ(r.sig->startingWith("trigger"), (QStringList{"trigger 12 1 90 0", "trigger 86 0 0 0"}));

    // The note after an action-record start is lit as a recording note.
    r.core->setBandMode(false);
    r.core->resetBandTranspose();
    QCoreApplication::processEvents();
    r.sig->clear();
    deliverFromThread(r, {{0xB0, 123, 5}, {0x90, 64, 70}});
    QCoreApplication::processEvents();
    EXPECT_EQ(r.sig->startingWith("trigger"), QStringList{"trigger 64 1 70 1"});
    EXPECT_TRUE(r.core->isActionRecording());
    deliverFromThread(r, {{0xB0, 123, 0}, {0x90, 65, 70}});
    QCoreApplication::processEvents();
    EXPECT_EQ(r.sig->startingWith("trigger").last(), "trigger 65 1 70 0");
}

// The delivery thread, the GUI thread and the render thread at once (the
// ThreadSanitizer build runs it): notes, bends and aftertouch from the
// device while the GUI plays touched notes, switches band mode, replaces
// the bank and reads the play heads, and a third thread renders.
TEST(CoreNoteRoad, DeliveriesGuiWorkAndRenderingRunTogether)
{
    CoreRig r;
    loadSineBank(r);
    std::atomic<bool> done{false};
    std::thread render([&] {
        while (!done.load())
            r.out->pull(256, 256);
    });
    vplat::FakeMidiIn* in = r.midi.inputs().at(0);
    std::thread device([&] {
        for (int k = 0; k < 3000; ++k) {
            const unsigned char note = static_cast<unsigned char>(40 + k % 40);
            in->deliver({0x90, note, 100});
            in->deliver({0xE0, 0x00, static_cast<unsigned char>(k % 128)});
            in->deliver({0xA0, note, 64});
            in->deliver({0x80, note, 0});
        }
    });
    churnTheGuiSide(r);
    device.join();
    for (int k = 0; k < 20; ++k)
        QCoreApplication::processEvents();
    done.store(true);
    render.join();
    r.out->clear();
    r.core->Panic();
    r.render(44100);
    EXPECT_LT(rms(r.render(2048)), 1e-4);
}

} // namespace
