/*
 * The base's default constructor is used and all arguments are dropped, so no Update connection to
 * a page is made.
 */
#include "touchui/VelmoraUIElementNumberField.h"

VelmoraUIElementNumberField::VelmoraUIElementNumberField(VelmoraUIView*, int, int, int, int, VelmoraParameter,
                                                         QString, VelmoraUIColors)
{
}

void VelmoraUIElementNumberField::Draw(QPainter*, QPaintEvent*, VelmoraUIGeometry) {}

void VelmoraUIElementNumberField::Edit(VelmoraPoint, VelmoraTouchInfo) {}
