// The main touch page: what its elements, nodes and status band send, the
// state and layer view it is given, its drawing, and the hand picture behind
// the nodes.

#include "TouchTestSupport.h"

#include "touchui/VelmoraUIMainView.h"

#include "core/CoreTestSupport.h"
#include "resources/VelmoraResources.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace touchtest;

namespace {

// Every signal of the page in the order it came, with its arguments.
class Recorder {
public:
    // Connects each signal to a slot that appends one line to the events. Make it after any set-up
    // whose signals should not be counted, and after the page, so that it goes away first.
    explicit Recorder(VelmoraUIMainView& page)
    {
        using V = VelmoraUIMainView;
        QObject::connect(&page, &V::UpdateState, &ctx, [this](VelmoraSensorsState s) {
            states.push_back(s);
            events << "UpdateState";
        });
        // The arguments are key, octave and scale. In the expected events -1 stands in the two
        // places that the touched element does not set.
        QObject::connect(&page, &V::SendScaleRequest, &ctx,
                         [this](int k, int o, int s) { events << QString("Scale %1 %2 %3").arg(k).arg(o).arg(s); });
        QObject::connect(&page, &V::setSamplerVolume, &ctx, [this](float v) { events << QString("Volume %1").arg(v); });
        const std::pair<void (V::*)(), const char*> plain[] = {
            {&V::SendState, "SendState"},
            {&V::Reconnect, "Reconnect"},
            {&V::TriggerTest, "TriggerTest"},
            {&V::Panic, "Panic"},
            {&V::SwitchToLoadView, "SwitchToLoadView"},
            {&V::SwitchToSettingsView, "SwitchToSettingsView"},
            {&V::SwitchToSamplerView, "SwitchToSamplerView"},
            {&V::SwitchToPlayerView, "SwitchToPlayerView"},
            {&V::NextState, "NextState"},
            {&V::PrevState, "PrevState"},
            {&V::Deselect, "Deselect"},
        };
        // The name is copied into the slot under a new name, because C++17 does not let a lambda
        // capture a structured binding directly.
        for (const auto& [signal, name] : plain)
            QObject::connect(&page, signal, &ctx, [this, n = QString(name)] { events << n; });
        // The two arguments are dropped; a test sees only that the signal came.
        QObject::connect(&page, &V::ChangeSampleMap, &ctx, [this](int, int) { events << "ChangeSampleMap"; });
    }
    // Receiver of all the connections, which ends them when the recorder is destroyed.
    QObject ctx;
    QStringList events;
    std::vector<VelmoraSensorsState> states;
};

// State 0 of a freshly started core, made once.
VelmoraSensorsState coreState()
{
    // The state is copied out before the rig is destroyed at the end of the lambda. Callers get a
    // copy of their own and can change it without affecting other tests.
    static const VelmoraSensorsState state = [] {
        coretest::CoreRig rig({false, true});
        return rig.core->getState(0);
    }();
    return state;
}

// A node's box is 50 units square, so its centre is 25 in from the corner. The result is in design
// units and can be used as a touch only at scale 1.
QPoint nodeCentre(const VelmoraUIMainView& page, int i)
{
    return QPoint(page.node(i).getX() + 25, page.node(i).getY() + 25);
}

TEST(MainView, ElementsDispatch)
{
    struct Case {
        const char* name;
        std::vector<VelmoraPoint> touches; // design units at scale 1
        QStringList events;
    };
    // List items are 50 units high from the top of the page, so the item under the finger is y /
    // 50 cut to a whole number: 125 is item 2 (D), 975 is item 19 and 1175 is item 23. A drag
    // chooses on release, while a first tap only opens the list and sends nothing. Each choice is
    // followed by Deselect and then SendState.
    const Case cases[] = {
        {"key dragged to D",
         {touch(150, 25, 0), touch(150, 125, 1), touch(150, 125, 2)},
         {"Scale 2 -1 -1", "Deselect", "SendState"}},
        {"octave dragged to 3", {touch(375, 25, 0), touch(375, 175, 1), touch(375, 175, 2)},
         {"Scale -1 3 -1", "Deselect", "SendState"}},
        // Open on the box, then tap "Major" on it.
        {"Major tapped", {touch(600, 25, 0), touch(600, 25, 2), touch(600, 25, 0), touch(600, 25, 2)},
         {"Scale -1 -1 0", "Deselect", "SendState"}},
        {"volume released unmoved", {touch(45, 300, 0), touch(45, 300, 2)}, {"Volume 50"}},
        {"sampler", {touch(660, 1160, 0), touch(660, 1160, 2)}, {"SwitchToSamplerView"}},
        {"settings", {touch(660, 1010, 0), touch(660, 1010, 2)}, {"SwitchToSettingsView"}},
        {"panic", {touch(80, 1010, 0), touch(80, 1010, 2)}, {"Panic"}},
        {"reconnect", {touch(80, 1160, 0), touch(80, 1160, 2)}, {"Reconnect"}},
        {"previous state", {touch(50, 1294, 0), touch(50, 1294, 2)}, {"PrevState", "SendState"}},
        {"next state", {touch(700, 1294, 0), touch(700, 1294, 2)}, {"NextState", "SendState"}},
        // A tap on a list item covering another control only chooses it.
        {"Lydian Dominant over Settings", {touch(600, 25, 0), touch(600, 25, 2), touch(650, 975, 0),
                                           touch(650, 975, 2)},
         {"Scale -1 -1 19", "Deselect", "SendState"}},
        {"Chromatic over Sampler", {touch(600, 25, 0), touch(600, 25, 2), touch(650, 1175, 0),
                                    touch(650, 1175, 2)},
         {"Scale -1 -1 23", "Deselect", "SendState"}},
        {"E flat over Vol", {touch(40, 25, 0), touch(40, 25, 2), touch(40, 175, 0), touch(40, 175, 2)},
         {"Scale 3 -1 -1", "Deselect", "SendState"}},
    };
    for (float scale : {1.0f, 0.5f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            VelmoraUIMainView page(palette());
            // The state goes in before the recorder is made, so the events hold only what the
            // touches cause.
            page.setState(coreState());
            Recorder rec(page);
            paint(page, geometryAt(scale));
            // Each touch is taken by copy, since scaling it in place would spoil the table for the
            // second scale.
            for (VelmoraPoint p : c.touches) {
                p.x *= scale;
                p.y *= scale;
                page.Edit(p, {});
            }
            EXPECT_EQ(rec.events, c.events);
        }
    }
}

TEST(MainView, VolumeDragsFifteenPixelsAStep)
{
    for (float scale : {1.0f, 0.5f}) {
        VelmoraUIMainView page(palette());
        Recorder rec(page);
        paint(page, geometryAt(scale));
        page.Edit(touch(45 * scale, 300 * scale, 0), {});
        // The 150 is added after scaling, so it is the same number of pixels at both scales. At
        // fifteen pixels a step it lowers the volume by ten, from 50 to 40. A drag measured in
        // design units would give different results.
        page.Edit(touch(45 * scale, 300 * scale + 150, 1), {});
        page.Edit(touch(45 * scale, 300 * scale + 150, 2), {});
        EXPECT_EQ(rec.events, QStringList({"Volume 40"})) << scale;
    }
}

TEST(MainView, ListItemOverANodeLeavesTheNode)
{
    VelmoraUIMainView page(palette());
    page.setState(coreState());
    Recorder rec(page);
    paint(page, geometryAt(1.0f));
    // "E" lies over node 5's box at (146, 209).
    page.Edit(touch(150, 25, 0), {});
    page.Edit(touch(150, 25, 2), {});
    page.Edit(touch(170, 230, 0), {});
    // Checked while the finger is still down, because a node that had taken the press would be in
    // Editing now.
    EXPECT_EQ(page.node(4).getStatus(), VelmoraUISensorNode::Normal);
    page.Edit(touch(170, 230, 2), {});
    EXPECT_EQ(rec.events, QStringList({"Scale 4 -1 -1", "Deselect", "SendState"}));
    EXPECT_EQ(page.getState().key, 4);
}

TEST(MainView, StatusBandAsksForTheStateList)
{
    struct Case {
        double x, y;
        int phase;
        bool asks;
    };
    // The edges are outside the band: x has to lie between 100 and 650 and y below 1254 on the
    // page, so 101 and 649 ask while 100 and 650 do not. Only phase 0 counts; a move or a release
    // over the band asks nothing.
    const Case cases[] = {
        {375, 1300, 0, true}, {101, 1300, 0, true}, {649, 1300, 0, true}, {100, 1300, 0, false},
        {650, 1300, 0, false}, {375, 1254, 0, false}, {375, 1300, 1, false}, {375, 1300, 2, false},
        {375, 1200, 0, false},
    };
    for (float scale : {1.0f, 0.5f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " phase " + std::to_string(c.phase));
            VelmoraUIMainView page(palette());
            QSignalSpy spy(&page, &VelmoraUIMainView::SwitchToLoadView);
            paint(page, geometryAt(scale));
            page.Edit(touch(c.x * scale, c.y * scale, c.phase), {});
            EXPECT_EQ(spy.count(), c.asks ? 1 : 0);
        }
    }
    // Before the first Draw there is no band to press.
    VelmoraUIMainView page(palette());
    QSignalSpy spy(&page, &VelmoraUIMainView::SwitchToLoadView);
    page.Edit(touch(375, 1300, 0), {});
    EXPECT_EQ(spy.count(), 0);
}

TEST(MainView, SetStateFromTheCore)
{
    VelmoraSensorsState s = coreState();
    // The state has 24 nodes and the page shows the first twelve, but getState must return all of
    // them unchanged.
    ASSERT_EQ(s.nodes.size(), 24u);
    s.key = 2;
    s.octave = 3;
    s.scalePreset = VelmoraScaleWholeTone;
    VelmoraUIMainView page(palette());
    Recorder rec(page);
    page.setState(s);
    // Being given a state sends nothing, so a state coming from the core is not sent straight back
    // to it.
    EXPECT_TRUE(rec.events.isEmpty());
    for (int i = 0; i < 12; ++i) {
        const VelmoraSensorNode m = page.node(i).getModel();
        EXPECT_EQ(m.index, s.nodes[size_t(i)].index);
        EXPECT_EQ(m.note, s.nodes[size_t(i)].note);
        EXPECT_EQ(m.type, s.nodes[size_t(i)].type);
    }
    // Reads the text of the item an element has selected, which is what the user sees.
    const auto shown = [&](const char* name) {
        const VelmoraParameter& p = page.element(name)->getParameter();
        return p.getSValue(p.getSelection());
    };
    EXPECT_EQ(shown("KeySelect"), "D");
    // The octave list starts at "1", so octave 3 in the state is shown as "4".
    EXPECT_EQ(shown("OctSelect"), "4");
    EXPECT_EQ(shown("ScaleSelect"), "Whole Tone");
    EXPECT_EQ(page.getState(), s);

    // A short state reaches only its own nodes.
    VelmoraSensorsState few = s;
    few.nodes.resize(5);
    for (auto& n : few.nodes)
        n.note = 30;
    page.setState(few);
    // Nodes 5 to 11 keep the notes of the state before, although the state now held has only five
    // nodes.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(page.node(i).getNoteNumber(), i < 5 ? 30 : s.nodes[size_t(i)].note) << i;
    EXPECT_EQ(page.getState().nodes.size(), 5u);
}

// A node picked up at its centre, dragged an eighth of the width to the
// right (note becomes control change) and released.
void editNode(VelmoraUIMainView& page, int i)
{
    const QPoint c = nodeCentre(page, i);
    page.Edit(touch(c.x(), c.y(), 0), {});
    // An eighth of the width is 93.75 units, so 95 is just enough for one step of the type.
    page.Edit(touch(c.x() + 95, c.y(), 1), {});
    page.Edit(touch(c.x() + 95, c.y(), 2), {});
}

TEST(MainView, NodeEditsSendTheState)
{
    VelmoraUIMainView page(palette());
    Recorder rec(page);
    paint(page, geometryAt(1.0f));
    // Before any state every node says index 0 of an empty node list.
    editNode(page, 4);
    EXPECT_TRUE(rec.events.isEmpty());
    EXPECT_TRUE(page.getState().nodes.empty());

    const VelmoraSensorsState s = coreState();
    page.setState(s);
    paint(page, geometryAt(1.0f));
    editNode(page, 4);
    // The order matters to whoever listens: the changed state is handed over first, then the
    // loaded state is deselected, and only then is sending asked for.
    EXPECT_EQ(rec.events, QStringList({"UpdateState", "Deselect", "SendState"}));
    ASSERT_EQ(rec.states.size(), 1u);
    // Only the type of the edited node may differ. Comparing whole states also catches a change to
    // any other field or node.
    VelmoraSensorsState expected = s;
    expected.nodes[4].type = VelmoraNodeControl;
    EXPECT_EQ(rec.states[0], expected);
    EXPECT_EQ(page.getState(), expected);

    // A record for a node the state lacks is dropped.
    rec.events.clear();
    VelmoraSensorNode stray = s.nodes[0];
    // With 24 nodes the valid indexes are 0 to 23, so 24 is the first one past the end and -1 the
    // last one before the start.
    for (int index : {-1, 24, 1000}) {
        stray.index = index;
        page.ReceiveNodeChange(stray);
    }
    EXPECT_TRUE(rec.events.isEmpty());
    EXPECT_EQ(page.getState(), expected);
}

TEST(MainView, DeviceMappings)
{
    VelmoraUIMainView page(palette());
    // Takes a copy of the corners of all twelve nodes, so that they can be compared before and
    // after a change.
    const auto positions = [&] {
        std::vector<QPoint> p;
        for (int i = 0; i < 12; ++i)
            p.emplace_back(page.node(i).getX(), page.node(i).getY());
        return p;
    };
    const std::vector<QPoint> start = positions();
    // Mappings run from 0 to 3. One outside that range is ignored by both calls, leaving the nodes
    // and the display mode as they were.
    for (int m : {4, -1}) {
        page.setDeviceMapping(m);
        page.ResetNodes(m);
        EXPECT_EQ(positions(), start);
        EXPECT_EQ(page.getDisplayMode(), 0);
    }
    for (int m = 0; m < 4; ++m) {
        page.setDeviceMapping(m);
        EXPECT_EQ(page.getDisplayMode(), m);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(QPoint(page.node(i).getX(), page.node(i).getY()), VelmoraUIMainView::layoutPoint(m, i));
    }
    // ResetNodes moves the nodes only.
    page.ResetNodes(1);
    EXPECT_EQ(page.getDisplayMode(), 3);
    EXPECT_EQ(QPoint(page.node(0).getX(), page.node(0).getY()), QPoint(385, 660));

    page.setDeviceMapping(1);
    const QImage ring = paint(page, geometryAt(1.0f));
    EXPECT_EQ(pixel(ring, 300, 90), QColor(Qt::black)) << "the outline of the square";
    EXPECT_EQ(pixel(ring, 390, 500), palette().background) << "no hand";
    // Going back to mapping 0 must bring the hand back after the ring has been drawn.
    page.setDeviceMapping(0);
    const QImage hand = paint(page, geometryAt(1.0f));
    EXPECT_NE(pixel(hand, 390, 500), palette().background) << "the palm";
}

TEST(MainView, TriggersLightEveryNodeOnTheNote)
{
    for (float scale : {1.0f, 0.5f}) {
        VelmoraUIMainView page(palette());
        // The page has no state yet, and all its nodes are then on note 60, so one trigger lights
        // all twelve.
        page.setTriggerIndicator(60, true);
        const QImage lit = paint(page, geometryAt(scale));
        // Switching off a note that no node is on has to do no harm. The nodes go dark through the
        // next line.
        page.setTriggerIndicator(61, false);
        page.setTriggerIndicator(60, false);
        const QImage dark = paint(page, geometryAt(scale));
        for (int i = 0; i < 12; ++i) {
            const int x = int((page.node(i).getX() + 25) * scale);
            // Six units below the top of the box, in the middle across, the sample shows the fill
            // colour of the node.
            const int y = int((page.node(i).getY() + 6) * scale);
            EXPECT_EQ(pixel(lit, x, y), QColor(Qt::green)) << i << " at " << scale;
            EXPECT_EQ(pixel(dark, x, y), palette().fill) << i << " at " << scale;
        }
    }
}

TEST(MainView, StatusMessagesKeepTheNewestSixteen)
{
    VelmoraUIMainView page(palette());
    // One message more than the page keeps, so exactly the oldest is dropped.
    for (int i = 1; i <= 17; ++i)
        page.addStatusMessage(QString("message %1").arg(i));
    const QStringList lines = page.getStatusMessages();
    ASSERT_EQ(lines.size(), 16);
    // Each line starts with a time whose hour may have one digit. The captured number identifies
    // the message.
    const QRegularExpression stamped(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d message (\\d+)$"));
    for (int i = 0; i < 16; ++i) {
        const auto m = stamped.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(1).toInt(), i + 2);
    }
    page.setCurrentStatusName("Bright");
    EXPECT_EQ(page.getStatusName(), "Bright");
}

TEST(MainView, SamplesFromTheLayerView)
{
    const auto row = [](int note) {
        VelmoraLayerMapRow r;
        r.note = note;
        return r;
    };
    struct Case {
        const char* name;
        int valid;
        std::vector<int> notes;
        std::vector<int32_t> ids;
        int expected; // sample identifier of every node on note 60
    };
    // Rows and identifiers are paired by index. In the first case rows 0 and 2 are both on note
    // 60, so the later one gives 13. With three rows but one identifier, rows 1 and 2 have no
    // partner and row 0 gives 11. Where no usable row is on the note, the nodes keep the -5 they
    // had before.
    const Case cases[] = {
        {"last row on the note wins", 1, {60, 48, 60}, {11, 12, 13}, 13},
        {"no row on the note", 1, {48, 50}, {11, 12}, -5},
        {"rows past the identifiers are passed over", 1, {60, 60, 60}, {11}, 11},
        {"no identifiers", 1, {60}, {}, -5},
        {"invalid view", 0, {60}, {11}, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraUIMainView page(palette());
        // This first view puts -5 on every node, a value no case uses as an identifier, so a node
        // left alone can be told from one that was set.
        VelmoraLayerView first;
        first.valid = 1;
        first.entries = {row(60)};
        first.ids = {-5};
        page.setSamplesFromLayer(first);
        VelmoraLayerView v;
        v.valid = c.valid;
        for (int n : c.notes)
            v.entries.push_back(row(n));
        v.ids = c.ids;
        v.names = QStringList{"a", "b"};
        page.setSamplesFromLayer(v);
        // The view itself is kept even when it is marked invalid; only its effect on the nodes is
        // held back.
        EXPECT_EQ(page.getLayerView().entries.size(), c.notes.size());
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(page.node(i).getSampleId(), c.expected);
        // An invalid view leaves the nodes without sample names, while a valid one hands over both
        // names even if it has no identifiers.
        EXPECT_EQ(page.node(0).getSampleNames().size(), c.valid ? 2 : 0);
    }
}

TEST(MainView, Screenshots)
{
    VelmoraUIMainView page(palette());
    page.setState(coreState());
    for (const char* m : {"Bright loaded", "Device connected", "Sending mapping"})
        page.addStatusMessage(m);
    page.setCurrentStatusName("Defaults");
    // The notes are read from the nodes, so the pictures show lit nodes whatever notes the core
    // starts with.
    page.setTriggerIndicator(page.node(2).getNoteNumber(), true);
    page.setTriggerIndicator(page.node(5).getNoteNumber(), true);
    for (int m : {0, 1}) {
        page.setDeviceMapping(m);
        paint(page, geometryAt(1.0f));
        // Node 10 picked up and held: drawn enlarged.
        const QPoint c = nodeCentre(page, 9);
        page.Edit(touch(c.x(), c.y(), 0), {});
        const QImage image = paint(page, geometryAt(1.0f));
        EXPECT_EQ(page.node(9).getStatus(), VelmoraUISensorNode::Editing);
        // An ordinary box reaches 25 units from its centre, so fill colour at 45 can only come
        // from the enlarged one.
        EXPECT_EQ(pixel(image, c.x() - 45, c.y()), palette().fill) << "the enlarged box";
        EXPECT_TRUE(saveScreenshot(image, m == 0 ? "touch_main_hand" : "touch_main_ring"));
        // Lets the node go before the next mapping moves it.
        page.Edit(touch(c.x(), c.y(), 2), {});
    }
    // The loop ends on mapping 1, so the half-size picture is of the ring.
    const QImage half = paint(page, geometryAt(0.5f));
    EXPECT_TRUE(saveScreenshot(half, "touch_main_ring_half"));
}

TEST(HandPicture, PadsUnderEveryNodeAndTransparentCorners)
{
    // The picture comes from the Qt resources, so they have to be registered before the page is
    // made.
    velmora::initResources();
    ASSERT_TRUE(QFile::exists(":/images/handrot4.svg"));
    VelmoraUIMainView page(palette());
    const QImage& picture = page.getPicture();
    ASSERT_EQ(picture.size(), QSize(750, 1200));
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        const VelmoraUIGeometry g = geometryAt(scale);
        // Stretched over the canvas as the page draws it.
        QImage canvas(g.width, g.height, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and the corner checks below need a clear start.
        canvas.fill(Qt::transparent);
        {
            // The braces end the painter before the pixels are read, so all drawing has reached
            // the image.
            QPainter p(&canvas);
            p.drawImage(QRect(0, 0, g.width, g.height), picture);
        }
        for (int i = 0; i < 12; ++i) {
            const QPoint c = VelmoraUIMainView::layoutPoint(0, i) + QPoint(25, 25);
            const QColor at = canvas.pixelColor(int(c.x() * scale), int(c.y() * scale));
            // Full opacity under each node's centre shows that the stretched hand still lies
            // beneath it.
            EXPECT_EQ(at.alpha(), 255) << "node " << i + 1;
            // Each pad is set off from the skin around it.
            const QColor beside = canvas.pixelColor(int((c.x()) * scale), int((c.y() - 40) * scale));
            EXPECT_NE(at.rgb(), beside.rgb()) << "node " << i + 1;
        }
        for (QPoint corner : {QPoint(0, 0), QPoint(g.width - 1, 0), QPoint(0, g.height - 1),
                              QPoint(g.width - 1, g.height - 1)})
            EXPECT_EQ(canvas.pixelColor(corner).alpha(), 0) << corner.x() << ", " << corner.y();
    }
    EXPECT_TRUE(saveScreenshot(picture, "touch_hand_picture"));
}

} // namespace
