#pragma once
// Where the device's notes and controllers can go straight from the thread
// that decodes them, ahead of the GUI thread's queue. Each call runs on the
// delivery thread (with the engine's deliveries serialised) and must not
// wait; it returns false when it cannot take the message now, which then
// travels as the engine's signal (MidiPlay, MidiStop, MidiChange) instead.
class VelmoraNoteRoad {
public:
    virtual ~VelmoraNoteRoad() = default;
    virtual bool roadPlay(int channel, int note, int velocity) = 0;
    virtual bool roadStop(int channel, int note, int velocity) = 0;
    virtual bool roadChange(int channel, int number, int kind, int value) = 0;
};
