// The state-list page: row presses and their selection, the buttons'
// requests, stepping through the list, scrolling by the scroll bar, and new
// lists arriving under a selection.

#include "TouchTestSupport.h"

#include "touchui/VelmoraUILoadView.h"

#include <gtest/gtest.h>

#include <functional>

using namespace touchtest;

namespace {

// Names count from "State 00" with two digits, so the number in a name is also its index in the
// list.
QStringList names(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("State %1").arg(i, 2, 10, QLatin1Char('0'));
    return list;
}

// The page drawn once at a scale, with every signal it emits written down as
// "Signal" or "Signal:name". Places are given in design units.
struct LoadPage {
    VelmoraUILoadView page{palette()};
    QStringList emitted;
    float scale;

    explicit LoadPage(float scale = 1.0f, const QStringList& list = {})
        : scale(scale)
    {
        // Makes one slot for each signal that carries a name. The slots keep a pointer to this
        // object, so a LoadPage has to stay where it was built; the tests hold it as a local and
        // pass it by reference.
        auto record = [this](const char* signal) {
            return [this, signal](const QString& name) { emitted << QString::fromLatin1(signal) + ":" + name; };
        };
        QObject::connect(&page, &VelmoraUILoadView::LoadState, record("LoadState"));
        QObject::connect(&page, &VelmoraUILoadView::SaveState, record("SaveState"));
        QObject::connect(&page, &VelmoraUILoadView::DeleteState, record("DeleteState"));
        QObject::connect(&page, &VelmoraUILoadView::RenameState, record("RenameState"));
        QObject::connect(&page, &VelmoraUILoadView::NewState, [this] { emitted << "NewState"; });
        QObject::connect(&page, &VelmoraUILoadView::Close, [this] { emitted << "Close"; });
        // The list goes in before the first paint, and the log is cleared last, so a test sees
        // only the lines its own actions write.
        page.setFileList(list);
        draw();
        clearLog();
    }

    QImage draw() { return paint(page, geometryAt(scale)); }
    // Phase 0 is a press, 1 a move and 2 a release. Places are scaled here and nowhere else, so
    // callers must not scale them again.
    void send(double x, double y, int phase) { page.Edit(touch(x * scale, y * scale, phase), {}); }
    void tap(double x, double y)
    {
        send(x, y, 0);
        send(x, y, 2);
    }
    // Row r of the list, in design units: rows are 1174 / 16 high from y 80.
    void tapRow(int r) { tap(300, 80 + 73.375 * r + 30); }
    // Presses the middle of a named button. The lookup uses at(), which throws on a misspelt key
    // instead of tapping some other place.
    void tapButton(const QString& key)
    {
        const std::map<QString, QPointF> centres = {{"NameState", {187, 40}},  {"DelState", {562, 40}},
                                                    {"SaveState", {125, 1294}}, {"LoadState", {375, 1294}},
                                                    {"Close", {625, 1294}}};
        const QPointF c = centres.at(key);
        tap(c.x(), c.y());
    }
    // Samples 20 units from the left edge and 10 below the top of the row. The background there
    // tells whether the row is drawn as selected.
    QColor rowColour(const QImage& image, int r) const
    {
        return pixel(image, int(20 * scale), int((80 + 73.375 * r + 10) * scale));
    }
};

// One run on a fresh page: the actions, then the signals in order, the index left selected (-1 for
// none) and the selection lines in the log.
struct Case {
    const char* what;
    QStringList list;
    std::function<void(LoadPage&)> act;
    QStringList emitted;
    int selected;
    QStringList logged;
};

TEST(LoadView, SelectionAndRequests)
{
    const QStringList three = {"alpha", "beta", "gamma"};
    // The log tells apart the ways a selection changes. A row press or a step writes a line even
    // when the result is -1, while Delete and Deselect clear the selection without one. A step
    // also asks to load what it lands on: from entry 2 of three, NextState wraps to 0 and
    // PrevState back to 2, giving two LoadState requests.
    const std::vector<Case> cases = {
        {"a press on the second row selects it; Load asks for it", three,
         [](LoadPage& p) { p.tapRow(1); p.tapButton("LoadState"); }, {"LoadState:beta"}, 1,
         {"list selection : 1"}},
        {"Save, Rename and Close with a selection", three,
         [](LoadPage& p) { p.tapRow(0); p.tapButton("SaveState"); p.tapButton("NameState"); p.tapButton("Close"); },
         {"SaveState:alpha", "RenameState:alpha", "Close"}, 0, {"list selection : 0"}},
        {"without a selection Save asks for a new state", three,
         [](LoadPage& p) { p.tapButton("SaveState"); }, {"NewState"}, -1, {}},
        {"without a selection Load, Rename and Delete ask nothing", three,
         [](LoadPage& p) { p.tapButton("LoadState"); p.tapButton("NameState"); p.tapButton("DelState"); }, {}, -1,
         {}},
        {"Delete asks for the selected name and clears the selection", three,
         [](LoadPage& p) { p.tapRow(2); p.tapButton("DelState"); p.tapButton("LoadState"); },
         {"DeleteState:gamma"}, -1, {"list selection : 2"}},
        {"a press below the last name clears the selection", three,
         [](LoadPage& p) { p.tapRow(1); p.tapRow(5); p.tapButton("LoadState"); }, {}, -1,
         {"list selection : 1", "list selection : -1"}},
        {"a press in the empty list selects nothing", {},
         [](LoadPage& p) { p.tapRow(0); p.tapButton("LoadState"); }, {}, -1, {"list selection : -1"}},
        {"a press in the scroll bar selects nothing", three,
         [](LoadPage& p) { p.tap(700, 130); p.tapButton("LoadState"); }, {}, -1, {}},
        {"moves and releases in the list select nothing", three,
         [](LoadPage& p) { p.send(300, 120, 1); p.send(300, 120, 2); }, {}, -1, {}},
        {"PrevState without a selection steps to the last", three, [](LoadPage& p) { p.page.PrevState(); },
         {"LoadState:gamma"}, 2, {"list selection : 2"}},
        {"NextState without a selection steps to the first", three, [](LoadPage& p) { p.page.NextState(); },
         {"LoadState:alpha"}, 0, {"list selection : 0"}},
        {"stepping wraps both ways", three,
         [](LoadPage& p) { p.tapRow(2); p.page.NextState(); p.page.PrevState(); },
         {"LoadState:alpha", "LoadState:gamma"}, 2,
         {"list selection : 2", "list selection : 0", "list selection : 2"}},
        {"stepping an empty list selects nothing", {},
         [](LoadPage& p) { p.page.PrevState(); p.page.NextState(); }, {}, -1,
         {"list selection : -1", "list selection : -1"}},
        {"NextState from 15 selects 16, which no row shows", names(20),
         [](LoadPage& p) { p.tapRow(15); p.page.NextState(); }, {"LoadState:State 16"}, 16,
         {"list selection : 15", "list selection : 16"}},
        {"Deselect", three, [](LoadPage& p) { p.tapRow(1); p.page.Deselect(); p.tapButton("SaveState"); },
         {"NewState"}, -1, {"list selection : 1"}},
    };
    for (float scale : {1.0f, 0.5f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at scale " << scale);
            // Each case gets its own page, because a selection would otherwise carry over into the
            // next one.
            LoadPage p(scale, c.list);
            c.act(p);
            EXPECT_EQ(p.emitted, c.emitted);
            EXPECT_EQ(p.page.getSelected(), c.selected);
            // Other lines the page may log are left out, so the expectations depend on the
            // selection lines alone.
            QStringList logged;
            for (const QString& line : log())
                if (line.startsWith("list selection"))
                    logged << line;
            EXPECT_EQ(logged, c.logged);
            EXPECT_EQ(p.page.getFirstRow(), 0) << "only the scroll bar scrolls";
        }
    }
}

TEST(LoadView, SelectedRowIsDrawnInFrame)
{
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        LoadPage p(scale, {"alpha", "beta", "gamma"});
        p.tapRow(1);
        const QImage image = p.draw();
        EXPECT_EQ(p.rowColour(image, 0), palette().background);
        EXPECT_EQ(p.rowColour(image, 1), palette().frame);
        EXPECT_EQ(p.rowColour(image, 2), palette().background);
        // Row 15 is the last of the sixteen rows and has no name here, so it must show plain
        // background.
        EXPECT_EQ(p.rowColour(image, 15), palette().background);
    }
}

TEST(LoadView, DrawsAnEmptyListWithTheThumbAtTheTop)
{
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        LoadPage p(scale);
        const QImage image = p.draw();
        // With no entries the thumb still covers 80 to 180, so 130 falls in its middle and 300 on
        // the bare track.
        EXPECT_EQ(pixel(image, int(700 * scale), int(130 * scale)), palette().fill) << "thumb at the top";
        EXPECT_EQ(pixel(image, int(700 * scale), int(300 * scale)), palette().background) << "track";
        EXPECT_EQ(p.rowColour(image, 0), palette().background);
    }
}

TEST(LoadView, DraggingTheScrollBarMovesTheThumbUnderTheFinger)
{
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        LoadPage p(scale, names(20));
        // Track 80..1254, thumb 100 high: its middle travels 130..1204, 53.7
        // design units per entry.
        p.send(700, 130, 0);
        EXPECT_EQ(p.page.getFirstRow(), 0) << "a press alone does not scroll";
        // Half an entry past the step keeps the result clear of pixel rounding: (425.35 - 130) /
        // 53.7 = 5.5, which is cut to 5.
        p.send(700, 130 + 5.5 * 53.7, 1);
        EXPECT_EQ(p.page.getFirstRow(), 5);
        QImage image = p.draw();
        // The thumb top is the first row's share of the full count, applied to the travel of 1174
        // - 100 = 1074. At scale 1 that is 1074 * 5 / 20 + 80 = 348, and at half scale 174. The
        // samples lie four pixels to either side of that edge.
        const int thumbTop = int(1074 * scale * 5 / 20 + int(80 * scale));
        EXPECT_EQ(pixel(image, int(700 * scale), thumbTop + 4), palette().fill);
        EXPECT_EQ(pixel(image, int(700 * scale), thumbTop - 4), palette().background);

        p.send(200, 5000, 1);  // wherever the finger goes while held
        // The first row is held between 0 and the last index. The last entry may stand at the top
        // with empty rows below it, so the limit is 19 and not the 4 that would keep all sixteen
        // rows filled.
        EXPECT_EQ(p.page.getFirstRow(), 19);
        p.send(700, -400, 1);
        EXPECT_EQ(p.page.getFirstRow(), 0);
        p.send(700, 130 + 10.5 * 53.7, 1);
        EXPECT_EQ(p.page.getFirstRow(), 10);
        // Had these two events still scrolled, 600 would give entry 8 and 1100 entry 18, so an
        // unchanged 10 rules out both.
        p.send(700, 600, 2);
        p.send(700, 1100, 1);
        EXPECT_EQ(p.page.getFirstRow(), 10) << "the release ends the drag";

        // Row 0 now shows entry 10, and a press on it selects that entry.
        p.tapRow(0);
        EXPECT_EQ(p.page.getSelected(), 10);
        p.tapButton("LoadState");
        EXPECT_EQ(p.emitted, QStringList{"LoadState:State 10"});
        image = p.draw();
        EXPECT_EQ(p.rowColour(image, 0), palette().frame);

        // Stepping moves the selection, not the list.
        p.page.NextState();
        // The selection went from 10 to 11 while the top row stayed where the drag had left it.
        EXPECT_EQ(p.page.getFirstRow(), 10);
    }
}

TEST(LoadView, ScrollingNeedsAPressInTheScrollBar)
{
    // Either drag would reach entry 14 if it counted, since (900 - 130) / 53.7 is 14.3. The second
    // starts at y 40, above the track's top at 80, so being in the right column is not enough.
    LoadPage p(1.0f, names(20));
    p.send(300, 130, 0);  // in the list
    p.send(300, 900, 1);
    p.send(300, 900, 2);
    p.send(700, 40, 0);  // in the scroll bar's column but on the Delete button
    p.send(700, 900, 1);
    EXPECT_EQ(p.page.getFirstRow(), 0);
}

TEST(LoadView, ScrollBarWithoutTravelStaysAtTheTop)
{
    // 1500 x 100 pixels: the track is 88 pixels high, the thumb 200 wide.
    VelmoraUILoadView page(palette());
    // The page is driven directly here, since LoadPage has one scale for both directions and this
    // widget is stretched to 2 across and about 0.075 down. The touches below are therefore plain
    // pixels.
    page.setFileList(names(20));
    const VelmoraUIGeometry g = VelmoraUIWidget::makeGeometry(QSize(1500, 100));
    paint(page, g);
    page.Edit(touch(1400, 20, 0), {});
    // The thumb has no room to move, so the finger's place cannot be turned into a share of the
    // travel. The drag has to leave the first row at 0.
    page.Edit(touch(1400, 60, 1), {});
    EXPECT_EQ(page.getFirstRow(), 0);
    // Nothing is compared after this paint; it has to complete in the same cramped geometry once a
    // drag has been made.
    paint(page, g);
}

TEST(LoadView, NewListKeepsTheSelectedNameOrDropsTheSelection)
{
    // A list, the row pressed in it, the list that replaces it and the index that must then be
    // selected. The selection follows the name and not the index.
    struct Relist {
        const char* what;
        QStringList before;
        int pressedRow;
        QStringList after;
        int selected;
        QStringList emitted;  // by Load, then PrevState
    };
    const QStringList five = {"a", "b", "c", "d", "e"};
    // The PrevState at the end shows which index the page really holds. With "d" kept at index 0
    // it wraps to "a", the last of two. With "e" gone nothing is selected, so Load asks nothing
    // and the step goes to the last name, "b". In the last case row 7 lies below the five names,
    // so the press selects nothing to begin with.
    const std::vector<Relist> cases = {
        {"shorter, name kept", five, 3, {"d", "a"}, 0, {"LoadState:d", "LoadState:a"}},
        {"shorter, name gone", five, 4, {"a", "b"}, -1, {"LoadState:b"}},
        {"reordered", {"a", "b", "c"}, 1, {"c", "a", "b"}, 2, {"LoadState:b", "LoadState:a"}},
        {"emptied", five, 2, {}, -1, {}},
        {"nothing selected", five, 7, five, -1, {"LoadState:e"}},
    };
    for (float scale : {1.0f, 0.5f}) {
        for (const Relist& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at scale " << scale);
            LoadPage p(scale, c.before);
            p.tapRow(c.pressedRow);
            p.page.setFileList(c.after);
            EXPECT_EQ(p.page.getSelected(), c.selected);
            const QImage image = p.draw();
            // The selected index can be compared with the row number because the list has not been
            // scrolled. An index of -1 matches no row, so all sixteen must then be background.
            for (int r = 0; r < 16; ++r)
                EXPECT_EQ(p.rowColour(image, r), r == c.selected ? palette().frame : palette().background) << r;
            p.tapButton("LoadState");
            p.page.PrevState();
            EXPECT_EQ(p.emitted, c.emitted);
            // Draws once more after the step, which for the emptied list was a step with nowhere
            // to go.
            p.draw();
        }
    }
}

TEST(LoadView, DeselectedNameStaysUnselectedInANewList)
{
    LoadPage p(1.0f, {"a", "b", "c"});
    p.tapRow(1);
    p.page.Deselect();
    // The new list still holds "b", so this would select it again if Deselect left the old name
    // remembered.
    p.page.setFileList({"b", "c"});
    EXPECT_EQ(p.page.getSelected(), -1);
    p.tapButton("DelState");
    EXPECT_TRUE(p.emitted.isEmpty());
}

TEST(LoadView, ShorterListBringsTheTopRowBackIntoTheList)
{
    LoadPage p(1.0f, names(20));
    p.send(700, 130, 0);
    // A finger below the end of the track counts as the end, which puts entry 19 at the top.
    p.send(700, 1300, 1);
    p.send(700, 1300, 2);
    ASSERT_EQ(p.page.getFirstRow(), 19);
    p.page.setFileList(names(3));
    // A top row beyond the new list moves to its last index: 19 becomes 2 for three names. An
    // empty list gives 0 and not -1.
    EXPECT_EQ(p.page.getFirstRow(), 2);
    p.page.setFileList({});
    EXPECT_EQ(p.page.getFirstRow(), 0);
    p.draw();
}

TEST(LoadView, Screenshots)
{
    // The second picture has entry 4 at the top, as 4.5 steps are cut to 4. The selected entry 3
    // has then scrolled out above it, so no row is shown as selected.
    LoadPage p(1.0f, names(20));
    p.tapRow(3);
    EXPECT_TRUE(saveScreenshot(p.draw(), "touch_state_list"));
    p.send(700, 130, 0);
    p.send(700, 130 + 4.5 * 53.7, 1);
    p.send(700, 130 + 4.5 * 53.7, 2);
    EXPECT_TRUE(saveScreenshot(p.draw(), "touch_state_list_scrolled"));
}

} // namespace
