#pragma once
// The stored form of the hand view's recorded-sample marks (rec.colors and
// the named banks' <name>.colors): 18 entries of 16 bytes, entry 0 first.
// Each entry is the has-sample byte (0 or 1), three zero bytes, then red,
// green and blue as little-endian signed 32-bit integers. No header.

#include "ui/VelmoraHandTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace recnodefile {

constexpr size_t kEntryBytes = 16;
constexpr size_t kFileBytes = kEntryBytes * RecNodeData::kSlots; // 288

inline void putInt32(std::vector<uint8_t>& out, size_t at, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

inline int32_t getInt32(const uint8_t* p)
{
    uint32_t u = 0;
    for (size_t i = 0; i < 4; ++i)
        u |= uint32_t(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

// The 288 bytes of a record.
inline std::vector<uint8_t> encode(const RecNodeData& data)
{
    std::vector<uint8_t> out(kFileBytes, 0);
    for (size_t k = 0; k < size_t(RecNodeData::kSlots); ++k) {
        const RecNodeSlot& s = data.entries[k];
        const size_t at = k * kEntryBytes;
        out[at] = s.hasSample ? 1 : 0;
        putInt32(out, at + 4, s.r);
        putInt32(out, at + 8, s.g);
        putInt32(out, at + 12, s.b);
    }
    return out;
}

// Reads a record from exactly 288 bytes; any other length is refused and
// *out stays as it was. A non-zero flag byte means a sample; colours are
// clamped to 0..255; the padding is not looked at.
inline bool decode(const uint8_t* bytes, size_t size, RecNodeData* out)
{
    if (size != kFileBytes || !bytes || !out)
        return false;
    RecNodeData d;
    for (size_t k = 0; k < size_t(RecNodeData::kSlots); ++k) {
        const uint8_t* e = bytes + k * kEntryBytes;
        RecNodeSlot& s = d.entries[k];
        s.hasSample = e[0] != 0;
        s.r = std::clamp<int32_t>(getInt32(e + 4), 0, 255);
        s.g = std::clamp<int32_t>(getInt32(e + 8), 0, 255);
        s.b = std::clamp<int32_t>(getInt32(e + 12), 0, 255);
    }
    *out = d;
    return true;
}

inline bool decode(const std::vector<uint8_t>& bytes, RecNodeData* out)
{
    return decode(bytes.data(), bytes.size(), out);
}

} // namespace recnodefile
