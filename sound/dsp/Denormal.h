#pragma once
// Explicit flushing of denormal floats. The render entry also sets FTZ/DAZ,
// but the feedback paths of the delays, the high-pass and the reverb zero
// their own values so that a decaying tail ends in exact zero whatever the
// floating-point mode of the calling thread is.

#include <cstdint>
#include <cstring>

namespace vdsp {

// A value whose exponent bits are all zero (zero or denormal) becomes +0.
inline float flushDenormal(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : v;
}

} // namespace vdsp
