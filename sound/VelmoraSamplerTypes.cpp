/*
 * Enters the sampler's enums and records in Qt's run-time type registry, keyed by name.
 */
#include "sound/VelmoraSamplerTypes.h"

void velmoraRegisterSamplerTypes()
{
    // Qt can look up a queued argument by this string, so it must match the spelling in signal
    // signatures.
    qRegisterMetaType<VelmoraSamplerMode>("VelmoraSamplerMode");
    qRegisterMetaType<VelmoraSamplerModwheelMode>("VelmoraSamplerModwheelMode");
    qRegisterMetaType<VelmoraSampleMemory>("VelmoraSampleMemory");
    qRegisterMetaType<VelmoraLayerView>("VelmoraLayerView");
    qRegisterMetaType<VelmoraEnvelope>("VelmoraEnvelope");
    qRegisterMetaType<VelmoraSamplerReverb>("VelmoraSamplerReverb");
    qRegisterMetaType<SamplerPlayHeads>("SamplerPlayHeads");
}
