#pragma once
// What one controller message from the instrument does, as a value: the
// one place that says it. The real-time intake (VelmoraMidiEngine::roadOps)
// turns it into the sampler's changes, the delivery side
// (VelmoraMidiEngine::controlChange) into the same changes plus the
// signals and status texts around them, so the two roads cannot sound
// differently.
//
// Controllers 120..127 carry the instrument's actions:
//   120, 121  delay and reverb mix (after the plain controller)
//   122       record readiness: value 0 ready, 1 not ready; nothing else
//   123       record end (value 0) or start on the note of the value
//   124       scratch, 125 speed down, 126 speed up: the value
//   127       value 1 previous sound, 2 next sound, 3 reverse on, 4 off
// Every controller but 122 also goes out as a plain controller.
//
// Pure and allocation-free: safe on the real-time thread.

#include <cstdint>

// The change kinds of VelmoraMidiEngine::MidiChange.
namespace VelmoraChangeKind {
constexpr int kController = 1;
constexpr int kPolyAftertouch = 2;
constexpr int kSpeedUp = 4;
constexpr int kSpeedDown = 5;
constexpr int kPitchBend = 7;
constexpr int kReverse = 8;
constexpr int kScratch = 9;
} // namespace VelmoraChangeKind

struct VelmoraControllerUse {
    enum Action : uint8_t {
        NoAction,
        // Only a readiness flag for the recorder: no sampler change.
        RecReadyOn,
        RecReadyOff,
        // The actions below change what the next note does; they go
        // through the GUI thread and every message after them waits.
        EndRec,
        StartRec,
        PrevSound,
        NextSound,
    };

    Action action = NoAction;
    // A change of the controller's own ahead of the plain one (0: none).
    int changeKind = 0;
    int changeValue = 0;
    // Also a plain controller change with the message's value, last.
    bool plain = true;

    // The message must take the queued road.
    constexpr bool queued() const { return action >= EndRec; }
};

constexpr VelmoraControllerUse velmoraControllerUse(int controller, int value)
{
    using K = VelmoraControllerUse;
    switch (controller) {
    case 122:
        return {value == 0 ? K::RecReadyOn : value == 1 ? K::RecReadyOff : K::NoAction, 0, 0, false};
    case 123:
        return {value == 0 ? K::EndRec : K::StartRec, 0, 0, true};
    case 124:
        return {K::NoAction, VelmoraChangeKind::kScratch, value, true};
    case 125:
        return {K::NoAction, VelmoraChangeKind::kSpeedDown, value, true};
    case 126:
        return {K::NoAction, VelmoraChangeKind::kSpeedUp, value, true};
    case 127:
        switch (value) {
        case 1:
            return {K::PrevSound, 0, 0, true};
        case 2:
            return {K::NextSound, 0, 0, true};
        case 3:
            return {K::NoAction, VelmoraChangeKind::kReverse, 1, true};
        case 4:
            return {K::NoAction, VelmoraChangeKind::kReverse, 0, true};
        default:
            return {};
        }
    default:
        return {};
    }
}
