#pragma once
// The six-colour palette of the touch-style views. Every page keeps a copy
// and hands one to each of its elements.

#include <QColor>
#include <QMetaType>

struct VelmoraUIColors {
    QColor background;  // slider and matrix bodies, page backgrounds, unselected rows
    QColor frame;       // button and pop-down outlines and labels, toggle bodies, selected row
    QColor text;        // toggle, slider and matrix outlines and texts, selected row outline
    QColor listText;    // unselected list rows
    QColor accent;      // pressed button, slider track, matrix bars, highlighted list item
    QColor fill;        // idle button, slider value bar, pop-down box, scroll thumb
};

Q_DECLARE_METATYPE(VelmoraUIColors)
