// The sensor node of the main touch page: its labels and fills, and the
// drags that change its kind and value, as a table of touches.

#include "TouchTestSupport.h"

#include "touchui/VelmoraUISensorNode.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace touchtest;

namespace {

// Keeps every record its nodes hand back.
class NodeSink : public VelmoraUIView {
public:
    void ReceiveNodeChange(VelmoraSensorNode node) override { received.push_back(node); }
    std::vector<VelmoraSensorNode> received;
};

VelmoraSensorNode makeNode(int type, int note = 60, int control = 100, int action = 0)
{
    VelmoraSensorNode n;
    n.index = 7;
    n.type = VelmoraSensorNodeType(type);
    n.note = note;
    n.control = control;
    n.action = action;
    n.extra = 42;
    return n;
}

// The node sits at (350, 1000) so its centre, (375, 1025) at scale 1, leaves
// room for long drags both ways.
constexpr int kX = 350;
constexpr int kY = 1000;

struct Move {
    double dx;
    double dy;
    int touchId = 0;
};

struct DragCase {
    const char* name;
    VelmoraSensorNode start;
    std::vector<Move> moves; // from the press centre, in design units
    int releaseTouch;
    VelmoraSensorNode expected;
};

// Up is negative dy. At scale 1 the dead band is 55 px and two thirds of the
// height 889.33 px.
const double kFull = 55 + 889.34;

std::vector<DragCase> dragCases()
{
    const auto withNote = [](int type, int note) { return makeNode(type, note); };
    return {
        {"note up a full range", makeNode(0), {{0, -kFull}}, 0, withNote(0, 123)},
        {"note down mirrors", makeNode(0), {{0, kFull}}, 0, withNote(0, 3)},
        {"right an eighth is control", makeNode(0), {{95, 0}}, 0, makeNode(1)},
        {"left an eighth is control too", makeNode(0), {{-95, 0}}, 0, makeNode(1)},
        {"back to the centre column restores", makeNode(0), {{95, 0}, {0, 0}}, 0, makeNode(0)},
        {"four eighths wrap to the kind at press", makeNode(0), {{-380, 0}}, 0, makeNode(0)},
        {"note turned into action 1", makeNode(0), {{190, 0}, {190, -(55 + 0.125 * 889.33)}}, 0,
         makeNode(2, 60, 100, 1)},
        {"controller down wraps past 0", makeNode(1, 60, 10), {{0, 55 + 889.33 * 20.5 / 127}}, 0,
         makeNode(1, 60, 10)},
        {"back in the dead band restores", makeNode(0), {{0, -300}, {0, -20}}, 0, makeNode(0)},
        {"release by another touch ends it", makeNode(0), {{0, -kFull}}, 3, withNote(0, 123)},
        {"moves of another touch are ignored", makeNode(0), {{0, -kFull, 5}}, 0, makeNode(0)},
        {"kind 3 is picked up unseen", makeNode(3), {}, 0, makeNode(3)},
        {"kind 3 sideways becomes a note", makeNode(3), {{95, 0}}, 0, makeNode(0)},
        // A kind without a value of its own starts from 0.
        {"kind 4 to control counts from 0", makeNode(4), {{95, 0}, {95, -(55 + 889.33 * 10.5 / 127)}}, 0,
         makeNode(1, 60, 10)},
    };
}

TEST(SensorNode, DragsChangeKindAndValue)
{
    // The controller case: 20 steps down from 10 is |-10| = 10.
    for (const DragCase& c : dragCases()) {
        SCOPED_TRACE(c.name);
        NodeSink sink;
        VelmoraUISensorNode node(&sink, kX, kY, palette(), c.start);
        const VelmoraUIGeometry g = geometryAt(1.0f);
        paint(node, g);
        const double cx = kX + 25;
        const double cy = kY + 25;
        node.Edit(touch(cx, cy, 0), {});
        ASSERT_EQ(node.getStatus(), VelmoraUISensorNode::Editing);
        for (const Move& m : c.moves)
            node.Edit(touch(cx + m.dx, cy + m.dy, 1, m.touchId), {});
        node.Edit(touch(0, 0, 2, c.releaseTouch), {});
        EXPECT_EQ(node.getStatus(), VelmoraUISensorNode::Normal);
        ASSERT_EQ(sink.received.size(), 1u);
        const VelmoraSensorNode& got = sink.received.front();
        EXPECT_EQ(got.type, c.expected.type);
        EXPECT_EQ(got.note, c.expected.note);
        EXPECT_EQ(got.control, c.expected.control);
        EXPECT_EQ(got.action, c.expected.action);
        EXPECT_EQ(got.index, 7);
        EXPECT_EQ(got.extra, 42);
    }
}

TEST(SensorNode, HalfScaleDragsScaleWithTheWidget)
{
    NodeSink sink;
    VelmoraUISensorNode node(&sink, kX, kY, palette(), makeNode(0));
    paint(node, geometryAt(0.5f));
    const double cx = (kX + 25) * 0.5;
    const double cy = (kY + 25) * 0.5;
    node.Edit(touch(cx, cy, 0), {});
    node.Edit(touch(cx, cy - kFull * 0.5, 1), {});
    node.Edit(touch(cx, cy - kFull * 0.5, 2), {});
    ASSERT_EQ(sink.received.size(), 1u);
    EXPECT_EQ(sink.received[0].note, 123);
}

TEST(SensorNode, PickUpNeedsADrawAndTheNormalStatus)
{
    NodeSink sink;
    VelmoraUISensorNode node(&sink, kX, kY, palette(), makeNode(0));
    // Not drawn yet: no size, so nothing can be picked up.
    node.Edit(touch(0, 0, 0), {});
    node.Edit(touch(kX + 25, kY + 25, 0), {});
    EXPECT_EQ(node.getStatus(), VelmoraUISensorNode::Normal);
    node.Edit(touch(0, 0, 2), {});
    EXPECT_TRUE(sink.received.empty());

    paint(node, geometryAt(1.0f));
    // Edges: left and top in, right and bottom out.
    EXPECT_TRUE(node.Inside(QPointF(kX, kY)));
    EXPECT_TRUE(node.Inside(QPointF(kX + 49.9, kY + 49.9)));
    EXPECT_FALSE(node.Inside(QPointF(kX + 50, kY + 25)));
    EXPECT_FALSE(node.Inside(QPointF(kX + 25, kY + 50)));

    for (VelmoraUISensorStatus s : {1, 2}) {
        node.setStatus(s);
        node.Edit(touch(kX + 25, kY + 25, 0), {});
        EXPECT_EQ(node.getStatus(), s);
        // Any release returns the node to normal, without an edit to report.
        node.Edit(touch(0, 0, 2), {});
        EXPECT_EQ(node.getStatus(), VelmoraUISensorNode::Normal);
    }
    EXPECT_TRUE(sink.received.empty());
}

TEST(SensorNode, Labels)
{
    struct Case {
        VelmoraSensorNode node;
        QString label;
    };
    const Case cases[] = {
        {makeNode(0, 60), "C5"},      {makeNode(0, 61), QString::fromUtf8("D♭5")},
        {makeNode(0, 0), "C0"},       {makeNode(0, 127), "G10"},
        {makeNode(1, 60, 100), "100"}, {makeNode(2, 60, 1, 0), "PBU"},
        {makeNode(2, 60, 1, 1), "PBD"}, {makeNode(2, 60, 1, 2), ""},
        {makeNode(2, 60, 1, 3), ""},    {makeNode(2, 60, 1, 4), "OU"},
        {makeNode(2, 60, 1, 5), "OD"},  {makeNode(3), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VelmoraUISensorNode::shortLabel(c.node), c.label) << c.node.type << " " << c.node.note;
}

TEST(SensorNode, FillsByStatusKindAndTrigger)
{
    NodeSink sink;
    const VelmoraUIGeometry g = geometryAt(1.0f);
    const QColor green(Qt::green);
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        VelmoraUISensorNode node(&sink, kX, kY, palette(), makeNode(kind));
        // Above the label, inside every corner shape.
        EXPECT_EQ(pixel(paint(node, g), kX + 25, kY + 6), palette().fill);
        node.setTrigger(true);
        const QImage lit = paint(node, g);
        EXPECT_EQ(pixel(lit, kX + 25, kY + 6), green);
        EXPECT_EQ(pixel(lit, kX - 10, kY + 25), marker());
        // Enlarged: the bigger box in the fill colour and never green.
        node.setStatus(VelmoraUISensorNode::Enlarged);
        const QImage big = paint(node, g);
        EXPECT_EQ(pixel(big, kX - 20, kY + 25), palette().fill);
        EXPECT_EQ(pixel(big, kX + 25, kY - 24), palette().fill);
        node.setStatus(VelmoraUISensorNode::Hidden);
        EXPECT_EQ(paint(node, g), canvas(g));
    }
    for (int kind : {3, 4, 6}) {
        VelmoraUISensorNode node(&sink, kX, kY, palette(), makeNode(kind));
        node.setTrigger(true);
        EXPECT_EQ(paint(node, g), canvas(g)) << kind;
    }
}

TEST(SensorNode, UpdateReachesThePageByName)
{
    NodeSink sink;
    VelmoraUISensorNode node(&sink, kX, kY, palette(), makeNode(0));
    QSignalSpy spy(&node, &VelmoraUISensorNode::Update);
    paint(node, geometryAt(1.0f));
    node.Edit(touch(kX + 1, kY + 1, 0), {});
    node.Edit(touch(kX + 1, kY + 1, 2), {});
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(sink.received.size(), 1u);
    // The default node connects nothing and draws nothing.
    VelmoraUISensorNode loose;
    paint(loose, geometryAt(1.0f));
    loose.Edit(touch(1, 1, 0), {});
    loose.Edit(touch(1, 1, 2), {});
}

} // namespace
