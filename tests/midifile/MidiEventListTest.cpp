/*
 * Checks how MidiEventList links note-ons to their offs and who owns the events it holds. The
 * helpers build a list from ticks and raw bytes, and partners turns the links back into indexes so
 * that a whole list can be compared at once. Fixed cases pin the pairing rules and random lists
 * check that links are mutual and in time order. The remaining tests follow events through
 * copying, moving, detaching and destruction, where a link or an owner could be left pointing at a
 * dead event.
 */
#include "midifile/MidiEventList.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using Bytes = std::vector<unsigned char>;

MidiEvent event(int tick, Bytes bytes)
{
    MidiEvent e(tick, 0, bytes);
    return e;
}

// The list stores its own copy of each event, so the local one may die at the end of each turn.
MidiEventList listOf(const std::vector<std::pair<int, Bytes>>& events)
{
    MidiEventList list;
    for (const auto& [tick, bytes] : events) {
        MidiEvent e = event(tick, bytes);
        list.push_back(e);
    }
    return list;
}

// Index of each event's partner, -1 when unlinked.
std::vector<int> partners(MidiEventList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.size(); ++i) {
        const MidiEvent* p = list[i].getLinkedEvent();
        // Partners are found by address, so a link to an event outside this list also comes out as
        // -1.
        int index = -1;
        for (int j = 0; j < list.size(); ++j)
            if (&list[j] == p)
                index = j;
        out.push_back(index);
    }
    return out;
}

TEST(MidiEventList, NotePairingRules)
{
    // partner has one entry per event, and pairs counts notes only: linked switch events still
    // give 0. In the first case the off at index 2 takes the latest open note, index 1, and the
    // off at 3 takes index 0, hence 3, 2, 1, 0. For sustain, a second on while one is pending is
    // ignored, so the off at 2 links to 0 and the events at 1 and 3 stay alone.
    struct Case {
        const char* name;
        std::vector<std::pair<int, Bytes>> events;
        std::vector<int> partner;
        int pairs;
    } cases[] = {
        {"overlapping notes pair last in, first out",
         {{0, {0x90, 60, 100}}, {10, {0x90, 60, 100}}, {20, {0x80, 60, 0}}, {30, {0x80, 60, 0}}},
         {3, 2, 1, 0},
         2},
        {"an off on another channel ends nothing",
         {{0, {0x90, 60, 100}}, {10, {0x81, 60, 0}}},
         {-1, -1},
         0},
        {"velocity 0 ends a note", {{0, {0x90, 60, 100}}, {10, {0x90, 60, 0}}}, {1, 0}, 1},
        {"an off without an on stays alone", {{0, {0x80, 60, 0}}, {10, {0x90, 61, 1}}}, {-1, -1}, 0},
        {"sustain on, on, off, off",
         {{0, {0xB0, 64, 127}}, {1, {0xB0, 64, 127}}, {2, {0xB0, 64, 0}}, {3, {0xB0, 64, 0}}},
         {2, -1, 0, -1},
         0},
        {"a leading switch off stays alone", {{0, {0xB0, 64, 0}}, {1, {0xB0, 64, 64}}}, {-1, -1}, 0},
        {"switch pairs chain: off becomes the pending event",
         {{0, {0xB2, 66, 100}}, {1, {0xB2, 66, 10}}, {2, {0xB2, 66, 100}}, {3, {0xB2, 66, 10}}},
         {1, 0, 3, 2},
         0},
        {"volume is never linked", {{0, {0xB0, 7, 127}}, {1, {0xB0, 7, 0}}}, {-1, -1}, 0},
        {"a key byte above 127 is passed over",
         {{0, {0x90, 0x90, 100}}, {1, {0x80, 0x90, 0}}, {2, {0x90, 60, 1}}, {3, {0x80, 60, 0}}},
         {-1, -1, 3, 2},
         1},
        {"a controller numbered above 127 is passed over", {{0, {0xB0, 0xC0, 127}}, {1, {0xB0, 0xC0, 0}}},
         {-1, -1}, 0},
        {"short messages are not notes", {{0, {0x90, 60}}, {1, {0x80}}, {2, {0xB0, 64}}}, {-1, -1, -1}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiEventList list = listOf(c.events);
        EXPECT_EQ(list.linkNotePairs(), c.pairs);
        EXPECT_EQ(partners(list), c.partner);
        // Linking again, or after clearing, gives the same links.
        EXPECT_EQ(list.linkEventPairs(), c.pairs);
        EXPECT_EQ(partners(list), c.partner);
        // Clearing must drop both ends of every link, so the expected list is -1 throughout.
        list.clearLinks();
        EXPECT_EQ(partners(list), std::vector<int>(c.partner.size(), -1));
        EXPECT_EQ(list.linkNotePairs(), c.pairs);
        EXPECT_EQ(partners(list), c.partner);
    }
}

TEST(MidiEventList, RandomListsLinkSymmetricallyOnBeforeOff)
{
    // The fixed seed gives the same lists on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        MidiEventList list;
        int tick = 0;
        for (int i = 0; i < 200; ++i) {
            // Steps run from 0 to 4, so neighbours can share a tick; that is why the order check
            // below accepts equal ticks.
            tick += static_cast<int>(rng() % 5);
            // Three channels and four keys make only 12 combinations for 200 events, which forces
            // overlapping notes and stray offs.
            const int channel = static_cast<int>(rng() % 3);
            const int key = 60 + static_cast<int>(rng() % 4);
            // Kind 2 is a note-on with velocity 0, which has to act as an off just like kind 1.
            const int kind = static_cast<int>(rng() % 3);
            MidiEvent e = kind == 0 ? event(tick, {static_cast<unsigned char>(0x90 | channel), (unsigned char)key, 90})
                : kind == 1         ? event(tick, {static_cast<unsigned char>(0x80 | channel), (unsigned char)key, 0})
                                    : event(tick, {static_cast<unsigned char>(0x90 | channel), (unsigned char)key, 0});
            list.push_back(e);
        }
        const int pairs = list.linkNotePairs();
        int counted = 0;
        for (int i = 0; i < list.size(); ++i) {
            MidiEvent& e = list[i];
            MidiEvent* p = e.getLinkedEvent();
            if (!p)
                continue;
            ASSERT_EQ(p->getLinkedEvent(), &e);
            EXPECT_EQ(p->getChannel(), e.getChannel());
            EXPECT_EQ(p->getKeyNumber(), e.getKeyNumber());
            // Counting from the note-on side alone counts each pair once, to match what
            // linkNotePairs returned.
            if (e.isNoteOn()) {
                ++counted;
                EXPECT_TRUE(p->isNoteOff());
                EXPECT_LE(e.tick, p->tick);
                EXPECT_EQ(e.getTickDuration(), p->tick - e.tick);
            }
        }
        EXPECT_EQ(counted, pairs);
    }
}

TEST(MidiEventList, OwnershipAndCopies)
{
    MidiEventList list;
    MidiEvent on = event(480, {0x90, 60, 100});
    // push_back returns the index of the new event, 0 here and 1 for the append below.
    EXPECT_EQ(list.push_back(on), 0);
    on[1] = 61; // the list holds a copy
    EXPECT_EQ(list[0][1], 60);
    MidiEvent off = event(960, {0x80, 60, 0});
    EXPECT_EQ(list.append(off), 1);
    EXPECT_EQ(list.linkNotePairs(), 1);
    EXPECT_EQ(list[0].getTickDuration(), 480);
    // The duration reads the same from either end of the link: 960 - 480.
    EXPECT_EQ(list[1].getTickDuration(), 480);
    list[0].seconds = 0.5;
    list[1].seconds = 1.25;
    EXPECT_DOUBLE_EQ(list[1].getDurationInSeconds(), 0.75);
    // Linking touched the list's copies, so the event outside has no partner and a duration of 0.
    EXPECT_EQ(on.getTickDuration(), 0);

    // Copies are not linked; the originals keep their links.
    MidiEventList copy(list);
    ASSERT_EQ(copy.size(), 2);
    EXPECT_FALSE(copy[0].isLinked());
    EXPECT_FALSE(copy[1].isLinked());
    EXPECT_EQ(list[0].getLinkedEvent(), &list[1]);
    MidiEvent single(list[0]);
    EXPECT_FALSE(single.isLinked());
    EXPECT_EQ(single.tick, 480);

    // Moving hands the events over.
    MidiEvent* first = &list[0];
    MidiEventList moved(std::move(list));
    EXPECT_EQ(list.size(), 0);
    // The address is unchanged, so moving passes on the same event objects, and pointers to them
    // stay valid.
    EXPECT_EQ(&moved[0], first);
    MidiEventList assigned;
    assigned = std::move(moved);
    EXPECT_EQ(&assigned[0], first);
    EXPECT_EQ(&assigned.back(), &assigned.last());

    // Detached events outlive the list.
    std::unique_ptr<MidiEvent> a, b;
    {
        MidiEventList owner;
        owner.push_back_no_copy(new MidiEvent(0x90, 1, 2));
        owner.push_back_no_copy(new MidiEvent(0x80, 1, 0));
        // The pointers are taken before detach empties the list. Without detach, the list and the
        // unique_ptrs would both delete the same events.
        a.reset(owner.data()[0]);
        b.reset(owner.data()[1]);
        owner.detach();
        EXPECT_EQ(owner.size(), 0);
    }
    EXPECT_EQ((*a)[0], 0x90);
    EXPECT_EQ((*b)[0], 0x80);
}

TEST(MidiEventList, ReserveNeverShrinks)
{
    MidiEventList list;
    // Smaller and negative requests after a large one must leave the list usable, and none of the
    // calls may change its size.
    list.reserve(5000);
    list.reserve(10);
    list.reserve(-1);
    for (int i = 0; i < 3; ++i) {
        MidiEvent e(0xF8);
        list.push_back(e);
    }
    EXPECT_EQ(list.getSize(), 3);
    list.clear();
    EXPECT_EQ(list.size(), 0);
}

// A linked event destroyed (with its whole list) or overwritten must not
// leave its partner pointing at it.
TEST(MidiEventList, PartnerOfADestroyedEventIsUnlinked)
{
    MidiEventList survivors;
    {
        MidiEventList doomed;
        MidiEvent on = event(0, {0x90, 60, 100});
        MidiEvent off = event(480, {0x80, 60, 0});
        survivors.push_back(on);
        doomed.push_back(off);
        // The link crosses two lists, so when doomed goes out of scope it destroys just one end of
        // it.
        survivors[0].linkEvent(doomed[0]);
        ASSERT_TRUE(survivors[0].isLinked());
    }
    EXPECT_FALSE(survivors[0].isLinked());
    EXPECT_EQ(survivors[0].getTickDuration(), 0);
    // Unlinking an event that has no partner, and pairing a list with a lone note-on, must both do
    // nothing harmful.
    survivors[0].unlinkEvent();
    survivors.linkNotePairs();

    MidiEvent a = event(0, {0x90, 60, 100});
    MidiEvent b = event(480, {0x80, 60, 0});
    a.linkEvent(b);
    // An event can be overwritten from a MidiEvent, a MidiMessage or plain bytes, and each way has
    // to break the link by itself. The link is therefore made anew before each assignment.
    b = MidiEvent(0xF8);
    EXPECT_FALSE(a.isLinked());
    a.linkEvent(&b);
    b = MidiMessage(0xFE);
    EXPECT_FALSE(a.isLinked());
    a.linkEvent(b);
    b = Bytes{0xFA};
    EXPECT_FALSE(a.isLinked());
    a.linkEvent(b);
    b.clearVariables();
    EXPECT_FALSE(a.isLinked());
    // clearVariables drops the link but keeps the message bytes.
    EXPECT_EQ(b, Bytes({0xFA}));

    // Relinking takes the partner-to-be from its old partner.
    MidiEvent c = event(0, {0x90, 60, 100});
    MidiEvent d = event(10, {0x80, 60, 0});
    MidiEvent e = event(20, {0x80, 60, 0});
    c.linkEvent(d);
    // c already belongs to d here. If d kept its link, d would point at c while c points at e.
    e.linkEvent(c);
    EXPECT_FALSE(d.isLinked());
    EXPECT_EQ(c.getLinkedEvent(), &e);
    EXPECT_EQ(e.getLinkedEvent(), &c);
}

} // namespace
