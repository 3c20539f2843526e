#pragma once
// Bounded wait-free ring for exactly one producer thread and one consumer
// thread. It carries trivially copyable items by value; nothing allocates
// after construction, nothing locks, and a full ring refuses the item instead
// of waiting.

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

template <typename T, uint32_t N>
class VelmoraRtRing {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "ring size must be a power of two");
    static_assert(std::is_trivially_copyable<T>::value, "ring items are copied as plain bytes");

public:
    VelmoraRtRing() : slots_(new T[N]) {}
    VelmoraRtRing(const VelmoraRtRing&) = delete;
    VelmoraRtRing& operator=(const VelmoraRtRing&) = delete;

    // Producer side. False when the ring is full; the item is not queued.
    bool push(const T& item)
    {
        const uint32_t head = head_.load(std::memory_order_relaxed);
        const uint32_t tail = tail_.load(std::memory_order_acquire);
        if (head - tail >= N)
            return false;
        slots_[head & (N - 1)] = item;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer side. False when the ring is empty.
    bool pop(T& item)
    {
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        const uint32_t head = head_.load(std::memory_order_acquire);
        if (head == tail)
            return false;
        item = slots_[tail & (N - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Either side; exact only when the other side is idle.
    uint32_t size() const
    {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
    }
    static constexpr uint32_t capacity() { return N; }

private:
    alignas(64) std::atomic<uint32_t> head_{0}; // written by the producer only
    alignas(64) std::atomic<uint32_t> tail_{0}; // written by the consumer only
    alignas(64) std::unique_ptr<T[]> slots_;
};
