// Stem and mixer files of any content: refused or read within their bounds.

#include "sound/tracks/StemFile.h"
#include "sound/tracks/TrackSettings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    (void)vtracks::parseMixConf(bytes);
    const vtracks::StemData d = vtracks::decodeStem(bytes);
    // Every packet takes at least 4 bytes and gives at most 5760 frames; past
    // them only a second of concealment may follow.
    const size_t backed = (bytes.size() / 4) * 5760;
    if (d.status == vtracks::StemStatus::Loaded &&
        d.frames.size() > backed + size_t(vtracks::kMaxConcealFrames))
        __builtin_trap();
    return 0;
}
