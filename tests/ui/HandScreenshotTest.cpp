// Screenshots of the hand view: every view mode on the glove (type 0) and
// the mat (type 2), each in a state that shows what the view is for.

#include "HandTestSupport.h"

#include <gtest/gtest.h>

using namespace handtest;

namespace {

// Renders the hand view in six modes on two device types and saves a picture of each pair, twelve
// in all. The test builds a fresh view for each picture, loads the mapping the table row names,
// switches the mode and paints. setUp then branches on the mode to light notes, arm deletion or
// fill the song display. Its note lookup walks the loaded nodes, so the mapping has to be in place
// before it runs.
struct Shot {
    HandViewMode mode;
    const char* name;
    const char* map;     // the glove's mapping; the mat's adds "-mat" where there is one
    bool matVariant;
};

const Shot kShots[] = {
    {HandViewPlay, "play", "playMode", true},      {HandViewDrums, "drums", "drumsMode", false},
    {HandViewFun, "fun", "playMode", true},        {HandViewRecorder, "recorder", "recordMode", true},
    {HandViewSong, "song", "drumsMode", false},    {HandViewBand, "band", "bandMode", true},
};

// Looks at nodes 2, 5, 8 and so on, skipping those that are not type 0. It stops after count hits
// or at the end of the list, so a small mapping may light fewer.
void lightFirstNotes(VelmoraHandWidget& hand, int count, int velocity)
{
    int lit = 0;
    for (int k = 2; k < hand.nodeCount() && lit < count; k += 3) {
        const HandNode& n = hand.nodes()[size_t(k)];
        if (n.type == 0) {
            hand.Trigger(n.note + hand.temporalOffset(), true, velocity, false);
            ++lit;
        }
    }
}

void setUp(VelmoraHandWidget& hand, const Shot& shot)
{
    switch (shot.mode) {
    case HandViewPlay:
    case HandViewDrums:
    case HandViewFun:
        lightFirstNotes(hand, 3, 110);
        break;
    case HandViewRecorder: {
        for (int note : {60, 64, 65, 69, 72, 76})
            hand.SetRecNode(note);
        // One sample playing, one recording, deletion armed and pulsing.
        hand.Trigger(65, true, 100, false);
        SamplerPlayHeads heads;
        heads.heads = {{65, 0.35f}};
        hand.getPlayHeads(heads);
        hand.recProgress(76, 0.6f);
        // With the 392 x 513 view, the design point (60, 1250) becomes pixel (31, 480).
        click(hand, px(60, 1250));
        for (int i = 0; i < 9; ++i)
            hand.aniTick();
        break;
    }
    case HandViewSong:
    case HandViewBand: {
        SongTrackTypeInfo info;
        info.hasLearnMidi = true;
        info.trackType[0] = SongTrackDrums;
        info.trackType[1] = SongTrackBass;
        info.trackType[2] = SongTrackGuitar;
        info.trackType[3] = SongTrackVocals;
        info.trackType[4] = SongTrackSax;
        hand.setCustomTrackInfo(info);
        if (shot.mode == HandViewBand) {
            hand.Trigger(12, true, 100, false);
            hand.Trigger(16, true, 100, false);
        }
        MidiWindow window;
        window.notes = {Note{0, 10, 64, 100}, Note{0, 10, 69, 100}};
        hand.setMidiWindow(window);
        hand.Trigger(69, true, 100, false);
        hand.Trigger(72, true, 100, false);
        // The metronome bar half way down.
        hand.MetroTick();
        // The saved picture comes from one more paint in the test, the ninth after the tick.
        for (int i = 0; i < 8; ++i)
            paint(hand);
        break;
    }
    }
}

} // namespace

TEST(HandScreenshot, EveryViewOnGloveAndMat)
{
    for (int type : {0, 2}) {
        for (const Shot& shot : kShots) {
            Hand h;
            h.view.setDeviceType(type);
            // For type 2, "play" loads playMode-mat.vls, while "drums" has no variant and loads
            // drumsMode.vls on both devices.
            const QString map = QString::fromLatin1(shot.map) + (type == 2 && shot.matVariant ? "-mat" : "");
            const VelmoraSensorsState state = builtinState(map + ".vls");
            ASSERT_FALSE(state.nodes.empty()) << map.toStdString();
            h.view.UpdateFromState(state);
            h.view.setViewMode(shot.mode);
            h.paint();
            setUp(h.view, shot);
            const QImage image = h.paint();
            const QString name = QString("hand-%1-type%2").arg(QLatin1String(shot.name)).arg(type);
            EXPECT_TRUE(uitest::saveScreenshot(image, name)) << name.toStdString();
        }
    }
}
