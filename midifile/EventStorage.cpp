#include "midifile/EventStorage.h"

#include <atomic>
#include <new>

namespace midistore {

// A block's count: while a scope hands out its slots it holds kBias, more
// than the block has slots, so deleting events meanwhile cannot free it; the
// scope then gives back what it did not hand out.
struct Block {
    std::atomic<std::size_t> refs;
};

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024; // under the heap's own mapping threshold
constexpr std::size_t kBias = kBlockBytes;
static_assert(kBlockBytes <= UINT32_MAX, "a slot's offset must fit its event's place word");

void unref(Block* block, std::size_t count = 1) noexcept
{
    if (block->refs.fetch_sub(count, std::memory_order_acq_rel) == count) {
        block->~Block();
        ::operator delete(static_cast<void*>(block));
    }
}

} // namespace

EventBlockScope::EventBlockScope() : m_outer(detail::t_scope) { detail::t_scope = this; }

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
    detail::t_scope = m_outer;
}

void* EventBlockScope::refill(std::size_t slot)
{
    retire();
    char* raw = static_cast<char*>(::operator new(kBlockBytes));
    m_block = new (raw) Block;
    m_block->refs.store(kBias, std::memory_order_relaxed);
    m_next = raw + detail::slotBytes(sizeof(Block));
    m_end = raw + kBlockBytes;
    return allocateEvent(slot);
}

void releaseEvent(void* p) noexcept
{
    if (!p)
        return;
    // The destructor has just told us the event's place; an event whose
    // constructor failed before claiming it is still the last one born.
    std::uint32_t home = 0;
    if (detail::t_dying.at == p) {
        home = detail::t_dying.home;
        detail::t_dying.at = nullptr;
    } else if (detail::t_born.at == p) {
        home = detail::t_born.home;
        detail::t_born.at = nullptr;
    }
    if (home)
        unref(reinterpret_cast<Block*>(static_cast<char*>(p) - home));
    else
        ::operator delete(p);
}

} // namespace midistore
