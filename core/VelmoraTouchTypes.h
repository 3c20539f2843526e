#pragma once
// The touch record and the drawing geometry shared by every custom-drawn
// view: the hand view, the sample-layer widget and the touch-style pages.
// Header only, free of Qt widgets.

#include <QMetaType>

#include <cstdint>

// One touch, the first argument of every Edit: position in widget pixels
// (whole pixels stored as doubles), which button, the phase (0 press, 1 move,
// 2 release), whether a double click delivered it, and the finger.
struct VelmoraPoint {
    double x = 0.0;
    double y = 0.0;
    int32_t rightButton = 0;
    int32_t phase = 0;
    bool doubleClick = false;
    int32_t touchId = 0;
};

// The second argument of every Edit; nothing reads it.
struct VelmoraTouchInfo {
    int32_t value = 0;
};

// The geometry a touch-style view draws with: the widget's size against the
// 750 x 1334 design canvas. Zeroed until the first Draw, so an element
// answers no touch before it has been drawn.
struct VelmoraUIGeometry {
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    int32_t fontSize = 0;
};

Q_DECLARE_METATYPE(VelmoraPoint)
Q_DECLARE_METATYPE(VelmoraTouchInfo)
Q_DECLARE_METATYPE(VelmoraUIGeometry)
