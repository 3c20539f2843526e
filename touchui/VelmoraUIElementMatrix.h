#pragma once
// A read-only bar chart of a parameter's entries: one bar per entry, each
// rising from the bottom by its place between min and max.

#include "touchui/VelmoraUIElement.h"

class VelmoraUIElementMatrix : public VelmoraUIElement {
    Q_OBJECT
public:
    VelmoraUIElementMatrix(VelmoraUIView* view, int x, int y, int w, int h, VelmoraParameter parameter,
                           QString displayName, VelmoraUIColors colors);

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry) override;
    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override;
};
