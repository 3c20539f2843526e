/*
 * Lays out a vertical slider and leaves the touch handling to its drag object. Edit gives that
 * object the hit test and the distance from the press, and emits Update when it returns true.
 */
#include "touchui/VelmoraUIElementSlider.h"

VelmoraUIElementSlider::VelmoraUIElementSlider(VelmoraUIView* view, int x, int y, int w, int h,
                                               VelmoraParameter parameter, QString displayName,
                                               VelmoraUIColors colors)
    : VelmoraUIElement(view, x, y, w, h, std::move(parameter), std::move(displayName), std::move(colors))
{
    connectToView();
}

void VelmoraUIElementSlider::Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g)
{
    VelmoraUIElement::Draw(painter, event, g);
    const float n = parameter.getNormal();
    VelmoraUISliderDrag::Layout layout;
    layout.body = box();
    layout.track = toPixels(float(x), float(y) + 0.1f * float(h), float(w), 0.8f * float(h));
    // The bar ends at the track's bottom: h 200 and n 0.25 give a top of y + 140 and a height of
    // 40.
    layout.bar = toPixels(float(x), float(y) + 0.9f * float(h) - n * 0.8f * float(h), float(w), n * 0.8f * float(h));
    layout.label = toPixels(float(x), float(y), float(w), 0.1f * float(h));
    layout.valueBox = toPixels(float(x), float(y) + 0.9f * float(h), float(w), 0.1f * float(h));
    layout.radius = 5;
    VelmoraUISliderDrag::draw(painter, layout, colors, parameter, displayName);
}

void VelmoraUIElementSlider::Edit(VelmoraPoint point, VelmoraTouchInfo)
{
    // Pixel y grows downward, so this order makes upward movement positive.
    if (drag.edit(point, Inside(QPointF(point.x, point.y)), drag.pressY - point.y, state, parameter))
        emit Update(parameter);
}
