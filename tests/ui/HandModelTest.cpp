// The hand view's model: a new view, device layouts, view modes and the
// record slots.

#include "HandTestSupport.h"

#include <gtest/gtest.h>

using namespace handtest;

namespace {

// Node centres of layout 0, indexed by node, in the design units of a 750 x 1334 view rather than
// in pixels.
const std::pair<int, int> kLayout0[18] = {
    {166, 377}, {341, 986}, {223, 873}, {128, 743}, {277, 434}, {415, 405}, {552, 413}, {676, 460}, {323, 596},
    {440, 566}, {566, 574}, {677, 626}, {329, 806}, {443, 738}, {560, 743}, {674, 808}, {604, 988}, {482, 1034},
};

} // namespace

TEST(HandModel, NewViewShowsLayoutZeroWithDefaultNotes)
{
    uitest::clearLog();
    // Built without the Hand fixture, which resizes its view to 392 x 513, so the log shows the
    // design size.
    VelmoraHandWidget hand;
    EXPECT_TRUE(uitest::hasLine("handwidget ready"));
    EXPECT_TRUE(uitest::hasLine("Width: 750  Height: 1334"));
    // Fatal on failure, because the loop below indexes nodes up to 17.
    ASSERT_EQ(hand.nodes().size(), 18u);
    EXPECT_EQ(hand.nodeCount(), 18);
    EXPECT_EQ(hand.deviceType(), 0);
    EXPECT_EQ(hand.viewMode(), HandViewPlay);
    EXPECT_EQ(hand.songMode(), SongViewSet0);
    EXPECT_TRUE(hand.majorScale());
    EXPECT_EQ(hand.touchedNode(), -1);
    EXPECT_EQ(hand.temporalOffset(), 0);
    EXPECT_EQ(hand.key(), 0);
    EXPECT_FALSE(hand.deleteArmed());
    EXPECT_FALSE(hand.recordReady());
    EXPECT_EQ(hand.recordingNote(), -1);
    EXPECT_FLOAT_EQ(hand.flashLevel(), 1.0f);
    EXPECT_FALSE(hand.animationTimer().isActive());
    // As a child of the view the timer is deleted with it.
    EXPECT_EQ(hand.animationTimer().parent(), &hand);
    for (int k = 0; k < 18; ++k) {
        const HandNode& n = hand.nodes()[size_t(k)];
        EXPECT_EQ(n.x, kLayout0[k].first) << k;
        EXPECT_EQ(n.y, kLayout0[k].second) << k;
        EXPECT_EQ(n.type, 0);
        // The defaults run from 68 to 85 until a state brings other notes.
        EXPECT_EQ(n.note, 68 + k);
        EXPECT_FALSE(n.pressed);
        EXPECT_EQ(hand.playHeads()[size_t(k)], (std::pair<int32_t, float>(0, -1.0f)));
        EXPECT_EQ(hand.bandToggles()[size_t(k)], 0);
    }
    const RecNodeData marks = hand.getRecNodes();
    for (const RecNodeSlot& s : marks.entries)
        EXPECT_EQ(s, (RecNodeSlot{false, 255, 255, 255}));
}

// A layout changes the centres and the number of nodes in use. The vector itself keeps 18 entries,
// so types 3 and 4 leave nodes 12-17 unused.
TEST(HandModel, DeviceTypesSetTheLayoutAndOthersOnlyTheType)
{
    struct Case {
        int type, count;
        std::pair<int, int> first, last;
    };
    const Case cases[] = {
        {0, 18, {166, 377}, {482, 1034}}, {1, 18, {135, 299}, {553, 844}}, {2, 16, {650, 1100}, {100, 1100}},
        {3, 12, {120, 400}, {645, 750}},  {4, 12, {295, 300}, {470, 825}},
    };
    Hand h;
    // The mapping gives node 0 a type and node 4 a note unlike the defaults, so a layout change
    // that reset them would show.
    h.view.UpdateFromState(builtinState("playMode.vls"));
    for (const Case& c : cases) {
        h.view.setDeviceType(c.type);
        EXPECT_EQ(h.view.deviceType(), c.type);
        EXPECT_EQ(h.view.nodeCount(), c.count);
        EXPECT_EQ(std::make_pair(h.node(0).x, h.node(0).y), c.first) << c.type;
        EXPECT_EQ(std::make_pair(h.node(c.count - 1).x, h.node(c.count - 1).y), c.last) << c.type;
        // Only the centres move.
        EXPECT_EQ(h.node(0).type, 2);
        EXPECT_EQ(h.node(4).note, 60);
    }

    // The grid of type 3 moves nodes 0-11; 12-17 keep their centres.
    h.view.setDeviceType(1);
    h.view.setDeviceType(3);
    // The grid has four columns and three rows with a step of 175 from (120, 400). Node 5 is in
    // column 1 and row 1, so 120 + 175 = 295 and 400 + 175 = 575.
    EXPECT_EQ(std::make_pair(h.node(5).x, h.node(5).y), std::make_pair(295, 575));
    EXPECT_EQ(std::make_pair(h.node(12).x, h.node(12).y), std::make_pair(246, 443));
    // Still the last centre of layout 1, which is why type 1 is set before type 3.
    EXPECT_EQ(std::make_pair(h.node(17).x, h.node(17).y), std::make_pair(553, 844));

    // Other values are stored and change nothing else.
    for (int other : {7, -1}) {
        // A copy, so it keeps the centres from before the call. The loop compares the entries past
        // the count of 12 as well.
        const std::vector<HandNode> before = h.view.nodes();
        h.view.setDeviceType(other);
        EXPECT_EQ(h.view.deviceType(), other);
        EXPECT_EQ(h.view.nodeCount(), 12);
        for (size_t k = 0; k < before.size(); ++k)
            EXPECT_EQ(std::make_pair(h.view.nodes()[k].x, h.view.nodes()[k].y), std::make_pair(before[k].x, before[k].y));
    }
}

// Changing the view sets the offset back to 0 in each mode, but lit nodes survive it in modes 4
// and 5.
TEST(HandModel, ViewModesClearLitNodesOnlyOutsideTheSongViews)
{
    for (int mode = 0; mode <= 5; ++mode) {
        Hand h;
        h.view.setTemporalOffset(12);
        // Node 0 has the default note 68, which sounds 80 under the offset of 12.
        h.view.Trigger(80, true, 90, false);
        ASSERT_TRUE(h.node(0).pressed);
        uitest::clearLog();
        h.view.setViewMode(HandViewMode(mode));
        EXPECT_EQ(h.view.viewMode(), mode);
        EXPECT_EQ(h.node(0).pressed, mode >= 4) << mode;
        EXPECT_EQ(h.view.temporalOffset(), 0) << mode;
        EXPECT_TRUE(uitest::hasLine(QString("handwidget viewMode set to: %1").arg(mode)));
    }
}

TEST(HandModel, SongModeAndScaleAreStored)
{
    Hand h;
    h.view.setSongMode(SongViewSet3);
    EXPECT_EQ(h.view.songMode(), SongViewSet3);
    h.view.setMajorScale(false);
    EXPECT_FALSE(h.view.majorScale());
}

TEST(HandModel, RecordSlotsRoundTrip)
{
    Hand h;
    RecNodeData data;
    // Each slot gets its own values, so swapped slots or colour channels fail the comparison: slot
    // 4 is {false, 14, 104, 246}. Slots without a sample have to keep their colour too.
    for (int k = 0; k < RecNodeData::kSlots; ++k)
        data.entries[size_t(k)] = RecNodeSlot{k % 3 == 0, 10 + k, 100 + k, 250 - k};
    h.view.setRecNodes(data);
    EXPECT_EQ(h.view.getRecNodes(), data);
    // Setting replaces the slots as a whole instead of merging samples in.
    h.view.setRecNodes(RecNodeData{});
    EXPECT_EQ(h.view.getRecNodes(), RecNodeData{});
}

TEST(HandModel, ResizePreparesTheHandPictureAtTheNewSize)
{
    uitest::clearLog();
    Hand h;
    // The resize reaches the images with the new size.
    EXPECT_TRUE(uitest::hasLine("Width: 392  Height: 513"));
    uitest::clearLog();
    h.view.ResizeImage(200, 300);
    // The log line comes whether or not the picture is built in, so it is checked before the skip.
    EXPECT_TRUE(uitest::hasLine("Width: 200  Height: 300"));
    if (!h.view.handRenderer().isValid())
        GTEST_SKIP() << "the hand picture is not built in";
    EXPECT_EQ(h.view.handPicture().size(), QSize(200, 300));
    EXPECT_EQ(h.view.handPicture().format(), QImage::Format_ARGB32);
    // An empty size leaves no picture and no painter warning.
    h.view.ResizeImage(0, 0);
    EXPECT_TRUE(h.view.handPicture().isNull());
}

// Two routes from a track type to its icon have to agree, the view's own lookup and the table in
// handfaces. Addresses are compared, so both must name the same image object and not an equal
// copy.
TEST(HandModel, TrackIconsAgreeWithThePaintTable)
{
    Hand h;
    for (int t = -1; t <= 30; ++t) {
        const QImage* image = h.view.getImagePointer(SongTrackType(t));
        ASSERT_NE(image, nullptr) << t;
        EXPECT_EQ(image, &h.view.icon(handfaces::trackIcon(t))) << t;
    }
    // A type without an icon yields a pointer to a null image, not a null pointer, so callers need
    // to test isNull().
    EXPECT_TRUE(h.view.getImagePointer(SongTrackShaker)->isNull());
}

TEST(HandModel, NodesPastTheLayoutAreNeitherPaintedNorHit)
{
    Hand h;
    // Type 3 uses nodes 0-11, while 16 and 17 keep their centres from layout 0. These lie at y 988
    // and 1034, well below the grid's last row at 750, so no circle of the grid covers the probed
    // points.
    h.view.setDeviceType(3);
    const QImage image = h.paint();
    Emitted out(h.view);
    for (int k : {16, 17}) {
        EXPECT_EQ(at(image, ringOf(h.node(k))), QColor(22, 22, 22)) << k;
        click(h.view, centreOf(h.node(k)));
        EXPECT_EQ(h.view.touchedNode(), -1) << k;
    }
    EXPECT_TRUE(out.take().isEmpty());
    // Lighting their notes changes nothing either.
    h.view.Trigger(h.node(16).note, true, 100, false);
    // Note 84 matches node 16, so it is the node count that keeps it dark.
    EXPECT_FALSE(h.node(16).pressed);
}
