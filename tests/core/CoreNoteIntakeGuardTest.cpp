// The real-time intake runs inside the audio client's process call: like a
// render call, it must not allocate, free, lock or sleep, whatever it does
// with the message (sound it, transpose it, refuse it).

#include "CoreIntakeSupport.h"

#include "../sound/RenderGuard.h"
#include "sound/VelmoraRtCore.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace coretest;

namespace {

void enterRealtime() { t_velmoraInRender = true; }
void leaveRealtime() { t_velmoraInRender = false; }

void expectNothingCounted(const renderguard::Counts& c, const char* what)
{
    if (renderguard::heapSeen()) {
        EXPECT_EQ(c.heap, 0) << what;
    }
    EXPECT_EQ(c.locks, 0) << what;
    EXPECT_EQ(c.sleeps, 0) << what;
}

TEST(CoreNoteIntakeGuard, TheIntakeAllocatesLocksAndSleepsForNothing)
{
    CoreRig r(intakeRig());
    vplat::FakeMidiIn* in = mainInput(r);
    loadSineBank(r);
    QCoreApplication::processEvents();
    in->setIntakeScope(&enterRealtime, &leaveRealtime);

    // The guard sees the GUI side's way of playing a note.
    renderguard::Counts before = renderguard::counts();
    {
        VelmoraRenderScope scope;
        r.audio().SamplerPlay(0, 60, 100);
    }
    EXPECT_GT(renderguard::since(before).locks, 0);
    r.core->Panic();

    const std::vector<Bytes> plain = {{0x90, 60, 100}, {0x90, 64, 90}, {0xA0, 64, 50}, {0xE0, 0x10, 0x40},
                                      {0xB0, 1, 90},   {0xB0, 124, 4}, {0xB0, 127, 3}, {0x80, 60, 0},
                                      {0x90, 67, 0},   {0xB0, 122, 1}, {0x80, 64, 0},  {0x80, 67, 0}};
    before = renderguard::counts();
    for (const Bytes& m : plain)
        EXPECT_TRUE(in->offer(m));
    expectNothingCounted(renderguard::since(before), "plain messages");
    deliverOnThread(in);
    QCoreApplication::processEvents();

    // Steals: more notes than voices.
    before = renderguard::counts();
    for (int k = 0; k < 24; ++k)
        EXPECT_TRUE(in->offer({0x90, static_cast<unsigned char>(40 + k), 100}));
    expectNothingCounted(renderguard::since(before), "voice steals");
    deliverOnThread(in);
    r.core->Panic();

    // Band mode with its transpose, and the notes it refuses.
    r.core->setBandMode(true);
    QCoreApplication::processEvents();
    before = renderguard::counts();
    EXPECT_TRUE(in->offer({0x90, 60, 100}));
    EXPECT_FALSE(in->offer({0x90, 21, 100}));
    EXPECT_FALSE(in->offer({0x90, 62, 100}));
    EXPECT_FALSE(in->offer({0xF0, 0x7D, 0x0E, 0x00, 0xF7}));
    expectNothingCounted(renderguard::since(before), "band mode and refusals");
    deliverOnThread(in);
    QCoreApplication::processEvents();
    before = renderguard::counts();
    EXPECT_TRUE(in->offer({0x90, 64, 100}));
    EXPECT_TRUE(in->offer({0x80, 64, 0}));
    expectNothingCounted(renderguard::since(before), "transposed notes");
    deliverOnThread(in);

    // One-shot notes.
    r.core->setBandMode(false);
    loadSineBank(r, VelmoraSamplerModeOneShot);
    QCoreApplication::processEvents();
    before = renderguard::counts();
    EXPECT_TRUE(in->offer({0x90, 69, 100}));
    EXPECT_TRUE(in->offer({0x90, 70, 100}));
    EXPECT_TRUE(in->offer({0x80, 69, 0}));
    expectNothingCounted(renderguard::since(before), "one-shot notes");
    deliverOnThread(in);
    in->setIntakeScope(nullptr, nullptr);
}

} // namespace
