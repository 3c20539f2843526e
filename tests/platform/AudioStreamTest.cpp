// The null output and the output chooser: with no usable audio server the
// program still renders, at the real-time pace, and says so.

#include "platform/AudioBackends.h"
#include "platform/FakeAudioInput.h"
#include "platform/NullAudioOutput.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Counter {
    std::atomic<long> frames{0};
    std::atomic<int> calls{0};
    std::atomic<bool> badBlock{false};
};

int countFrames(void* ctx, unsigned frames, float* left, float* right)
{
    auto* c = static_cast<Counter*>(ctx);
    if (frames != 512 || !left || !right)
        c->badBlock = true;
    for (unsigned i = 0; i < frames; ++i)
        left[i] = right[i] = 0.0f;
    c->frames += frames;
    c->calls += 1;
    return 0;
}

TEST(NullAudioOutput, RendersAtTheRealTimePace)
{
    Counter c;
    vplat::NullAudioOutput out;
    ASSERT_TRUE(out.open(44100, &countFrames, &c));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(out.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    out.stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long after = c.frames.load();
    EXPECT_FALSE(c.badBlock.load());
    // Generous bounds: the machine is shared, but a free-running loop would
    // render orders of magnitude more and a stalled one nothing.
    EXPECT_GT(after, long(0.3 * 44100 * 0.5));
    EXPECT_LT(after, long(seconds * 44100 * 1.5) + 512);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(c.frames.load(), after) << "rendering went on after stop()";
    // Restartable, and close() after stop() is harmless.
    ASSERT_TRUE(out.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    out.close();
    EXPECT_GT(c.frames.load(), after);
}

TEST(DefaultAudioOutput, FallsBackToTheNullOutput)
{
    Counter c;
    vplat::DefaultAudioOutput out(std::vector<vplat::AudioApi>{}); // no server to try
    ASSERT_TRUE(out.open(44100, &countFrames, &c));
    EXPECT_TRUE(out.isNull());
    EXPECT_STREQ(out.name(), "null output");
    ASSERT_TRUE(out.start());
    for (int i = 0; i < 200 && c.calls.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    out.stop();
    EXPECT_GE(c.calls.load(), 2);
    out.close();
    EXPECT_STREQ(out.name(), "no output");
}

void collect(void* ctx, const int16_t* data, unsigned bytes)
{
    auto* v = static_cast<std::vector<int16_t>*>(ctx);
    v->insert(v->end(), data, data + bytes / 2);
}

TEST(FakeAudioInput, DeliversOnlyWhileStarted)
{
    std::vector<int16_t> got;
    vplat::FakeAudioInput in;
    const std::vector<int16_t> buf = {1, -1, 2, -2};
    EXPECT_FALSE(in.push(buf));
    ASSERT_TRUE(in.open(44100, 2048, 3, &collect, &got));
    EXPECT_FALSE(in.push(buf));
    ASSERT_TRUE(in.start());
    std::thread t([&] { in.push(buf); });
    t.join();
    in.stop();
    EXPECT_FALSE(in.push(buf));
    EXPECT_EQ(got, buf);
}

} // namespace
