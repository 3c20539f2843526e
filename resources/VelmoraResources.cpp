#include "VelmoraResources.h"

// Defined in the generated resource_init.cpp: one Q_INIT_RESOURCE line per
// resource file (Q_INIT_RESOURCE must be used outside any namespace).
void velmoraInitResourceFiles();

namespace velmora {

void initResources()
{
    velmoraInitResourceFiles();
}

} // namespace velmora
