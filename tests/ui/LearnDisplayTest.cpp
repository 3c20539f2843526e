// The learn display through the window: with a learn track chosen, the draw
// ticks bring the core's learn window at the song position to the hand
// view, which paints the node of the current learn note red; paused, every
// tick brings the same window; with "Off" the hand keeps what it had.

#include "BandTestSupport.h"

#include <gtest/gtest.h>

using namespace bandtest;

namespace {

bool sameWindow(const MidiWindow& a, const MidiWindow& b)
{
    if (a.from != b.from || a.to != b.to || a.notes.size() != b.notes.size())
        return false;
    for (size_t i = 0; i < a.notes.size(); ++i)
        if (a.notes[i].start != b.notes[i].start || a.notes[i].key != b.notes[i].key)
            return false;
    return true;
}

} // namespace

TEST(LearnDisplay, TheCurrentLearnNotePaintsItsNodeRed)
{
    WindowRig r;
    controlstest::press(r, "bandButton");
    openSong(r, songPath(r, "inthehouse"));
    const int choice = 3; // the piano track, learn list 2, with map_3
    selector(r).setCurrentIndex(choice);
    ASSERT_EQ(r.core().getCurrentStateName(), "map_3_piano.vls");
    const int list = choice - 1;

    // From 10 s on, the first place where the learn note lies on a node.
    const unsigned step = 2205;
    advance(r, 441000);
    int node = -1;
    MidiWindow at;
    for (unsigned frames = 441000; frames < 44100u * 120 && node < 0; frames += step) {
        at = r.core().getMidiWindow(list);
        for (const Note& n : at.notes)
            if (node < 0)
                node = nodeOn(r, n.key - r.hand().temporalOffset());
        if (node < 0)
            advance(r, step);
    }
    ASSERT_GE(node, 0) << "the piano track plays a note of its map";
    EXPECT_GE(at.from, 10000u) << "far past where 32-bit tick arithmetic would overflow";

    r.core().MultitrackerStop();
    processEventsFor(50);
    EXPECT_TRUE(sameWindow(r.hand().learnWindow(), at));
    EXPECT_EQ(ringColour(r, node), QColor(255, 0, 0));

    // Paused, the position stays and each tick hands over the same window.
    const uint64_t position = r.core().getAudioEngine()->getFramePosition();
    advance(r, step);
    processEventsFor(30);
    EXPECT_EQ(r.core().getAudioEngine()->getFramePosition(), position);
    EXPECT_TRUE(sameWindow(r.hand().learnWindow(), at));

    // "Off": the song moves on, the hand keeps the last window.
    r.core().MultitrackerPlay();
    selector(r).setCurrentIndex(0);
    advance(r, 44100 * 2);
    processEventsFor(30);
    EXPECT_GT(r.core().getMidiWindow(list).from, at.from);
    EXPECT_TRUE(sameWindow(r.hand().learnWindow(), at));
}
