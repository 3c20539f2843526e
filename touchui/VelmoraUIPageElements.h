#pragma once
// Small helpers the feature pages share for building their elements and
// finding them again: by parameter name (what the pages dispatch on) or by
// display name.

#include "touchui/VelmoraParameter.h"
#include "touchui/VelmoraUIElement.h"
#include "touchui/VelmoraUIView.h"

#include <QString>

namespace VelmoraUIPage {

inline VelmoraParameterInfo info(uint32_t type, uint32_t mode, float min, float max, int32_t length, const char* name)
{
    VelmoraParameterInfo i;
    i.type = type;
    i.mode = mode;
    i.min = min;
    i.max = max;
    i.length = length;
    i.name = QString::fromLatin1(name);
    return i;
}

// The first element with this parameter name; null when none has it.
inline const VelmoraUIElement* find(const VelmoraUIView::ElementList& elements, const QString& name)
{
    for (const auto& e : elements)
        if (e->getName() == name)
            return e.get();
    return nullptr;
}

// Sets the selection of every element with this parameter name, or with
// this display name.
inline void setSelection(VelmoraUIView::ElementList& elements, const QString& name, int selection)
{
    for (auto& e : elements)
        if (e->getName() == name)
            e->setParameterSelection(selection);
}

inline void setSelectionByDisplayName(VelmoraUIView::ElementList& elements, const QString& displayName, int selection)
{
    for (auto& e : elements)
        if (e->getDisplayName() == displayName)
            e->setParameterSelection(selection);
}

} // namespace VelmoraUIPage
