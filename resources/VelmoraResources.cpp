#include "VelmoraResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initBuiltinResources()
{
    Q_INIT_RESOURCE(maps);
    Q_INIT_RESOURCE(presets);
    Q_INIT_RESOURCE(music);
}

namespace velmora {

void initResources()
{
    initBuiltinResources();
}

} // namespace velmora
