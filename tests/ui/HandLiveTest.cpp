// The hand view's live state: played notes, band toggles, the record cycle,
// play heads, learn windows, states and the animation.

#include "HandTestSupport.h"

#include <QElapsedTimer>
#include <QEvent>

#include <gtest/gtest.h>

using namespace handtest;

namespace {

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    // The filter goes on in the constructor, so a test makes the counter after showing the widget
    // and draining its events; the paints of showing are then not counted.
    explicit PaintCounter(QWidget& w) { w.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False hands the event on, so the watched widget still paints itself; true would swallow
        // it.
        return false;
    }
    int paints = 0;
};

// The band mapping in the band view, the one mode where a new offset also sets the toggle of note
// 21.
struct BandHand : Hand {
    BandHand()
    {
        view.UpdateFromState(builtinState("bandMode.vls"));
        view.setViewMode(HandViewBand);
    }
};

} // namespace

// Trigger takes the note as it sounds: it looks for a stored note that gives the argument once the
// temporal offset is added.
TEST(HandLive, TriggerLightsTheNodeSoundingTheNote)
{
    Hand h;
    VelmoraSensorsState state = builtinState("playMode.vls");
    // 36 + 24 = 60, so node 7 sounds the note triggered below, while node 4, which stores 60, now
    // sounds 84.
    state.nodes[7].note = 36;
    h.view.UpdateFromState(state);
    h.view.setTemporalOffset(24);
    h.view.Trigger(60, true, 90, false);
    EXPECT_TRUE(h.node(7).pressed);
    EXPECT_EQ(h.node(7).velocity, 90);
    EXPECT_FALSE(h.node(4).pressed);
    h.view.Trigger(60, false, 0, true);
    EXPECT_FALSE(h.node(7).pressed);
    EXPECT_EQ(h.node(7).velocity, 0);

    // Only note nodes light.
    state.nodes[7].type = VelmoraNodeAction;
    h.view.UpdateFromState(state);
    // Node 7 still stores 36; its new type is what keeps it dark.
    h.view.Trigger(60, true, 90, false);
    EXPECT_FALSE(h.node(7).pressed);
}

// Control notes are matched by the stored number, not by the sounding one: with an offset of 24,
// note 12 still flips the node that stores 12. A toggle changes on a note-on and stays through the
// note-off, so it takes a second press to undo it.
TEST(HandLive, BandTogglesFlipOnControlNotesInTheSongViews)
{
    for (int mode = 0; mode <= 5; ++mode) {
        Hand h;
        h.view.UpdateFromState(builtinState("bandMode.vls"));
        h.view.setViewMode(HandViewMode(mode));
        // The offset has to follow setViewMode, which puts it back to 0.
        h.view.setTemporalOffset(24);
        // Modes 4 and 5 are the song and band views.
        const bool flips = mode >= 4;
        for (int note : {12, 14, 16, 17, 19, 21}) {
            const int k = findNode(h.view, 0, note);
            ASSERT_GE(k, 0) << note;
            // In the band view the offset has already set the transpose toggle.
            const int first = h.view.bandToggles()[size_t(k)];
            EXPECT_EQ(first, mode == 5 && note == 21 ? 1 : 0);
            // In the song view note 12 starts at 0 and goes to 1 on the press, 1 on the release
            // and 0 on the second press. In the band view note 21 starts at 1 and goes to 0, 0 and
            // 1.
            const int flipped = flips ? 1 - first : first;
            h.view.Trigger(note, true, 100, false);
            EXPECT_EQ(h.view.bandToggles()[size_t(k)], flipped) << "mode " << mode << " note " << note;
            h.view.Trigger(note, false, 0, false);
            EXPECT_EQ(h.view.bandToggles()[size_t(k)], flipped) << "mode " << mode << " note " << note;
            h.view.Trigger(note, true, 100, false);
            EXPECT_EQ(h.view.bandToggles()[size_t(k)], first) << "mode " << mode << " note " << note;
        }
        // Other notes never toggle.
        const int k60 = findNode(h.view, 0, 60);
        h.view.Trigger(60, true, 100, false);
        EXPECT_EQ(h.view.bandToggles()[size_t(k60)], 0);
    }
}

// ResetBandSamples unlights sample notes such as 60 but leaves control notes such as 12 and 21
// lit; ResetTriggers makes no such exception.
TEST(HandLive, BandResetKeepsTheControlNodesLit)
{
    BandHand h;
    for (int note : {12, 14, 19, 21, 22, 60, 79})
        h.view.Trigger(note, true, 100, false);
    h.view.ResetBandSamples();
    for (int note : {12, 14, 19, 21})
        EXPECT_TRUE(h.node(findNode(h.view, 0, note)).pressed) << note;
    for (int note : {60, 79})
        EXPECT_FALSE(h.node(findNode(h.view, 0, note)).pressed) << note;

    h.view.ResetTriggers();
    for (const HandNode& n : h.view.nodes())
        EXPECT_FALSE(n.pressed);
}

// A new offset changes which note a node sounds, so a light set under the old one is dropped. In
// the band view the node of note 21 follows the offset too: its toggle is 1 at an offset of 24 and
// 0 at 0.
TEST(HandLive, TemporalOffsetUnlightsAndSetsTheTransposeToggle)
{
    BandHand h;
    const int k21 = findNode(h.view, 0, 21);
    h.view.Trigger(60, true, 100, false);
    h.view.setTemporalOffset(24);
    EXPECT_EQ(h.view.temporalOffset(), 24);
    // findNode is given the stored note, so 60 still finds the node lit above, although it now
    // sounds 84.
    EXPECT_FALSE(h.node(findNode(h.view, 0, 60)).pressed);
    EXPECT_EQ(h.view.bandToggles()[size_t(k21)], 1);
    h.view.setTemporalOffset(0);
    EXPECT_EQ(h.view.bandToggles()[size_t(k21)], 0);

    // Outside the band view the toggle stays.
    h.view.setViewMode(HandViewSong);
    // setViewMode has set the offset to 0, so 24 is a real change here, yet the toggle keeps its
    // 0.
    h.view.setTemporalOffset(24);
    EXPECT_EQ(h.view.bandToggles()[size_t(k21)], 0);

    // A song opened clears every toggle.
    h.view.setViewMode(HandViewBand);
    h.view.setTemporalOffset(24);
    h.view.Trigger(12, true, 100, false);
    // At this point the toggles of notes 12 and 21 stand at 1, one flipped by the note and one set
    // by the offset.
    h.view.resetSongNodes();
    for (uint8_t t : h.view.bandToggles())
        EXPECT_EQ(t, 0);
}

// The order of a recording: recReady arms and starts the slow tick, SetRecNode marks the pads and
// ends the armed state, recProgress reports the level, and recEnded unlights REC and stops the
// timer. REC stays lit from arming to the end, while recordReady covers just the first step.
TEST(HandLive, RecordCycle)
{
    Hand h;
    VelmoraSensorsState state = builtinState("recordMode.vls");
    // SetRecNode has to mark each node that sounds the note, so one call for 60 fills slots 4 and
    // 9.
    state.nodes[9].note = 60;  // a second node on C4
    h.view.UpdateFromState(state);
    h.view.setViewMode(HandViewRecorder);
    ASSERT_EQ(h.node(0).action, 13);

    uitest::clearLog();
    h.view.recReady(true);
    EXPECT_TRUE(uitest::hasLine("got rec ready"));
    EXPECT_TRUE(h.view.recordReady());
    EXPECT_TRUE(h.node(0).pressed);
    EXPECT_TRUE(h.view.animationTimer().isActive());
    EXPECT_EQ(h.view.animationTimer().interval(), 200);

    h.view.SetRecNode(60);
    EXPECT_TRUE(uitest::hasLine("setting rec node, note: 60"));
    EXPECT_FALSE(h.view.recordReady());
    EXPECT_TRUE(h.node(0).pressed);
    const RecNodeData marks = h.view.getRecNodes();
    for (int k = 0; k < 18; ++k) {
        const RecNodeSlot& s = marks.entries[size_t(k)];
        EXPECT_EQ(s.hasSample, k == 4 || k == 9) << k;
        // Any colour with channels from 55 to 254 is accepted, so a mark can be neither black nor
        // the white 255 of an empty slot.
        if (s.hasSample) {
            for (int c : {s.r, s.g, s.b}) {
                EXPECT_GE(c, 55);
                EXPECT_LE(c, 254);
            }
        } else {
            EXPECT_EQ(s, (RecNodeSlot{false, 255, 255, 255})) << k;
        }
    }

    // The progress starts the fast tick only when the timer is stopped.
    h.view.recProgress(60, 0.3f);
    EXPECT_EQ(h.view.recordingNote(), 60);
    EXPECT_FLOAT_EQ(h.view.recordingLevel(), 0.3f);
    // The timer still runs from recReady, so recProgress leaves its 200 ms interval alone; once
    // recEnded has stopped the timer, the same call further down starts it at 33 ms.
    EXPECT_EQ(h.view.animationTimer().interval(), 200);
    h.view.recEnded();
    EXPECT_TRUE(uitest::hasLine("resetting rec button"));
    EXPECT_FALSE(h.node(0).pressed);
    EXPECT_EQ(h.view.recordingNote(), -1);
    EXPECT_FALSE(h.view.animationTimer().isActive());
    h.view.recReady(true);
    // recProgress ends the armed state on its own, without SetRecNode before it.
    h.view.recProgress(62, 0.1f);
    EXPECT_FALSE(h.view.recordReady());
    h.view.recEnded();
    h.view.recProgress(62, 0.5f);
    EXPECT_TRUE(h.view.animationTimer().isActive());
    EXPECT_EQ(h.view.animationTimer().interval(), 33);

    // Disarming stops the timer and unlights REC.
    h.view.recReady(true);
    h.view.recReady(false);
    EXPECT_FALSE(h.view.recordReady());
    EXPECT_FALSE(h.node(0).pressed);
    EXPECT_FALSE(h.view.animationTimer().isActive());

    // With an offset the note is matched as it sounds.
    h.view.setRecNodes(RecNodeData{});
    h.view.setTemporalOffset(-12);
    // Node 5 stores 62 and sounds 50 under the offset. The slots were emptied first, so a mark
    // there comes from this call.
    h.view.SetRecNode(50);
    EXPECT_TRUE(h.view.getRecNodes().entries[5].hasSample);  // 62 - 12
}

// getPlayHeads hands the heads to the view: a head goes to the node that sounds its note, and a
// position of -1 means that the node isn't playing.
TEST(HandLive, PlayHeadsFollowThePlayingNotes)
{
    Hand h;
    h.view.UpdateFromState(builtinState("recordMode.vls"));
    SamplerPlayHeads heads;
    // 60 sits on node 4 and 79 on node 15; no node has 100, so that head is dropped without
    // touching the others.
    heads.heads = {{60, 0.25f}, {79, 0.75f}, {100, 0.5f}};
    h.view.getPlayHeads(heads);
    for (int k = 0; k < 18; ++k) {
        const auto& head = h.view.playHeads()[size_t(k)];
        if (k == 4)
            EXPECT_EQ(head, (std::pair<int32_t, float>(60, 0.25f)));
        else if (k == 15)
            EXPECT_EQ(head, (std::pair<int32_t, float>(79, 0.75f)));
        else
            EXPECT_FLOAT_EQ(head.second, -1.0f) << k;
    }
    // A call replaces the previous heads, so an empty set stops them all.
    h.view.getPlayHeads(SamplerPlayHeads{});
    for (const auto& head : h.view.playHeads())
        EXPECT_FLOAT_EQ(head.second, -1.0f);
}

TEST(HandLive, LearnWindowsRepaintOnlyTheSongViews)
{
    Hand h;
    // A hidden widget gets no paint events, and the paint that showing causes has to be delivered
    // before the counter goes on.
    h.view.show();
    QCoreApplication::processEvents();
    PaintCounter counter(h.view);
    MidiWindow window;
    window.notes = {Note{0, 10, 64, 100}};
    for (int mode = 0; mode <= 5; ++mode) {
        h.view.setViewMode(HandViewMode(mode));
        // A paint asked for by setViewMode is delivered here, before the count is set to 0;
        // otherwise it would be credited to the learn window.
        QCoreApplication::processEvents();
        counter.paints = 0;
        h.view.setMidiWindow(window);
        // A repaint requested through update() arrives when the event loop runs. The check is for
        // more than 0 because Qt may merge paints or add some.
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints > 0, mode >= 4) << "set, mode " << mode;
        // The window is stored in each mode, also where nothing is repainted.
        EXPECT_EQ(h.view.learnWindow().notes.size(), 1u);
        counter.paints = 0;
        h.view.clearMidiWindow();
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints > 0, mode >= 4) << "clear, mode " << mode;
        EXPECT_TRUE(h.view.learnWindow().notes.empty());
    }
}

TEST(HandLive, StatesCopyAsManyNodesAsBothHold)
{
    Hand h;
    VelmoraSensorsState state = builtinState("playMode.vls");
    // 24 nodes against the 18 of the view: the 6 beyond its end have to be left out.
    ASSERT_EQ(state.nodes.size(), 24u);
    state.key = 3;
    state.nodes[2].extra = 7;
    uitest::clearLog();
    h.view.UpdateFromState(state);
    EXPECT_EQ(h.view.key(), 3);
    EXPECT_TRUE(uitest::hasLine("key transposition: 3"));
    EXPECT_EQ(h.node(0).type, 2);
    EXPECT_EQ(h.node(2).note, 57);
    EXPECT_EQ(h.node(2).extra, 7);
    EXPECT_EQ(h.node(17).action, 2);

    // Fewer nodes than the layout: the others stay.
    VelmoraSensorsState small = state;
    small.nodes.resize(10);
    for (VelmoraSensorNode& n : small.nodes)
        n.note = 40;
    small.key = -2;
    // Ten nodes overwrite nodes 0-9, and node 10 keeps the 71 of the state before. The key is
    // taken over whatever the node count, even from the state without nodes below.
    h.view.UpdateFromState(small);
    EXPECT_EQ(h.node(9).note, 40);
    EXPECT_EQ(h.node(10).note, 71);
    EXPECT_EQ(h.view.key(), -2);

    VelmoraSensorsState none;
    none.key = 5;
    h.view.UpdateFromState(none);
    EXPECT_EQ(h.node(0).note, 40);
    EXPECT_EQ(h.view.key(), 5);

    // Position, velocity and the lit flag stay through a new state.
    h.view.Trigger(40, true, 77, false);
    h.view.UpdateFromState(small);
    EXPECT_TRUE(h.node(3).pressed);
    EXPECT_EQ(h.node(3).velocity, 77);
    // 128 is the x of node 3 in layout 0, which a state leaves alone.
    EXPECT_EQ(h.node(3).x, 128);
}

// The bar falls by 0.05 a paint, so its speed depends on how often the view paints, not on time.
// In the other modes a paint leaves the level at 1.
TEST(HandLive, MetronomeBarFallsPerPaintOnlyInTheSongViews)
{
    Hand h;
    for (int mode = 0; mode <= 3; ++mode) {
        h.view.setViewMode(HandViewMode(mode));
        h.paint();
        EXPECT_FLOAT_EQ(h.view.flashLevel(), 1.0f) << mode;
    }
    h.view.setViewMode(HandViewBand);
    h.paint();
    EXPECT_NEAR(h.view.flashLevel(), 0.95f, 1e-6);
    // Twenty paints use up the level; with the one above, 31 would take it to -0.55, so it has to
    // stop at 0.
    for (int i = 0; i < 30; ++i)
        h.paint();
    EXPECT_FLOAT_EQ(h.view.flashLevel(), 0.0f);
    h.view.MetroTick();
    EXPECT_FLOAT_EQ(h.view.flashLevel(), 1.0f);
}

TEST(HandLive, AnimationTickCountsAndRepaints)
{
    Hand h;
    h.view.show();
    QCoreApplication::processEvents();
    PaintCounter counter(h.view);
    h.view.aniTick();
    h.view.aniTick();
    QCoreApplication::processEvents();
    EXPECT_EQ(h.view.animationCount(), 2);
    // Two ticks may end in a single paint, since Qt merges pending updates, so the number isn't
    // compared with 2.
    EXPECT_GT(counter.paints, 0);

    // The running timer drives it.
    h.view.recReady(true);
    const int before = h.view.animationCount();
    QElapsedTimer t;
    t.start();
    // The first tick is due after 200 ms; the 5 s limit leaves room for a slow machine and ends
    // the wait if the timer doesn't fire.
    while (h.view.animationCount() == before && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GT(h.view.animationCount(), before);
}

TEST(HandLive, TrackInfoIsStored)
{
    Hand h;
    SongTrackTypeInfo info;
    info.hasLearnMidi = true;
    info.trackType[0] = SongTrackBassDrum;
    h.view.setCustomTrackInfo(info);
    EXPECT_TRUE(h.view.trackInfo().hasLearnMidi);
    EXPECT_EQ(h.view.trackInfo().trackType[0], SongTrackBassDrum);
}
