/*
 * Gives pages defaults to override: a black canvas, touch, pinch and node handlers that do
 * nothing, and a receiver that logs. Two static helpers work through a page's element list from
 * its end.
 */
#include "touchui/VelmoraUIView.h"

#include "touchui/VelmoraUIElement.h"
#include "touchui/VelmoraUIElementPopDown.h"

#include <QDebug>
#include <QPainter>

VelmoraUIView::VelmoraUIView()
{
    velmoraRegisterTouchTypes();
}

VelmoraUIView::~VelmoraUIView() = default;

void VelmoraUIView::Draw(QPainter* painter, QPaintEvent*, VelmoraUIGeometry geometry)
{
    const QRect canvas(0, 0, geometry.width, geometry.height);
    painter->drawRect(canvas);
    painter->fillRect(canvas, Qt::black);
}

void VelmoraUIView::Edit(VelmoraPoint, VelmoraTouchInfo) {}

void VelmoraUIView::pinch(double, double, QPoint) {}

void VelmoraUIView::ReceiveNodeChange(VelmoraSensorNode) {}

void VelmoraUIView::Receive(VelmoraParameter parameter)
{
    qDebug().noquote().nospace() << "Received " << parameter.getName() << " : " << parameter.getFValue();
}

VelmoraUIElementPopDown* VelmoraUIView::openListAt(const ElementList& elements, const VelmoraPoint& point)
{
    if (point.phase != 0)
        return nullptr;
    // Backwards, because the last built element is drawn on top and must win where open lists
    // overlap.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        auto* popDown = dynamic_cast<VelmoraUIElementPopDown*>(it->get());
        if (popDown && popDown->isOpen() && popDown->InsideSelection(QPointF(point.x, point.y)))
            return popDown;
    }
    return nullptr;
}

void VelmoraUIView::deleteElements(ElementList& elements)
{
    // Popping one by one fixes the order of destruction, which clear() would leave open.
    while (!elements.empty())
        elements.pop_back();
}
