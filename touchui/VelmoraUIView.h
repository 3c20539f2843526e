#pragma once
// Base of the touch-style pages: a whole screen of elements on the 750 x 1334
// design canvas that turns touches into signals of its own. Each page keeps
// its palette, the geometry of its latest Draw and the elements it owns, in
// the order it built them: that order is the drawing and the touch order.

#include "touchui/VelmoraParameter.h"

#include "core/VelmoraMappingTypes.h"
#include "core/VelmoraTouchTypes.h"

#include <QObject>
#include <QPoint>

#include <memory>
#include <vector>

class QPainter;
class QPaintEvent;
class VelmoraUIElement;
class VelmoraUIElementPopDown;

class VelmoraUIView : public QObject {
    Q_OBJECT
public:
    using ElementList = std::vector<std::unique_ptr<VelmoraUIElement>>;

    VelmoraUIView();
    ~VelmoraUIView() override;

    // Fills the canvas black.
    virtual void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry);
    virtual void Edit(VelmoraPoint point, VelmoraTouchInfo info);
    virtual void pinch(double scale, double angle, QPoint centre);

    // The open pop-down list that a touch starting at `point` falls in, the
    // one drawn last when lists overlap; null for every other touch. Every
    // page's Edit asks this first and hands such a touch to that pop-down
    // alone, so that choosing an item presses nothing under the list.
    static VelmoraUIElementPopDown* openListAt(const ElementList& elements, const VelmoraPoint& point);
    // Deletes the elements, the last built first.
    static void deleteElements(ElementList& elements);

public slots:
    virtual void ReceiveNodeChange(VelmoraSensorNode node);
    // Logs "Received <name> : <value>".
    virtual void Receive(VelmoraParameter parameter);
};
