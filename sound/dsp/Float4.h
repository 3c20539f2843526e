#pragma once
// Four floats in one vector register, for the passes over blocks of frames.
// Every operation acts on each lane as the same scalar operation would, so a
// pass gives every value exactly the result of the scalar code.

#include <cstdint>
#include <cstring>

namespace vdsp {

typedef float Float4 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));

inline Float4 load4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v)
{
    std::memcpy(p, &v, sizeof v);
}

inline Float4 splat4(float x)
{
    return Float4{x, x, x, x};
}

// flushDenormal on each lane: a lane whose exponent bits are all zero
// becomes +0.
inline Float4 flushDenormal4(Float4 v)
{
    Int4 bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= (bits & 0x7F800000) != 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace vdsp
