/*
 * Keeps what the touch controls share and turns design units into pixels. Draw stores the page's
 * geometry, and toPixels and the hit tests scale by it, so touches are judged by the layout last
 * drawn; a kind that overrides Draw and uses these has to call this one first. The base ignores
 * touches, leaving state and parameter to the kinds.
 */
#include "touchui/VelmoraUIElement.h"

#include "touchui/VelmoraUIView.h"

#include <cmath>

VelmoraUIElement::VelmoraUIElement(VelmoraUIView* view, int x, int y, int w, int h, VelmoraParameter parameter,
                                   QString displayName, VelmoraUIColors colors)
    : view(view), x(x), y(y), w(w), h(h), displayName(std::move(displayName)), colors(std::move(colors)),
      parameter(std::move(parameter))
{
}

VelmoraUIElement::VelmoraUIElement() = default;

VelmoraUIElement::~VelmoraUIElement() = default;

void VelmoraUIElement::connectToView()
{
    // The string form is matched at run time, so a renamed signal or slot still compiles and fails
    // only here.
    connect(this, SIGNAL(Update(VelmoraParameter)), view, SLOT(Receive(VelmoraParameter)), Qt::AutoConnection);
}

void VelmoraUIElement::Draw(QPainter*, QPaintEvent*, VelmoraUIGeometry g)
{
    geometry = g;
}

void VelmoraUIElement::Edit(VelmoraPoint, VelmoraTouchInfo) {}

void VelmoraUIElement::setParameter(VelmoraParameter p) { parameter = std::move(p); }
void VelmoraUIElement::setColors(VelmoraUIColors c) { colors = std::move(c); }
void VelmoraUIElement::setParameterSelection(int i) { parameter.setSelection(i); }

QString VelmoraUIElement::getName() const { return parameter.getName(); }
QString VelmoraUIElement::getDisplayName() const { return displayName; }

QRect VelmoraUIElement::toPixels(float dx, float dy, float dw, float dh) const
{
    return QRect(int(dx * geometry.scaleX), int(dy * geometry.scaleY), int(dw * geometry.scaleX),
                 int(dh * geometry.scaleY));
}

bool VelmoraUIElement::insideHeight(QPointF p, int height) const
{
    // At scale 0.5, x 100 and w 50 accept whole pixels 50 to 74.
    const float px = float(std::trunc(p.x()));
    const float py = float(std::trunc(p.y()));
    return float(x) * geometry.scaleX <= px && px < float(x + w) * geometry.scaleX
        && float(y) * geometry.scaleY <= py && py < float(y + height) * geometry.scaleY;
}

bool VelmoraUIElement::Inside(QPointF p) const { return insideHeight(p, h); }
