#pragma once
// Where the device's notes and controllers can go straight from the thread
// that decodes them, ahead of the GUI thread's queue.
//
// Two ways in:
// - the delivery thread (roadPlay, roadStop, roadChange), with the engine's
//   deliveries serialised. Each call must not wait; it returns false when it
//   cannot take the message now, which then travels as the engine's signal
//   (MidiPlay, MidiStop, MidiChange) instead.
// - the input's real-time thread (soundNow), before the message is queued
//   for delivery, so that its sound is in the very next render. It gets
//   everything one message asks of the road at once and takes all of it or
//   none; it must not allocate, lock, log or wait. What it leaves in the
//   record comes back, in the message's place among the others, to
//   sounded() on the delivery thread, which tells the rest of the program.

#include <cstddef>
#include <cstdint>

// One thing a message asks of the note road.
struct VelmoraRoadOp {
    enum Kind : uint8_t { Play, Stop, Change };
    Kind kind = Play;
    int channel = 0;
    int number = 0;   // the note, or the controller number of a change
    int value = 0;    // the velocity, or the value of a change
    int changeKind = 0;
};

// What soundNow() leaves for sounded(); only the road reads it.
struct VelmoraRoadRecord {
    alignas(8) unsigned char bytes[64];
};

class VelmoraNoteRoad {
public:
    // A message asks at most this many things of the road.
    static constexpr int kMaxOps = 2;

    virtual ~VelmoraNoteRoad() = default;
    virtual bool roadPlay(int channel, int note, int velocity) = 0;
    virtual bool roadStop(int channel, int note, int velocity) = 0;
    virtual bool roadChange(int channel, int number, int kind, int value) = 0;

    // Real-time thread: sound `count` ops of one message now. False (with
    // nothing done) when the road cannot take them all now.
    virtual bool soundNow(const VelmoraRoadOp* ops, int count, VelmoraRoadRecord& record) noexcept
    {
        (void)ops;
        (void)count;
        (void)record;
        return false;
    }
    // Delivery thread: the message soundNow() took, in its place.
    virtual void sounded(const VelmoraRoadRecord& record) { (void)record; }
};
