// Stem and mixer files of any content: refused or read within their bounds.

#include "sound/tracks/StemFile.h"
#include "sound/tracks/TrackSettings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    (void)vtracks::parseMixConf(bytes);
    // Keep the declared length small enough that the concealment fill of a
    // truncated stem stays quick; the cap itself is tested elsewhere.
    if (bytes.size() >= 8 && bytes[7] < 0x80)
        bytes[6] &= 0x0F, bytes[7] = 0;
    const vtracks::StemData d = vtracks::decodeStem(bytes);
    if (d.status == vtracks::StemStatus::Loaded && d.frames.size() > size_t(vtracks::kMaxStemFrames) + 5760)
        __builtin_trap();
    return 0;
}
