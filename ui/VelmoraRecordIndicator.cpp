/*
 * Draws a record and a stop symbol side by side and emits a signal when either is pressed. A press
 * sets the recording flag and starts or stops the timer, whose ticks flip blinkPhase; painting
 * shows the red background only while recording and in phase 0. Drawing and hit testing both work
 * from fractions of the current widget size, so they follow a resize.
 */
#include "ui/VelmoraRecordIndicator.h"

#include <QMouseEvent>
#include <QTimer>

#include <cmath>

namespace {

// The length of one phase; a full cycle of red and plain takes 800 ms.
constexpr int kBlinkMsecs = 400;

// A pixel test that takes a zone of zero width or height as empty.
bool inside(const QRect& zone, int x, int y)
{
    return x >= zone.x() && x < zone.x() + zone.width() && y >= zone.y() && y < zone.y() + zone.height();
}

// Fractions are cut to whole pixels: at a width of 105, recordZone gets x 10 and width 31, so
// inside() accepts pixels 10 to 40.
QRect area(int w, int h, double x, double y, double width, double height)
{
    return QRect(int(x * w), int(y * h), int(width * w), int(height * h));
}

} // namespace

VelmoraRecordIndicator::VelmoraRecordIndicator(QWidget* parent) : QWidget(parent)
{
    blinkTimer = new QTimer(this);
    connect(blinkTimer, SIGNAL(timeout()), this, SLOT(animate()));
}

VelmoraRecordIndicator::~VelmoraRecordIndicator() = default;

QRect VelmoraRecordIndicator::recordSymbolBox(int w, int h) { return area(w, h, 0.1, 0.1, 0.4, 0.9); }
QRect VelmoraRecordIndicator::stopSymbolBox(int w, int h) { return area(w, h, 0.5, 0.1, 0.4, 0.9); }
QRect VelmoraRecordIndicator::recordBackground(int w, int h) { return area(w, h, 0.1, 0.1, 0.4, 0.8); }
// The press zones are narrower than the symbol boxes, leaving a gap in the middle where a press
// counts for neither.
QRect VelmoraRecordIndicator::recordZone(int w, int h) { return area(w, h, 0.1, 0.1, 0.3, 0.8); }
QRect VelmoraRecordIndicator::stopZone(int w, int h) { return area(w, h, 0.6, 0.1, 0.3, 0.8); }

void VelmoraRecordIndicator::toggle(bool on)
{
    recording = on;
    repaint();
}

void VelmoraRecordIndicator::animate()
{
    blinkPhase = (blinkPhase + 1) % 2;
    repaint();
}

void VelmoraRecordIndicator::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    painter.begin(this);
    painter.setPen(Qt::NoPen);
    painter.setFont(QFont(QStringLiteral("Arial"), 30));

    painter.setPen(recording ? Qt::black : Qt::gray);
    painter.drawText(stopSymbolBox(w, h), Qt::AlignCenter, QString::fromUtf8("\u23F9\uFE0F"));

    if (recording && blinkPhase == 0) {
        // Painted before the record symbol, which would otherwise be covered.
        painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
        painter.drawRoundedRect(recordBackground(w, h), 25, 25, Qt::RelativeSize);
    }

    painter.setPen(Qt::black);
    painter.drawText(recordSymbolBox(w, h), Qt::AlignCenter, QString::fromUtf8("\u23FA\uFE0F"));
    // The painter is a member and outlives this call, so it must be ended here before the next
    // paint can begin it again.
    painter.end();
}

void VelmoraRecordIndicator::mousePressEvent(QMouseEvent* event)
{
    const int x = int(std::lround(event->localPos().x()));
    const int y = int(std::lround(event->localPos().y()));
    const int w = width();
    const int h = height();
    if (inside(recordZone(w, h), x, y)) {
        // Flag and timer are set before the signal, so a directly connected slot finds the new
        // state. Pressing again while recording restarts the current phase's interval and emits
        // RecPressed() again.
        recording = true;
        blinkTimer->start(kBlinkMsecs);
        emit RecPressed();
    } else if (inside(stopZone(w, h), x, y)) {
        recording = false;
        blinkTimer->stop();
        emit StopPressed();
    }
    repaint();
}
