/*
 * Draws a labelled button and turns a press and its release into one step of the parameter. Edit
 * moves between two states, which Draw shows by colour, and Update goes out after the step and the
 * return to Idle, so the page receives the new selection.
 */
#include "touchui/VelmoraUIElementButton.h"

#include "touchui/VelmoraUIText.h"

#include <QPainter>

namespace {
enum { Idle = 0, Pressed = 1 };
}

VelmoraUIElementButton::VelmoraUIElementButton(VelmoraUIView* view, int x, int y, int w, int h,
                                               VelmoraParameter parameter, QString displayName,
                                               VelmoraUIColors colors)
    : VelmoraUIElement(view, x, y, w, h, std::move(parameter), std::move(displayName), std::move(colors))
{
    connectToView();
}

void VelmoraUIElementButton::Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g)
{
    VelmoraUIElement::Draw(painter, event, g);
    const QRect r = box();
    painter->setPen(QPen(colors.frame, 2));
    painter->setBrush(state == Pressed ? colors.accent : colors.fill);
    painter->drawRoundedRect(r, 5, 5);
    VelmoraUIText::drawFitted(*painter, r, parameter.getSValue());
}

void VelmoraUIElementButton::Edit(VelmoraPoint point, VelmoraTouchInfo)
{
    if (point.phase == 0 && Inside(QPointF(point.x, point.y))) {
        // A second press while one is held leaves the first touch's id in place.
        if (state == Idle) {
            state = Pressed;
            touchId = point.touchId;
        }
    } else if (point.phase == 2 && state == Pressed) {
        parameter.IncrementValue();
        state = Idle;
        emit Update(parameter);
    }
}
