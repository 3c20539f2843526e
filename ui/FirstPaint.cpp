/*
 * Installs itself as an event filter on the window and, at the first paint while exposed, removes
 * itself and queues the action.
 */
#include "ui/FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <utility>

FirstPaint::FirstPaint(QWidget* window, std::function<void()> action)
    : QObject(window), window_(window), action_(std::move(action))
{
    window_->installEventFilter(this);
}

void FirstPaint::watch(QWidget* window, std::function<void()> action)
{
    new FirstPaint(window, std::move(action));
}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (!done_ && watched == window_ && event->type() == QEvent::Paint) {
        QWindow* handle = window_->windowHandle();
        // Paints that come before there is an exposed native window are let by, so the watch goes
        // on.
        if (handle && handle->isExposed()) {
            done_ = true;
            window_->removeEventFilter(this);
            // After the paint has been delivered and flushed.
            QTimer::singleShot(0, this, [this] { action_(); });
        }
    }
    return false;
}
