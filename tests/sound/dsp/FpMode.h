#pragma once
// Runs a test with flush-to-zero and denormals-are-zero switched off, so that
// what is checked is the code's own denormal handling, not the CPU mode.

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>

class DenormalsOn {
public:
    DenormalsOn() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ & ~0x8040u); }
    ~DenormalsOn() { _mm_setcsr(saved_); }
    DenormalsOn(const DenormalsOn&) = delete;
    DenormalsOn& operator=(const DenormalsOn&) = delete;

private:
    unsigned saved_;
};
#else
class DenormalsOn {};
#endif

#include <cmath>

inline bool isDenormal(float v)
{
    return v != 0.0f && std::fpclassify(v) == FP_SUBNORMAL;
}
