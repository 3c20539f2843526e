#pragma once
// A MIDI input on the program's shared JACK client (platform/JackClient.h).
//
// It lists the MIDI sources of the other clients ("client:port"), registers
// its own port in the shared client when it opens and connects the source
// to it. On the process thread it reads the period's events, puts SysEx
// split over several events back together, filters what ignoreTypes() says,
// offers each message to the real-time intake when the delivery queue has
// room for it, and queues it for its "velmora-midi" delivery thread, which
// calls the `handled` callback or the input's callback in arrival order.
// Messages the queue could not take are counted and logged from the
// delivery thread.
//
// The shared client is held from the first listing or opening until
// closePort() or destruction.

#include "platform/MidiIO.h"

#include <memory>

namespace vplat {

std::unique_ptr<MidiIn> makeJackMidiIn();

} // namespace vplat
