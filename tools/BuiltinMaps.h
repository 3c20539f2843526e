#pragma once
// The seven mapping files built into the program, as the words they hold.
// resources/maps/*.vls are written from this table by velmora_mapgen and
// checked against it byte for byte by the tests, so this is the one place
// where the built-in maps are defined.
//
// Standard library only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

struct BuiltinMap {
    const char* fileName;
    // After the float version 0.2: remote type, state index, key, header
    // word, scale size, octave, scale kind, remote type, node count.
    std::array<int32_t, 9> header;
    // Node records in file order: type, action, control, extra, note.
    std::array<std::array<int32_t, 5>, 24> nodes;
};

const std::vector<BuiltinMap>& builtinMaps();

// The exact file bytes of a map: little-endian float 0.2, then every word.
std::vector<uint8_t> builtinMapBytes(const BuiltinMap& map);

} // namespace velmora
