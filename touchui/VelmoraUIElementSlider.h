#pragma once
// A vertical slider: dragging up raises the value, one unit per 15 pixels
// from the value at the press; the release reports it.

#include "touchui/VelmoraUIElement.h"
#include "touchui/VelmoraUISliderDrag.h"

class VelmoraUIElementSlider : public VelmoraUIElement {
    Q_OBJECT
public:
    VelmoraUIElementSlider(VelmoraUIView* view, int x, int y, int w, int h, VelmoraParameter parameter,
                           QString displayName, VelmoraUIColors colors);

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry) override;
    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override;

private:
    VelmoraUISliderDrag drag;
};
