#pragma once
// What the real-time intake's tests share: a rig whose MIDI inputs have a
// real-time thread, and the delivery half run on a thread of its own.

#include "CoreRelaySupport.h"

#include <thread>

namespace coretest {

using Bytes = std::vector<unsigned char>;

inline RigOptions intakeRig()
{
    RigOptions o;
    o.realtimeMidi = true;
    return o;
}

inline vplat::FakeMidiIn* mainInput(CoreRig& r)
{
    return r.midi.inputs().at(0);
}

// Delivers what the input has queued from a thread of its own, as the
// delivery thread does, and returns once it has been decoded.
inline void deliverOnThread(vplat::FakeMidiIn* in)
{
    std::thread t([in] { in->deliverQueued(); });
    t.join();
}

} // namespace coretest
