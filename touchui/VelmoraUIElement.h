#pragma once
// Base of the touch elements: a control on the 750 x 1334 design canvas with
// its parameter record, its label, the page's palette and a touch state. It
// draws itself when its page draws and decides alone what a touch means;
// when a touch changes its value it emits a copy of its parameter.

#include "touchui/VelmoraParameter.h"
#include "touchui/VelmoraUIColors.h"

#include "core/VelmoraTouchTypes.h"

#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>

class QPainter;
class QPaintEvent;
class VelmoraUIView;

class VelmoraUIElement : public QObject {
    Q_OBJECT
public:
    VelmoraUIElement(VelmoraUIView* view, int x, int y, int w, int h, VelmoraParameter parameter,
                     QString displayName, VelmoraUIColors colors);
    ~VelmoraUIElement() override;

    // Keeps the geometry for the hit tests; the kinds then paint.
    virtual void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry);
    virtual void Edit(VelmoraPoint point, VelmoraTouchInfo info);

    void setParameter(VelmoraParameter parameter);
    void setColors(VelmoraUIColors colors);
    void setParameterSelection(int i);

    // Whether the point, truncated to whole pixels, lies in the element's box
    // (left and top edges in, right and bottom edges out).
    bool Inside(QPointF p) const;
    QString getName() const;
    QString getDisplayName() const;

    const VelmoraParameter& getParameter() const { return parameter; }
    int getState() const { return state; }

signals:
    void Update(VelmoraParameter parameter);

protected:
    // An element that keeps nothing and answers nothing.
    VelmoraUIElement();

    // Connects Update to the page's Receive.
    void connectToView();
    // A design-unit rectangle in pixels under the latest geometry, each
    // product truncated on its own.
    QRect toPixels(float dx, float dy, float dw, float dh) const;
    QRect box() const { return toPixels(float(x), float(y), float(w), float(h)); }
    // Inside with the box's height replaced by `height` design units.
    bool insideHeight(QPointF p, int height) const;

    VelmoraUIView* view = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    QString displayName;
    int32_t touchId = 0;
    VelmoraUIGeometry geometry;
    VelmoraUIColors colors;
    VelmoraParameter parameter;
    int32_t state = 0;
};
