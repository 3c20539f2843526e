#include "VelmoraResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initBuiltinResources()
{
    Q_INIT_RESOURCE(maps);
}

namespace velmora {

void initResources()
{
    initBuiltinResources();
}

} // namespace velmora
