#pragma once
// A bounded reader of RIFF/WAVE chunks, for the WAV sample chunk ('smpl')
// that carries a sample's unity note and loops. libsndfile's instrument query
// is not used: it holds the unity note in a char and the loop points
// unsigned, which breaks notes above 127 and signed loop points.

#include <optional>
#include <string>
#include <vector>
#include <cstdint>

namespace vplat {

struct RiffChunk {
    bool opened = false;                      // the file could be read at all
    std::optional<std::vector<uint8_t>> bytes; // the chunk's data, when found
};

// The data of the `index`-th chunk named `id` (4 characters) of a RIFF WAVE
// file. A file that is readable but not RIFF WAVE gives {opened, no chunk}.
// A chunk whose declared size runs past the end of the file gives the bytes
// that are there.
RiffChunk readRiffChunk(const std::string& utf8Path, const char id[4], int index = 0);

} // namespace vplat
