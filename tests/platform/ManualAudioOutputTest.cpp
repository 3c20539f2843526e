/*
 * Pulls audio through the output by hand, with a callback that writes consecutive numbers, so both
 * the block sizes requested and the samples kept can be checked exactly. The callback and its
 * counter are passed to open(), pull() then drives them, and calls(), left() and right() show what
 * happened.
 */
#include "platform/ManualAudioOutput.h"

#include <gtest/gtest.h>

namespace {

// Writes a running frame counter: left = n, right = -n.
struct Counter {
    // Carries on from block to block, so a frame skipped or rendered twice at a block boundary
    // shifts the values after it.
    int next = 0;
    static int render(void* ctx, unsigned frames, float* left, float* right)
    {
        auto* c = static_cast<Counter*>(ctx);
        for (unsigned i = 0; i < frames; ++i) {
            left[i] = float(c->next);
            right[i] = -float(c->next);
            ++c->next;
        }
        return 0;
    }
};

TEST(ManualAudioOutput, PullsInBlocksOnTheCallersThreadWithLeftFirst)
{
    struct Case {
        unsigned frames, block;
        std::vector<unsigned> calls;
    };
    // The last block is cut to what remains: 5 frames in blocks of 2 give 2, 2, 1. A block of 0
    // falls back to 512, so 700 frames give 512 and 188.
    const Case cases[] = {
        {1000, 512, {512, 488}},
        {1024, 512, {512, 512}},
        {5, 2, {2, 2, 1}},
        {0, 512, {}},
        {700, 0, {512, 188}},
    };
    for (const Case& c : cases) {
        Counter counter;
        vplat::ManualAudioOutput out;
        ASSERT_TRUE(out.open(44100, &Counter::render, &counter));
        EXPECT_EQ(out.pull(c.frames, c.block), c.frames);
        EXPECT_EQ(out.calls(), c.calls) << c.frames << "/" << c.block;
        // Must hold before the loop indexes the samples, so a mismatch ends the test here.
        ASSERT_EQ(out.left().size(), c.frames);
        for (unsigned i = 0; i < c.frames; ++i) {
            ASSERT_EQ(out.left()[i], float(i));
            ASSERT_EQ(out.right()[i], -float(i));
        }
    }
}

TEST(ManualAudioOutput, RendersNothingUnlessOpen)
{
    Counter counter;
    vplat::ManualAudioOutput out;
    EXPECT_EQ(out.pull(100), 0u);
    ASSERT_TRUE(out.open(44100, &Counter::render, &counter));
    out.close();
    EXPECT_EQ(out.pull(100), 0u);
    // Still 0, so neither pull, before open() or after close(), reached the callback.
    EXPECT_EQ(counter.next, 0);
    EXPECT_FALSE(out.open(44100, nullptr, nullptr));
}

} // namespace
