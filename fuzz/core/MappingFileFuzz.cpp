// Mapping-state files from anywhere (song folders, the maps folder): the
// reader must refuse or accept without reading outside the bytes, and an
// accepted state must survive the layouts with whatever header words it has.
#include "core/MappingFile.h"
#include "core/Scales.h"
#include "core/VelmoraMapping.h"

#include <QtGlobal>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    VelmoraSensorsState state = VelmoraMapping::defaultState(0);
    const VelmoraSensorsState before = state;
    const MappingFileResult r = MappingFile::decode(bytes, state);
    if (!r.ok()) {
        if (!(state == before))
            std::abort();
        return 0;
    }
    if (state.nodes.size() != 24 || !MappingFile::CompareMapping(state, state))
        std::abort();
    const VelmoraSensorsState loaded = state;
    Scales::CreateScale(state, true);
    Scales::TransposeScale(state, loaded.octave ^ 0x5A5A5A5A);
    if (!MappingFile::CompareMapping(VelmoraSensorsState(), state) || state.nodes.size() != 24)
        std::abort();
    return 0;
}
