#pragma once
// Runs a function once, after a top-level widget has been exposed on screen
// and painted for the first time (the start probes and the screenshot entry).

#include <QObject>
#include <QWidget>

#include <functional>

class FirstPaint : public QObject {
    Q_OBJECT

public:
    // `action` runs from the event loop after the first paint of `window`
    // that happens while it is exposed. The watcher is a child of `window`.
    static void watch(QWidget* window, std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstPaint(QWidget* window, std::function<void()> action);

    QWidget* window_;
    std::function<void()> action_;
    bool done_ = false;
};
