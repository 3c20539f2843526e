/*
 * Draws the display name above the text of the selected entry and steps that selection on a press.
 * Draw reads the selection Edit has advanced, and the Held state keeps further presses from
 * stepping it again until a release arrives.
 */
#include "touchui/VelmoraUIElementToggle.h"

#include "touchui/VelmoraUIText.h"

#include <QPainter>

namespace {
enum { Idle = 0, Held = 1 };
}

VelmoraUIElementToggle::VelmoraUIElementToggle(VelmoraUIView* view, int x, int y, int w, int h,
                                               VelmoraParameter parameter, QString displayName,
                                               VelmoraUIColors colors)
    : VelmoraUIElement(view, x, y, w, h, std::move(parameter), std::move(displayName), std::move(colors))
{
    connectToView();
}

void VelmoraUIElementToggle::Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g)
{
    VelmoraUIElement::Draw(painter, event, g);
    const QRect r = box();
    painter->setPen(QPen(colors.text, 1));
    painter->setBrush(colors.frame);
    painter->drawRoundedRect(r, 1, 1);
    // An odd height loses a pixel to the division: 41 gives two halves of 20, with the last row
    // outside both.
    const int half = r.height() / 2;
    VelmoraUIText::drawFitted(*painter, QRect(r.x(), r.y(), r.width(), half), displayName);
    VelmoraUIText::drawFitted(*painter, QRect(r.x(), r.y() + half, r.width(), half),
                              parameter.getSValue(parameter.getSelection()));
}

void VelmoraUIElementToggle::Edit(VelmoraPoint point, VelmoraTouchInfo)
{
    if (point.phase == 0 && state == Idle && Inside(QPointF(point.x, point.y))) {
        state = Held;
        parameter.IncrementValue();
        touchId = point.touchId;
        emit Update(parameter);
    } else if (point.phase == 2) {
        // Neither position nor touch id is checked: a release anywhere ends the hold.
        state = Idle;
    }
}
