// The sample-layer widget on its own: selection and the selected-only
// zones, the loop cycle and what each completed edit sends, the mouse-event
// translation, scrolling by wheel and bar, and views the widget must survive
// (short lists, empty samples, negative scroll, no size).

#include "UiTestSupport.h"
#include "ui/VelmoraSamplerWidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QColor kBackground(220, 220, 230);
const QColor kRowFill(77, 106, 133);
const QColor kSelectedFill(17, 56, 83);

// rows samples of 4000 frames, loop 1000..3000, start 500, flat outline.
VelmoraLayerView bank(int rows, int frames = 4000)
{
    VelmoraLayerView v;
    v.valid = 1;
    for (int i = 0; i < rows; ++i) {
        VelmoraLayerMapRow e;
        e.id = 10 + i;
        e.loop = {1, 1000, 3000};
        e.start = 500;
        e.baseFrequency = 440.0;
        e.note = 60;
        e.volume = 1.0f;
        v.entries.push_back(e);
        VelmoraLayerOverview o;
        o.points.assign(300, 0.5f);
        o.frameCount = frames;
        v.overviews.push_back(o);
        v.names << QString("row %1").arg(i);
        v.ids.push_back(e.id);
    }
    return v;
}

VelmoraPoint at(QPoint p, int phase, bool doubleClick = false)
{
    VelmoraPoint v;
    v.x = p.x();
    v.y = p.y();
    v.phase = phase;
    v.doubleClick = doubleClick;
    return v;
}

// A 400 x 400 widget (W = 360) with a view, painted once so that its
// geometry is known.
struct Fixture {
    explicit Fixture(int rows, int size = 400)
    {
        w.resize(size, size);
        w.setFromLayerView(bank(rows));
        w.grab();
    }
    SamplerSlotZones zones(int slot) const
    {
        return VelmoraSamplerWidget::slotZones(w.width(), w.height(), int(w.currentView().entries.size()), slot);
    }
    void click(QPoint p)
    {
        w.Edit(at(p, 0), {});
        w.Edit(at(p, 2), {});
    }
    VelmoraSamplerWidget w;
};

int countColour(const QImage& img, const QRect& area, const QColor& c)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixelColor(x, y) == c)
                ++n;
    return n;
}

} // namespace

TEST(SamplerWidget, FirstPressSelectsAndTheLoopZoneCyclesWithOneSendEach)
{
    Fixture f(3);
    QSignalSpy sends(&f.w, SIGNAL(SendLayerUpdate(VelmoraLayerView)));
    QSignalSpy edited(&f.w, SIGNAL(Edited()));
    QSignalSpy stops(&f.w, SIGNAL(PreviewStop()));
    const QPoint loop = f.zones(1).loop.center();

    f.click(loop);
    EXPECT_EQ(f.w.getSelectedRow(), 1) << "the first press only selects";
    EXPECT_EQ(f.w.currentView().entries[1].loop.loop, 1);
    EXPECT_EQ(sends.count(), 0);
    EXPECT_EQ(stops.count(), 1) << "every release stops the preview";

    const std::vector<int> cycle = {2, 3, 0, 1};
    for (size_t k = 0; k < cycle.size(); ++k) {
        f.click(loop);
        EXPECT_EQ(f.w.currentView().entries[1].loop.loop, cycle[k]);
        ASSERT_EQ(sends.count(), int(k) + 1);
        EXPECT_EQ(edited.count(), int(k) + 1);
        const auto sent = sends.last().at(0).value<VelmoraLayerView>();
        EXPECT_TRUE(sent.overviews.empty());
        EXPECT_EQ(sent.entries[1].loop.loop, cycle[k]);
        EXPECT_EQ(sent.names, f.w.currentView().names);
    }
    EXPECT_EQ(f.w.currentView().overviews.size(), 3u) << "the widget keeps its outlines";

    // Through mouse events: the second press of a double click comes as a
    // press and a double-click event, and each advances the loop; the right
    // button acts as the left.
    QTest::mousePress(&f.w, Qt::LeftButton, {}, loop);
    QTest::mouseDClick(&f.w, Qt::LeftButton, {}, loop);
    QTest::mouseRelease(&f.w, Qt::LeftButton, {}, loop);
    EXPECT_EQ(f.w.currentView().entries[1].loop.loop, 3) << "1 -> 2 (press) -> 3 (double click)";
    QTest::mouseClick(&f.w, Qt::RightButton, {}, loop);
    EXPECT_EQ(f.w.currentView().entries[1].loop.loop, 0);
    QTest::mouseClick(&f.w, Qt::RightButton, {}, f.zones(2).name.center());
    EXPECT_EQ(f.w.getSelectedRow(), 2);
}

TEST(SamplerWidget, PreviewAndDeleteAnswerOnAnyRowAndDragsOnlyOnTheSelected)
{
    Fixture f(3);
    QSignalSpy previews(&f.w, SIGNAL(PreviewPlay(int)));
    QSignalSpy deletes(&f.w, SIGNAL(DeleteSample(int)));
    QSignalSpy sends(&f.w, SIGNAL(SendLayerUpdate(VelmoraLayerView)));

    f.click(f.zones(2).preview.center());
    f.click(f.zones(1).remove.center());
    ASSERT_EQ(previews.count(), 1);
    EXPECT_EQ(previews.at(0).at(0).toInt(), 12) << "the row's id";
    ASSERT_EQ(deletes.count(), 1);
    EXPECT_EQ(deletes.at(0).at(0).toInt(), 1) << "the row index";
    EXPECT_EQ(f.w.getSelectedRow(), -1) << "the buttons do not select";

    // Pitch and volume on an unselected row: a press selects, the drag
    // changes nothing.
    const QPoint pitch = f.zones(0).pitch.center();
    f.w.Edit(at(pitch, 0), {});
    f.w.Edit(at(pitch - QPoint(0, 150), 1), {});
    f.w.Edit(at(pitch - QPoint(0, 150), 2), {});
    EXPECT_DOUBLE_EQ(f.w.currentView().entries[0].baseFrequency, 440.0);
    EXPECT_EQ(sends.count(), 0);
    EXPECT_EQ(f.w.getSelectedRow(), 0);

    // Selected: 150 px up is 10 Hz, one send at the release.
    f.w.Edit(at(pitch, 0), {});
    f.w.Edit(at(pitch - QPoint(0, 75), 1), {});
    EXPECT_DOUBLE_EQ(f.w.currentView().entries[0].baseFrequency, 445.0) << "changed in place during the drag";
    EXPECT_EQ(sends.count(), 0);
    f.w.Edit(at(pitch - QPoint(0, 150), 1), {});
    f.w.Edit(at(pitch - QPoint(0, 150), 2), {});
    EXPECT_DOUBLE_EQ(f.w.currentView().entries[0].baseFrequency, 450.0);
    EXPECT_EQ(sends.count(), 1);

    // A drag whose row vanished with a new view changes nothing.
    const QPoint volume = f.zones(0).volume.center();
    f.w.Edit(at(volume, 0), {});
    f.w.setFromLayerView(VelmoraLayerView());
    f.w.Edit(at(volume + QPoint(0, 300), 1), {});
    f.w.Edit(at(volume + QPoint(0, 300), 2), {});
    EXPECT_EQ(sends.count(), 2) << "the release still sends";
}

TEST(SamplerWidget, ScrollingByWheelAndBar)
{
    struct Case {
        int rows;
        int wheelEnd, barEnd;
        bool barDrawn;
    };
    for (const Case& c : std::vector<Case>{{10, 6, 7, true}, {5, 1, 2, true}, {4, 0, 1, false}, {3, 0, 0, false}}) {
        Fixture f(c.rows);
        for (int k = 0; k < 12; ++k) {
            QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(0, -15), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&f.w, &e);
        }
        EXPECT_EQ(f.w.getFirstRow(), c.wheelEnd) << c.rows << " rows, wheel";

        // A press in the right tenth scrolls, bar drawn or not; dragging to
        // the bottom reaches rows - 3.
        f.w.Edit(at(QPoint(380, 0), 0), {});
        EXPECT_EQ(f.w.getFirstRow(), 0) << c.rows;
        f.w.Edit(at(QPoint(380, 450), 1), {});
        f.w.Edit(at(QPoint(380, 450), 2), {});
        EXPECT_EQ(f.w.getFirstRow(), c.barEnd) << c.rows << " rows, bar";

        const QImage img = f.w.grab().toImage();
        EXPECT_EQ(img.pixelColor(390, 1) == QColor(Qt::black), c.barDrawn) << c.rows;
        EXPECT_EQ(img.pixelColor(390, 1) == kBackground, !c.barDrawn) << c.rows;
    }

    // Mice without a pixel delta scroll by their angle.
    Fixture f(10);
    QWheelEvent down(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.w, &down);
    EXPECT_EQ(f.w.getFirstRow(), 1);
    QWheelEvent up(QPointF(100, 100), QPointF(100, 100), QPoint(0, 15), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.w, &up);
    QApplication::sendEvent(&f.w, &up);
    EXPECT_EQ(f.w.getFirstRow(), 0);
}

TEST(SamplerWidget, SelectionAndWaveformShowInTheirColours)
{
    Fixture f(2);
    f.click(f.zones(1).name.center());
    const QImage img = f.w.grab().toImage();
    const SamplerSlotZones sel = f.zones(1);
    const SamplerSlotZones other = f.zones(0);
    EXPECT_EQ(img.pixelColor(sel.name.left() + 3, sel.name.top() + 3), kSelectedFill);
    EXPECT_EQ(img.pixelColor(other.name.left() + 3, other.name.top() + 3), kRowFill);
    // The outline is drawn in the other row's fill colour.
    EXPECT_GT(countColour(img, sel.waveform, kRowFill), 100);
    EXPECT_GT(countColour(img, other.waveform, kSelectedFill), 100);
    // Markers: A green, B red, Start white, at position x W / frames.
    const int y = sel.waveCentre;
    EXPECT_EQ(img.pixelColor(1000 * 360 / 4000, y), QColor(Qt::green));
    EXPECT_EQ(img.pixelColor(3000 * 360 / 4000, y), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(500 * 360 / 4000, y), QColor(Qt::white));
}

TEST(SamplerWidget, ViewsWithGapsAndOddSizesRunClean)
{
    // Lists shorter than the rows: the row shows its boxes and texts of the
    // row record, but no name, outline or markers.
    VelmoraLayerView v = bank(3);
    v.names.removeLast();
    v.overviews.resize(1);
    v.ids.resize(2);
    VelmoraSamplerWidget w;
    w.resize(400, 400);
    w.setFromLayerView(v);
    w.setScroll(-5);
    EXPECT_EQ(w.getFirstRow(), 0);
    QImage img = w.grab().toImage();
    const SamplerSlotZones z1 = VelmoraSamplerWidget::slotZones(400, 400, 3, 1);
    EXPECT_EQ(img.pixelColor(1000 * 360 / 4000, z1.waveCentre), kRowFill) << "no marker on an incomplete row";

    // Presses and drags on the waveform of an incomplete row start nothing.
    QSignalSpy sends(&w, SIGNAL(SendLayerUpdate(VelmoraLayerView)));
    for (int k = 0; k < 2; ++k) {
        w.Edit(at(z1.waveform.center(), 0), {});
        w.Edit(at(z1.waveform.center() + QPoint(60, 0), 1), {});
        w.Edit(at(z1.waveform.center() + QPoint(60, 0), 2), {});
    }
    EXPECT_EQ(sends.count(), 0);
    EXPECT_EQ(w.currentView().entries[1].loop.loopStart, 1000);

    // An empty sample draws no markers and starts no marker drag.
    VelmoraSamplerWidget empty;
    empty.resize(400, 400);
    empty.setFromLayerView(bank(1, 0));
    empty.grab();
    const SamplerSlotZones z0 = VelmoraSamplerWidget::slotZones(400, 400, 1, 0);
    QSignalSpy emptySends(&empty, SIGNAL(SendLayerUpdate(VelmoraLayerView)));
    for (int k = 0; k < 2; ++k) {
        empty.Edit(at(QPoint(2, z0.waveform.center().y()), 0), {});
        empty.Edit(at(QPoint(200, z0.waveform.center().y()), 1), {});
        empty.Edit(at(QPoint(200, z0.waveform.center().y()), 2), {});
    }
    EXPECT_EQ(emptySends.count(), 0);
    img = empty.grab().toImage();
    EXPECT_EQ(countColour(img, z0.waveform, QColor(Qt::white)), 0);

    // Scrolled past the rows, and no size at all.
    w.setScroll(50);
    w.grab();
    w.Edit(at(QPoint(10, 10), 0), {});
    w.Edit(at(QPoint(10, 10), 2), {});
    VelmoraSamplerWidget none;
    none.resize(0, 0);
    none.setFromLayerView(bank(6));
    none.grab();
    none.Edit(at(QPoint(0, 0), 0), {});
    none.Edit(at(QPoint(5, 5), 1), {});
    none.Edit(at(QPoint(5, 5), 2), {});
    EXPECT_EQ(none.getFirstRow(), 0);
}
