#include "midifile/EventStorage.h"

#include <atomic>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define MIDISTORE_SEPARATE_EVENTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIDISTORE_SEPARATE_EVENTS 1
#endif
#endif

namespace midistore {

// A block's count: while a scope hands out its slots it holds kBias, more
// than the block has slots, so deleting events meanwhile cannot free it; the
// scope then gives back what it did not hand out.
struct Block {
    std::atomic<std::size_t> refs;
};

namespace {

// The header in front of each event: the block it lives in, or null for an
// event of its own.
constexpr std::size_t kHeader = sizeof(Block*);
constexpr std::size_t kBlockBytes = 64 * 1024; // under the heap's own mapping threshold
constexpr std::size_t kSlotAlign = alignof(void*);
constexpr std::size_t kBias = kBlockBytes;
[[maybe_unused]] constexpr std::size_t kLargestPooled = 1024;

thread_local EventBlockScope* t_scope = nullptr;

void unref(Block* block, std::size_t count = 1) noexcept
{
    if (block->refs.fetch_sub(count, std::memory_order_acq_rel) == count) {
        block->~Block();
        ::operator delete(static_cast<void*>(block));
    }
}

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

} // namespace

EventBlockScope::EventBlockScope() : m_outer(t_scope) { t_scope = this; }

void EventBlockScope::retire()
{
    if (m_block)
        unref(m_block, kBias - m_handed);
    m_block = nullptr;
    m_handed = 0;
}

EventBlockScope::~EventBlockScope()
{
    retire();
    t_scope = m_outer;
}

void* allocateEvent(std::size_t size)
{
    const std::size_t slot = roundUp(kHeader + size, kSlotAlign);
#ifndef MIDISTORE_SEPARATE_EVENTS
    EventBlockScope* scope = t_scope;
    if (scope && slot <= kLargestPooled) {
        if (!scope->m_block || std::size_t(scope->m_end - scope->m_next) < slot) {
            scope->retire();
            char* raw = static_cast<char*>(::operator new(kBlockBytes));
            scope->m_block = new (raw) Block;
            scope->m_block->refs.store(kBias, std::memory_order_relaxed);
            scope->m_next = raw + roundUp(sizeof(Block), kSlotAlign);
            scope->m_end = raw + kBlockBytes;
        }
        char* p = scope->m_next;
        scope->m_next += slot;
        ++scope->m_handed;
        *reinterpret_cast<Block**>(p) = scope->m_block;
        return p + kHeader;
    }
#endif
    char* p = static_cast<char*>(::operator new(slot));
    *reinterpret_cast<Block**>(p) = nullptr;
    return p + kHeader;
}

void releaseEvent(void* p) noexcept
{
    if (!p)
        return;
    char* start = static_cast<char*>(p) - kHeader;
    Block* block = *reinterpret_cast<Block**>(start);
    if (block)
        unref(block);
    else
        ::operator delete(static_cast<void*>(start));
}

} // namespace midistore
