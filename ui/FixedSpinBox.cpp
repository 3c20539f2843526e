/*
 * Cuts off both ways a step repeats: timer events bypass QSpinBox, and auto-repeated step keys are
 * accepted without acting, while other held keys repeat as usual.
 */
#include "ui/FixedSpinBox.h"

#include <QKeyEvent>
#include <QTimerEvent>

FixedSpinBox::FixedSpinBox(QWidget* parent) : QSpinBox(parent) {}

void FixedSpinBox::timerEvent(QTimerEvent* event)
{
    QObject::timerEvent(event);
}

void FixedSpinBox::keyPressEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat()) {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            event->accept();
            return;
        default:
            break;
        }
    }
    QSpinBox::keyPressEvent(event);
}
