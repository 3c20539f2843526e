/*
 * Drives one page from Qt events. Each paint measures the widget, opens the painter on it, sets
 * the page font and lets the page draw; each mouse event becomes a touch for the page's Edit. The
 * page is not owned, so it must stay alive until setUIView replaces it or the widget is gone.
 */
#include "touchui/VelmoraUIWidget.h"

#include "touchui/VelmoraUIView.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kDesignWidth = 750;
constexpr int kDesignHeight = 1334;
constexpr int kDesignFontSize = 17;
} // namespace

VelmoraUIWidget::VelmoraUIWidget(VelmoraUIView* view, VelmoraUIColors colors, QWidget* parent)
    : QGLWidget(parent), painter(std::make_unique<QPainter>()), colors(std::move(colors)), view(view)
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

VelmoraUIWidget::~VelmoraUIWidget() = default;

void VelmoraUIWidget::setUIView(VelmoraUIView* v) { view = v; }

VelmoraUIGeometry VelmoraUIWidget::makeGeometry(QSize size)
{
    VelmoraUIGeometry g;
    g.width = size.width();
    g.height = size.height();
    // At 375 x 667 both scales are 0.5, and pageFontPointSize cuts 17 * (0.5 + 0.5) / 2 = 8.5 down
    // to 8.
    g.scaleX = float(g.width * (1.0 / kDesignWidth));
    g.scaleY = float(g.height * (1.0 / kDesignHeight));
    g.fontSize = kDesignFontSize;
    return g;
}

int VelmoraUIWidget::pageFontPointSize(VelmoraUIGeometry g)
{
    // Below about 44 x 78 pixels the size would truncate to 0, which a font
    // refuses.
    return std::max(1, int(float(g.fontSize) * (g.scaleX + g.scaleY) / 2.0f));
}

VelmoraPoint VelmoraUIWidget::makePoint(const QMouseEvent& event, int phase, bool doubleClick)
{
    VelmoraPoint p;
    const QPoint pos = event.pos();
    p.x = pos.x();
    p.y = pos.y();
    // Qt reports no button for move events, so a drag with the right button has 0 here in phase 1.
    p.rightButton = event.button() == Qt::RightButton ? 1 : 0;
    p.phase = phase;
    p.doubleClick = doubleClick;
    p.touchId = 0;
    return p;
}

void VelmoraUIWidget::setModel(HandData) {}

void VelmoraUIWidget::animate() {}

void VelmoraUIWidget::paintEvent(QPaintEvent* event)
{
    geometry = makeGeometry(size());
    painter->begin(this);
    if (view) {
        // The font is set anew for each paint, after begin(), because begin() resets the painter
        // to the widget's own font.
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(pageFontPointSize(geometry));
        painter->setFont(font);
        view->Draw(painter.get(), event, geometry);
    } else {
        painter->fillRect(rect(), Qt::black);
    }
    painter->end();
}

void VelmoraUIWidget::touch(QMouseEvent* event, int phase, bool doubleClick)
{
    if (!view)
        return;
    view->Edit(makePoint(*event, phase, doubleClick), touchInfo);
    // The double click's own press gets no repaint of its own.
    if (!doubleClick)
        update();
}

void VelmoraUIWidget::mousePressEvent(QMouseEvent* event) { touch(event, 0, false); }
void VelmoraUIWidget::mouseMoveEvent(QMouseEvent* event) { touch(event, 1, false); }
void VelmoraUIWidget::mouseReleaseEvent(QMouseEvent* event) { touch(event, 2, false); }
// Qt sends this event in place of the second press, so the page sees phase 0 with the flag set,
// and the release that follows brings the repaint.
void VelmoraUIWidget::mouseDoubleClickEvent(QMouseEvent* event) { touch(event, 0, true); }

void VelmoraUIWidget::resizeEvent(QResizeEvent*) {}
void VelmoraUIWidget::keyPressEvent(QKeyEvent*) {}
void VelmoraUIWidget::keyReleaseEvent(QKeyEvent*) {}
