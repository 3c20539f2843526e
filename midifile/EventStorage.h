#pragma once
// Storage of heap events. A file read makes many events at once: while an
// EventBlockScope exists on a thread, the events that thread makes with new
// come from 64 KB blocks instead of one heap allocation each. A block is
// freed once its last event has been deleted, wherever that event has been
// moved to and on whichever thread. Events made outside a read get their
// own allocation, and the byte vector of each message is the event's own as
// always.
//
// An event knows its block by a word of its own: the allocation hands the
// slot's place to the event's constructor (claimHome), and the destructor
// hands it on to operator delete (noteDying), all on one thread. Builds
// with the address sanitizer give every event its own allocation, so every
// misuse of a deleted event is still caught.

#include <cstddef>
#include <cstdint>
#include <new>

namespace midistore {

void releaseEvent(void* p) noexcept;

class EventBlockScope {
public:
    EventBlockScope();
    ~EventBlockScope();
    EventBlockScope(const EventBlockScope&) = delete;
    EventBlockScope& operator=(const EventBlockScope&) = delete;

private:
    void retire();
    // Starts a new block for a slot of `slot` bytes and hands it out.
    void* refill(std::size_t slot);

    EventBlockScope* m_outer;
    struct Block* m_block = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
    std::size_t m_handed = 0;
    friend void* allocateEvent(std::size_t size);
};

namespace detail {
// A slot's place: its offset in its block, 0 for an allocation of its own.
struct Handover {
    const void* at = nullptr;
    std::uint32_t home = 0;
};
inline thread_local Handover t_born;  // the block slot allocateEvent handed out last
inline thread_local Handover t_dying; // the event whose destructor ran last
inline thread_local EventBlockScope* t_scope = nullptr;

constexpr std::size_t kSlotAlign = 8;
// The room n bytes take in a block, whole slots of kSlotAlign.
constexpr std::size_t slotBytes(std::size_t n) { return (n + kSlotAlign - 1) & ~(kSlotAlign - 1); }
constexpr std::size_t kLargestPooled = 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSeparateEvents = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSeparateEvents = true;
#else
constexpr bool kSeparateEvents = false;
#endif
#else
constexpr bool kSeparateEvents = false;
#endif
} // namespace detail

inline void* allocateEvent(std::size_t size)
{
    EventBlockScope* scope = detail::t_scope;
    if (!detail::kSeparateEvents && scope && size <= detail::kLargestPooled) {
        const std::size_t slot = detail::slotBytes(size);
        if (std::size_t(scope->m_end - scope->m_next) < slot)
            return scope->refill(slot);
        char* p = scope->m_next;
        scope->m_next = p + slot;
        ++scope->m_handed;
        detail::t_born.at = p;
        detail::t_born.home = static_cast<std::uint32_t>(p - reinterpret_cast<char*>(scope->m_block));
        return p;
    }
    // An event of its own needs no record: its place word stays 0.
    return ::operator new(size);
}

// The place of the event under construction at `event`: what its
// allocation recorded when it came from a block, else 0.
inline std::uint32_t claimHome(const void* event) noexcept
{
    detail::Handover& born = detail::t_born;
    if (born.at != event)
        return 0;
    born.at = nullptr;
    return born.home;
}

// Called by the destructor with the event's place, for operator delete.
inline void noteDying(const void* event, std::uint32_t home) noexcept
{
    detail::t_dying.at = event;
    detail::t_dying.home = home;
}

} // namespace midistore
