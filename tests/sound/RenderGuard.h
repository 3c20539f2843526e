#pragma once
// What a render call must never do, as seen from inside the test binary:
// heap operations, mutex locks and sleeps. Linking RenderGuard.cpp into a
// test interposes them; each is counted only on a thread that is inside a
// render call (t_velmoraInRender), so the rest of the test runs as usual.
//
// Heap operations are malloc, calloc, realloc, free and the aligned
// allocations (operator new and delete, Qt's and the standard containers
// all end there). In the AddressSanitizer build the sanitizer owns the
// allocator: its allocation hooks count the same operations instead. The
// ThreadSanitizer build does not see them (heapSeen() is false).
//
// Locks are pthread_mutex_lock, its timed form and the read-write locks
// (std::mutex, std::shared_mutex and pthread users); sleeps are nanosleep,
// clock_nanosleep, usleep and sleep (std::this_thread::sleep_for and Qt's
// sleeps). A QMutex takes its uncontended lock with one atomic operation
// and waits with a futex call of its own, which this guard does not see.

namespace renderguard {

struct Counts {
    long heap = 0;
    long locks = 0;
    long sleeps = 0;
};

// Everything counted since the binary started.
Counts counts();

// Counts since `before`.
Counts since(const Counts& before);

// Whether this build sees heap operations at all.
bool heapSeen();

} // namespace renderguard
