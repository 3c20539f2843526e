#pragma once
// The drags a sample-layer editor starts on its selected row: the pitch
// (from the pitch zone) and one marker (from the waveform), each measured
// from the row's values at the press, and what their release reports. Shared
// by the touch sampler page and the desktop sample-layer widget; header only.
//
// Thread contract: none; the editors use it on the GUI thread.

#include "sound/VelmoraLayerEdit.h"
#include "sound/VelmoraSamplerTypes.h"

#include <cstdint>

struct VelmoraLayerDrags {
    void pressPitch(const VelmoraLayerMapRow& row)
    {
        pitch = true;
        savedBase = row.baseFrequency;
        savedNote = row.note;
    }

    // Starts dragging `which` from the row's marker positions; None starts
    // nothing.
    void pressMarker(VelmoraLayerEdit::Marker which, const VelmoraLayerMapRow& row)
    {
        if (which == VelmoraLayerEdit::Marker::None)
            return;
        loopStart = which == VelmoraLayerEdit::Marker::LoopStart;
        loopEnd = which == VelmoraLayerEdit::Marker::LoopEnd;
        start = which == VelmoraLayerEdit::Marker::Start;
        savedLoopStart = row.loop.loopStart;
        savedLoopEnd = row.loop.loopEnd;
        savedStart = row.start;
    }

    bool marker() const { return loopStart || loopEnd || start; }

    // dy: upward travel since the press, pixels.
    void dragPitch(VelmoraLayerMapRow& row, int mode, double dy) const
    {
        if (pitch)
            VelmoraLayerEdit::dragPitch(row, mode, savedBase, savedNote, dy);
    }

    // dx: rightward travel since the press, pixels; frameCount the sample's.
    void dragMarker(VelmoraLayerMapRow& row, double dx, int speed, int frameCount) const
    {
        if (loopStart)
            VelmoraLayerEdit::dragLoopStart(row, savedLoopStart, dx, speed);
        if (loopEnd)
            VelmoraLayerEdit::dragLoopEnd(row, savedLoopEnd, dx, speed, frameCount);
        if (start)
            VelmoraLayerEdit::dragStart(row, savedStart, dx, speed, frameCount);
    }

    // Ends the drags; the number of changes the editor reports: one for the
    // pitch and one for a marker, each only if it was being dragged.
    int release()
    {
        int changes = 0;
        if (pitch) {
            pitch = false;
            ++changes;
        }
        if (marker()) {
            loopStart = loopEnd = start = false;
            ++changes;
        }
        return changes;
    }

    bool pitch = false;
    double savedBase = 0.0;
    int32_t savedNote = 0;
    bool loopStart = false;
    bool loopEnd = false;
    bool start = false;
    int32_t savedLoopStart = 0;
    int32_t savedLoopEnd = 0;
    int32_t savedStart = 0;
};
