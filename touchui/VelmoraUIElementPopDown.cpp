/*
 * Shows one choice in a closed box and, after a press, a list to pick from. Edit drives two linked
 * values: state tells Draw what to paint, and openStage tells how the next release is read. Items
 * are picked through itemAt and choose, which set highlight and selection together, and close then
 * reports the parameter. Hit tests on the list rely on the item count and height taken when it
 * opened.
 */
#include "touchui/VelmoraUIElementPopDown.h"

#include "touchui/VelmoraUIText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

VelmoraUIElementPopDown::VelmoraUIElementPopDown(VelmoraUIView* view, int x, int y, int w, int h,
                                                 VelmoraParameter parameter, QString displayName,
                                                 VelmoraUIColors colors, VelmoraUISelectionType selectionType)
    : VelmoraUIElement(view, x, y, w, h, std::move(parameter), std::move(displayName), std::move(colors)),
      selectionType(selectionType)
{
    highlighted = this->parameter.getSelection();
    connectToView();
}

bool VelmoraUIElementPopDown::InsideSelection(QPointF p) const { return insideHeight(p, listHeight); }

QString VelmoraUIElementPopDown::entryText(int i) const
{
    switch (parameter.getParameterType()) {
    case 4:
        return parameter.getSValue(i);
    case 1:
        return QString::number(double(parameter.getFValue(i)), 'g', 6);
    case 0:
        return QString::number(parameter.getIValue(i));
    default:
        return QString();
    }
}

void VelmoraUIElementPopDown::Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g)
{
    VelmoraUIElement::Draw(painter, event, g);
    if (state == Closed) {
        const QRect r = box();
        painter->setPen(QPen(colors.frame, 1));
        painter->setBrush(colors.fill);
        painter->drawRoundedRect(r, 5, 5);
        VelmoraUIText::drawFitted(*painter, r, entryText(parameter.getSelection()));
        return;
    }
    if (state != Open)
        return;

    const QRect area = toPixels(float(x), float(y), float(w), float(listHeight));
    painter->setPen(QPen(colors.frame, 3));
    painter->setBrush(colors.fill);
    painter->drawRoundedRect(area, 5, 5);
    if (selectionType == VelmoraUISelectionValueBox) {
        painter->setPen(colors.text);
        VelmoraUIText::drawFitted(*painter, area, entryText(0));
        return;
    }
    painter->setPen(QPen(colors.frame, 1));
    painter->setBrush(colors.accent);
    for (int i = 0; i < parameter.getLength(); ++i) {
        const QRect item = toPixels(float(x), float(y + i * h), float(w), float(h));
        if (i == highlighted)
            painter->drawRoundedRect(item, 5, 5);
        VelmoraUIText::drawFitted(*painter, item, entryText(i));
    }
}

int VelmoraUIElementPopDown::itemAt(const VelmoraPoint& point) const
{
    // Besides the divisions by zero, an empty list must be caught here: the clamp below would get
    // an upper limit of -1, under its lower one.
    if (itemCount <= 0 || listHeight <= 0 || geometry.scaleY == 0.0f)
        return 0;
    // With y 100, h 40, four items and scale 0.5, a pixel y of 90 is 180 in design units, 80 into
    // a list of 160: place 0.5, item 2.
    const double place = (point.y / double(geometry.scaleY) - y) / listHeight;
    const double item = std::trunc(itemCount * place);
    // A point on the list's lower edge must not name an item past the last.
    return int(std::clamp(item, 0.0, double(itemCount - 1)));
}

void VelmoraUIElementPopDown::choose(int item)
{
    highlighted = item;
    parameter.setSelection(item);
}

void VelmoraUIElementPopDown::close()
{
    // The state changes first, so a slot called directly by the signal finds the list closed.
    state = Closed;
    emit Update(parameter);
}

void VelmoraUIElementPopDown::Edit(VelmoraPoint point, VelmoraTouchInfo)
{
    const QPointF p(point.x, point.y);
    switch (point.phase) {
    case 0:
        if (state == Closed && Inside(p)) {
            state = Open;
            openStage = Opened;
            touchId = point.touchId;
            itemCount = parameter.getLength();
            listHeight = itemCount * h;
        } else if (state == Open && openStage == WaitingForTap && InsideSelection(p)) {
            // This press only moves the highlight and selection; a release within the list then
            // closes it.
            choose(itemAt(point));
        }
        break;
    case 1:
        if (state == Open && InsideSelection(p) && point.touchId == touchId) {
            const int item = itemAt(point);
            choose(item);
            // Small movement on item 0 leaves the stage at Opened, so the release keeps the list
            // up for a tap. Once Dragged, the stage stays so, and returning to item 0 and lifting
            // chooses it.
            if (item >= 1 && openStage == Opened)
                openStage = Dragged;
        }
        break;
    case 2: {
        if (state != Open)
            break;
        const bool inList = InsideSelection(p);
        const bool sameTouch = point.touchId == touchId;
        if (inList && sameTouch && openStage == Dragged) {
            choose(itemAt(point));
            close();
            break;
        }
        // The tap may carry another id than the touch that opened the list, so ids are not
        // compared.
        if (inList && openStage == WaitingForTap) {
            parameter.setSelection(highlighted);
            close();
            break;
        }
        // Lifted on the box itself without having dragged: wait for a tap.
        if (inList && sameTouch && openStage == Opened && itemAt(point) <= 0)
            openStage = WaitingForTap;
        if (point.touchId == -1) {
            if (openStage == Opened)
                openStage = WaitingForTap;
            else
                close();
        }
        break;
    }
    default:
        break;
    }
}
