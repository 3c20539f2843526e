#pragma once
// One stereo frame of the sound engine. The order is right channel first:
// `first` is the right channel, `second` the left. Every reader and writer of
// frames (voices, effects, instrument files, stems) keeps that order.
//
// This header knows no Qt, so the DSP library can use it.

struct StereoFrame {
    float first = 0.0f;  // right
    float second = 0.0f; // left
};
