/*
 * Turns a press, its moves and its release into a walk from Idle through Pressed and Dragging back
 * to Idle, and paints a slider from rectangles the caller has worked out. The caller keeps the
 * state and the parameter and passes both in, while the press position and press value stay here
 * between calls, so sliders cannot share one object during a drag.
 */
#include "touchui/VelmoraUISliderDrag.h"

#include "touchui/VelmoraUIText.h"

#include <QPainter>

namespace {
constexpr double kPixelsPerUnit = 15.0;
}

bool VelmoraUISliderDrag::edit(const VelmoraPoint& point, bool inside, double distance, int32_t& state,
                               VelmoraParameter& parameter)
{
    switch (point.phase) {
    case 0:
        if (state == Idle && inside) {
            state = Pressed;
            pressX = point.x;
            pressY = point.y;
            pressValue = parameter.getFValue();
        }
        return false;
    case 1:
        if (state == Pressed || state == Dragging) {
            state = Dragging;
            // Counts from the press value because distance covers the whole drag so far: from 40,
            // a distance of 30 asks for 42 and a later 45 for 43.
            parameter.setFValue(float(pressValue + distance / kPixelsPerUnit));
        }
        return false;
    case 2:
        // Inside is not asked here, so a release off the slider still reports, as does a press
        // without a move.
        if (state == Pressed || state == Dragging) {
            state = Idle;
            return true;
        }
        return false;
    default:
        return false;
    }
}

void VelmoraUISliderDrag::draw(QPainter* painter, const Layout& layout, const VelmoraUIColors& colors,
                               const VelmoraParameter& parameter, const QString& label)
{
    QPen pen(colors.frame, 2);
    pen.setColor(colors.text);
    painter->setPen(pen);
    painter->setBrush(colors.background);
    painter->drawRoundedRect(layout.body, layout.radius, layout.radius);
    painter->setBrush(colors.accent);
    painter->drawRoundedRect(layout.track, layout.radius, layout.radius);
    painter->setBrush(colors.fill);
    painter->drawRoundedRect(layout.bar, layout.radius, layout.radius);
    VelmoraUIText::drawFitted(*painter, layout.label, label);
    painter->setBrush(colors.background);
    painter->drawRoundedRect(layout.valueBox, layout.radius, layout.radius);
    VelmoraUIText::drawFitted(*painter, layout.valueBox, valueText(parameter));
}

QString VelmoraUISliderDrag::valueText(const VelmoraParameter& parameter)
{
    switch (parameter.getParameterType()) {
    case 0:
        return QString::number(parameter.getIValue());
    case 1:
        return QString::number(double(parameter.getFValue()), 'f', 2);
    default:
        return QString();
    }
}
