#pragma once
// The arithmetic of the sample-layer editors: what a drag does to a row of
// the layer view, which marker a press on the waveform picks, where a marker
// is drawn, the loop cycle, the row texts and the scroll limits. Pure
// functions on numbers and map rows, shared by the desktop widget and the
// touch sampler page; the two differ only in their Params.
//
// Thread contract: none of these touch shared state; call them from any
// thread (the editors call them on the GUI thread).

#include "sound/VelmoraSamplerTypes.h"

#include <QString>

#include <optional>

namespace VelmoraLayerEdit {

// Pixels of pointer travel per unit of pitch (1 Hz or 1 semitone) and per
// marker step.
constexpr double kPixelsPerStep = 15.0;
// Pointer pixels per 1/127 of sample volume is 5 (0.2 steps per pixel).
constexpr double kVolumeStepsPerPixel = 0.2;
// The shortest loop the drags leave, in frames (shorter only when the
// sample itself is).
constexpr int kMinLoopFrames = 100;
// Base-frequency range of the pitch drag, Hz.
constexpr double kMinBaseFrequency = 1.0;
constexpr double kMaxBaseFrequency = 20000.0;
constexpr int kMaxNote = 127;
// Rows the scroll bar leaves in view at its end.
constexpr int kBarRowsAtEnd = 3;

enum class Marker { None, LoopStart, LoopEnd, Start };

// How a press exactly between two markers is decided.
enum class TieRule {
    // A or B wins a tie with Start; A against B starts nothing.
    LoopMarkersWin,
    // Any tie starts nothing.
    NoneOnTie
};

// What differs between the two editors. Horizontal spans are given as a
// fraction of the widget width plus a length in design units (multiplied by
// the geometry's scaleX).
struct Params {
    TieRule ties;
    int markerFrames;      // frames per 15 px of marker drag
    int markerFramesShift; // the same while Shift is held
    // The span the frame under the pointer is measured against.
    double pointerLeftUnits;
    double pointerWidthFraction;
    double pointerWidthUnits;
    // The span the markers are drawn across.
    double markerLeftUnits;
    double markerWidthFraction;
    double markerWidthUnits;
    int rowsPerPage;
    int dragScrollMax; // highest first row of a scroll drag
    bool volumeDrag;
};

// The desktop sample-layer widget.
const Params& desktop();
// The touch sampler page.
const Params& touch();

// A horizontal span in widget pixels.
struct Span {
    double left = 0.0;
    double width = 0.0;
};

Span pointerSpan(const Params& p, int widgetWidth, float scaleX);
Span markerSpan(const Params& p, int widgetWidth, float scaleX);

// A double truncated toward zero into int, saturating at the int range; NaN
// gives 0. Every position and value of the editors goes through it, so
// nothing a file holds can overflow a conversion.
int truncInt(double v);

// The frame of a sample of `frameCount` frames under pointer x; none for an
// empty sample or a span without width.
std::optional<int> frameUnderPointer(double x, int frameCount, const Span& span);
// The x of a marker at frame `position`; none for an empty sample or a span
// without width.
std::optional<int> markerX(int position, int frameCount, const Span& span);
// The marker a press at `frame` on the row's waveform starts dragging.
Marker chooseMarker(TieRule ties, int frame, const VelmoraLayerMapRow& row);

int markerSpeed(const Params& p, bool shiftHeld);

// The drags. `saved*` are the row's values at the press; dy is upward
// positive (press y minus pointer y), dx rightward positive.
// Mode 0 moves the base frequency within 1..20000 Hz, mode 1 the note within
// 0..127; other modes change nothing.
void dragPitch(VelmoraLayerMapRow& row, int mode, double savedBase, int savedNote, double dy);
// Volume in 0..1; savedVolume is volumeSteps() of the volume at the press.
void dragVolume(VelmoraLayerMapRow& row, int savedVolume, double dy);
// Loop start: at most loopEnd - 100, never below 0.
void dragLoopStart(VelmoraLayerMapRow& row, int savedLoopStart, double dx, int speed);
// Loop end: at least loopStart + 100, and within the sample (an end past the
// last frame becomes the last frame, which wins over the minimum length).
void dragLoopEnd(VelmoraLayerMapRow& row, int savedLoopEnd, double dx, int speed, int frameCount);
// Start: within 0..frameCount - 1.
void dragStart(VelmoraLayerMapRow& row, int savedStart, double dx, int speed, int frameCount);

// The volume as shown and saved at a press: trunc(volume x 127).
int volumeSteps(float volume);

// The loop mode after a press on it: 0 -> 1 -> 2 -> 3 -> 0; values above 3
// go to 0.
int nextLoop(int loop);
// "None", "Forward", "Backward", "BackForth"; empty for other values.
QString loopName(int loop);
// "Loop: " and the name.
QString loopText(int loop);
// Mode 0 "Base Frequency: 440", mode 1 "MIDI Note: 60 (C4)", otherwise empty.
QString pitchText(const VelmoraLayerMapRow& row, int mode);
// "Vol " and volumeSteps().
QString volumeText(float volume);

// Slots a page shows: min(rows, rowsPerPage).
int visibleRows(const Params& p, int rowCount);
// One row per wheel notch: delta > 0 up, < 0 down, within
// 0..max(0, rows - rowsPerPage); 0 keeps the row.
int wheelScroll(const Params& p, int firstRow, int delta, int rowCount);
// The scroll bar: pointer y over the height gives the first row in
// 0..rows - 3 (0 with 3 rows or fewer); none for a height of 0.
std::optional<int> barScroll(double y, int height, int rowCount);
// The touch drag: the saved first row plus one row per 15 px of downward
// travel, within 0..dragScrollMax.
int dragScroll(const Params& p, int savedFirstRow, double dyDown);

} // namespace VelmoraLayerEdit
