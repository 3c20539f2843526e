// The real-time intake of an input with a thread of its own (JACK): a plain
// note or controller sounds in the render that follows its arrival, before
// the delivery thread or the GUI thread has run; whatever needs the GUI
// thread is refused and keeps its place, with everything after it behind;
// and the interface still hears of every note, afterwards.

#include "CoreIntakeSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace coretest;

namespace {

TEST(CoreNoteIntake, ANoteTakenInSoundsInTheNextRenderAndTheHandViewHearsOfItAfter)
{
    CoreRig r(intakeRig());
    vplat::FakeMidiIn* in = mainInput(r);
    ASSERT_EQ(r.core->getMidiEngine()->realtimeInputs(), 1);
    loadSineBank(r);
    QCoreApplication::processEvents();
    r.sig->clear();

    EXPECT_TRUE(in->offer({0x90, 69, 100}));
    // Neither the delivery half nor the event loop has run.
    EXPECT_EQ(in->queued(), 1u);
    EXPECT_GT(rms(r.render(4096), 1024), 0.01);
    EXPECT_TRUE(r.sig->startingWith("trigger").isEmpty());

    deliverOnThread(in);
    QCoreApplication::processEvents();
    EXPECT_EQ(r.sig->startingWith("trigger"), QStringList{"trigger 69 1 100 0"});
    EXPECT_EQ(r.sig->startingWith("status"),
              (QStringList{"status Note 69 to play sample 0 on voice 0", "status NoteOn: Channel:0 Note:69 Vol:100"}));

    // The note-off releases the voice the same way.
    EXPECT_TRUE(in->offer({0x80, 69, 0}));
    r.render(44100);
    EXPECT_LT(rms(r.render(2048)), 1e-4);
    deliverOnThread(in);
    QCoreApplication::processEvents();
    EXPECT_EQ(r.sig->startingWith("trigger").last(), "trigger 69 0 0 0");

    // A one-shot bank sounds only the mapped note.
    loadSineBank(r, VelmoraSamplerModeOneShot);
    EXPECT_TRUE(in->offer({0x90, 70, 100}));
    EXPECT_TRUE(in->offer({0x90, 69, 100}));
    EXPECT_EQ(soundingNotes(r), std::vector<int>{69});
    deliverOnThread(in);
}

TEST(CoreNoteIntake, EveryInputTheSearchOpensGetsTheIntakeUntilItIsClosed)
{
    CoreRig r(intakeRig());
    r.midi.setInputPorts({"Touch Board", "Touch Board:Touch Board"});
    r.core->ReconnectMIDI();
    VelmoraMidiEngine* engine = r.core->getMidiEngine();
    ASSERT_EQ(engine->extraPorts().size(), 1u);
    EXPECT_EQ(engine->realtimeInputs(), 2);
    vplat::FakeMidiIn* extra = r.midi.inputs().back();
    loadSineBank(r);
    EXPECT_TRUE(extra->offer({0x90, 69, 100}));
    EXPECT_EQ(soundingNotes(r), std::vector<int>{69});
    deliverOnThread(extra);

    const std::string id = extra->id();
    r.midi.clearLog();
    r.midi.setInputPorts({"Touch Board"});
    r.core->ReconnectMIDI();
    EXPECT_EQ(engine->realtimeInputs(), 1);
    const std::vector<std::string> log = r.midi.log();
    const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    EXPECT_LT(at(id + " close"), at(id + " intake off"));
    EXPECT_LT(at(id + " intake off"), at(id + " delete"));
}

TEST(CoreNoteIntake, BandNotesAreRefusedAndWhatFollowsWaitsBehindThem)
{
    CoreRig r(intakeRig());
    vplat::FakeMidiIn* in = mainInput(r);
    MultitrackPlayer* player = bandOverFiveStems(r);
    ASSERT_EQ(player->trackCount(), 5);

    EXPECT_TRUE(in->offer({0x90, 60, 90}));
    EXPECT_EQ(soundingNotes(r), std::vector<int>{60});

    // "21 then 62": the transpose belongs to the GUI thread, and the note
    // after it must not overtake it.
    EXPECT_FALSE(in->offer({0x90, 21, 90}));
    EXPECT_FALSE(in->offer({0x90, 62, 80}));
    EXPECT_EQ(soundingNotes(r), std::vector<int>{60});
    deliverOnThread(in);
    EXPECT_EQ(soundingNotes(r), std::vector<int>{60}) << "the transpose has not run yet";
    QCoreApplication::processEvents();
    EXPECT_EQ(r.core->getBandTranspose(), 24);
    EXPECT_EQ(soundingNotes(r), std::vector<int>{86});

    // With the GUI thread done, the intake takes notes again, transposed.
    EXPECT_TRUE(in->offer({0x90, 64, 70}));
    EXPECT_EQ(soundingNotes(r), (std::vector<int>{86, 88}));

    // A stem note mutes through the GUI thread; its note-off lights nothing.
    const bool before = player->track(0)->isMuted();
    EXPECT_FALSE(in->offer({0x90, 12, 90}));
    EXPECT_FALSE(in->offer({0x80, 12, 0}));
    deliverOnThread(in);
    QCoreApplication::processEvents();
    EXPECT_EQ(player->track(0)->isMuted(), !before);
    EXPECT_TRUE(in->offer({0x80, 12, 0})) << "a band note's release needs nothing of the GUI thread";
    EXPECT_TRUE(in->offer({0x80, 64, 0}));
    r.render(44100); // the release
    EXPECT_EQ(soundingNotes(r), std::vector<int>{86});
    deliverOnThread(in);
    QCoreApplication::processEvents();
    EXPECT_EQ(r.sig->startingWith("trigger"),
              (QStringList{"trigger 60 1 90 0", "trigger 86 1 80 0", "trigger 88 1 70 0", "trigger 12 1 90 0",
                           "trigger 88 0 0 0"}));
    EXPECT_TRUE(r.sig->events.contains("SendTemporalOffset 24"));
}

TEST(CoreNoteIntake, ActionsGoThroughTheGuiThreadAndTheNotesAfterThemAreLitAsRecorded)
{
    CoreRig r(intakeRig());
    vplat::FakeMidiIn* in = mainInput(r);
    loadSineBank(r);
    QCoreApplication::processEvents();
    r.sig->clear();

    EXPECT_FALSE(in->offer({0xB0, 123, 5}));
    EXPECT_FALSE(in->offer({0x90, 64, 70}));
    deliverOnThread(in);
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.core->isActionRecording());
    EXPECT_TRUE(in->offer({0x90, 65, 70}));
    EXPECT_FALSE(in->offer({0xB0, 123, 0}));
    EXPECT_FALSE(in->offer({0x90, 66, 70}));
    deliverOnThread(in);
    QCoreApplication::processEvents();
    EXPECT_EQ(r.sig->startingWith("trigger"),
              (QStringList{"trigger 64 1 70 1", "trigger 65 1 70 1", "trigger 66 1 70 0"}));

    // Next and previous sound change what the next note plays: refused too.
    EXPECT_FALSE(in->offer({0xB0, 127, 2}));
    EXPECT_FALSE(in->offer({0xB0, 1, 64}));
    deliverOnThread(in);
    QCoreApplication::processEvents();
    EXPECT_TRUE(in->offer({0xB0, 1, 64}));
    deliverOnThread(in);

    // SysEx is always refused, and an open one holds everything behind it.
    EXPECT_FALSE(in->offer({0xF0, 0x7D, 0x01, 0x05, 0xF7}));
    EXPECT_FALSE(in->offer({0x90, 67, 70}));
    deliverOnThread(in);
    EXPECT_TRUE(in->offer({0x90, 68, 70}));
    deliverOnThread(in);
}

TEST(CoreNoteIntake, WhileTheGuiSideHoldsTheNoteLockTheNoteTravelsTheDeliveryRoad)
{
    CoreRig r(intakeRig());
    vplat::FakeMidiIn* in = mainInput(r);
    loadSineBank(r);
    QCoreApplication::processEvents();
    r.sig->clear();

    std::mutex m;
    std::unique_lock<std::mutex> hold(m);
    std::atomic<bool> locked{false};
    std::thread gui([&] {
        const std::lock_guard<VelmoraNoteLock> lock(r.audio().noteMutex());
        locked.store(true);
        const std::lock_guard<std::mutex> wait(m);
    });
    while (!locked.load())
        std::this_thread::yield();
    EXPECT_FALSE(in->offer({0x90, 69, 100}));
    EXPECT_TRUE(soundingNotes(r).empty());
    hold.unlock();
    gui.join();

    // Delivered, it sounds from the delivery thread as before, and the
    // intake takes the next message again.
    deliverOnThread(in);
    EXPECT_EQ(soundingNotes(r), std::vector<int>{69});
    EXPECT_TRUE(in->offer({0x90, 72, 100}));
    EXPECT_EQ(soundingNotes(r), (std::vector<int>{69, 72}));
    deliverOnThread(in);
    QCoreApplication::processEvents();
    EXPECT_EQ(r.sig->startingWith("trigger"), (QStringList{"trigger 69 1 100 0", "trigger 72 1 100 0"}));
}

// The same messages through the delivery road and through the intake give
// the same sound and tell the interface the same things.
TEST(CoreNoteIntake, EveryPlainMessageSoundsAndReportsAsOnTheDeliveryRoad)
{
    const std::vector<Bytes> script = {
        {0x90, 60, 100}, {0x90, 64, 90},  {0xA0, 64, 50},  {0xE0, 0x00, 0x50}, {0xB0, 1, 90},
        {0xB0, 124, 40}, {0xB0, 125, 30}, {0xB0, 126, 20}, {0xB0, 127, 3},     {0x90, 67, 0},
        {0xB0, 127, 4},  {0xB0, 127, 9},  {0xB0, 122, 0},  {0xB0, 120, 100},   {0xB0, 121, 10},
        {0x80, 60, 0},   {0x90, 60, 80},  {0x80, 64, 10},  {0x80, 67, 0},      {0xC0, 5, 0},
    };
    struct Run {
        std::vector<float> left;
        QStringList events;
    };
    auto run = [&](bool intake) {
        RigOptions o;
        o.realtimeMidi = intake;
        CoreRig r(o);
        loadSineBank(r);
        QCoreApplication::processEvents();
        r.sig->clear();
        vplat::FakeMidiIn* in = mainInput(r);
        Run out;
        for (const Bytes& m : script) {
            const bool took = in->offer(m);
            if (intake) { // all but the program change, which the decoder ignores
                EXPECT_EQ(took, (m[0] >> 4) != 0xC) << int(m[0]) << " " << int(m[1]) << " " << int(m[2]);
            }
            deliverOnThread(in);
            const std::vector<float> block = r.render(512);
            out.left.insert(out.left.end(), block.begin(), block.end());
        }
        QCoreApplication::processEvents();
        out.events = r.sig->events;
        return out;
    };
    const Run road = run(false);
    const Run intake = run(true);
    EXPECT_GT(rms(road.left), 0.01);
    EXPECT_EQ(road.left, intake.left);
    EXPECT_EQ(road.events, intake.events);
}

// The intake, the delivery thread, the GUI thread and the render thread at
// once (the ThreadSanitizer build runs it).
TEST(CoreNoteIntake, IntakeDeliveryGuiWorkAndRenderingRunTogether)
{
    CoreRig r(intakeRig());
    vplat::FakeMidiIn* in = mainInput(r);
    loadSineBank(r);
    std::atomic<bool> done{false};
    std::atomic<bool> offered{false};
    std::atomic<int> taken{0};
    std::thread render([&] {
        while (!done.load())
            r.out->pull(256, 256);
    });
    std::thread intake([&] {
        for (int k = 0; k < 3000; ++k) {
            const unsigned char note = static_cast<unsigned char>(40 + k % 40);
            const Bytes messages[] = {{0x90, note, 100},
                                      {0xE0, 0x00, static_cast<unsigned char>(k % 128)},
                                      {0xA0, note, 64},
                                      {0xB0, static_cast<unsigned char>(k % 200 == 0 ? 123 : 1), 0},
                                      {0x80, note, 0}};
            for (const Bytes& m : messages)
                taken += in->offer(m) ? 1 : 0;
        }
        // On a busy machine the GUI thread can keep the road closed for the
        // whole burst (every message behind a refused one is refused too,
        // until the GUI has run it). Then at a player's pace, until the
        // intake takes one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (taken.load() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            taken += in->offer({0x90, 60, 100}) ? 1 : 0;
            in->offer({0x80, 60, 0});
        }
        offered.store(true);
    });
    std::thread delivery([&] {
        while (!offered.load() || in->queued() > 0)
            in->deliverQueued();
    });
    churnTheGuiSide(r);
    // Messages the road turned down wait for the GUI thread's events.
    while (!offered.load())
        QCoreApplication::processEvents();
    intake.join();
    delivery.join();
    for (int k = 0; k < 20; ++k)
        QCoreApplication::processEvents();
    done.store(true);
    render.join();
    EXPECT_GT(taken.load(), 0);
    r.out->clear();
    r.core->Panic();
    r.render(44100);
    EXPECT_LT(rms(r.render(2048)), 1e-4);
}

} // namespace
