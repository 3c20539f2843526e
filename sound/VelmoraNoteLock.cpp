#include "sound/VelmoraNoteLock.h"

#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

} // namespace

void VelmoraNoteLock::lock()
{
    mutex_.lock();
    if (depth_++ > 0)
        return;
    // The real-time side holds the token for a few microseconds at most:
    // spin a little, then let it run.
    for (int spins = 0; !takeToken(); ++spins) {
        if (spins < 64)
            relax();
        else
            std::this_thread::yield();
    }
}

void VelmoraNoteLock::unlock()
{
    if (--depth_ == 0)
        token_.store(kFree, std::memory_order_release);
    mutex_.unlock();
}

bool VelmoraNoteLock::try_lock()
{
    if (!mutex_.try_lock())
        return false;
    if (depth_ == 0 && !takeToken()) {
        mutex_.unlock();
        return false;
    }
    ++depth_;
    return true;
}
