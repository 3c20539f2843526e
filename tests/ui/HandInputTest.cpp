// Presses on the hand view: played notes, held touches and the recorder
// view's deletion.

#include "HandTestSupport.h"

#include <gtest/gtest.h>

using namespace handtest;

namespace {

// The glove's play mapping: an action on node 0, notes 55-79 on 1-15.
struct PlayHand : Hand {
    PlayHand() { view.UpdateFromState(builtinState("playMode.vls")); }
};

// The recorder mapping: REC on node 0, C4-G5 on nodes 4-15.
struct RecorderHand : Hand {
    RecorderHand()
    {
        view.UpdateFromState(builtinState("recordMode.vls"));
        view.setViewMode(HandViewRecorder);
        paint();
    }
    QPoint deletePoint() const { return px(60, 1250); }
};

} // namespace

TEST(HandInput, PressPlaysTheStoredNoteAndReleaseEndsIt)
{
    PlayHand h;
    ASSERT_EQ(h.node(4).note, 60);
    Emitted out(h.view);
    press(h.view, centreOf(h.node(4)));
    EXPECT_EQ(out.take(), QStringList{"on 60"});
    EXPECT_EQ(h.view.touchedNode(), 4);
    EXPECT_EQ(h.view.heldTouches().size(), 1u);
    // The release ends the note wherever it happens.
    release(h.view, px(700, 50));
    EXPECT_EQ(out.take(), QStringList{"off 60"});
    EXPECT_TRUE(h.view.heldTouches().empty());

    // An offset labels and lights, but a touch plays the stored note.
    h.view.setTemporalOffset(24);
    click(h.view, centreOf(h.node(9)));
    EXPECT_EQ(out.take(), (QStringList{"on 69", "off 69"}));
}

TEST(HandInput, ActionsControllersAndEmptySpacePlayNothing)
{
    PlayHand h;
    VelmoraSensorsState state = builtinState("playMode.vls");
    state.nodes[5].type = VelmoraNodeControl;
    state.nodes[6].type = VelmoraNodeGyroControl;
    h.view.UpdateFromState(state);
    Emitted out(h.view);
    for (int k : {0, 5, 6, 16, 17}) {
        click(h.view, centreOf(h.node(k)));
        EXPECT_EQ(h.view.touchedNode(), k);
    }
    click(h.view, px(20, 20));
    EXPECT_EQ(h.view.touchedNode(), -1);
    EXPECT_TRUE(out.take().isEmpty());
}

TEST(HandInput, OverlapRightButtonDoubleClickAndMove)
{
    Hand h;
    // On layout 1 the circles of nodes 7 and 11 overlap: the higher index plays.
    h.view.setDeviceType(1);
    h.paint();
    Emitted out(h.view);
    click(h.view, px((699 + 656) / 2.0, (480 + 583) / 2.0));
    EXPECT_EQ(out.take(), (QStringList{"on 79", "off 79"}));

    // The right button plays like the left one.
    press(h.view, centreOf(h.node(2)), Qt::RightButton);
    release(h.view, centreOf(h.node(2)), Qt::RightButton);
    EXPECT_EQ(out.take(), (QStringList{"on 70", "off 70"}));

    // Qt delivers a double click as press, release, double click, release.
    const QPoint p = centreOf(h.node(3));
    press(h.view, p);
    release(h.view, p);
    mouse(h.view, QEvent::MouseButtonDblClick, p);
    release(h.view, p);
    EXPECT_EQ(out.take(), (QStringList{"on 71", "off 71", "on 71", "off 71"}));

    // A move only retargets the touched node; the note held stays.
    press(h.view, centreOf(h.node(3)));
    mouse(h.view, QEvent::MouseMove, centreOf(h.node(4)));
    EXPECT_EQ(h.view.touchedNode(), 4);
    EXPECT_EQ(out.take(), QStringList{"on 71"});
    release(h.view, centreOf(h.node(4)));
    EXPECT_EQ(out.take(), QStringList{"off 71"});
}

TEST(HandInput, HitTestUsesTheLastPaintsScale)
{
    Hand h;
    h.view.resize(750, 1334);
    h.paint();
    Emitted out(h.view);
    // Node 4 at its design position, now one unit a pixel.
    click(h.view, QPoint(277, 434));
    EXPECT_EQ(out.take(), (QStringList{"on 72", "off 72"}));
    // The radius is 55 units of x also upwards.
    click(h.view, QPoint(277, 434 - 54));
    EXPECT_EQ(out.take(), (QStringList{"on 72", "off 72"}));
    click(h.view, QPoint(277, 434 - 57));
    EXPECT_TRUE(out.take().isEmpty());
}

TEST(HandInput, DeleteCycleInTheRecorderView)
{
    RecorderHand h;
    RecNodeData data;
    for (RecNodeSlot& s : data.entries)
        s = RecNodeSlot{true, 100, 150, 200};
    h.view.setRecNodes(data);
    Emitted out(h.view);

    click(h.view, h.deletePoint());
    EXPECT_TRUE(h.view.deleteArmed());
    EXPECT_TRUE(h.view.animationTimer().isActive());
    EXPECT_EQ(h.view.animationTimer().interval(), 33);
    EXPECT_TRUE(out.take().isEmpty());

    // A press on an action changes nothing.
    click(h.view, centreOf(h.node(0)));
    EXPECT_TRUE(h.view.deleteArmed());
    EXPECT_TRUE(h.view.getRecNodes().entries[0].hasSample);
    EXPECT_TRUE(out.take().isEmpty());

    // A note press deletes that note's sample instead of playing it.
    click(h.view, centreOf(h.node(6)));
    EXPECT_EQ(out.take(), QStringList{"delete 64"});
    EXPECT_FALSE(h.view.getRecNodes().entries[6].hasSample);
    EXPECT_TRUE(h.view.getRecNodes().entries[5].hasSample);
    EXPECT_FALSE(h.view.deleteArmed());
    EXPECT_FALSE(h.view.animationTimer().isActive());

    // Disarmed, notes play again; the area disarms without deleting.
    click(h.view, centreOf(h.node(6)));
    EXPECT_EQ(out.take(), (QStringList{"on 64", "off 64"}));
    click(h.view, h.deletePoint());
    click(h.view, h.deletePoint());
    EXPECT_FALSE(h.view.deleteArmed());
    EXPECT_FALSE(h.view.animationTimer().isActive());
    EXPECT_TRUE(out.take().isEmpty());

    // Only the recorder view has the area.
    h.view.setViewMode(HandViewPlay);
    click(h.view, h.deletePoint());
    EXPECT_FALSE(h.view.deleteArmed());
}

TEST(HandInput, ReleaseEndsTheNoteOfAPressThatAlsoArmedDeletion)
{
    // On the mat's layout node 15 reaches into the "Delete" area.
    RecorderHand h;
    h.view.setDeviceType(2);
    h.paint();
    ASSERT_EQ(h.node(15).type, 0);
    const int note = h.node(15).note;
    Emitted out(h.view);
    press(h.view, QPoint(52, 450));
    EXPECT_TRUE(h.view.deleteArmed());
    release(h.view, QPoint(52, 450));
    EXPECT_EQ(out.take(), (QStringList{QString("on %1").arg(note), QString("off %1").arg(note)}));
    EXPECT_TRUE(h.view.heldTouches().empty());

    // Armed, the same press deletes and arms again.
    press(h.view, QPoint(52, 450));
    release(h.view, QPoint(52, 450));
    EXPECT_EQ(out.take(), QStringList{QString("delete %1").arg(note)});
    EXPECT_TRUE(h.view.deleteArmed());
}

TEST(HandInput, TouchesEndOnlyTheirOwnNotes)
{
    PlayHand h;
    Emitted out(h.view);
    auto touch = [&](int k, int phase, int id) {
        const QPoint c = centreOf(h.node(k));
        VelmoraPoint p;
        p.x = c.x();
        p.y = c.y();
        p.phase = phase;
        p.touchId = id;
        h.view.Edit(p, VelmoraTouchInfo{});
    };
    touch(4, 0, 1);
    touch(5, 0, 2);
    touch(6, 0, 1);
    touch(9, 3, 1);
    EXPECT_EQ(out.take(), (QStringList{"on 60", "on 62", "on 64"}));
    // A release ends its own touch's notes, in the order they started.
    touch(5, 2, 1);
    EXPECT_EQ(out.take(), (QStringList{"off 60", "off 64"}));
    touch(5, 2, 2);
    EXPECT_EQ(out.take(), QStringList{"off 62"});
    touch(5, 2, 2);
    EXPECT_TRUE(out.take().isEmpty());
}
