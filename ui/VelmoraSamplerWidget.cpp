/*
 * Paints a page of sample rows and edits the widget's own copy of the layer view. slotZones
 * supplies the rectangles for both painting and hit testing, so a press lands on what was drawn.
 * Mouse events become points of phase 0, 1 or 2, which Edit hands to press, move and release. A
 * press selects a row, acts at once or starts a drag; moves change layerView in place, and the
 * release sends the finished edit. firstRow and selectedRow survive a replaced view, so they are
 * checked against its size before they index it.
 */
#include "ui/VelmoraSamplerWidget.h"

#include "sound/VelmoraLayerEdit.h"
#include "touchui/VelmoraUIText.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace le = VelmoraLayerEdit;

namespace {

// The editor's own font size on the design canvas, kept in the geometry.
constexpr int kFontSize = 17;
// Corner radii of the preview and delete buttons, pixels.
constexpr double kButtonRadius = 25.0;
// The waveform spreads its points across the editor as if there were 300.
constexpr double kOverviewPoints = 300.0;

// The right and bottom edges are exclusive, so two adjoining zones share no pixel and an empty
// zone contains nothing.
bool inside(const QRect& zone, int x, int y)
{
    return x >= zone.x() && x < zone.x() + zone.width() && y >= zone.y() && y < zone.y() + zone.height();
}

int rowCountOf(const VelmoraLayerView& v)
{
    return int(v.entries.size());
}

} // namespace

VelmoraSamplerWidget::VelmoraSamplerWidget(QWidget* parent) : QWidget(parent) {}

VelmoraSamplerWidget::~VelmoraSamplerWidget() = default;

// A widget 400 pixels wide gives about 360; the rest belongs to the scroll bar.
float VelmoraSamplerWidget::editorWidth(int widgetWidth)
{
    return float(le::pointerSpan(le::desktop(), widgetWidth, 0.0f).width);
}

int VelmoraSamplerWidget::slotCount(int rowCount)
{
    return le::visibleRows(le::desktop(), rowCount);
}

// Splits a slot into two control strips of a quarter height each over a waveform of half the
// height. With four slots in 400 pixels rowH is 100, so slot 1 has its top at 100, the pitch and
// loop strip at 125, the waveform at 150 and its centre at 175.
SamplerSlotZones VelmoraSamplerWidget::slotZones(int widgetWidth, int widgetHeight, int rowCount, int slot)
{
    SamplerSlotZones z;
    const int n = slotCount(rowCount);
    // Leaves before the division by n; the default rectangles are empty, so inside() matches none
    // of them.
    if (n <= 0)
        return z;
    const double W = editorWidth(widgetWidth);
    const double rowH = double(float(widgetHeight) / float(n));
    // Multiplying the fractional height by the slot keeps truncation from adding up: at 100.5
    // pixels a row, slot 3 starts at 301, not 300.
    const int top = int(slot * rowH);
    const int q = int(0.25 * rowH);
    const int qtop = int(slot * rowH + 0.25 * rowH);
    z.row = QRect(0, top, int(W), int(rowH));
    z.preview = QRect(0, top, int(0.1 * W), q);
    z.name = QRect(int(0.1 * W), top, int(0.6 * W), q);
    z.volume = QRect(int(0.7 * W), top, int(0.2 * W), q);
    z.remove = QRect(int(0.9 * W), top, int(0.1 * W), q);
    z.pitch = QRect(0, qtop, int(0.5 * W), q);
    z.loop = QRect(int(0.5 * W), qtop, int(0.5 * W), q);
    z.waveform = QRect(0, int(slot * rowH + 0.5 * rowH), int(W), int(0.5 * rowH));
    z.waveCentre = int(slot * rowH + 0.75 * rowH);
    // Slightly under a quarter, so a full-scale point stays within the waveform's half: 24 of 25
    // pixels in a 100-pixel row.
    z.waveHalf = 0.24 * rowH;
    z.rowHeight = rowH;
    return z;
}

bool VelmoraSamplerWidget::validRow(int r) const
{
    return r >= 0 && r < rowCountOf(layerView);
}

// Six rows scrolled to row 4 fill two slots. If a new view has fewer rows than firstRow, the
// difference is negative and the result becomes 0, so callers may index entries with firstRow plus
// any slot below it.
int VelmoraSamplerWidget::shownSlots() const
{
    const int rows = rowCountOf(layerView);
    if (!layerView.valid)
        return 0;
    return std::max(0, std::min(slotCount(rows), rows - firstRow));
}

// The names, overviews and ids are separate lists that may be shorter than entries, so a valid row
// can still lack one of them.
bool VelmoraSamplerWidget::rowComplete(int r) const
{
    return validRow(r) && r < layerView.names.size() && size_t(r) < layerView.overviews.size() &&
           size_t(r) < layerView.ids.size();
}

// ---------------------------------------------------------------- slots

void VelmoraSamplerWidget::setFromLayerView(VelmoraLayerView view)
{
    // selectedRow may now lie past the end; move checks it again before using it, and shownSlots
    // limits what firstRow can reach.
    layerView = std::move(view);
    UpdateGUI();
}

void VelmoraSamplerWidget::resetScroll()
{
    firstRow = 0;
}

// An index outside 0 to 99 is ignored.
void VelmoraSamplerWidget::setTrigger(int index, bool on)
{
    if (index >= 0 && index < int(triggers.size()))
        triggers[size_t(index)] = on;
}

void VelmoraSamplerWidget::setScroll(int row)
{
    // Just the lower bound is held here; for a row past the end shownSlots gives 0 slots.
    firstRow = std::max(0, row);
    update();
}

void VelmoraSamplerWidget::UpdateGUI()
{
    update();
}

void VelmoraSamplerWidget::Send()
{
    // The overviews are dropped from a copy because painting and marker drags still need those in
    // layerView.
    VelmoraLayerView copy = layerView;
    copy.overviews.clear();
    emit SendLayerUpdate(copy);
    emit Edited();
}

// ---------------------------------------------------------------- input

VelmoraPoint VelmoraSamplerWidget::pointFrom(QMouseEvent* event, int phase) const
{
    VelmoraPoint p;
    // Rounds to whole pixels, halves away from zero: 12.5 becomes 13.
    p.x = double(std::lround(event->localPos().x()));
    p.y = double(std::lround(event->localPos().y()));
    // In a move event button() is Qt::NoButton, so this is 0 during a drag whichever button is
    // held.
    p.rightButton = event->button() == Qt::RightButton ? 1 : 0;
    p.phase = phase;
    return p;
}

void VelmoraSamplerWidget::mousePressEvent(QMouseEvent* event)
{
    Edit(pointFrom(event, 0), VelmoraTouchInfo());
    update();
}

void VelmoraSamplerWidget::mouseMoveEvent(QMouseEvent* event)
{
    Edit(pointFrom(event, 1), VelmoraTouchInfo());
    update();
}

void VelmoraSamplerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Edit(pointFrom(event, 2), VelmoraTouchInfo());
    update();
}

// Qt delivers this in place of the second press of a quick pair, so it runs as phase 0 as well;
// two fast clicks on the loop zone of a selected row step the mode twice.
void VelmoraSamplerWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    VelmoraPoint p = pointFrom(event, 0);
    p.doubleClick = true;
    Edit(p, VelmoraTouchInfo());
}

void VelmoraSamplerWidget::wheelEvent(QWheelEvent* event)
{
    // Mice without a pixel delta (most outside macOS) give their notches as
    // an angle; the direction is all that counts.
    int d = event->pixelDelta().y();
    if (d == 0)
        d = event->angleDelta().y();
    firstRow = le::wheelScroll(le::desktop(), firstRow, d, rowCountOf(layerView));
    update();
}

// Shift is kept as state for the marker speed in move; other keys go to QWidget, which ignores
// them so that they can reach the parent.
void VelmoraSamplerWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift)
        shiftHeld = true;
    else
        QWidget::keyPressEvent(event);
}

void VelmoraSamplerWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift)
        shiftHeld = false;
    else
        QWidget::keyReleaseEvent(event);
}

void VelmoraSamplerWidget::resizeEvent(QResizeEvent*) {}

void VelmoraSamplerWidget::Edit(VelmoraPoint point, VelmoraTouchInfo)
{
    switch (point.phase) {
    case 0: press(point); break;
    case 1: move(point); break;
    case 2: release(); break;
    default: break;
    }
}

// Tests the rows and the scroll bar separately. Hit tests use truncated pixels, while the drag
// origin keeps the point as it came.
void VelmoraSamplerWidget::press(const VelmoraPoint& point)
{
    const int w = width();
    const int h = height();
    const float W = editorWidth(w);
    const int px = le::truncInt(point.x);
    const int py = le::truncInt(point.y);
    const int rows = rowCountOf(layerView);
    if (px >= 0 && px < int(W) && py >= 0 && py < h) {
        pressPoint.x = point.x;
        pressPoint.y = point.y;
        // Stops at the first slot that takes the press.
        for (int i = 0, n = shownSlots(); i < n; ++i)
            if (pressRow(firstRow + i, slotZones(w, h, rows, i), px, py, point.x))
                break;
    }
    if (point.x > 0.9 * w) {
        pressPoint.x = point.x;
        pressPoint.y = point.y;
        // The view jumps to the pressed position at once; when barScroll yields no row, no scroll
        // drag starts.
        if (const auto row = le::barScroll(point.y, h, rows)) {
            scrollDragging = true;
            firstRow = *row;
        }
    }
}

// The order of the tests matters. Loop, pitch, volume and waveform respond on the selected row
// alone, so a first press there on another row falls through to z.row and merely selects it.
// Preview and delete work on unselected rows too. z.row spans the other zones and must therefore
// come last.
bool VelmoraSamplerWidget::pressRow(int r, const SamplerSlotZones& z, int px, int py, double x)
{
    VelmoraLayerMapRow& row = layerView.entries[size_t(r)];
    const bool selected = r == selectedRow;
    if (selected && inside(z.loop, px, py)) {
        // A loop change is complete with the press, so it is sent here instead of on release.
        row.loop.loop = le::nextLoop(row.loop.loop);
        Send();
    } else if (inside(z.preview, px, py)) {
        emit PreviewPlay(row.id);
    } else if (inside(z.remove, px, py)) {
        // Deleting reports the row's index, whereas previewing reports the sample's id.
        emit DeleteSample(r);
    } else if (selected && inside(z.pitch, px, py)) {
        drags.pressPitch(row);
    } else if (selected && le::desktop().volumeDrag && inside(z.volume, px, py)) {
        volumeDragging = true;
        // Remembers the volume at the press, since move passes the whole distance from the press
        // point, not the last step.
        savedVolume = le::volumeSteps(row.volume);
    } else if (selected && inside(z.waveform, px, py)) {
        const int frames = size_t(r) < layerView.overviews.size() ? layerView.overviews[size_t(r)].frameCount : 0;
        // geometry.scaleX dates from the last paintEvent, so the frame is picked at the scale on
        // screen.
        const auto frame = le::frameUnderPointer(x, frames, le::pointerSpan(le::desktop(), width(), geometry.scaleX));
        // With no frame under the pointer no drag starts, yet the press still counts as handled.
        if (frame)
            startMarkerDrag(le::chooseMarker(le::desktop().ties, *frame, row), row);
    } else if (inside(z.row, px, py)) {
        selectedRow = r;
    } else {
        return false;
    }
    return true;
}

void VelmoraSamplerWidget::startMarkerDrag(le::Marker which, const VelmoraLayerMapRow& row)
{
    if (which == le::Marker::None)
        return;
    drags.pressMarker(which, row);
    qDebug() << (drags.loopStart ? "setting loopA" : drags.loopEnd ? "setting loopB" : "setting start");
}

void VelmoraSamplerWidget::move(const VelmoraPoint& point)
{
    // Distances run from the press point, and upward is positive: a press at y 200 dragged to 170
    // gives dy 30.
    const double dy = pressPoint.y - point.y;
    const double dx = point.x - pressPoint.x;
    const bool markerDrag = drags.marker();
    if (drags.pitch || volumeDragging || markerDrag) {
        // The view may have been replaced by a shorter one during the drag.
        if (!validRow(selectedRow))
            return;
        VelmoraLayerMapRow& row = layerView.entries[size_t(selectedRow)];
        drags.dragPitch(row, layerView.mode, dy);
        if (volumeDragging)
            le::dragVolume(row, savedVolume, dy);
        if (markerDrag) {
            // A view that arrived during the drag may lack the outline.
            if (size_t(selectedRow) >= layerView.overviews.size())
                return;
            const int frames = layerView.overviews[size_t(selectedRow)].frameCount;
            if (frames <= 0)
                return;
            drags.dragMarker(row, dx, le::markerSpeed(le::desktop(), shiftHeld), frames);
        }
    }
    // The bar follows the pointer's absolute height, not the distance dragged; without a result
    // firstRow stays.
    if (scrollDragging) {
        if (const auto row = le::barScroll(point.y, height(), rowCountOf(layerView)))
            firstRow = *row;
    }
}

// Ends whatever drag is running. PreviewStop goes out on every release, whether or not a preview
// was started.
void VelmoraSamplerWidget::release()
{
    scrollDragging = false;
    emit PreviewStop();
    // Sends once per change that drags reports, so a plain click sends nothing here.
    for (int changes = drags.release(); changes > 0; --changes)
        Send();
    if (volumeDragging) {
        // Cleared before Send, so a slot called from it already finds the drag over.
        volumeDragging = false;
        Send();
    }
}

// ---------------------------------------------------------------- painting

void VelmoraSamplerWidget::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    // Scales against a 750 by 1334 canvas, so a 375-pixel width gives 0.5. paintRow and the
    // waveform press read scaleX from here.
    geometry.scaleX = float(w) / 750.0f;
    geometry.scaleY = float(h) / 1334.0f;
    geometry.width = w;
    geometry.height = h;
    geometry.fontSize = kFontSize;
    const float W = editorWidth(w);

    // paintRow draws through this same member, so it may run only between begin and end.
    painter.begin(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRect(0, 0, w, h);

    painter.setPen(Qt::black);
    painter.drawRect(0, 0, int(W), h);

    const int rows = rowCountOf(layerView);
    for (int i = 0, n = shownSlots(); i < n; ++i)
        paintRow(firstRow + i, slotZones(w, h, rows, i), W);

    // Set again because paintRow leaves its own pen and brush behind.
    painter.setPen(outline);
    painter.setBrush(background);
    if (layerView.valid && rows >= 5) {
        const int barX = int(0.9 * w);
        const int barW = int(0.1 * w);
        painter.fillRect(barX, 0, barW, h, Qt::black);
        const int t = h / (rows - le::kBarRowsAtEnd);
        // The thumb is one step of t pixels high and lies firstRow steps down: with t at 100 and
        // firstRow at 2 it starts at y 200.
        painter.setBrush(Qt::white);
        painter.drawRect(barX, firstRow * t, barW, t);
    }
    painter.end();
}

// Draws first what the entry alone provides, then the waveform and markers, which need the
// overview.
void VelmoraSamplerWidget::paintRow(int r, const SamplerSlotZones& z, float W)
{
    const VelmoraLayerMapRow& row = layerView.entries[size_t(r)];
    const bool selected = r == selectedRow;
    const bool complete = rowComplete(r);

    painter.setPen(outline);
    painter.setBrush(selected ? selectedFill : rowFill);
    for (const QRect& box : {z.row, z.name, z.loop, z.pitch, z.preview})
        painter.drawRect(box);

    painter.setPen(text);
    VelmoraUIText::drawFitted(painter, z.volume, le::volumeText(row.volume));
    if (complete)
        VelmoraUIText::drawFitted(painter, z.name, layerView.names[r]);

    painter.setPen(Qt::NoPen);
    painter.setBrush(rowFill);
    painter.drawRoundedRect(z.preview, kButtonRadius, kButtonRadius);
    painter.setPen(Qt::green);
    painter.drawText(z.preview, Qt::AlignCenter, QStringLiteral(">"));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(z.remove, kButtonRadius, kButtonRadius);
    painter.setPen(Qt::red);
    painter.drawText(z.remove, Qt::AlignCenter, QStringLiteral("X"));

    painter.setPen(text);
    VelmoraUIText::drawFitted(painter, z.pitch, le::pitchText(row, layerView.mode));
    VelmoraUIText::drawFitted(painter, z.loop, le::loopText(row.loop.loop));

    if (!complete)
        return;
    const VelmoraLayerOverview& overview = layerView.overviews[size_t(r)];
    const int yc = z.waveCentre;
    const double a = z.waveHalf;
    // Swaps the two fill colours, so the waveform stands out against the row in both states.
    painter.setPen(selected ? rowFill : selectedFill);
    for (size_t j = 0; j < overview.points.size(); ++j) {
        const double p = overview.points[j];
        const int x = le::truncInt(double(j) * W / kOverviewPoints);
        // Mirrors the point about the centre line. With W 360, point 150 falls at x 180; a value
        // of 0.5 with a half height of 24 around y 175 draws from 187 to 163.
        painter.drawLine(x, le::truncInt(yc + p * a), x, le::truncInt(yc - p * a));
    }

    const le::Span span = le::markerSpan(le::desktop(), width(), geometry.scaleX);
    const int F = overview.frameCount;
    const int lineTop = le::truncInt(yc - a);
    const int lineBottom = le::truncInt(yc + a);
    const double s = geometry.scaleX;
    const double rowH = z.rowHeight;
    // Loop mode 0 shows neither A nor B; a marker for which markerX gives no position is left out.
    if (row.loop.loop != 0) {
        if (const auto xA = le::markerX(row.loop.loopStart, F, span)) {
            painter.setPen(Qt::green);
            painter.drawLine(*xA, lineBottom, *xA, lineTop);
            // A sits right of its line above the centre and B left of its line below it, which
            // keeps the letters apart when the markers are close: at y 160 and 191 for a 100-pixel
            // row centred on 175.
            if (selected)
                painter.drawText(le::truncInt(*xA + 2 * s), le::truncInt(yc - 0.144 * rowH), QStringLiteral("A"));
        }
        if (const auto xB = le::markerX(row.loop.loopEnd, F, span)) {
            painter.setPen(Qt::red);
            painter.drawLine(*xB, lineBottom, *xB, lineTop);
            if (selected)
                painter.drawText(le::truncInt(*xB - 17 * s), le::truncInt(yc + 0.168 * rowH), QStringLiteral("B"));
        }
    }
    // Drawn last, so the start line covers a loop line at the same x.
    if (const auto xS = le::markerX(row.start, F, span)) {
        painter.setPen(Qt::white);
        painter.drawLine(*xS, lineBottom, *xS, lineTop);
        if (selected)
            painter.drawText(*xS, le::truncInt(yc - 0.144 * rowH), QStringLiteral("Start"));
    }
}
