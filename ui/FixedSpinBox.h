#pragma once
// A spin box that steps exactly once per press: holding an arrow button with
// the mouse, or holding an arrow or page key, does not repeat the step.

#include <QSpinBox>

class QKeyEvent;
class QTimerEvent;

// No meta object of its own: it adds no signals, slots or properties, and
// forms use it as a promoted QSpinBox.
class FixedSpinBox : public QSpinBox {
public:
    explicit FixedSpinBox(QWidget* parent = nullptr);

protected:
    // The spin box's repeat runs on its timers; they go to the plain object
    // handling instead, so a held button steps only on the press.
    void timerEvent(QTimerEvent* event) override;
    // Auto-repeated Up, Down, PageUp and PageDown presses are swallowed;
    // the first press of a held key still steps.
    void keyPressEvent(QKeyEvent* event) override;
};
