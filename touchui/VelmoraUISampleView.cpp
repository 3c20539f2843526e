/*
 * Shows the sampler's layer as rows with name, pitch, loop and waveform, and lets touches edit
 * them. visibleSlots gives the row positions to both drawRows and pressSampleArea, so a press
 * meets the row that was painted. A press notes the starting values, moves are measured from there
 * by applyDrags, and the release sends the edits. Changes are made in the page's own layerView and
 * leave through Send, while setFromLayerView replaces that view from outside.
 */
#include "touchui/VelmoraUISampleView.h"

#include "touchui/VelmoraUIElementButton.h"
#include "touchui/VelmoraUIElementPopDown.h"
#include "touchui/VelmoraUIElementToggle.h"
#include "touchui/VelmoraUIPageElements.h"
#include "touchui/VelmoraUIText.h"

#include "sound/VelmoraLayerEdit.h"

#include <QPainter>

#include <algorithm>

namespace LayerEdit = VelmoraLayerEdit;

namespace {
// The fixed areas, in design units.
const QRectF kMessageBox(20, 5, 710, 40);
const QRectF kMeter(20, 50, 710, 75);
const QRectF kSampleArea(20, 225, 640, 1000);
// Together with kSampleArea this covers the same height, 225 to 1225, and begins where that area
// ends, at 660.
const QRectF kScrollBar(660, 225, 70, 1000);
constexpr double kBoxWidth = 640;  // drawn row boxes
// Zones start at 20 and so reach 680, but Edit hands on only presses inside kSampleArea, which
// ends at 660.
constexpr double kZoneWidth = 660; // touch zones of a row
// Point j of an outline is drawn at 20 + 2.2 * j design units, so point 100 stands at 240.
constexpr double kWavePointStep = 2.2;
// Counts screen pixels, not design units: a drag of 400 pixels covers the full range from 0 to 1
// at any scale.
constexpr float kThresholdPerPixel = 0.0025f;

} // namespace

VelmoraUISampleView::VelmoraUISampleView(VelmoraUIColors c)
    : colors(std::move(c))
{
    const auto button = [this](int x, int y, const char* name, const char* text, const char* display) {
        elements.push_back(std::make_unique<VelmoraUIElementButton>(
            this, x, y, 160, 60, VelmoraParameter(VelmoraUIPage::info(4, 0, 0, 0, 1, name), QString::fromLatin1(text)),
            QString::fromLatin1(display), colors));
    };
    // Takes the width before y, unlike the order of the element's constructor. The two choices are
    // selections 0 and 1.
    const auto toggle = [this](int x, int w, int y, const char* name, QStringList choices, const char* display) {
        elements.push_back(std::make_unique<VelmoraUIElementToggle>(
            this, x, y, w, 60, VelmoraParameter(VelmoraUIPage::info(4, 1, 0, 1, 2, name), choices), QString::fromLatin1(display),
            colors));
    };
    button(20, 145, "ClearMemory", "Flush Mem", "Flush Memory");
    button(200, 145, "ClearPrevious", "Flush Previous", "Flush Last");
    button(380, 145, "ClearSelected", "Flush Selected", "Flush Selected");
    button(570, 1249, "Close", "Close", "Close");
    // This element goes by two names: Receive dispatches on Recorder, and ReceiveRecEnd finds it
    // by the display name Record.
    toggle(570, 160, 145, "Recorder", {"Off", "On"}, "Record");
    // The position of a choice is cast to VelmoraSamplerMode in Receive and set from
    // layerView.mode in UpdateGUI, so the order must match the enumeration.
    toggle(20, 260, 1249, "SamplerMode", {"Instrument", "MIDI Oneshot"}, "Sampler Mode");
    button(350, 1249, "ReCalc", "ReCalc", "ReCalc");
}

VelmoraUISampleView::~VelmoraUISampleView() { deleteElements(elements); }

void VelmoraUISampleView::Resize(int, int) {}

const VelmoraUIElement* VelmoraUISampleView::element(const QString& name) const
{
    return VelmoraUIPage::find(elements, name);
}

// Scales position and size separately and truncates each. It uses the geometry of the latest Draw,
// which keeps touch areas in line with what is on screen.
QRect VelmoraUISampleView::designRect(double x, double y, double w, double h) const
{
    const float sx = geometry.scaleX;
    const float sy = geometry.scaleY;
    return QRect(int(float(x) * sx), int(float(y) * sy), int(float(w) * sx), int(float(h) * sy));
}

// Only x and w are design units here. The y and h come from a Slot, which is already in pixels,
// and scaling them again would misplace the row.
QRect VelmoraUISampleView::slotRect(double x, double y, double w, double h) const
{
    const float sx = geometry.scaleX;
    return QRect(int(float(x) * sx), int(y), int(float(w) * sx), int(h));
}

// Splits the 1000 units of the sample area evenly among the visible rows, starting with firstRow
// at the top. With four rows at scaleY 0.5 each is 125 pixels high and the tops are 112.5, 237.5,
// 362.5 and 487.5.
std::vector<VelmoraUISampleView::Slot> VelmoraUISampleView::visibleSlots() const
{
    std::vector<Slot> out;
    const int rows = int(layerView.entries.size());
    const int n = LayerEdit::visibleRows(LayerEdit::touch(), rows);
    // Returns before the division by n below, and leaves an invalid view without rows to draw or
    // touch.
    if (layerView.valid == 0 || n <= 0)
        return out;
    const double rowH = double(1000.0f * geometry.scaleY / float(n));
    for (int i = 0; i < n; ++i) {
        // Added in 64 bits so that a large firstRow cannot overflow; rows past the end are then
        // left out.
        const int64_t r = int64_t(firstRow) + i;
        if (r < rows)
            out.push_back(Slot{int(r), double(225.0f * geometry.scaleY) + i * rowH, rowH});
    }
    return out;
}

// The view may have fewer outlines than rows. A row without one counts as 0 frames, which keeps
// applyDrags from moving its markers.
int VelmoraUISampleView::frameCount(int r) const
{
    return r >= 0 && size_t(r) < layerView.overviews.size() ? layerView.overviews[size_t(r)].frameCount : 0;
}

// An index out of range reads as off.
bool VelmoraUISampleView::getTrigger(int index) const
{
    return index >= 0 && index < kTriggerCount && triggers[size_t(index)];
}

void VelmoraUISampleView::Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.background);
    painter->drawRect(0, 0, g.width, g.height);
    // Stored before the first designRect call, which scales by it.
    geometry = g;
    const float sx = g.scaleX;

    painter->setPen(Qt::black);
    const QRect message = designRect(kMessageBox.x(), kMessageBox.y(), kMessageBox.width(), kMessageBox.height());
    painter->drawRect(message);
    VelmoraUIText::drawFitted(*painter, message, samplerMessage);

    // The threshold is shown and compared squared.
    const QRect meter = designRect(kMeter.x(), kMeter.y(), kMeter.width(), kMeter.height());
    // With a threshold of 0.5 the comparison value is 0.25, and at scale 1 the line stands at 20 +
    // 0.25 * 710 = 197.5, truncated to 197.
    const float shown = threshold * threshold;
    painter->drawRect(meter);
    // The bar has the accent colour while the level is below the squared threshold and the fill
    // colour once it reaches it.
    painter->setBrush(shown > inputLevel ? colors.accent : colors.fill);
    painter->drawRect(meter.x(), meter.y(), int(710.0f * sx * inputLevel), meter.height());
    painter->setPen(colors.text);
    const int lineX = int(20.0f * sx + shown * 710.0f * sx);
    painter->drawLine(lineX, int(50.0f * g.scaleY), lineX, int(125.0f * g.scaleY));
    painter->drawText(meter, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Record Threshold"));

    for (auto& e : elements)
        e->Draw(painter, event, g);

    // The area is cleared first and the rows go on top, so space without rows shows plain
    // background.
    painter->setBrush(colors.background);
    painter->drawRect(designRect(kSampleArea.x(), kSampleArea.y(), kSampleArea.width(), kSampleArea.height()));
    drawRows(painter);

    painter->setPen(colors.text);
    painter->setBrush(colors.background);
    painter->drawRect(designRect(kScrollBar.x(), kScrollBar.y(), kScrollBar.width(), kScrollBar.height()));
    painter->setBrush(colors.accent);
    // The thumb moves 9 units for each row: with firstRow 10 at scale 1 its top is at 90 + 225 =
    // 315.
    const int thumbTop = int(float(int(9.0f * float(firstRow) * g.scaleY)) + 225.0f * g.scaleY);
    painter->drawRect(int(660.0f * sx), thumbTop, int(70.0f * sx), int(50.0f * g.scaleY));

    painter->save();
    painter->setFont(QFont(QStringLiteral("Arial"), std::max(1, int((sx + g.scaleY) * 6.0f))));
    for (int k = 0; k < infoLines.size(); ++k)
        painter->drawText(QPoint(int(270.0f * sx), int(float(764 + 12 * k) * g.scaleY)), infoLines.at(k));
    painter->restore();
}

// Divides a row by height: the top quarter holds the name, the second quarter the pitch on the
// left and the loop on the right, and the lower half the waveform. Only the selected row gets
// letters beside its markers.
void VelmoraUISampleView::drawRows(QPainter* painter) const
{
    const float sx = geometry.scaleX;
    const LayerEdit::Span markers = LayerEdit::markerSpan(LayerEdit::touch(), geometry.width, sx);
    for (const Slot& s : visibleSlots()) {
        const int r = s.row;
        const VelmoraLayerMapRow& row = layerView.entries[size_t(r)];
        const bool selected = r == selectedRow;
        const double q = 0.25 * s.height;
        const QRect rowBox = slotRect(20, s.top, kBoxWidth, s.height);
        const QRect nameBox = slotRect(20, s.top, kBoxWidth, q);
        const QRect pitchBox = slotRect(20, s.top + q, 0.5 * kBoxWidth, q);
        const QRect loopBox = slotRect(20 + 0.5 * kBoxWidth, s.top + q, 0.5 * kBoxWidth, q);

        painter->setPen(colors.text);
        painter->setBrush(selected ? colors.fill : colors.accent);
        // The whole row comes first because its filled box would cover the three smaller ones.
        for (const QRect& b : {rowBox, nameBox, loopBox, pitchBox})
            painter->drawRect(b);

        painter->setPen(colors.frame);
        // The name list can be shorter than the rows; such a row keeps an empty name box.
        if (r < layerView.names.size())
            VelmoraUIText::drawFitted(*painter, nameBox, layerView.names.at(r));
        VelmoraUIText::drawFitted(*painter, pitchBox, LayerEdit::pitchText(row, layerView.mode));
        VelmoraUIText::drawFitted(*painter, loopBox, LayerEdit::loopText(row.loop.loop));

        // A row without an outline has no waveform and no markers.
        if (size_t(r) >= layerView.overviews.size())
            continue;
        const VelmoraLayerOverview& overview = layerView.overviews[size_t(r)];
        // The waveform is centred in the lower half and stays just inside it: in a row 200 high
        // the centre is 150 below the top, and a full-scale point reaches 48 either way, from 102
        // to 198.
        const int yc = int(s.top + 0.75 * s.height);
        const double a = 0.24 * s.height;
        // The reverse of the row's own brush, so the waveform stands out whether the row is
        // selected or not.
        painter->setPen(selected ? colors.accent : colors.fill);
        for (size_t j = 0; j < overview.points.size(); ++j) {
            const int x = int(float(j) * float(kWavePointStep) * sx + 20.0f * sx);
            const double p = double(overview.points[j]);
            painter->drawLine(x, LayerEdit::truncInt(yc + p * a), x, LayerEdit::truncInt(yc - p * a));
        }

        const int F = overview.frameCount;
        const int top = int(yc - a);
        const int bottom = int(yc + a);
        // Returns the x it drew at, or nothing when markerX finds no place for the position; the
        // callers then leave out the letter as well.
        const auto marker = [&](int position, const QColor& colour) -> std::optional<int> {
            const std::optional<int> x = LayerEdit::markerX(position, F, markers);
            if (x) {
                painter->setPen(colour);
                painter->drawLine(*x, bottom, *x, top);
            }
            return x;
        };
        // Loop ends are drawn only while a loop mode is set. A stands to the right of its line in
        // the upper part and B to the left of its line in the lower part, which keeps the letters
        // apart when the lines are close.
        if (row.loop.loop != 0) {
            const auto xA = marker(row.loop.loopStart, Qt::green);
            if (xA && selected)
                painter->drawText(QPoint(int(float(*xA) + 2.0f * sx), int(yc - 0.144 * s.height)), QStringLiteral("A"));
            const auto xB = marker(row.loop.loopEnd, Qt::red);
            if (xB && selected)
                painter->drawText(QPoint(int(float(*xB) - 17.0f * sx), int(yc + 0.168 * s.height)), QStringLiteral("B"));
        }
        // Drawn last, so the start line lies over a loop line at the same x.
        const auto xS = marker(row.start, Qt::white);
        if (xS && selected)
            painter->drawText(QPoint(*xS, int(yc - 0.144 * s.height)), QStringLiteral("Start"));
    }
}

// The elements see each touch first, then the page's own areas are tested. Phase 0 begins a drag,
// phase 1 continues it and phase 2 ends it. Deselect follows unless an open list took the touch or
// applyDrags refused the move.
void VelmoraUISampleView::Edit(VelmoraPoint point, VelmoraTouchInfo info)
{
    if (auto* list = openListAt(elements, point)) {
        list->Edit(point, info);
        return;
    }
    for (auto& e : elements)
        e->Edit(point, info);

    const QPoint P(LayerEdit::truncInt(point.x), LayerEdit::truncInt(point.y));
    if (point.phase == 0) {
        if (designRect(kSampleArea.x(), kSampleArea.y(), kSampleArea.width(), kSampleArea.height()).contains(P))
            pressSampleArea(point);
        if (designRect(kScrollBar.x(), kScrollBar.y(), kScrollBar.width(), kScrollBar.height()).contains(P)) {
            scrollDragging = true;
            pressX = point.x;
            pressY = point.y;
            // The start value is kept because each move is computed from the press, not from the
            // previous move, so rounding cannot pile up.
            savedFirstRow = firstRow;
        }
        if (designRect(kMeter.x(), kMeter.y(), kMeter.width(), kMeter.height()).contains(P)) {
            thresholdDragging = true;
            pressX = point.x;
            pressY = point.y;
            savedThreshold = threshold;
        }
    } else if (point.phase == 1) {
        if (!applyDrags(point))
            return;
    } else if (point.phase == 2) {
        thresholdDragging = false;
        scrollDragging = false;
        // Pitch and marker drags have so far changed only layerView. release is called once, and
        // its result is the number of times the view is sent; a result of 0 sends nothing.
        for (int changes = drags.release(); changes > 0; --changes)
            Send();
    }
    emit Deselect();
}

// A first press on a row only selects it, because the zone tests use the selection from before the
// press. A further press on the same row can change its loop, take hold of the pitch or pick up a
// marker.
void VelmoraUISampleView::pressSampleArea(const VelmoraPoint& point)
{
    pressX = point.x;
    pressY = point.y;
    const QPoint P(LayerEdit::truncInt(point.x), LayerEdit::truncInt(point.y));
    for (const Slot& s : visibleSlots()) {
        const int r = s.row;
        VelmoraLayerMapRow& row = layerView.entries[size_t(r)];
        const bool selected = r == selectedRow;
        const double q = 0.25 * s.height;
        if (selected && slotRect(20 + 0.5 * kZoneWidth, s.top + q, 0.5 * kZoneWidth, q).contains(P)) {
            // Steps to the next loop mode and is sent at once, since no drag follows that would
            // send it on release.
            row.loop.loop = LayerEdit::nextLoop(row.loop.loop);
            Send();
        }
        if (selected && slotRect(20, s.top + q, 0.5 * kZoneWidth, q).contains(P)) {
            drags.pressPitch(row);
        }
        if (selected && slotRect(20, s.top + 2 * q, kZoneWidth, 2 * q).contains(P)) {
            // Yields nothing when no frame lies under the pointer, and then no marker is taken up.
            const auto frame = LayerEdit::frameUnderPointer(
                point.x, frameCount(r), LayerEdit::pointerSpan(LayerEdit::touch(), geometry.width, geometry.scaleX));
            if (frame)
                drags.pressMarker(LayerEdit::chooseMarker(LayerEdit::touch().ties, *frame, row), row);
        }
        // Comes after the zone tests and covers the whole row, so touching any part of it selects
        // it.
        if (slotRect(20, s.top, kZoneWidth, s.height).contains(P))
            selectedRow = r;
    }
}

bool VelmoraUISampleView::applyDrags(const VelmoraPoint& point)
{
    // Screen y grows downwards, so this is positive for an upward drag: from 400 to 380 gives 20.
    // The scroll bar below uses the opposite sign.
    const double dy = pressY - point.y;
    const double dx = point.x - pressX;
    const bool markerDrag = drags.marker();
    // setFromLayerView can bring a shorter view in the middle of a drag, leaving selectedRow past
    // the end. The move is then dropped before any entry is indexed.
    if ((drags.pitch || markerDrag) && !validRow(selectedRow))
        return false;
    const int speed = LayerEdit::markerSpeed(LayerEdit::touch(), false);
    if (drags.pitch)
        drags.dragPitch(layerView.entries[size_t(selectedRow)], layerView.mode, dy);
    // Markers move only on a sample with frames.
    const int F = markerDrag ? frameCount(selectedRow) : 0;
    if (markerDrag && F > 0)
        drags.dragMarker(layerView.entries[size_t(selectedRow)], dx, speed, F);
    if (scrollDragging)
        firstRow = LayerEdit::dragScroll(LayerEdit::touch(), savedFirstRow, point.y - pressY);
    if (thresholdDragging) {
        // From a saved 0.5, a move of 100 pixels to the right gives 0.75. The clamp holds the
        // value within 0 to 1, and listeners get it unsquared on each move.
        threshold = std::clamp(savedThreshold + kThresholdPerPixel * float(dx), 0.0f, 1.0f);
        emit SendInputThreshold(threshold);
    }
    return true;
}

// Each flush signal is followed by UpdateView, so with direct connections the refresh runs after
// the flush has been handled.
void VelmoraUISampleView::Receive(VelmoraParameter p)
{
    const QString name = p.getName();
    if (name == QLatin1String("ClearMemory")) {
        emit FlushMemory();
        emit UpdateView();
    }
    if (name == QLatin1String("ClearPrevious")) {
        emit FlushPrevious();
        emit UpdateView();
    }
    // With no valid row selected the button does nothing at all, not even a refresh.
    if (name == QLatin1String("ClearSelected") && validRow(selectedRow)) {
        emit FlushSelected(selectedRow);
        emit UpdateView();
    }
    if (name == QLatin1String("SamplerMode")) {
        layerView.mode = VelmoraSamplerMode(p.getSelection());
        Send();
    }
    if (name == QLatin1String("Recorder")) {
        // Selection 1 starts and 0 ends a recording; other values are ignored.
        if (p.getSelection() == 1)
            emit StartRecord();
        else if (p.getSelection() == 0)
            emit EndRecord();
    }
    if (name == QLatin1String("Close"))
        emit CloseView();
    if (name == QLatin1String("ReCalc")) {
        emit ReCalcSelection(selectedRow);
        emit UpdateView();
    }
}

// The outlines are removed from a copy, so the page keeps its own for drawing while listeners get
// the rows without them.
void VelmoraUISampleView::Send()
{
    VelmoraLayerView copy = layerView;
    copy.overviews.clear();
    emit SendLayerUpdate(copy);
}

void VelmoraUISampleView::UpdateGUI()
{
    VelmoraUIPage::setSelection(elements, QStringLiteral("SamplerMode"), layerView.mode);
}

void VelmoraUISampleView::setInputMonitor(float level) { inputLevel = level; }

// selectedRow and firstRow stay as they were and may point past the new rows, which is why their
// users check them against the view.
void VelmoraUISampleView::setFromLayerView(VelmoraLayerView view)
{
    layerView = std::move(view);
    UpdateGUI();
}

void VelmoraUISampleView::setTrigger(int index, bool on)
{
    // Tested before the cast, since a negative index would turn into a huge size_t.
    if (index >= 0 && index < kTriggerCount)
        triggers[size_t(index)] = on;
}

void VelmoraUISampleView::resetTriggers() {}

void VelmoraUISampleView::setSamplerMessage(QString message) { samplerMessage = std::move(message); }

void VelmoraUISampleView::ReceiveRecEnd()
{
    // Puts the toggle back to Off when a recording ends without the player touching it.
    VelmoraUIPage::setSelectionByDisplayName(elements, QStringLiteral("Record"), 0);
}
