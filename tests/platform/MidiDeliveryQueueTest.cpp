// The ring and the delivery thread that carry incoming MIDI from a thread
// that must not wait to a thread of ours.

#include "platform/MidiDeliveryQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes message(size_t n, unsigned char seed)
{
    Bytes m(n);
    for (size_t i = 0; i < n; ++i)
        m[i] = static_cast<unsigned char>(seed + i);
    return m;
}

TEST(MidiMessageRing, MessagesComeOutWholeAndInOrderAcrossTheWrap)
{
    vplat::MidiMessageRing ring(64);
    ASSERT_EQ(ring.capacity(), 64u);
    // Sizes chosen so that headers and payloads both straddle the end of
    // the storage on later rounds.
    const size_t sizes[] = {3, 1, 20, 7, 2, 33, 5, 11};
    Bytes out;
    double stamp = 0.0;
    for (int round = 0; round < 40; ++round) {
        const size_t n = sizes[round % 8];
        const Bytes in = message(n, static_cast<unsigned char>(round));
        ASSERT_TRUE(ring.push(round * 0.5, in.data(), in.size())) << round;
        ASSERT_TRUE(ring.pop(stamp, out)) << round;
        EXPECT_EQ(out, in) << round;
        EXPECT_EQ(stamp, round * 0.5);
    }
    EXPECT_FALSE(ring.pop(stamp, out));
    EXPECT_EQ(ring.dropped(), 0u);
}

TEST(MidiMessageRing, WhatDoesNotFitIsRefusedAndCounted)
{
    vplat::MidiMessageRing ring(64);
    const Bytes note = message(3, 0x90);
    // 12 header bytes + 3: four notes fill 60 of 64 bytes.
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(ring.push(0.0, note.data(), note.size()));
    EXPECT_FALSE(ring.push(0.0, note.data(), note.size()));
    const Bytes huge = message(100, 0xF0);
    EXPECT_FALSE(ring.push(0.0, huge.data(), huge.size()));
    EXPECT_EQ(ring.dropped(), 2u);
    // An empty message is no message: neither queued nor counted.
    EXPECT_TRUE(ring.push(0.0, note.data(), 0));
    EXPECT_EQ(ring.dropped(), 2u);

    Bytes out;
    double stamp = 0.0;
    int popped = 0;
    while (ring.pop(stamp, out)) {
        EXPECT_EQ(out, note);
        ++popped;
    }
    EXPECT_EQ(popped, 4);
    // Room again once read.
    EXPECT_TRUE(ring.push(0.0, note.data(), note.size()));
}

std::string threadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(MidiDeliveryThread, DeliversOnItsOwnThreadInOrderAndReportsLossesThere)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Bytes> got;
    std::vector<std::string> names;
    std::vector<uint64_t> reports;
    std::vector<std::string> reportThreads;
    std::atomic<bool> hold{true};
    std::atomic<bool> taken{false};

    vplat::MidiDeliveryThread delivery(
        [&](double, std::vector<unsigned char>* m) {
            // The first message is held until the producer has overfilled
            // the ring.
            taken.store(true);
            while (hold.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<std::mutex> lock(mutex);
            got.push_back(*m);
            names.push_back(threadName());
            changed.notify_all();
        },
        [&](uint64_t dropped) {
            std::lock_guard<std::mutex> lock(mutex);
            reports.push_back(dropped);
            reportThreads.push_back(threadName());
            changed.notify_all();
        },
        64);
    delivery.start("velmora-midi");
    ASSERT_TRUE(delivery.running());

    std::thread producer([&] {
        const Bytes first = message(3, 0);
        delivery.post(0.0, first.data(), first.size());
        while (!taken.load())
            std::this_thread::yield();
        for (unsigned char k = 1; k <= 6; ++k) {
            const Bytes m = message(3, k);
            delivery.post(0.0, m.data(), m.size());
        }
    });
    producer.join();
    // Four of the six fit behind the held one.
    EXPECT_EQ(delivery.dropped(), 2u);
    hold.store(false);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return got.size() == 5 && !reports.empty(); }));
        for (unsigned char k = 0; k < 5; ++k)
            EXPECT_EQ(got[k], message(3, k));
        for (const std::string& n : names)
            EXPECT_EQ(n, "velmora-midi");
        EXPECT_EQ(reports, std::vector<uint64_t>{2});
        EXPECT_EQ(reportThreads, std::vector<std::string>{"velmora-midi"});
    }

    // Once stopped, nothing is delivered, and what was queued meanwhile
    // does not come out after a restart.
    delivery.stop();
    EXPECT_FALSE(delivery.running());
    const Bytes late = message(3, 0x40);
    delivery.post(0.0, late.data(), late.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    delivery.start("velmora-midi");
    const Bytes fresh = message(3, 0x50);
    delivery.post(0.0, fresh.data(), fresh.size());
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return got.size() == 6; }));
    EXPECT_EQ(got.back(), fresh);
    lock.unlock();
    delivery.stop();
}

} // namespace
