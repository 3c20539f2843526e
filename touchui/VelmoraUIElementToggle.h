#pragma once
// A toggle: a press inside steps its parameter to the next choice and
// reports it at once; the release only frees it for the next press.

#include "touchui/VelmoraUIElement.h"

class VelmoraUIElementToggle : public VelmoraUIElement {
    Q_OBJECT
public:
    VelmoraUIElementToggle(VelmoraUIView* view, int x, int y, int w, int h, VelmoraParameter parameter,
                           QString displayName, VelmoraUIColors colors);

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry) override;
    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override;
};
