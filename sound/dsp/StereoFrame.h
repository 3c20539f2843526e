#pragma once
// One output frame of the sound engine: two 32-bit floats, the right channel
// first. Every frame-based DSP function of this folder takes and returns it.

struct StereoFrame {
    float first = 0.0f;  // right
    float second = 0.0f; // left
};
