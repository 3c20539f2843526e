#include "sound/dsp/FractionalDelay.h"

#include "sound/dsp/Float4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void InitFractionalDelay(FractionalDelay* rec)
{
    std::memset(rec, 0, sizeof *rec);
}

namespace {

// Where a read `d` samples behind write index `w` falls: the four ring slots
// of the Hermite read-out and the fraction between the middle two.
struct DelayTap {
    int im1, i, ip1, ip2;
    float f;
};

inline DelayTap delayTap(int w, float d)
{
    constexpr int n = kFractionalDelayLength;
    // A delay outside the ring would read outside it; the stereo delay's
    // clamp to rate - 1 only holds up to 44100 Hz. (NaN goes to 0 too.)
    if (!(d >= 0.0f))
        d = 0.0f;
    else if (d > float(n - 1))
        d = float(n - 1);

    double r = double(w) - double(d);
    if (r < 0.0)
        r += n;
    // r is never negative here, so the truncation is the floor (and needs no
    // library call).
    int i = int(r);
    DelayTap t;
    t.f = float(r - i);
    // w - d just below zero rounds to n after the wrap: that is slot 0.
    if (i >= n)
        i -= n;
    t.i = i;
    t.im1 = i < 1 ? n - 1 : i - 1;
    t.ip1 = i >= n - 1 ? 0 : i + 1;
    // At i = n - 1 this also lands on slot 0, not on slot 1.
    t.ip2 = i + 2 >= n ? 0 : i + 2;
    return t;
}

inline std::int32_t nextWriteIndex(std::int32_t w)
{
    return w == kFractionalDelayLength - 1 ? 0 : w + 1;
}

// Both lines of the stereo delay side by side, laid out as {line B, line A}.
typedef float LinePair __attribute__((vector_size(8)));

} // namespace

float ProcessFractionalDelay(FractionalDelay* rec, float x, float g, float d)
{
    const int w = rec->writeIndex;
    const DelayTap t = delayTap(w, d);
    const float ym1 = rec->ring[t.im1];
    const float y0 = rec->ring[t.i];
    const float y1 = rec->ring[t.ip1];
    const float y2 = rec->ring[t.ip2];
    const float f = t.f;

    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
    const float out = ((c3 * f + c2) * f + c1) * f + y0;

    rec->ring[w] = g * out + x;
    rec->writeIndex = nextWriteIndex(w);
    return out;
}

void CreateStereoDelay(StereoDelay* rec, double rate)
{
    InitFractionalDelay(&rec->lineB);
    InitFractionalDelay(&rec->lineA);
    rec->rate = rate;
    rec->step = rate / 44100.0;
    const double samples = 200.0 * rate / 1000.0;
    rec->currentA = rec->targetA = samples;
    rec->currentB = rec->targetB = samples;
    rec->feedbackA = 0.2;
    rec->feedbackB = 0.2;
}

void SetStereoDelaySamples(StereoDelay* rec, std::uint32_t delayB, std::uint32_t delayA)
{
    rec->targetB = double(delayB) >= rec->rate ? rec->rate - 1.0 : double(delayB);
    rec->targetA = double(delayA) >= rec->rate ? rec->rate - 1.0 : double(delayA);
}

void SetStereoDelay(StereoDelay* rec, double msB, double feedbackB, double msA, double feedbackA)
{
    rec->targetB = msB * rec->rate / 1000.0;
    rec->targetA = msA * rec->rate / 1000.0;
    rec->feedbackB = feedbackB;
    rec->feedbackA = feedbackA;
}

namespace {

void glide(double& current, double target, double step)
{
    // Two separate tests: a target that is not a whole number of steps away
    // makes the value step over and back within one call.
    if (target > current)
        current += step;
    if (current > target)
        current -= step;
}

} // namespace

StereoFrame ProcessStereoDelay(StereoDelay* rec, StereoFrame frame)
{
    glide(rec->currentA, rec->targetA, rec->step);
    glide(rec->currentB, rec->targetB, rec->step);
    // The two lines' read-outs in one vector: each lane goes through the
    // operations of ProcessFractionalDelay() in the same order.
    FractionalDelay& b = rec->lineB;
    FractionalDelay& a = rec->lineA;
    const int wb = b.writeIndex;
    const int wa = a.writeIndex;
    const DelayTap tb = delayTap(wb, float(rec->currentB));
    const DelayTap ta = delayTap(wa, float(rec->currentA));
    const LinePair ym1 = {b.ring[tb.im1], a.ring[ta.im1]};
    const LinePair y0 = {b.ring[tb.i], a.ring[ta.i]};
    const LinePair y1 = {b.ring[tb.ip1], a.ring[ta.ip1]};
    const LinePair y2 = {b.ring[tb.ip2], a.ring[ta.ip2]};
    const LinePair f = {tb.f, ta.f};

    const LinePair c1 = 0.5f * (y1 - ym1);
    const LinePair c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const LinePair c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
    const LinePair out = ((c3 * f + c2) * f + c1) * f + y0;

    const LinePair g = {float(rec->feedbackB), float(rec->feedbackA)};
    const LinePair x = {frame.second, frame.first};
    const LinePair written = g * out + x;
    b.ring[wb] = written[0];
    a.ring[wa] = written[1];
    b.writeIndex = nextWriteIndex(wb);
    a.writeIndex = nextWriteIndex(wa);
    StereoFrame o;
    o.first = out[1];
    o.second = out[0];
    return o;
}

namespace {

// One line over a run whose taps and writes stay clear of the ring's end and
// of each other (see runIsClear): the `value` of out[j] and the ring as the
// frame form leaves them, the line's input the same value of in[j].
void lineRun(FractionalDelay& line, float d, float g, const StereoFrame* __restrict in,
             StereoFrame* __restrict out, int n, float StereoFrame::*value)
{
    using namespace vdsp;
    const int w = line.writeIndex;
    const DelayTap t = delayTap(w, d);
    const float* __restrict ring = line.ring + t.im1;
    float* __restrict to = line.ring + w;
    constexpr int kPiece = 64;
    float read[kPiece];
    for (int done = 0; done < n; done += kPiece) {
        const int m = std::min(n - done, kPiece);
        const float* r = ring + done;
        int j = 0;
        const Float4 f4 = splat4(t.f);
        for (; j + 4 <= m; j += 4) {
            const Float4 ym1 = load4(r + j);
            const Float4 y0 = load4(r + j + 1);
            const Float4 y1 = load4(r + j + 2);
            const Float4 y2 = load4(r + j + 3);
            const Float4 c1 = 0.5f * (y1 - ym1);
            const Float4 c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
            const Float4 c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
            store4(read + j, ((c3 * f4 + c2) * f4 + c1) * f4 + y0);
        }
        for (; j < m; ++j) {
            const float ym1 = r[j];
            const float y0 = r[j + 1];
            const float y1 = r[j + 2];
            const float y2 = r[j + 3];
            const float c1 = 0.5f * (y1 - ym1);
            const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
            const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
            read[j] = ((c3 * t.f + c2) * t.f + c1) * t.f + y0;
        }
        for (j = 0; j < m; ++j) {
            out[done + j].*value = read[j];
            to[done + j] = g * read[j] + in[done + j].*value;
        }
    }
    line.writeIndex = w + n == kFractionalDelayLength ? 0 : w + n;
}

// True when a run of n frames of the line at delay d reads no slot the same
// run writes, and neither its reads nor its writes pass the ring's end.
bool runIsClear(const FractionalDelay& line, float d, int n)
{
    constexpr int ring = kFractionalDelayLength;
    if (!(d >= float(n + 3) && d <= float(ring - n - 3)))
        return false;
    const int w = line.writeIndex;
    const DelayTap t = delayTap(w, d);
    return w + n <= ring && t.im1 == t.i - 1 && t.i >= 1 && t.i + n + 2 <= ring;
}

} // namespace

void ProcessStereoDelayBlock(StereoDelay* rec, const StereoFrame* in, StereoFrame* out, int count)
{
    const float db = float(rec->currentB);
    const float da = float(rec->currentA);
    if (rec->currentA != rec->targetA || rec->currentB != rec->targetB ||
        !runIsClear(rec->lineB, db, count) || !runIsClear(rec->lineA, da, count)) {
        for (int i = 0; i < count; ++i)
            out[i] = ProcessStereoDelay(rec, in[i]);
        return;
    }
    // Line B serves the second value of a frame, line A the first.
    lineRun(rec->lineB, db, float(rec->feedbackB), in, out, count, &StereoFrame::second);
    lineRun(rec->lineA, da, float(rec->feedbackA), in, out, count, &StereoFrame::first);
}
