/*
 * Defines libc's lock, sleep and allocation functions inside the test binary, so that calls bind
 * here first, are tallied and then go on to the real implementation. Lock and sleep calls reach it
 * through pointers looked up with dlsym; heap calls use the sanitizer's hooks or glibc's internal
 * names, depending on the build. The wrappers share three process-wide counters that are never
 * reset, so a test takes a reading before the render and asks for the difference afterwards.
 */
#include "RenderGuard.h"

#include "sound/VelmoraRtCore.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace {

// Constant-initialized, so a wrapper called from another static constructor already finds valid
// counters.
std::atomic<long> g_heap{0};
std::atomic<long> g_locks{0};
std::atomic<long> g_sleeps{0};

// Runs inside malloc and the lock wrappers, so it must not allocate or lock itself. Relaxed order
// is enough because the counters are plain totals that order no other data.
inline void note(std::atomic<long>& counter)
{
    if (t_velmoraInRender)
        counter.fetch_add(1, std::memory_order_relaxed);
}

// The next definition of a symbol after this binary's own. Resolved once
// before main, so that a render call never runs the dynamic linker; a
// call that comes before that (from another static constructor) resolves
// it then.
template <typename F>
F next(const char* name, F& slot)
{
    // RTLD_NEXT skips the definitions below; a plain lookup could return the wrapper itself, which
    // would then call itself without end.
    if (!slot)
        slot = reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
    return slot;
}

using MutexLock = int (*)(pthread_mutex_t*);
using MutexTimedLock = int (*)(pthread_mutex_t*, const struct timespec*);
using RwLock = int (*)(pthread_rwlock_t*);
using NanoSleep = int (*)(const struct timespec*, struct timespec*);
using ClockNanoSleep = int (*)(clockid_t, int, const struct timespec*, struct timespec*);
using USleep = int (*)(useconds_t);
using Sleep = unsigned (*)(unsigned);

// Null before any constructor runs, which is how next() recognises a slot that still needs its
// lookup.
MutexLock g_mutexLock = nullptr;
MutexTimedLock g_mutexTimedLock = nullptr;
RwLock g_rdLock = nullptr;
RwLock g_wrLock = nullptr;
NanoSleep g_nanosleep = nullptr;
ClockNanoSleep g_clockNanosleep = nullptr;
USleep g_usleep = nullptr;
Sleep g_sleep = nullptr;

struct Resolver {
    // The returned pointers are dropped; filling the slots is the purpose.
    Resolver()
    {
        next("pthread_mutex_lock", g_mutexLock);
        next("pthread_mutex_timedlock", g_mutexTimedLock);
        next("pthread_rwlock_rdlock", g_rdLock);
        next("pthread_rwlock_wrlock", g_wrLock);
        next("nanosleep", g_nanosleep);
        next("clock_nanosleep", g_clockNanosleep);
        next("usleep", g_usleep);
        next("sleep", g_sleep);
    }
} g_resolver;

} // namespace

extern "C" {

// Counted before the call, so a lock attempt shows up even if it blocks or fails.
int pthread_mutex_lock(pthread_mutex_t* m)
{
    note(g_locks);
    return next("pthread_mutex_lock", g_mutexLock)(m);
}

int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t)
{
    note(g_locks);
    return next("pthread_mutex_timedlock", g_mutexTimedLock)(m, t);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* l)
{
    note(g_locks);
    return next("pthread_rwlock_rdlock", g_rdLock)(l);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* l)
{
    note(g_locks);
    return next("pthread_rwlock_wrlock", g_wrLock)(l);
}

int nanosleep(const struct timespec* t, struct timespec* rest)
{
    note(g_sleeps);
    return next("nanosleep", g_nanosleep)(t, rest);
}

int clock_nanosleep(clockid_t c, int flags, const struct timespec* t, struct timespec* rest)
{
    note(g_sleeps);
    return next("clock_nanosleep", g_clockNanosleep)(c, flags, t, rest);
}

int usleep(useconds_t us)
{
    note(g_sleeps);
    return next("usleep", g_usleep)(us);
}

unsigned sleep(unsigned s)
{
    note(g_sleeps);
    return next("sleep", g_sleep)(s);
}

} // extern "C"

#if defined(__SANITIZE_ADDRESS__)

// The sanitizer's allocator calls these for every allocation and release.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));

namespace {
void onMalloc(const volatile void*, size_t) { note(g_heap); }
void onFree(const volatile void*) { note(g_heap); }
// Static initialization installs the hooks; a result of zero makes heapSeen() report false.
const int g_hooks = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree);
} // namespace

bool renderguard::heapSeen() { return g_hooks != 0; }

#elif defined(__SANITIZE_THREAD__)

// The heap counter stays 0 here, so a zero difference proves nothing about allocations.
bool renderguard::heapSeen() { return false; }

#else

// glibc's allocator under its own names; the replacements below count and
// hand over to it, so memory from any entry point may be freed by any.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

// Calls glibc directly instead of going through next(), because dlsym may allocate and would
// re-enter this function.
void* malloc(size_t n)
{
    note(g_heap);
    return __libc_malloc(n);
}

void* calloc(size_t count, size_t n)
{
    note(g_heap);
    return __libc_calloc(count, n);
}

void* realloc(void* p, size_t n)
{
    note(g_heap);
    return __libc_realloc(p, n);
}

void free(void* p)
{
    // Freeing null does no heap work, so it is not counted.
    if (p)
        note(g_heap);
    __libc_free(p);
}

void* aligned_alloc(size_t alignment, size_t n)
{
    note(g_heap);
    return __libc_memalign(alignment, n);
}

void* memalign(size_t alignment, size_t n)
{
    note(g_heap);
    return __libc_memalign(alignment, n);
}

int posix_memalign(void** out, size_t alignment, size_t n)
{
    // A power of two shares no bits with its predecessor: 16 & 15 is 0 and passes, 24 & 23 is 16
    // and is refused. A refused request never reaches the allocator and is not counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    note(g_heap);
    void* p = __libc_memalign(alignment, n);
    // On failure the caller's pointer is left untouched, though the attempt has been counted.
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
} // extern "C"

bool renderguard::heapSeen() { return true; }

#endif

renderguard::Counts renderguard::counts()
{
    // Three separate loads, so calls on other rendering threads may fall between them.
    return {g_heap.load(), g_locks.load(), g_sleeps.load()};
}

renderguard::Counts renderguard::since(const Counts& before)
{
    // With 5 locks in `before` and 7 now, the result holds 2.
    const Counts now = counts();
    return {now.heap - before.heap, now.locks - before.locks, now.sleeps - before.sleeps};
}
