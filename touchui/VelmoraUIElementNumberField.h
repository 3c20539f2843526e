#pragma once
// A number field that keeps nothing, draws nothing and answers no touch:
// its place is held for a page that needs one.

#include "touchui/VelmoraUIElement.h"

class VelmoraUIElementNumberField : public VelmoraUIElement {
    Q_OBJECT
public:
    VelmoraUIElementNumberField(VelmoraUIView* view, int x, int y, int w, int h, VelmoraParameter parameter,
                                QString displayName, VelmoraUIColors colors);

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry) override;
    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override;
};
