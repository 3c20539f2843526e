/*
 * Paints the background band with the elements over it and passes touches on to them.
 */
#include "touchui/VelmoraUIPlayerView.h"

#include "touchui/VelmoraUIElement.h"
#include "touchui/VelmoraUIElementPopDown.h"

#include <QPainter>

VelmoraUIPlayerView::VelmoraUIPlayerView(VelmoraUIColors colors)
    : colors(std::move(colors))
{
}

VelmoraUIPlayerView::~VelmoraUIPlayerView() { deleteElements(elements); }

void VelmoraUIPlayerView::Resize(int, int) {}

void VelmoraUIPlayerView::Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g)
{
    // The top and bottom twentieths keep the widget's own background.
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.background);
    // Both numbers are truncated: at height 1334 the band starts at 66 and is 1200 pixels high.
    painter->drawRect(0, int(0.05 * g.height), g.width, int(0.9 * g.height));
    painter->setPen(Qt::black);
    geometry = g;
    for (auto& e : elements)
        e->Draw(painter, event, g);
}

void VelmoraUIPlayerView::Edit(VelmoraPoint point, VelmoraTouchInfo info)
{
    // An open list takes the touch alone, so elements lying beneath it do not react as well.
    if (auto* list = openListAt(elements, point)) {
        list->Edit(point, info);
        return;
    }
    for (auto& e : elements)
        e->Edit(point, info);
}

void VelmoraUIPlayerView::Receive(VelmoraParameter) {}

void VelmoraUIPlayerView::ReceiveNodeChange(VelmoraSensorNode) {}
