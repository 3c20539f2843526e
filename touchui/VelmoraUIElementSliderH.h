#pragma once
// A horizontal slider: dragging right raises the value, one unit per 15
// pixels from the value at the press; the release reports it.

#include "touchui/VelmoraUIElement.h"
#include "touchui/VelmoraUISliderDrag.h"

class VelmoraUIElementSliderH : public VelmoraUIElement {
    Q_OBJECT
public:
    VelmoraUIElementSliderH(VelmoraUIView* view, int x, int y, int w, int h, VelmoraParameter parameter,
                            QString displayName, VelmoraUIColors colors);

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry) override;
    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override;

private:
    VelmoraUISliderDrag drag;
};
