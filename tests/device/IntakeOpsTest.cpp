// What the real-time intake asks of the note road for a message against what
// the delivery thread asks of it for the same message: for every controller
// and the values that mean something to 120..127, notes, aftertouch and
// bends, the intake either sounds exactly the delivery side's road calls or
// refuses the message that the delivery side sends through the GUI thread.

#include "EngineTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace devicetest;

namespace {

std::string describe(const VelmoraRoadOp& op)
{
    static const char* const kinds[] = {"play", "stop", "change"};
    return std::string(kinds[op.kind]) + " " + std::to_string(op.channel) + " " + std::to_string(op.number) + " "
        + std::to_string(op.changeKind) + " " + std::to_string(op.value);
}

// Takes everything the delivery side offers it and remembers it.
class RecordingRoad : public VelmoraNoteRoad {
public:
    bool roadPlay(int channel, int note, int velocity) override
    {
        return add({VelmoraRoadOp::Play, channel, note, velocity, 0});
    }
    bool roadStop(int channel, int note, int velocity) override
    {
        return add({VelmoraRoadOp::Stop, channel, note, velocity, 0});
    }
    bool roadChange(int channel, int number, int kind, int value) override
    {
        return add({VelmoraRoadOp::Change, channel, number, value, kind});
    }

    std::vector<std::string> calls;

private:
    bool add(const VelmoraRoadOp& op)
    {
        calls.push_back(describe(op));
        return true;
    }
};

bool queuedSignal(const std::string& event)
{
    return event.compare(0, 4, "Midi") == 0 || event.compare(0, 6, "Action") == 0;
}

TEST(IntakeOps, TheIntakeAsksOfTheRoadWhatTheDeliveryThreadWould)
{
    EngineRig rig;
    RecordingRoad road;
    rig.engine.setNoteRoad(&road);

    std::vector<Bytes> messages;
    const int values[] = {0, 1, 2, 3, 4, 5, 63, 64, 126, 127};
    for (int channel : {0, 15}) {
        const auto status = [channel](int high) { return static_cast<unsigned char>(high << 4 | channel); };
        for (int c = 0; c < 128; ++c)
            for (int v : values)
                messages.push_back({status(0xB), static_cast<unsigned char>(c), static_cast<unsigned char>(v)});
        for (int high : {0x8, 0x9, 0xA, 0xE})
            for (int v : {0, 64, 127})
                messages.push_back({status(high), 60, static_cast<unsigned char>(v)});
    }

    int taken = 0;
    int refused = 0;
    for (const Bytes& m : messages) {
        VelmoraRoadOp ops[VelmoraNoteRoad::kMaxOps];
        const int n = VelmoraMidiEngine::roadOps(m.data(), m.size(), ops);

        road.calls.clear();
        rig.log.clear();
        // The delivery thread is not the engine's: what it queues holds the
        // road until the events below have run.
        std::thread delivery([&] { rig.feed(m); });
        delivery.join();
        QCoreApplication::processEvents();

        std::vector<std::string> queued;
        for (const std::string& e : rig.log.signalsOnly())
            if (queuedSignal(e))
                queued.push_back(e);
        if (n >= 0) {
            ++taken;
            ASSERT_LE(n, VelmoraNoteRoad::kMaxOps) << hex(m);
            std::vector<std::string> expected;
            for (int k = 0; k < n; ++k)
                expected.push_back(describe(ops[k]));
            EXPECT_EQ(road.calls, expected) << hex(m);
            EXPECT_TRUE(queued.empty()) << hex(m) << ": " << queued.front();
        } else {
            ++refused;
            // Refused only for an action the GUI thread has to run first;
            // everything of the message after it waits behind it.
            EXPECT_TRUE(road.calls.empty()) << hex(m) << ": " << road.calls.front();
            ASSERT_FALSE(queued.empty()) << hex(m);
            EXPECT_EQ(queued.front().compare(0, 6, "Action"), 0) << hex(m) << ": " << queued.front();
        }
    }
    // 123 with every value and 127 with 1 and 2, on both channels.
    EXPECT_EQ(refused, 2 * (10 + 2));
    EXPECT_GT(taken, 0);
    rig.engine.setNoteRoad(nullptr);
}

} // namespace
