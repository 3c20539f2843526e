/*
 * Turns a stereo signal into reverb: both inputs are summed into one scaled mono value, sent
 * through eight parallel combs per channel, added up and passed through four all-passes in series.
 * Process does this frame by frame, processTank in vectorised blocks that stop before the output
 * gains, and processreplace and processmix over strided arrays. They advance the same delay lines
 * and filter states, so calls to them can alternate on one revmodel. Parameters are held in scaled
 * form; update derives the gains from them and copies feedback and damping into the combs, so a
 * changed field reaches the filters only once update has run.
 */
#include "sound/dsp/Reverb.h"

#include "sound/dsp/Denormal.h"
#include "sound/dsp/Float4.h"

#include <algorithm>

using namespace vdsp::reverb;
using vdsp::flushDenormal;
using vdsp::flushDenormal4;
using vdsp::Float4;
using vdsp::load4;
using vdsp::splat4;
using vdsp::store4;

// Leaves bufidx alone, so it belongs before the first process call, while the index is still 0.
void comb::setbuffer(float* buf, int size)
{
    buffer = buf;
    bufsize = size;
}

// Clears the delay line only. filterstore and bufidx keep their values, so with damping on, the
// filter's last value still fades out through the next frames.
void comb::mute()
{
    std::fill(buffer, buffer + bufsize, 0.0f);
}

// The weights sum to 1, so the filter passes a constant level unchanged and only the feedback sets
// how fast it decays. With val 0.2, a stored sample is 0.8 of the line's output plus 0.2 of the
// previous stored one.
void comb::setdamp(float val)
{
    damp1 = val;
    damp2 = 1.0f - val;
}

void allpass::setbuffer(float* buf, int size)
{
    buffer = buf;
    bufsize = size;
}

void allpass::mute()
{
    std::fill(buffer, buffer + bufsize, 0.0f);
}

revmodel::revmodel()
{
    // The order must follow kCombTuning: entry i has to be the array declared with combLengthL(i)
    // floats. Swapping the first two would run a line of 1188 samples over an array of 1116.
    float* combBuffersL[kCombCount] = {bufcombL1, bufcombL2, bufcombL3, bufcombL4,
                                       bufcombL5, bufcombL6, bufcombL7, bufcombL8};
    float* combBuffersR[kCombCount] = {bufcombR1, bufcombR2, bufcombR3, bufcombR4,
                                       bufcombR5, bufcombR6, bufcombR7, bufcombR8};
    float* allpassBuffersL[kAllpassCount] = {bufallpassL1, bufallpassL2, bufallpassL3,
                                             bufallpassL4};
    float* allpassBuffersR[kAllpassCount] = {bufallpassR1, bufallpassR2, bufallpassR3,
                                             bufallpassR4};
    for (int i = 0; i < kCombCount; ++i) {
        combL[i].setbuffer(combBuffersL[i], combLengthL(i));
        combR[i].setbuffer(combBuffersR[i], combLengthR(i));
    }
    for (int i = 0; i < kAllpassCount; ++i) {
        allpassL[i].setbuffer(allpassBuffersL[i], allpassLengthL(i));
        allpassR[i].setbuffer(allpassBuffersR[i], allpassLengthR(i));
        allpassL[i].setfeedback(kAllpassFeedback);
        allpassR[i].setfeedback(kAllpassFeedback);
    }

    // Every field gets its value before the first update reads it.
    gain = kFixedGain;
    roomsize = roomsize1 = 0.0f;
    damp = damp1 = 0.0f;
    wet = wet1 = wet2 = 0.0f;
    dry = 0.0f;
    width = 0.0f;
    mode = kInitialMode;

    // From here the stored values are the scaled ones: wet 1/3 * 3 = 1, room 0.5 * 0.28 + 0.7 =
    // 0.84, damping 0.5 * 0.4 = 0.2.
    setwet(kInitialWet);
    setroomsize(kInitialRoom);
    setdry(kInitialDry);
    setdamp(kInitialDamp);
    setwidth(kInitialWidth);
    setmode(kInitialMode);

    // The sample arrays have no initialisers, so this gives them their first defined contents. It
    // needs the buffers bound and mode below kFreezeMode, or mute would return without clearing.
    mute();
}

// Does nothing while frozen, so the held sound survives.
void revmodel::mute()
{
    if (getmode() >= kFreezeMode)
        return;
    for (int i = 0; i < kCombCount; ++i) {
        combL[i].mute();
        combR[i].mute();
    }
    for (int i = 0; i < kAllpassCount; ++i) {
        allpassL[i].mute();
        allpassR[i].mute();
    }
}

// Writes the fields directly and derives once, where the single setters would each run update. The
// mix lowers one side at a time: at -0.5 dry stays at 2 * 1 = 2 and wet falls to 3 * 0.5 = 1.5; at
// 0.5 dry is 1 and wet is 3.
void revmodel::Setup(float room, float dampValue, float widthValue, float mix, float modeValue)
{
    roomsize = room * kScaleRoom + kOffsetRoom;
    damp = dampValue * kScaleDamp;
    width = widthValue;
    mode = modeValue;
    dry = kScaleDry * std::min(1.0f - mix, 1.0f);
    wet = kScaleWet * std::min(1.0f + mix, 1.0f);
    update();
}

StereoFrame revmodel::Process(StereoFrame in)
{
    // Both channels feed the tank the same mono value; the stereo image comes from the different
    // line lengths of combL and combR.
    const float input = (in.first + in.second) * gain;
    float outA = 0.0f; // first channel of the model: the frame's second value
    float outB = 0.0f;
    for (int i = 0; i < kCombCount; ++i) {
        outA += combL[i].process(input);
        outB += combR[i].process(input);
    }
    for (int i = 0; i < kAllpassCount; ++i) {
        outA = allpassL[i].process(outA);
        outB = allpassR[i].process(outB);
    }
    return mixTank(in, outA, outB, gains());
}

namespace {

// The tank runs over blocks no longer than its shortest comb, so within a
// block each comb slot is read and written once: the reads, the damping
// filters and the writes become three passes over the block. Only the
// damping filter carries state from frame to frame; eight of them run side
// by side so that the processor is never waiting on one.
constexpr int kTankBlock = revmodel::kTankBlock;
// Checking the first channel's lengths is enough, since the second channel's are kStereoSpread
// longer.
static_assert(kTankBlock <= kCombTuning[0] && kTankBlock <= kCombTuning[1] &&
                  kTankBlock <= kCombTuning[2] && kTankBlock <= kCombTuning[3] &&
                  kTankBlock <= kCombTuning[4] && kTankBlock <= kCombTuning[5] &&
                  kTankBlock <= kCombTuning[6] && kTankBlock <= kCombTuning[7],
              "a block never reaches a comb slot twice");

// Calls f(offset, slot, length) for the slots idx .. idx + n - 1 of a ring of
// `size`, split where it wraps.
template <typename F>
inline void forRingSpans(int idx, int size, int n, F f)
{
    // With idx 1000, size 1116 and n 256 the spans are 116 samples at slot 1000, then 140 at slot
    // 0. A ring shorter than n gives more: idx 200, size 225 and n 256 yield 25, 225 and 6.
    for (int done = 0; done < n;) {
        const int length = std::min(n - done, size - idx);
        f(done, idx, length);
        done += length;
        idx += length;
        if (idx >= size)
            idx = 0;
    }
}

// Rows a, b, c, d of a 4 x 4 block become its columns.
inline void transpose4(Float4& a, Float4& b, Float4& c, Float4& d)
{
    // Interleaving pairs first gives t0 = a0 b0 a1 b1 and t2 = c0 d0 c1 d1; joining their low
    // halves makes the new a = a0 b0 c0 d0. Applying the function twice restores the rows.
    const Float4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Float4 t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Float4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

} // namespace

// The eight combs of one channel over one block: their outputs (for the
// caller to add) in out[k], and their buffers and filters advanced as `n`
// calls of comb::process would. The damping filters run four to a vector,
// one comb per lane, frame after frame.
void revmodel::combBlock(comb* c, const float* __restrict input, float (*out)[kTankBlock],
                         float (*store)[kTankBlock], int n)
{
    // All delayed samples of the block are copied out first, because the last pass overwrites
    // these same slots.
    for (int k = 0; k < kCombCount; ++k) {
        float* __restrict o = out[k];
        const float* buffer = c[k].buffer;
        forRingSpans(c[k].bufidx, c[k].bufsize, n, [&](int at, int slot, int length) {
            const float* __restrict from = buffer + slot;
            int j = 0;
            for (; j + 4 <= length; j += 4)
                store4(o + at + j, flushDenormal4(load4(from + j)));
            for (; j < length; ++j)
                o[at + j] = flushDenormal(from[j]);
        });
    }
    // Vector g holds the state and weights of combs 4g to 4g + 3, which is why the comb count must
    // be eight.
    Float4 s[2], d1[2], d2[2];
    for (int g = 0; g < 2; ++g) {
        const comb* q = c + 4 * g;
        s[g] = Float4{q[0].filterstore, q[1].filterstore, q[2].filterstore, q[3].filterstore};
        d1[g] = Float4{q[0].damp1, q[1].damp1, q[2].damp1, q[3].damp1};
        d2[g] = Float4{q[0].damp2, q[1].damp2, q[2].damp2, q[3].damp2};
    }
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        for (int g = 0; g < 2; ++g) {
            Float4 f0 = load4(out[4 * g] + j), f1 = load4(out[4 * g + 1] + j),
                   f2 = load4(out[4 * g + 2] + j), f3 = load4(out[4 * g + 3] + j);
            transpose4(f0, f1, f2, f3); // now frame j + i in f_i, one comb per lane
            // The four steps must stay in this order: t hands each frame's result to the next, as
            // filterstore does between calls of process.
            Float4 t = s[g];
            f0 = t = flushDenormal4(f0 * d2[g] + t * d1[g]);
            f1 = t = flushDenormal4(f1 * d2[g] + t * d1[g]);
            f2 = t = flushDenormal4(f2 * d2[g] + t * d1[g]);
            f3 = t = flushDenormal4(f3 * d2[g] + t * d1[g]);
            s[g] = t;
            transpose4(f0, f1, f2, f3);
            store4(store[4 * g] + j, f0);
            store4(store[4 * g + 1] + j, f1);
            store4(store[4 * g + 2] + j, f2);
            store4(store[4 * g + 3] + j, f3);
        }
    }
    // Unpacks the filter states so the scalar loop can finish the last n % 4 frames. With n = 10
    // the vectors cover frames 0 to 7 and the loop 8 and 9; with n a multiple of 4 these values go
    // straight to filterstore.
    float last[kCombCount];
    for (int g = 0; g < 2; ++g)
        store4(last + 4 * g, s[g]);
    for (int k = 0; k < kCombCount; ++k) {
        comb& ck = c[k];
        float v = last[k];
        for (int i = j; i < n; ++i)
            store[k][i] = v = flushDenormal(out[k][i] * ck.damp2 + v * ck.damp1);
        ck.filterstore = v;
        const float feedback = ck.feedback;
        const float* __restrict st = store[k];
        float* buffer = ck.buffer;
        // bufidx has not moved since the reading pass, so the spans match and each new sample
        // lands in the slot its delayed one came from.
        forRingSpans(ck.bufidx, ck.bufsize, n, [&](int at, int slot, int length) {
            float* __restrict to = buffer + slot;
            const Float4 g = splat4(feedback);
            int i = 0;
            for (; i + 4 <= length; i += 4)
                store4(to + i, load4(input + at + i) + load4(st + at + i) * g);
            for (; i < length; ++i)
                to[i] = input[at + i] + st[at + i] * feedback;
        });
        // Advances only after both passes have used the old index; reaching bufsize exactly gives
        // 0, as in comb::process.
        ck.bufidx = (ck.bufidx + n) % ck.bufsize;
    }
}

// One all-pass over a block in place; every slot is read before it is
// written and nothing else reads it within the span, so each span is one
// pass.
void revmodel::allpassBlock(allpass& p, float* __restrict x, int n)
{
    const float feedback = p.feedback;
    float* buffer = p.buffer;
    // The shortest lines, 225 and 248 samples, are shorter than a full block, so a slot can come
    // round again. Spans run in order, so the later one reads what the earlier one wrote, as
    // single calls would.
    forRingSpans(p.bufidx, p.bufsize, n, [&](int at, int slot, int length) {
        float* __restrict b = buffer + slot;
        float* __restrict v = x + at;
        const Float4 g = splat4(feedback);
        int j = 0;
        for (; j + 4 <= length; j += 4) {
            const Float4 bufout = flushDenormal4(load4(b + j));
            const Float4 in = load4(v + j);
            store4(b + j, in + bufout * g);
            store4(v + j, bufout - in);
        }
        for (; j < length; ++j) {
            const float bufout = flushDenormal(b[j]);
            const float in = v[j];
            b[j] = in + bufout * feedback;
            v[j] = bufout - in;
        }
    });
    // The remainder also covers more than one lap: 200 + 256 = 456 in a line of 225 leaves index
    // 6.
    p.bufidx = int((long(p.bufidx) + n) % p.bufsize);
}

// Splits count into passes of at most kTankBlock frames, with scratch arrays on the stack; 600
// frames run as 256, 256 and 88. A count of zero or less changes nothing.
void revmodel::processTank(const StereoFrame* in, float* outA, float* outB, int count)
{
    static_assert(kCombCount == 8, "the combs of a channel fill two vectors");
    float input[kTankBlock];
    float out[kCombCount][kTankBlock];
    float store[kCombCount][kTankBlock];
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, kTankBlock);
        float* a = outA + done;
        float* b = outB + done;
        for (int j = 0; j < n; ++j) {
            input[j] = (in[done + j].first + in[done + j].second) * gain;
            a[j] = 0.0f;
            b[j] = 0.0f;
        }
        // The combs add into each channel one after another, as in Process.
        for (int side = 0; side < 2; ++side) {
            float* __restrict sum = side == 0 ? a : b;
            // out and store are reused by the second side, so this side's outputs must be summed
            // before the next call.
            combBlock(side == 0 ? combL : combR, input, out, store, n);
            int j = 0;
            for (; j + 4 <= n; j += 4) {
                Float4 v = load4(sum + j);
                for (int k = 0; k < kCombCount; ++k)
                    v += load4(out[k] + j);
                store4(sum + j, v);
            }
            for (; j < n; ++j)
                for (int k = 0; k < kCombCount; ++k)
                    sum[j] += out[k][j];
        }
        // Each stage filters the whole block in place before the next one starts, which matches
        // the frame-by-frame order because a stage depends only on its own line and its input.
        for (int i = 0; i < kAllpassCount; ++i) {
            allpassBlock(allpassL[i], a, n);
            allpassBlock(allpassR[i], b, n);
        }
        done += n;
    }
}

namespace {

// Mix selects at compile time between adding to the outputs and overwriting them.
template <bool Mix>
void processBlock(comb* combL, comb* combR, allpass* allpassL, allpass* allpassR, float gain,
                  float wet1, float wet2, float dry, const float* inputL, const float* inputR,
                  float* outputL, float* outputR, long numsamples, int skip)
{
    while (numsamples-- > 0) {
        const float input = (*inputL + *inputR) * gain;
        float outL = 0.0f;
        float outR = 0.0f;
        for (int i = 0; i < kCombCount; ++i) {
            outL += combL[i].process(input);
            outR += combR[i].process(input);
        }
        for (int i = 0; i < kAllpassCount; ++i) {
            outL = allpassL[i].process(outL);
            outR = allpassR[i].process(outR);
        }
        // Both results are computed before either output is written, so an output may be the same
        // array as an input.
        const float l = outL * wet1 + outR * wet2 + *inputL * dry;
        const float r = outR * wet1 + outL * wet2 + *inputR * dry;
        if (Mix) {
            *outputL += l;
            *outputR += r;
        } else {
            *outputL = l;
            *outputR = r;
        }
        // With skip 2 and the right pointers one float after the left ones, this walks interleaved
        // stereo.
        inputL += skip;
        inputR += skip;
        outputL += skip;
        outputR += skip;
    }
}

} // namespace

void revmodel::processreplace(const float* inputL, const float* inputR, float* outputL,
                              float* outputR, long numsamples, int skip)
{
    processBlock<false>(combL, combR, allpassL, allpassR, gain, wet1, wet2, dry, inputL, inputR,
                        outputL, outputR, numsamples, skip);
}

void revmodel::processmix(const float* inputL, const float* inputR, float* outputL,
                          float* outputR, long numsamples, int skip)
{
    processBlock<true>(combL, combR, allpassL, allpassR, gain, wet1, wet2, dry, inputL, inputR,
                       outputL, outputR, numsamples, skip);
}

// Must follow any change to wet, width, roomsize, damp or mode. wet1 and wet2 always add up to
// wet: width 1 gives wet and 0, keeping the channels apart, and width 0 gives half each, making
// the reverb mono.
void revmodel::update()
{
    wet1 = wet * (width / 2.0f + 0.5f);
    wet2 = wet * (0.5f - width / 2.0f);
    // Freezing closes the tank: no input enters, and with feedback 1 and no damping each comb
    // writes back what it read, so the sound circulates without decay. roomsize and damp keep
    // their settings for when the mode is left.
    if (mode >= kFreezeMode) {
        roomsize1 = 1.0f;
        damp1 = 0.0f;
        gain = 0.0f;
    } else {
        roomsize1 = roomsize;
        damp1 = damp;
        gain = kFixedGain;
    }
    for (int i = 0; i < kCombCount; ++i) {
        combL[i].setfeedback(roomsize1);
        combR[i].setfeedback(roomsize1);
        combL[i].setdamp(damp1);
        combR[i].setdamp(damp1);
    }
}

void revmodel::setroomsize(float value)
{
    roomsize = value * kScaleRoom + kOffsetRoom;
    update();
}

// Inverts the scaling with 1 / 0.28 = 3.5714285 and 0.7 / 0.28 = 2.5, so a stored 0.84 reads back
// as 0.5, within rounding.
float revmodel::getroomsize() const
{
    return roomsize * 3.5714285f - 2.5f;
}

void revmodel::setdamp(float value)
{
    damp = value * kScaleDamp;
    update();
}

float revmodel::getdamp() const
{
    return damp * 2.5f;
}

void revmodel::setwet(float value)
{
    wet = value * kScaleWet;
    update();
}

float revmodel::getwet() const
{
    return wet / kScaleWet;
}

// Needs no update, since nothing is derived from dry.
void revmodel::setdry(float value)
{
    dry = value * kScaleDry;
}

float revmodel::getdry() const
{
    return dry / kScaleDry;
}

void revmodel::setwidth(float value)
{
    width = value;
    update();
}

float revmodel::getwidth() const
{
    return width;
}

void revmodel::setmode(float value)
{
    mode = value;
    update();
}

// Reports the state as 1 or 0, not the value passed to setmode: 0.7 reads back as 1.
float revmodel::getmode() const
{
    return mode >= kFreezeMode ? 1.0f : 0.0f;
}
