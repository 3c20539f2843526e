#pragma once
// The OpenGL widget that shows one touch-style page. Before every paint it
// measures itself against the 750 x 1334 design canvas and hands the page
// that geometry and a painter with the page font; every mouse event reaches
// the page's Edit as a touch. The page draws the whole picture. Without a
// page the widget shows black and ignores the mouse.

#include "touchui/HandData.h"
#include "touchui/VelmoraUIColors.h"

#include "core/VelmoraTouchTypes.h"

#include <QGLWidget>
#include <QSize>

#include <memory>

class QMouseEvent;
class QPainter;
class VelmoraUIView;

class VelmoraUIWidget : public QGLWidget {
    Q_OBJECT
public:
    VelmoraUIWidget(VelmoraUIView* view, VelmoraUIColors colors, QWidget* parent = nullptr);
    ~VelmoraUIWidget() override;

    // Shows another page (or none) from the next paint on; not owned.
    void setUIView(VelmoraUIView* view);

    // The geometry of a widget of this size: its scales against the design
    // canvas, its size and the design font size 17.
    static VelmoraUIGeometry makeGeometry(QSize size);
    // The page font's point size: the design size at the mean scale, whole,
    // and at least 1.
    static int pageFontPointSize(VelmoraUIGeometry geometry);
    // The touch a mouse event makes: its position rounded to whole pixels,
    // whether the right button caused it, the phase, the double click, finger 0.
    static VelmoraPoint makePoint(const QMouseEvent& event, int phase, bool doubleClick);

public slots:
    void setModel(HandData data);
    void animate();

signals:
    void OpenSensor(int sensor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Keys and resizes are the page's business, and no page takes them.
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void touch(QMouseEvent* event, int phase, bool doubleClick);

    std::unique_ptr<QPainter> painter;
    VelmoraUIGeometry geometry;
    VelmoraUIColors colors;
    VelmoraTouchInfo touchInfo;
    VelmoraUIView* view = nullptr;
};
