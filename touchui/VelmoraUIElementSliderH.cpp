/*
 * Splits the box from left to right into label, track and value box, and fills the track by the
 * parameter's normal. Touches go to the drag object with the horizontal distance from the press,
 * and its result decides whether Update is emitted.
 */
#include "touchui/VelmoraUIElementSliderH.h"

VelmoraUIElementSliderH::VelmoraUIElementSliderH(VelmoraUIView* view, int x, int y, int w, int h,
                                                 VelmoraParameter parameter, QString displayName,
                                                 VelmoraUIColors colors)
    : VelmoraUIElement(view, x, y, w, h, std::move(parameter), std::move(displayName), std::move(colors))
{
    connectToView();
}

void VelmoraUIElementSliderH::Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g)
{
    VelmoraUIElement::Draw(painter, event, g);
    const float n = parameter.getNormal();
    VelmoraUISliderDrag::Layout layout;
    layout.body = box();
    layout.track = toPixels(float(x) + 0.3f * float(w), float(y), 0.6f * float(w), float(h));
    // With w 400 and n 0.5 the track starts at x + 120 and is 240 wide, of which the bar covers
    // 120.
    layout.bar = toPixels(float(x) + 0.3f * float(w), float(y), n * 0.6f * float(w), float(h));
    layout.label = toPixels(float(x), float(y), 0.3f * float(w), float(h));
    layout.valueBox = toPixels(float(x) + 0.9f * float(w), float(y), 0.1f * float(w), float(h));
    layout.radius = 2;
    VelmoraUISliderDrag::draw(painter, layout, colors, parameter, displayName);
}

void VelmoraUIElementSliderH::Edit(VelmoraPoint point, VelmoraTouchInfo)
{
    if (drag.edit(point, Inside(QPointF(point.x, point.y)), point.x - drag.pressX, state, parameter))
        emit Update(parameter);
}
