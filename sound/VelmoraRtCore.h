#pragma once
// The hand-over between the GUI thread and the render thread, shared by the
// whole sound engine.
//
// Thread contract:
// - Only the GUI thread changes engine state. It posts commands into a
//   command ring (GUI -> render); the render thread drains it in FIFO order at
//   the start of every render call, before the first frame. So sequences such
//   as "panic, ready off, flush, ready on" or "open song, play" arrive in the
//   order they were made.
// - Large state (a sample bank, a song) travels as an immutable snapshot the
//   GUI builds completely, hands over by pointer inside a command and keeps
//   owning. When the render thread replaces a snapshot it pushes the old
//   pointer into the retire ring (render -> GUI); the GUI frees it in
//   collectRetired(), which the engine's periodic timer calls. The render
//   thread never frees or allocates.
// - Single words (mute, volume and mix targets, play positions) are atomics,
//   read and written directly by the side that needs them.
// - One channel has one GUI-side producer and one render-side consumer. The
//   GUI side of a channel must be used from one thread at a time.

#include "sound/VelmoraRtRing.h"

#include <algorithm>
#include <memory>
#include <vector>

// Base of every snapshot handed to the render thread.
struct VelmoraRtSnapshot {
    virtual ~VelmoraRtSnapshot() = default;
};

template <typename Command, uint32_t N = 4096>
class VelmoraRtChannel {
public:
    // GUI thread: queue a command. False when the ring is full (the render
    // thread has stalled); the caller decides whether to drop or retry.
    bool post(const Command& c) { return commands_.push(c); }

    // GUI thread: take ownership of a snapshot that is about to be posted.
    // It stays alive until the render thread retires it (or the channel is
    // destroyed). Returns the raw pointer for the command.
    template <typename S>
    S* adopt(std::unique_ptr<S> snapshot)
    {
        S* raw = snapshot.get();
        owned_.push_back(std::move(snapshot));
        return raw;
    }

    // GUI thread: a snapshot adopted but never posted (the ring was full).
    void abandon(const VelmoraRtSnapshot* s) { release(s); }

    // GUI thread: free every snapshot the render thread has retired.
    // Returns how many were freed.
    int collectRetired()
    {
        int freed = 0;
        const VelmoraRtSnapshot* s = nullptr;
        while (retired_.pop(s)) {
            release(s);
            ++freed;
        }
        return freed;
    }

    // GUI thread: snapshots adopted and not yet freed (the live one included).
    size_t ownedCount() const { return owned_.size(); }

    // Render thread: run `handle` on every queued command, oldest first.
    template <typename F>
    void drain(F&& handle)
    {
        Command c;
        while (commands_.pop(c))
            handle(c);
    }

    // Render thread: hand a replaced snapshot back to the GUI. The retire
    // ring is as large as the command ring, so it cannot overflow while the
    // GUI keeps fewer snapshots in flight than that (see canAdopt).
    void retire(const VelmoraRtSnapshot* s)
    {
        if (s)
            retired_.push(s);
    }

    // GUI thread: room for one more snapshot in flight.
    bool canAdopt() const { return owned_.size() + 1 < N; }

private:
    void release(const VelmoraRtSnapshot* s)
    {
        auto it = std::find_if(owned_.begin(), owned_.end(),
                               [s](const std::unique_ptr<VelmoraRtSnapshot>& p) { return p.get() == s; });
        if (it != owned_.end())
            owned_.erase(it);
    }

    VelmoraRtRing<Command, N> commands_;
    VelmoraRtRing<const VelmoraRtSnapshot*, N> retired_;
    std::vector<std::unique_ptr<VelmoraRtSnapshot>> owned_;
};

// Set while the current thread is inside a render call. Test builds count
// heap operations made while it is set; it costs one thread-local store.
extern thread_local bool t_velmoraInRender;

struct VelmoraRenderScope {
    VelmoraRenderScope() : previous_(t_velmoraInRender) { t_velmoraInRender = true; }
    ~VelmoraRenderScope() { t_velmoraInRender = previous_; }
    VelmoraRenderScope(const VelmoraRenderScope&) = delete;
    VelmoraRenderScope& operator=(const VelmoraRenderScope&) = delete;

private:
    bool previous_;
};
