/*
 * Saves the SSE control register on construction and writes it back on destruction; without SSE
 * both do nothing.
 */
#include "AudioIO.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define VELMORA_HAVE_MXCSR 1
#endif

namespace vplat {

DenormalGuard::DenormalGuard()
{
#ifdef VELMORA_HAVE_MXCSR
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | 0x8040u); // FTZ | DAZ
#endif
}

DenormalGuard::~DenormalGuard()
{
#ifdef VELMORA_HAVE_MXCSR
    _mm_setcsr(saved_);
#endif
}

} // namespace vplat
