/*
 * Paints the entries as bars in equal columns and then the label over them. Draw asks the
 * parameter for each entry's normal and scales it to the box; Edit ignores touches, and the
 * constructor makes no connection to the page because nothing here emits Update.
 */
#include "touchui/VelmoraUIElementMatrix.h"

#include "touchui/VelmoraUIText.h"

#include <QPainter>

VelmoraUIElementMatrix::VelmoraUIElementMatrix(VelmoraUIView* view, int x, int y, int w, int h,
                                               VelmoraParameter parameter, QString displayName,
                                               VelmoraUIColors colors)
    : VelmoraUIElement(view, x, y, w, h, std::move(parameter), std::move(displayName), std::move(colors))
{
}

void VelmoraUIElementMatrix::Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g)
{
    VelmoraUIElement::Draw(painter, event, g);
    QPen pen(colors.frame, 2);
    pen.setColor(colors.text);
    painter->setPen(pen);
    painter->setBrush(colors.background);
    painter->drawRect(box());

    painter->setBrush(colors.accent);
    const int bars = parameter.getLength();
    if (bars > 0) {
        const float column = float(w) / float(bars);
        for (int i = 0; i < bars; ++i) {
            const float n = parameter.getNormal(i);
            // An entry the record lacks (or below its range) has no bar.
            if (n < 0.0f)
                continue;
            // Full bars take 0.9 of the height, which leaves the top tenth to the label: h 200 and
            // n 0.5 give a rise of 90, so the bar starts at y + 110.
            const float rise = 0.9f * float(h) * n;
            painter->drawRect(toPixels(float(x) + float(i) * column, float(y + h) - rise, column, rise));
        }
    }

    VelmoraUIText::drawFitted(*painter, toPixels(float(x), float(y), float(w), 0.1f * float(h)),
                              displayName + QStringLiteral(" : ") + parameter.getName());
}

void VelmoraUIElementMatrix::Edit(VelmoraPoint, VelmoraTouchInfo) {}
