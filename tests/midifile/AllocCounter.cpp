/*
 * Replaces the global operators new and delete so that the bytes held and their peak can be read
 * at any moment. Each block stores its requested size in a header, which lets release subtract the
 * right amount whichever form of delete is called.
 */
#include "AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_current{0};
std::atomic<size_t> g_peak{0};

// Each block carries its size in front of it.
constexpr size_t kHeader = alignof(std::max_align_t);

// The header is as large as the strictest basic alignment, so the returned pointer stays as
// aligned as the one from malloc.
void* allocate(size_t size)
{
    void* raw = std::malloc(size + kHeader);
    if (!raw)
        throw std::bad_alloc();
    *static_cast<size_t*>(raw) = size;
    const size_t now = g_current.fetch_add(size) + size;
    size_t peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
    // value.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(raw) + kHeader;
}

void release(void* p)
{
    if (!p)
        return;
    void* raw = static_cast<char*>(p) - kHeader;
    g_current.fetch_sub(*static_cast<size_t*>(raw));
    std::free(raw);
}
} // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

namespace alloccount {
size_t current() { return g_current.load(); }
size_t peak() { return g_peak.load(); }
// Restarts from the bytes still held, not from zero.
void resetPeak() { g_peak.store(g_current.load()); }
} // namespace alloccount

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
