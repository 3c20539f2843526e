#pragma once
// What the vertical and the horizontal slider share: the touch that drags
// the value (15 pixels per unit from the value at the press, reported once,
// at the release) and the painting of body, track, bar, label and value.

#include "touchui/VelmoraParameter.h"
#include "touchui/VelmoraUIColors.h"

#include "core/VelmoraTouchTypes.h"

#include <QRect>
#include <QString>

class QPainter;

class VelmoraUISliderDrag {
public:
    enum State { Idle = 0, Pressed = 1, Dragging = 3 };

    // The rectangles of one slider, in pixels.
    struct Layout {
        QRect body;
        QRect track;
        QRect bar;
        QRect label;
        QRect valueBox;
        int radius = 0;
    };

    // Answers one touch; `distance` is how far the touch has dragged from the
    // press, in pixels, positive toward larger values. True when the slider
    // reports its parameter.
    bool edit(const VelmoraPoint& point, bool inside, double distance, int32_t& state, VelmoraParameter& parameter);

    static void draw(QPainter* painter, const Layout& layout, const VelmoraUIColors& colors,
                     const VelmoraParameter& parameter, const QString& label);
    // The number a slider shows: whole for integers, two decimals for decimals.
    static QString valueText(const VelmoraParameter& parameter);

    double pressX = 0.0;
    double pressY = 0.0;
    float pressValue = 0.0f;
};
