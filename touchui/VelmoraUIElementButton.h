#pragma once
// A push button: pressed inside, it counts when released anywhere; the
// release moves its parameter to the next entry and reports it.

#include "touchui/VelmoraUIElement.h"

class VelmoraUIElementButton : public VelmoraUIElement {
    Q_OBJECT
public:
    VelmoraUIElementButton(VelmoraUIView* view, int x, int y, int w, int h, VelmoraParameter parameter,
                           QString displayName, VelmoraUIColors colors);

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry) override;
    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override;
};
