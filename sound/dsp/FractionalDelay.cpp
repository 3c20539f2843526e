#include "sound/dsp/FractionalDelay.h"

#include <cmath>
#include <cstring>

void InitFractionalDelay(FractionalDelay* rec)
{
    std::memset(rec, 0, sizeof *rec);
}

float ProcessFractionalDelay(FractionalDelay* rec, float x, float g, float d)
{
    constexpr int n = kFractionalDelayLength;
    // A delay outside the ring would read outside it; the stereo delay's
    // clamp to rate - 1 only holds up to 44100 Hz. (NaN goes to 0 too.)
    if (!(d >= 0.0f))
        d = 0.0f;
    else if (d > float(n - 1))
        d = float(n - 1);

    const int w = rec->writeIndex;
    double r = double(w) - double(d);
    if (r < 0.0)
        r += n;
    int i = int(std::floor(r));
    const float f = float(r - i);
    // w - d just below zero rounds to n after the wrap: that is slot 0.
    if (i >= n)
        i -= n;

    const int im1 = i < 1 ? n - 1 : i - 1;
    const int ip1 = i >= n - 1 ? 0 : i + 1;
    // At i = n - 1 this also lands on slot 0, not on slot 1.
    const int ip2 = i + 2 >= n ? 0 : i + 2;

    const float ym1 = rec->ring[im1];
    const float y0 = rec->ring[i];
    const float y1 = rec->ring[ip1];
    const float y2 = rec->ring[ip2];

    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
    const float out = ((c3 * f + c2) * f + c1) * f + y0;

    rec->ring[w] = g * out + x;
    rec->writeIndex = w == n - 1 ? 0 : w + 1;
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
    StereoFrame out;
    out.second = ProcessFractionalDelay(&rec->lineB, frame.second, float(rec->feedbackB),
                                        float(rec->currentB));
    out.first = ProcessFractionalDelay(&rec->lineA, frame.first, float(rec->feedbackA),
                                       float(rec->currentA));
    return out;
}
