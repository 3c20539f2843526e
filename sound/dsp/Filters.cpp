/*
 * Runs two recursive audio filters, one sample per call, on records the caller owns: a
 * second-order high-pass and a low-pass made of two second-order sections in series. A set call
 * derives the high-pass coefficients at once, and they must exist before its first sample. The
 * low-pass is usable straight after creation; its ordinary set call only stores a target, and the
 * process call then moves the cutoff there in steps, recomputing the coefficients on the way.
 */
#include "sound/dsp/Filters.h"

#include "sound/dsp/Denormal.h"

#include <cmath>

void InitBiQuadHipass(BiQuadHipass* rec)
{
    // Clears only the sample history; the coefficients keep whatever they held.
    rec->x1 = rec->x2 = rec->y1 = rec->y2 = 0.0f;
}

void SetBiQuadHipass(BiQuadHipass* rec, float frequency, float bandwidth, double rate)
{
    const float omega = float(2.0 * M_PI * double(frequency) / rate);
    const float s = std::sin(omega);
    const float c = std::cos(omega);
    // Divides by s, so the frequency must lie strictly between 0 and half the rate.
    const float alpha = s * std::sinh(float(M_LN2) / 2.0f * bandwidth * omega / s);
    const float k = 1.0f / (1.0f + alpha);
    rec->b0 = 0.5f * (1.0f + c) * k;
    // b0 + b1 + b2 is zero, which is what removes a constant input.
    rec->b1 = -(1.0f + c) * k;
    rec->b2 = rec->b0;
    rec->c1 = 2.0f * c * k;
    rec->c2 = (alpha - 1.0f) * k;
}

float ProcessBiQuadHipass(BiQuadHipass* rec, float x)
{
    float y = rec->b0 * x + rec->b1 * rec->x1 + rec->b2 * rec->x2 + rec->c1 * rec->y1
              + rec->c2 * rec->y2;
    // Flushed before it is stored, so the feedback terms never pick up a denormal.
    y = vdsp::flushDenormal(y);
    rec->x2 = rec->x1;
    rec->x1 = x;
    rec->y2 = rec->y1;
    rec->y1 = y;
    return y;
}

namespace {

constexpr float kSection1Damping = 0.765367f;
constexpr float kSection2Damping = 1.847759f;

void computeLopass(ButterworthLopass* rec, float fc, float q)
{
    // Written so that a NaN cutoff falls to the minimum instead of poisoning
    // the filter state for good.
    if (!(fc >= rec->minCutoff))
        fc = rec->minCutoff;
    else if (fc > rec->maxCutoff)
        fc = rec->maxCutoff;
    if (!(q >= 0.0f))
        q = 0.0f;
    else if (q > 1.0f)
        q = 1.0f;

    // The cutoff limits keep the tangent's argument between 0 and 0.45 pi, so wa is never zero and
    // stays clear of the pole at pi / 2.
    const float wa = rec->fs2 * std::tan(fc * rec->piOverFs);
    const float t = 1.0f / (wa * wa);
    const float b = rec->fs4Squared * t + 1.0f;
    // Resonance 1 makes this factor 7, which shrinks e1 and e2 and brings both a2 values closer to
    // 1, so the sections ring longer.
    const float damping = (1.0f + 6.0f * q) * wa;

    const float e1 = rec->fs2 * kSection1Damping / damping;
    const float d1 = 1.0f / (b + e1);
    rec->a1First = (2.0f - rec->fs8Squared * t) * d1;
    rec->a2First = (b - e1) * d1;

    const float e2 = rec->fs2 * kSection2Damping / damping;
    const float d2 = 1.0f / (b + e2);
    rec->a1Second = (2.0f - rec->fs8Squared * t) * d2;
    rec->a2Second = (b - e2) * d2;

    // Each normalised section has unity gain at DC; this makes the cascade
    // 0.5 there.
    rec->gain = 0.5f * d1 * d2;
}

} // namespace

void CreateButterworthLopass(ButterworthLopass* rec, float fs)
{
    rec->w1First = rec->w2First = rec->w1Second = rec->w2Second = 0.0f;
    rec->fs = fs;
    rec->fs4Squared = 4.0f * fs * fs;
    rec->fs8Squared = 8.0f * fs * fs;
    rec->fs2 = 2.0f * fs;
    rec->piOverFs = float(M_PI) / fs;
    rec->minCutoff = 30.0f;
    rec->maxCutoff = 0.45f * fs;
    rec->updateCounter = 0;
    rec->updateInterval = 3;
    rec->glideStep = 5;
    rec->resonance = 0.0f;
    rec->currentCutoff = 22050.0f;
    rec->targetCutoff = 22050.0f;
    rec->glidePending = 0;
    computeLopass(rec, std::fmin(rec->maxCutoff, 22050.0f), 0.0f);
}

void SetButterworthLopass(ButterworthLopass* rec, float cutoff, float resonance)
{
    // Resonance does not glide: the next coefficient update uses it in full.
    rec->resonance = resonance;
    rec->targetCutoff = cutoff;
    rec->glidePending = 1;
}

void SetButterworthLopassNOW(ButterworthLopass* rec, float cutoff, float resonance)
{
    rec->resonance = resonance;
    rec->targetCutoff = cutoff;
    rec->currentCutoff = cutoff;
    rec->glidePending = 0;
    // The section state is kept, so the filter continues from its past samples.
    computeLopass(rec, rec->currentCutoff, rec->resonance);
}

void CalculateButterworthLopass(ButterworthLopass* rec)
{
    const float step = float(rec->glideStep);
    if (rec->currentCutoff > rec->targetCutoff) {
        rec->currentCutoff -= step;
        if (rec->targetCutoff >= rec->currentCutoff) {
            rec->currentCutoff = rec->targetCutoff;
            rec->glidePending = 0;
        }
    } else if (rec->targetCutoff > rec->currentCutoff) {
        rec->currentCutoff += step;
        // Landing on the target ends the glide: from 1000 to 1012 Hz in steps of 5 gives 1005,
        // 1010, then 1015 cut back to 1012.
        if (rec->currentCutoff >= rec->targetCutoff) {
            rec->currentCutoff = rec->targetCutoff;
            rec->glidePending = 0;
        }
    }
    computeLopass(rec, rec->currentCutoff, rec->resonance);
}

float ProcessButterworthLopass(ButterworthLopass* rec, float x)
{
    const float y = butterworthLopassSections(x, rec->gain, rec->a1First, rec->a2First,
                                              rec->a1Second, rec->a2Second, rec->w1First,
                                              rec->w2First, rec->w1Second, rec->w2Second);

    // The counter restarts at every multiple of the interval, which keeps the
    // every-third-sample rhythm and cannot overflow however long a voice runs.
    rec->updateCounter += 1;
    // Runs after y is computed, so new coefficients first affect the next sample.
    if (rec->updateCounter >= rec->updateInterval) {
        rec->updateCounter = 0;
        if (rec->glidePending)
            CalculateButterworthLopass(rec);
    }
    return y;
}
