/*
 * Turns pointer positions and travel into edits of a sample-layer row (markers, pitch, note,
 * volume) and scroll positions, and builds the texts that show them. The functions keep no state:
 * the caller holds the values from the press and passes the total travel on every move, so
 * rounding does not add up during a drag. A Span, built from the desktop or touch parameters,
 * links pixels to frames in both directions. Results pass through truncInt, so extreme travel
 * saturates instead of overflowing.
 */
#include "sound/VelmoraLayerEdit.h"

#include "core/Scales.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace VelmoraLayerEdit {

namespace {

// The desktop measures and draws across the left nine tenths of the widget;
// its pointer formula subtracts one design unit (s) on the way, which the
// drawing does not.
const Params kDesktop = {
    TieRule::LoopMarkersWin,
    500,
    4000,
    1.0, 0.9, 0.0,
    0.0, 0.9, 0.0,
    4,
    99,
    true,
};

// The touch page's sample area spans design units 20 to 660.
const Params kTouch = {
    TieRule::NoneOnTie,
    500,
    500,
    20.0, 0.0, 640.0,
    20.0, 0.0, 640.0,
    5,
    99,
    false,
};

Span span(int widgetWidth, float scaleX, double leftUnits, double widthFraction, double widthUnits)
{
    // Each product is rounded to float before it is widened; pure double arithmetic could shift a
    // truncated frame or pixel by one.
    Span s;
    s.left = double(float(leftUnits) * scaleX);
    s.width = double(float(widthFraction * widgetWidth)) + double(float(widthUnits) * scaleX);
    return s;
}

} // namespace

const Params& desktop() { return kDesktop; }
const Params& touch() { return kTouch; }

Span pointerSpan(const Params& p, int widgetWidth, float scaleX)
{
    return span(widgetWidth, scaleX, p.pointerLeftUnits, p.pointerWidthFraction, p.pointerWidthUnits);
}

Span markerSpan(const Params& p, int widgetWidth, float scaleX)
{
    return span(widgetWidth, scaleX, p.markerLeftUnits, p.markerWidthFraction, p.markerWidthUnits);
}

int truncInt(double v)
{
    // NaN must go first: it fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

std::optional<int> frameUnderPointer(double x, int frameCount, const Span& span)
{
    if (frameCount <= 0 || !(span.width > 0.0))
        return std::nullopt;
    // With left 20, width 640 and 1000 frames, x = 340.7 gives 320 * 1000 / 640 = frame 500. The
    // result is not clamped, so a pointer left of the span gives a negative frame.
    return truncInt(double(frameCount) * (double(truncInt(x)) - span.left) / span.width);
}

std::optional<int> markerX(int position, int frameCount, const Span& span)
{
    if (frameCount <= 0 || !(span.width > 0.0))
        return std::nullopt;
    // The offset is truncated before the left edge is added, and the sum again: frame 500 of 1000
    // over width 640 gives 320, plus 20 is 340.
    return truncInt(double(truncInt(double(position) * span.width / double(frameCount))) + span.left);
}

Marker chooseMarker(TieRule ties, int frame, const VelmoraLayerMapRow& row)
{
    // Widened to 64 bits because the difference of two ints can overflow.
    const int64_t dA = std::llabs(int64_t(frame) - row.loop.loopStart);
    const int64_t dB = std::llabs(int64_t(frame) - row.loop.loopEnd);
    const int64_t dS = std::llabs(int64_t(frame) - row.start);
    if (ties == TieRule::LoopMarkersWin) {
        // Start loses a tie with a loop marker: distances 10, 400 and 10 choose LoopStart. Two
        // loop markers equally near cancel each other.
        if (dA < dB && dA <= dS)
            return Marker::LoopStart;
        if (dB < dA && dB <= dS)
            return Marker::LoopEnd;
        if (dS < dA && dS <= dB)
            return Marker::Start;
        return Marker::None;
    }
    // Strict on both sides, so the same 10, 400, 10 chooses nothing.
    if (dA < dB && dA < dS)
        return Marker::LoopStart;
    if (dB < dA && dB < dS)
        return Marker::LoopEnd;
    if (dS < dA && dS < dB)
        return Marker::Start;
    return Marker::None;
}

int markerSpeed(const Params& p, bool shiftHeld)
{
    return shiftHeld ? p.markerFramesShift : p.markerFrames;
}

void dragPitch(VelmoraLayerMapRow& row, int mode, double savedBase, int savedNote, double dy)
{
    if (mode == VelmoraSamplerModePitched) {
        const double f = std::max(savedBase + dy / kPixelsPerStep, kMinBaseFrequency);
        row.baseFrequency = std::min(f, kMaxBaseFrequency);
    } else if (mode == VelmoraSamplerModeOneShot) {
        // Truncating the sum makes the directions differ: from note 60, half a step up stays at
        // 60, half a step down gives 59.
        const double n = std::trunc(double(savedNote) + dy / kPixelsPerStep);
        row.note = truncInt(std::min(std::max(n, 0.0), double(kMaxNote)));
    }
}

void dragVolume(VelmoraLayerMapRow& row, int savedVolume, double dy)
{
    // savedVolume counts in steps of 0 to 127, while the row stores a fraction of 1.
    const double v = std::max(0.0, (double(savedVolume) + kVolumeStepsPerPixel * dy) / 127.0);
    row.volume = float(std::min(v, 1.0));
}

namespace {
double travel(int saved, double dx, int speed)
{
    return std::trunc(dx / kPixelsPerStep * double(speed) + double(saved));
}
} // namespace

void dragLoopStart(VelmoraLayerMapRow& row, int savedLoopStart, double dx, int speed)
{
    double v = travel(savedLoopStart, dx, speed);
    // The gap to the loop end is applied before the floor, so zero wins when the loop end lies too
    // near the beginning.
    v = std::min(v, double(row.loop.loopEnd) - kMinLoopFrames);
    row.loop.loopStart = truncInt(std::max(v, 0.0));
}

void dragLoopEnd(VelmoraLayerMapRow& row, int savedLoopEnd, double dx, int speed, int frameCount)
{
    const double last = double(frameCount) - 1.0;
    double v = travel(savedLoopEnd, dx, speed);
    if (v > double(frameCount))
        v = last;
    v = std::max(v, double(row.loop.loopStart) + kMinLoopFrames);
    // Keeping the minimum gap can push the end past the sample, so the limit is tested again and
    // wins over the gap.
    if (v > double(frameCount))
        v = last;
    row.loop.loopEnd = truncInt(v);
}

void dragStart(VelmoraLayerMapRow& row, int savedStart, double dx, int speed, int frameCount)
{
    double v = travel(savedStart, dx, speed);
    // The floor comes last, so an empty sample gives 0, not -1.
    v = std::min(v, double(frameCount) - 1.0);
    row.start = truncInt(std::max(v, 0.0));
}

int volumeSteps(float volume)
{
    // Truncates: 0.5 gives 63.5 and shows 63.
    return truncInt(double(volume * 127.0f));
}

int nextLoop(int loop)
{
    return loop >= 3 ? 0 : loop + 1;
}

QString loopName(int loop)
{
    switch (loop) {
    case 0: return QStringLiteral("None");
    case 1: return QStringLiteral("Forward");
    case 2: return QStringLiteral("Backward");
    case 3: return QStringLiteral("BackForth");
    default: return QString();
    }
}

QString loopText(int loop)
{
    return QStringLiteral("Loop: ") + loopName(loop);
}

QString pitchText(const VelmoraLayerMapRow& row, int mode)
{
    if (mode == VelmoraSamplerModePitched)
        return QStringLiteral("Base Frequency: ") + QString::number(row.baseFrequency, 'g', 6);
    // The octave number follows from the note: 60 / 12 - 1 = 4.
    if (mode == VelmoraSamplerModeOneShot)
        return QStringLiteral("MIDI Note: ") + QString::number(row.note) + QStringLiteral(" (") +
               Scales::NoteToName(row.note) + QString::number(row.note / 12 - 1) + QStringLiteral(")");
    return QString();
}

QString volumeText(float volume)
{
    return QStringLiteral("Vol ") + QString::number(volumeSteps(volume));
}

int visibleRows(const Params& p, int rowCount)
{
    return std::max(0, std::min(rowCount, p.rowsPerPage));
}

int wheelScroll(const Params& p, int firstRow, int delta, int rowCount)
{
    // A row beyond the limit (the bar reaches one further) stays put.
    if (delta > 0 && firstRow > 0)
        return firstRow - 1;
    // Stops while a full page is still in view: 10 rows at 4 per page end at first row 6.
    if (delta < 0 && firstRow < std::max(0, rowCount - p.rowsPerPage))
        return firstRow + 1;
    return firstRow;
}

std::optional<int> barScroll(double y, int height, int rowCount)
{
    if (height <= 0)
        return std::nullopt;
    const int m = rowCount - kBarRowsAtEnd;
    if (m <= 0)
        return 0;
    const double f = std::max(0.0, y / double(height));
    // A pointer above the bar gives 0, one below it gives m.
    return std::min(std::max(truncInt(f * m), 0), m);
}

int dragScroll(const Params& p, int savedFirstRow, double dyDown)
{
    const double v = std::trunc(double(savedFirstRow) + dyDown / kPixelsPerStep);
    // The upper bound is the fixed one from the parameters, whatever the row count.
    return truncInt(std::min(std::max(v, 0.0), double(p.dragScrollMax)));
}

} // namespace VelmoraLayerEdit
