#include "sound/VelmoraSamplerVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

constexpr float kInv127 = 0.007874016f;
constexpr double kSpeedPerStep = 0.005905511811023622; // 0.75 / 127

// Positions beyond this cannot come from a sample; they only arise from a
// broken base frequency and must not reach an integer conversion.
constexpr double kPositionLimit = 4.0e18;

// 4-point Hermite between y0 and y1 at t; T is a float or a vector of
// channels (each lane then gets exactly the float result), and t a float or
// a vector of one fraction per lane.
template <typename T, typename S = float>
inline T hermite(T ym1, T y0, T y1, T y2, S t)
{
    const T c1 = 0.5f * (y1 - ym1);
    const T c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const T c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
    return y0 + t * (c1 + t * (c2 + t * c3));
}

// Both channels of a frame in one vector, laid out like StereoFrame.
typedef float FramePair __attribute__((vector_size(8)));
typedef double DoublePair __attribute__((vector_size(16)));
// Two frames.
typedef float Float4 __attribute__((vector_size(16)));

inline FramePair loadPair(const StereoFrame& f)
{
    FramePair p;
    std::memcpy(&p, &f, sizeof p);
    return p;
}

static_assert(sizeof(StereoFrame) == 2 * sizeof(float), "frames lie side by side in a sample");

// Two frames from `f` on, laid out like StereoFrame.
inline Float4 loadFrames(const StereoFrame* f)
{
    Float4 v;
    std::memcpy(&v, f, sizeof v);
    return v;
}

inline bool sameBits(float a, float b)
{
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Step 10 of output() on a filtered frame, times the source's volume
// squared, added into the accumulator's frame.
inline void addFrameTo(double* frame, FramePair filtered, float e, double g2, double volume2)
{
    const FramePair out =
        __builtin_convertvector(__builtin_convertvector(filtered * e, DoublePair) * g2, FramePair);
    DoublePair sum;
    std::memcpy(&sum, frame, sizeof sum);
    sum += __builtin_convertvector(out, DoublePair) * volume2;
    std::memcpy(frame, &sum, sizeof sum);
}

// Frames a forward run can take from `pos` without a test, up to `left`:
// the read-out inside the sample of n frames, no loop end and no sample end
// within reach, one frame's worth of position to spare for the rounding of
// the additions.
inline int clearRun(double pos, double spd, int n, bool loops, double loopEnd, int left)
{
    if (!(spd > 0.0) || !(pos >= 1.0))
        return 0;
    double limit = std::min(double(n) - 2.0, double(n) - spd);
    if (loops)
        limit = std::min(limit, loopEnd - spd);
    limit -= 1.0;
    if (!(pos <= limit))
        return 0;
    const double frames = std::floor((limit - pos) / spd);
    return frames < double(left) ? int(frames) : left;
}

// The read-outs of two frames of a clear run from `pos` in one vector (both
// channels of the first frame, then of the second); `pos` moves on by both.
inline Float4 readTwoFrames(const StereoFrame* frames, double& pos, double spd)
{
    const double next = pos + spd;
    const std::int64_t k0 = std::int64_t(pos);
    const std::int64_t k1 = std::int64_t(next);
    const float t0 = float(pos - double(k0));
    const float t1 = float(next - double(k1));
    // The four neighbours of each frame, two at a time.
    const Float4 a01 = loadFrames(frames + (k0 - 1));
    const Float4 a23 = loadFrames(frames + (k0 + 1));
    const Float4 b01 = loadFrames(frames + (k1 - 1));
    const Float4 b23 = loadFrames(frames + (k1 + 1));
    pos = next + spd;
    return hermite(__builtin_shufflevector(a01, b01, 0, 1, 4, 5),
                   __builtin_shufflevector(a01, b01, 2, 3, 6, 7),
                   __builtin_shufflevector(a23, b23, 0, 1, 4, 5),
                   __builtin_shufflevector(a23, b23, 2, 3, 6, 7), Float4{t0, t0, t1, t1});
}

// The read-out of one frame of a clear run.
inline FramePair readClearFrame(const StereoFrame* frames, double& pos, double spd)
{
    const std::int64_t k = std::int64_t(pos);
    const float t = float(pos - double(k));
    const StereoFrame* f = frames + (k - 1);
    pos += spd;
    return hermite(loadPair(f[0]), loadPair(f[1]), loadPair(f[2]), loadPair(f[3]), t);
}

} // namespace

VelmoraSamplerVoice::VelmoraSamplerVoice(int r) : rate(r)
{
    SetEnvelope(&amp, 2, 20, 20, 0.9f);
    for (ButterworthLopass& lp : lowpasses)
        CreateButterworthLopass(&lp, float(rate));
    SetButterworthLopass(&lowpasses[0], 20000.0f, resonance);
    mirrorLowpass(false);
}

// Both channels are filtered at one cutoff and resonance: the first channel's
// record follows them and works out the coefficients, the second one takes
// its glide state and, when they changed, its coefficients.
void VelmoraSamplerVoice::mirrorLowpass(bool coefficients)
{
    const ButterworthLopass& from = lowpasses[0];
    ButterworthLopass& to = lowpasses[1];
    to.currentCutoff = from.currentCutoff;
    to.targetCutoff = from.targetCutoff;
    to.resonance = from.resonance;
    to.updateCounter = from.updateCounter;
    to.glidePending = from.glidePending;
    if (coefficients) {
        to.a1First = from.a1First;
        to.a2First = from.a2First;
        to.a1Second = from.a1Second;
        to.a2Second = from.a2Second;
        to.gain = from.gain;
    }
}

void VelmoraSamplerVoice::refreshCutoffHz()
{
    if (cutoff != lastCutoff) {
        lastCutoff = cutoff;
        cutoffHz = float(rate / 2048.0) * std::exp2(10.0f * cutoff);
    }
}

bool VelmoraSamplerVoice::lowpassAtCutoff() const
{
    const ButterworthLopass& lp = lowpasses[0];
    return lp.targetCutoff == cutoffHz && lp.currentCutoff == cutoffHz && lp.resonance == resonance;
}

void VelmoraSamplerVoice::followCutoff()
{
    ButterworthLopass& lp = lowpasses[0];
    if (!lowpassAtCutoff())
        SetButterworthLopass(&lp, cutoffHz, resonance);
    else
        lp.glidePending = 0;
}

// The update counter of ProcessButterworthLopass, on the first record; the
// second follows. True when new coefficients came.
bool VelmoraSamplerVoice::advanceLowpass()
{
    ButterworthLopass& lp = lowpasses[0];
    bool recalculated = false;
    lp.updateCounter += 1;
    if (lp.updateCounter >= lp.updateInterval) {
        lp.updateCounter = 0;
        if (lp.glidePending) {
            CalculateButterworthLopass(&lp);
            recalculated = true;
        }
    }
    mirrorLowpass(recalculated);
    return recalculated;
}

float VelmoraSamplerVoice::MidiToFreq(int note)
{
    const float exponent = float(double(note) - 69.0) * 0.083333336f;
    return float(440.0 * std::pow(2.0, double(exponent)));
}

float VelmoraSamplerVoice::BendFactor(int bend)
{
    const float k = float(double(bend) * (1.0 / 32766.0) + 0.75);
    if (std::fabs(k - 1.0f) < 0.0005f)
        return 1.0f;
    return k;
}

void VelmoraSamplerVoice::clearPending()
{
    stealPending = false;
    releasePending = false;
}

void VelmoraSamplerVoice::startPitched(float noteFreq, int velocity, double base,
                                       VelmoraSamplerLoopInfo l, int start, int bend)
{
    oneShot = 0;
    velocityGain = targetGain = currentGain = float(velocity) * kInv127;
    noteFrequency = noteFreq;
    targetFrequency = currentFrequency = BendFactor(bend) * noteFrequency;
    baseFrequency = float(base);
    position = start;
    speed = double(noteFrequency) / double(baseFrequency);
    cutoff = baseCutoff;
    loop = l;
    playing = true;
    backward = false;
    TriggerEnvelope(&amp);
}

void VelmoraSamplerVoice::startOneShot(int velocity, VelmoraSamplerLoopInfo l, int start)
{
    oneShot = 1;
    velocityGain = targetGain = currentGain = float(velocity) * kInv127;
    targetFrequency = currentFrequency = noteFrequency;
    position = start;
    speed = 1.0;
    cutoff = baseCutoff;
    loop = l;
    playing = true;
    backward = false;
    TriggerEnvelope(&amp);
}

void VelmoraSamplerVoice::Play(int note, int velocity, double base, VelmoraSamplerLoopInfo l,
                               int start, int bend)
{
    clearPending();
    currentNote = note;
    startPitched(MidiToFreq(note), velocity, base, l, start, bend);
}

void VelmoraSamplerVoice::Play(float frequency, int velocity, double base,
                               VelmoraSamplerLoopInfo l, int start, int bend)
{
    clearPending();
    startPitched(frequency, velocity, base, l, start, bend);
}

void VelmoraSamplerVoice::Play(int velocity, double)
{
    clearPending();
    oneShot = 1;
    velocityGain = targetGain = currentGain = float(velocity) * kInv127;
    noteFrequency = baseFrequency;
    targetFrequency = currentFrequency = noteFrequency;
    position = restartPosition;
    speed = 1.0;
    cutoff = baseCutoff;
    playing = true;
    backward = false;
    TriggerEnvelope(&amp);
}

void VelmoraSamplerVoice::TriggerSingle(int velocity, VelmoraSamplerLoopInfo l, int start)
{
    clearPending();
    startOneShot(velocity, l, start);
}

void VelmoraSamplerVoice::VoiceStealStart(int note, int velocity, double base,
                                          VelmoraSamplerLoopInfo l, int start, int bend)
{
    DeTriggerEnvelope(&amp);
    stealPending = true;
    releasePending = false;
    pendingOneShot = false;
    pendingNote = note;
    pendingVelocity = velocity;
    pendingBaseFrequency = base;
    pendingLoop = l;
    pendingStart = start;
    pendingBend = bend;
}

void VelmoraSamplerVoice::VoiceStealStart(int velocity, VelmoraSamplerLoopInfo l, int start, int bend)
{
    DeTriggerEnvelope(&amp);
    stealPending = true;
    releasePending = false;
    pendingOneShot = true;
    pendingNote = -1;
    pendingVelocity = velocity;
    pendingLoop = l;
    pendingStart = start;
    pendingBend = bend;
}

void VelmoraSamplerVoice::startPending()
{
    const bool release = releasePending;
    amp.stage = kEnvelopeIdle;
    amp.level = 0.0f;
    clearPending();
    if (pendingOneShot) {
        currentNote = pendingNote;
        startOneShot(pendingVelocity, pendingLoop, pendingStart);
    } else {
        currentNote = pendingNote;
        startPitched(MidiToFreq(pendingNote), pendingVelocity, pendingBaseFrequency, pendingLoop,
                     pendingStart, pendingBend);
    }
    if (release)
        DeTriggerEnvelope(&amp);
}

void VelmoraSamplerVoice::endPlayback()
{
    playing = false;
    position = 0.0;
    speed = 0.0;
}

inline StereoFrame VelmoraSamplerVoice::readOut(const StereoFrame* f, int n, int64_t first, float t)
{
    const int64_t last = int64_t(n) - 1;
    int64_t a, b, c, d;
    if (first >= 0 && first + 3 <= last) {
        a = first;
        b = first + 1;
        c = first + 2;
        d = first + 3;
    } else {
        a = std::clamp<int64_t>(first, 0, last);
        b = std::min<int64_t>(a + 1, last);
        c = std::min<int64_t>(b + 1, last);
        d = std::min<int64_t>(c + 1, last);
    }
    return StereoFrame{hermite(f[a].first, f[b].first, f[c].first, f[d].first, t),
                       hermite(f[a].second, f[b].second, f[c].second, f[d].second, t)};
}

StereoFrame VelmoraSamplerVoice::output(const std::vector<StereoFrame>* frames)
{
    if (!frames)
        return output(nullptr, 0);
    return output(frames->data(), int(frames->size()));
}

StereoFrame VelmoraSamplerVoice::output(const StereoFrame* frames, int n)
{
    // 1. Steal fade, or the gain ramp toward its target.
    if (stealPending) {
        if (currentGain > 0.0f)
            currentGain -= gainStep;
        else
            startPending();
    } else {
        if (currentGain < targetGain)
            currentGain += gainStep;
        if (currentGain > targetGain)
            currentGain -= gainStep;
    }

    // An empty sample, or a position a broken base frequency has driven out
    // of any sample: nothing to read. The voice ends; a queued note starts.
    if (n <= 0 || !frames || !(std::fabs(position) < kPositionLimit)) {
        endPlayback();
        if (stealPending)
            startPending();
        return StereoFrame{};
    }

    // 2. Integer and fractional part of the position.
    const int64_t i = int64_t(position);
    const float t = float(position - double(i));

    // 3. Hermite read-out around i (the neighbours clamp into the sample).
    const StereoFrame read = readOut(frames, n, i - 1, t);

    // 4. Advance.
    if (backward)
        position -= speed;
    else
        position += speed;

    // 5. Loop (the overshoot is dropped).
    if (loop.loop != 0) {
        if (!backward && position >= double(loop.loopEnd))
            position = loop.loopStart;
        else if (backward && position < double(loop.loopStart))
            position = loop.loopEnd;
    }

    // 6. End of the sample. A steal fade that runs out of old sample starts
    // the queued note at once instead of losing it.
    if (!(position < double(n)) || position < 0.0) {
        endPlayback();
        if (stealPending)
            startPending();
    }

    // 7. The envelope has ended.
    if (amp.stage == kEnvelopeIdle && !stealPending)
        playing = false;

    // 8. Pitch glide.
    if (currentFrequency < targetFrequency)
        currentFrequency += frequencyStep;
    if (currentFrequency > targetFrequency)
        currentFrequency -= frequencyStep;
    if (oneShot == 0)
        speed = double(currentFrequency) / double(baseFrequency);

    // 9. Filter. The cutoff in Hz only changes with the controllers; a
    // low-pass already resting at it needs no new target (its coefficients
    // would come out the same).
    refreshCutoffHz();
    followCutoff();
    ButterworthLopass& lp0 = lowpasses[0];
    ButterworthLopass& lp1 = lowpasses[1];
    const float f0 = butterworthLopassSections(read.first, lp0.gain, lp0.a1First, lp0.a2First,
                                               lp0.a1Second, lp0.a2Second, lp0.w1First,
                                               lp0.w2First, lp0.w1Second, lp0.w2Second);
    const float f1 = butterworthLopassSections(read.second, lp0.gain, lp0.a1First, lp0.a2First,
                                               lp0.a1Second, lp0.a2Second, lp1.w1First,
                                               lp1.w2First, lp1.w1Second, lp1.w2Second);
    advanceLowpass();

    // 10. Envelope and gain.
    const float e = FollowEnvelope(&amp);
    const double g2 = double(currentGain) * double(currentGain);
    StereoFrame out;
    out.first = float(double(f0 * e) * g2);
    out.second = float(double(f1 * e) * g2);
    return out;
}

void VelmoraSamplerVoice::accumulate(const Source& current, const Source& previous, int count,
                                     double* acc)
{
    accumulateFrom(current, previous, 0, count, acc);
}

void VelmoraSamplerVoice::accumulateFrom(const Source& current, const Source& previous, int first,
                                         int count, double* acc)
{
    for (int i = first; i < count;) {
        if (!playing)
            return;
        const Source& src = stealPending ? previous : current;
        if (!src.present)
            return; // nothing changes until a command does
        i = renderRun(src, i, count, acc);
    }
}

// The frames of output() with the state that changes every frame (gain,
// position, speed, pitch, envelope, filter memory) in locals, and both
// channels of the read-out and the low-pass in one vector each. Every value
// goes through the operations of output() in the same order, so the result
// is the same to the bit; what only changes on a command (cutoff in Hz, loop,
// direction) is worked out once per run.
int VelmoraSamplerVoice::renderRun(const Source& src, int first, int count, double* acc)
{
    const bool loops = loop.loop != 0;
    if (stealPending) {
        if (backward)
            return loops ? renderRunAs<true, true, true>(src, first, count, acc)
                         : renderRunAs<true, true, false>(src, first, count, acc);
        return loops ? renderRunAs<true, false, true>(src, first, count, acc)
                     : renderRunAs<true, false, false>(src, first, count, acc);
    }
    if (backward)
        return loops ? renderRunAs<false, true, true>(src, first, count, acc)
                     : renderRunAs<false, true, false>(src, first, count, acc);
    return loops ? renderRunAs<false, false, true>(src, first, count, acc)
                 : renderRunAs<false, false, false>(src, first, count, acc);
}

template <bool Fading, bool Backward, bool Loops>
int VelmoraSamplerVoice::renderRunAs(const Source& src, int first, int count, double* acc)
{
    const StereoFrame* const frames = src.frames;
    const int n = src.frameCount;
    const double volume2 = src.volume2;
    auto slowFrame = [&](int i) {
        const StereoFrame f = output(frames, n);
        acc[2 * i] += double(f.first) * volume2;
        acc[2 * i + 1] += double(f.second) * volume2;
        return i + 1;
    };
    if (n <= 0 || !frames)
        return slowFrame(first);

    refreshCutoffHz();

    ButterworthLopass& lp0 = lowpasses[0];
    ButterworthLopass& lp1 = lowpasses[1];
    FramePair w1First = {lp0.w1First, lp1.w1First};
    FramePair w2First = {lp0.w2First, lp1.w2First};
    FramePair w1Second = {lp0.w1Second, lp1.w1Second};
    FramePair w2Second = {lp0.w2Second, lp1.w2Second};
    // One set of coefficients for both channels.
    FramePair gainPair, a1First, a2First, a1Second, a2Second;
    auto loadCoefficients = [&]() {
        gainPair = FramePair{lp0.gain, lp0.gain};
        a1First = FramePair{lp0.a1First, lp0.a1First};
        a2First = FramePair{lp0.a2First, lp0.a2First};
        a1Second = FramePair{lp0.a1Second, lp0.a1Second};
        a2Second = FramePair{lp0.a2Second, lp0.a2Second};
    };
    loadCoefficients();
    std::int32_t counter = lp0.updateCounter;
    const std::int32_t interval = lp0.updateInterval;
    bool filterSteady = false;

    double pos = position;
    double spd = speed;
    float gainNow = currentGain;
    float freq = currentFrequency;
    std::int32_t stage = amp.stage;
    float level = amp.level;
    // The frequency `spd` was last worked out from (none yet: the first
    // frame divides).
    float speedFrequency = 0.0f;
    bool speedKnown = false;

    constexpr bool fading = Fading;
    constexpr bool backward = Backward;
    constexpr bool loops = Loops;
    const bool pitched = oneShot == 0;
    // Only commands change these; as locals they stay in registers across
    // the stores into the accumulator.
    const float gainTarget = targetGain;
    const float gainIncrement = gainStep;
    const float frequencyTarget = targetFrequency;
    const float frequencyIncrement = frequencyStep;
    const double loopStart = double(loop.loopStart);
    const double loopEnd = double(loop.loopEnd);
    const double end = double(n);
    const double base = double(baseFrequency);

    auto store = [&]() {
        position = pos;
        speed = spd;
        currentGain = gainNow;
        currentFrequency = freq;
        amp.stage = stage;
        amp.level = level;
        lp0.w1First = w1First[0];
        lp1.w1First = w1First[1];
        lp0.w2First = w2First[0];
        lp1.w2First = w2First[1];
        lp0.w1Second = w1Second[0];
        lp1.w1Second = w1Second[1];
        lp0.w2Second = w2Second[0];
        lp1.w2Second = w2Second[1];
        lp0.updateCounter = counter;
        lp1.updateCounter = counter;
    };

    // Steps 4 and 5 of output(): the position after a frame at `at`, the
    // overshoot of a loop end dropped.
    auto advanced = [&](double at) {
        double next = backward ? at - spd : at + spd;
        if (loops) {
            if (!backward && next >= loopEnd)
                next = loopStart;
            else if (backward && next < loopStart)
                next = loopEnd;
        }
        return next;
    };
    // Steps 2 and 3 of output(): the read-out around the integer part of a
    // position (not negative, inside the sample's frame count).
    auto readPair = [&](double at) {
        const std::int64_t k = std::int64_t(at);
        const float t = float(at - double(k));
        const std::int64_t a = k - 1;
        if (a >= 0 && a + 3 <= std::int64_t(n) - 1)
            return hermite(loadPair(frames[a]), loadPair(frames[a + 1]), loadPair(frames[a + 2]),
                           loadPair(frames[a + 3]), t);
        const StereoFrame r = readOut(frames, n, a, t);
        return FramePair{r.first, r.second};
    };

    // Frames from..count - 1 of a note at rest (see the loop's end); returns
    // the first frame it could not do, which the loop takes. The position
    // comes in inside the sample, set from a checked advance. In the sustain
    // the envelope's level holds; in the attack and the decay it moves on
    // every frame, and neither stage ends the voice.
    auto steadyFrames = [&](int from, auto sustained) {
        constexpr bool holds = decltype(sustained)::value;
        auto envelope = [&]() {
            return holds ? level : followEnvelopeStep(amp, stage, level);
        };
        double g2 = double(gainNow) * double(gainNow);
        // Step 1 of a frame of the steal fade: false where the gain has run
        // out and the main loop must start the queued note.
        auto fadeStep = [&]() {
            if (!fading)
                return true;
            if (!(gainNow > 0.0f))
                return false;
            gainNow -= gainIncrement;
            g2 = double(gainNow) * double(gainNow);
            return true;
        };
        auto addFrame = [&](int i, FramePair read, float e) {
            const FramePair filtered = butterworthLopassSections(
                read, gainPair, a1First, a2First, a1Second, a2Second, w1First, w2First, w1Second,
                w2Second);
            addFrameTo(acc + 2 * i, filtered, e, g2, volume2);
        };
        auto clearAhead = [&](int left) {
            return backward ? 0 : clearRun(pos, spd, n, loops, loopEnd, left);
        };
        // One frame with every test, as in the main loop; false where that
        // loop must take the frame.
        auto testedFrame = [&](int i) {
            const double next = advanced(pos);
            if (!(next < end) || next < 0.0 || !fadeStep())
                return false;
            const FramePair read = readPair(pos);
            pos = next;
            addFrame(i, read, envelope());
            return true;
        };
        int i = from;
        while (i < count) {
            // Two frames at a time, both read-outs in one vector of four lanes.
            const int run = i + clearAhead(count - i);
            for (; i + 1 < run; i += 2) {
                // A fade takes both frames only while the gain lasts for both.
                if (fading && !(gainNow > 0.0f && gainNow - gainIncrement > 0.0f))
                    break;
                const Float4 read = readTwoFrames(frames, pos, spd);
                fadeStep();
                const float e0 = envelope();
                addFrame(i, __builtin_shufflevector(read, read, 0, 1), e0);
                fadeStep();
                const float e1 = envelope();
                addFrame(i + 1, __builtin_shufflevector(read, read, 2, 3), e1);
            }
            if (i < count && !testedFrame(i))
                break;
            if (i < count)
                ++i;
        }
        const int done = i - from;
        counter = std::int32_t((std::int64_t(counter) + done) % interval);
        return i;
    };

    for (int i = first; i < count; ++i) {
        // Frames that start the queued note, leave the sample or meet a
        // position no sample has go through output().
        if (fading && !(gainNow > 0.0f)) {
            store();
            return slowFrame(i);
        }
        if (!(std::fabs(pos) < kPositionLimit)) {
            store();
            return slowFrame(i);
        }
        const double next = advanced(pos);
        if (!(next < end) || next < 0.0) {
            store();
            return slowFrame(i);
        }

        // 1. Steal fade, or the gain ramp toward its target.
        if (fading) {
            gainNow -= gainIncrement;
        } else {
            if (gainNow < gainTarget)
                gainNow += gainIncrement;
            if (gainNow > gainTarget)
                gainNow -= gainIncrement;
        }

        // 2, 3. Read-out around the integer part of the position.
        const FramePair read = readPair(pos);

        FramePair filtered;

        // 4 - 6. Advance and loop; the end was ruled out above.
        pos = next;

        // 7. The envelope has ended: this is the voice's last frame.
        const bool ended = !fading && stage == kEnvelopeIdle;

        // 8. Pitch glide.
        if (freq < frequencyTarget)
            freq += frequencyIncrement;
        if (freq > frequencyTarget)
            freq -= frequencyIncrement;
        if (pitched && !(speedKnown && sameBits(freq, speedFrequency))) {
            spd = double(freq) / base;
            speedFrequency = freq;
            speedKnown = true;
        }

        // 9. Filter: both channels at once; the glide of the cutoff goes
        // through the filter records, as in output(). Once the low-pass rests
        // at the cutoff with nothing pending, that check changes nothing until
        // a command does, and only the update counter moves.
        if (filterSteady) {
            filtered = butterworthLopassSections(read, gainPair, a1First, a2First, a1Second,
                                                 a2Second, w1First, w2First, w1Second, w2Second);
            if (++counter >= interval)
                counter = 0;
        } else {
            lp0.updateCounter = counter;
            followCutoff();
            filtered = butterworthLopassSections(read, gainPair, a1First, a2First, a1Second,
                                                 a2Second, w1First, w2First, w1Second, w2Second);
            if (advanceLowpass())
                loadCoefficients();
            counter = lp0.updateCounter;
            filterSteady = lowpassAtCutoff() && lp0.glidePending == 0;
        }

        // 10. Envelope and gain.
        const float e = followEnvelopeStep(amp, stage, level);
        addFrameTo(acc + 2 * i, filtered, e, double(gainNow) * double(gainNow), volume2);

        if (ended) {
            playing = false;
            store();
            return i + 1;
        }

        // A note at rest: gain, pitch and filter coefficients stay as they
        // are until a command changes them, so the following frames only move
        // the position, the envelope and the filter memory.
        // A steal fade at rest moves the gain too, and its envelope releases.
        if (filterSteady && (fading || gainNow == gainTarget) && freq == frequencyTarget &&
            (!pitched || speedKnown) && counter >= 0 && counter < interval) {
            if (fading)
                i = steadyFrames(i + 1, std::false_type()) - 1;
            else if (stage == kEnvelopeSustain)
                i = steadyFrames(i + 1, std::true_type()) - 1;
            else if (stage == kEnvelopeAttack || stage == kEnvelopeDecay)
                i = steadyFrames(i + 1, std::false_type()) - 1;
        }
    }
    store();
    return count;
}

bool VelmoraSamplerVoice::restsForPair(const Source& src)
{
    if (!playing || stealPending || backward || !src.present || !src.frames || src.frameCount <= 0)
        return false;
    if (amp.stage != kEnvelopeAttack && amp.stage != kEnvelopeDecay &&
        amp.stage != kEnvelopeSustain)
        return false;
    if (currentGain != targetGain || currentFrequency != targetFrequency)
        return false;
    // A pitched voice's speed follows its frequency from the first frame on.
    if (oneShot == 0 && speed != double(currentFrequency) / double(baseFrequency))
        return false;
    refreshCutoffHz();
    const ButterworthLopass& lp = lowpasses[0];
    return lowpassAtCutoff() && lp.updateCounter >= 0 && lp.updateCounter < lp.updateInterval;
}

bool VelmoraSamplerVoice::accumulatePair(VelmoraSamplerVoice& other, const Source& current,
                                         const Source& previous, const Source& otherCurrent,
                                         const Source& otherPrevious, int count, double* acc)
{
    if (!restsForPair(current) || !other.restsForPair(otherCurrent))
        return false;
    const int run = std::min(
        clearRun(position, speed, current.frameCount, loop.loop != 0, double(loop.loopEnd), count),
        clearRun(other.position, other.speed, otherCurrent.frameCount, other.loop.loop != 0,
                 double(other.loop.loopEnd), count));
    if (run <= 0)
        return false;
    if (amp.stage == kEnvelopeSustain && other.amp.stage == kEnvelopeSustain)
        renderPair<true>(other, current, otherCurrent, run, acc);
    else
        renderPair<false>(other, current, otherCurrent, run, acc);
    if (run < count) {
        accumulateFrom(current, previous, run, count, acc);
        other.accumulateFrom(otherCurrent, otherPrevious, run, count, acc);
    }
    return true;
}

// The frames of two voices at rest, as steadyFrames() of renderRunAs() takes
// them one voice at a time, with the four channels of both low-passes in one
// vector: lanes 0 and 1 are this voice's, 2 and 3 the other's. Each lane goes
// through the operations of its own voice in the same order, and each frame
// of the accumulator gets this voice's value before the other's, as when the
// voices run one after the other.
template <bool BothHold>
void VelmoraSamplerVoice::renderPair(VelmoraSamplerVoice& other, const Source& src,
                                     const Source& otherSrc, int count, double* acc)
{
    typedef double Double4 __attribute__((vector_size(32)));
    ButterworthLopass& a0 = lowpasses[0];
    ButterworthLopass& a1 = lowpasses[1];
    ButterworthLopass& b0 = other.lowpasses[0];
    ButterworthLopass& b1 = other.lowpasses[1];
    Float4 w1First = {a0.w1First, a1.w1First, b0.w1First, b1.w1First};
    Float4 w2First = {a0.w2First, a1.w2First, b0.w2First, b1.w2First};
    Float4 w1Second = {a0.w1Second, a1.w1Second, b0.w1Second, b1.w1Second};
    Float4 w2Second = {a0.w2Second, a1.w2Second, b0.w2Second, b1.w2Second};
    const Float4 gain = {a0.gain, a0.gain, b0.gain, b0.gain};
    const Float4 a1First = {a0.a1First, a0.a1First, b0.a1First, b0.a1First};
    const Float4 a2First = {a0.a2First, a0.a2First, b0.a2First, b0.a2First};
    const Float4 a1Second = {a0.a1Second, a0.a1Second, b0.a1Second, b0.a1Second};
    const Float4 a2Second = {a0.a2Second, a0.a2Second, b0.a2Second, b0.a2Second};
    const double g2a = double(currentGain) * double(currentGain);
    const double g2b = double(other.currentGain) * double(other.currentGain);
    const Double4 g2 = {g2a, g2a, g2b, g2b};
    const Double4 volume2 = {src.volume2, src.volume2, otherSrc.volume2, otherSrc.volume2};

    const StereoFrame* const framesA = src.frames;
    const StereoFrame* const framesB = otherSrc.frames;
    double posA = position;
    double posB = other.position;
    const double spdA = speed;
    const double spdB = other.speed;
    std::int32_t stageA = amp.stage;
    std::int32_t stageB = other.amp.stage;
    float levelA = amp.level;
    float levelB = other.amp.level;

    auto addFrames = [&](int i, Float4 read) {
        const float eA = BothHold ? levelA : followEnvelopeStep(amp, stageA, levelA);
        const float eB = BothHold ? levelB : followEnvelopeStep(other.amp, stageB, levelB);
        const Float4 filtered = butterworthLopassSections(read, gain, a1First, a2First, a1Second,
                                                          a2Second, w1First, w2First, w1Second,
                                                          w2Second);
        const Float4 out = __builtin_convertvector(
            __builtin_convertvector(filtered * Float4{eA, eA, eB, eB}, Double4) * g2, Float4);
        const Double4 add = __builtin_convertvector(out, Double4) * volume2;
        double* frame = acc + 2 * i;
        DoublePair sum;
        std::memcpy(&sum, frame, sizeof sum);
        sum += __builtin_shufflevector(add, add, 0, 1);
        sum += __builtin_shufflevector(add, add, 2, 3);
        std::memcpy(frame, &sum, sizeof sum);
    };
    int i = 0;
    for (; i + 1 < count; i += 2) {
        const Float4 readA = readTwoFrames(framesA, posA, spdA);
        const Float4 readB = readTwoFrames(framesB, posB, spdB);
        addFrames(i, __builtin_shufflevector(readA, readB, 0, 1, 4, 5));
        addFrames(i + 1, __builtin_shufflevector(readA, readB, 2, 3, 6, 7));
    }
    if (i < count) {
        const FramePair readA = readClearFrame(framesA, posA, spdA);
        const FramePair readB = readClearFrame(framesB, posB, spdB);
        addFrames(i, __builtin_shufflevector(readA, readB, 0, 1, 2, 3));
    }

    position = posA;
    other.position = posB;
    amp.stage = stageA;
    amp.level = levelA;
    other.amp.stage = stageB;
    other.amp.level = levelB;
    auto keep = [count](ButterworthLopass& first, ButterworthLopass& second, Float4 w1f,
                        Float4 w2f, Float4 w1s, Float4 w2s, int lane) {
        first.w1First = w1f[lane];
        second.w1First = w1f[lane + 1];
        first.w2First = w2f[lane];
        second.w2First = w2f[lane + 1];
        first.w1Second = w1s[lane];
        second.w1Second = w1s[lane + 1];
        first.w2Second = w2s[lane];
        second.w2Second = w2s[lane + 1];
        // At rest nothing is pending: the cutoff check of every frame would
        // have cleared it.
        first.glidePending = 0;
        first.updateCounter =
            std::int32_t((std::int64_t(first.updateCounter) + count) % first.updateInterval);
    };
    keep(a0, a1, w1First, w2First, w1Second, w2Second, 0);
    keep(b0, b1, w1First, w2First, w1Second, w2Second, 2);
    mirrorLowpass(false);
    other.mirrorLowpass(false);
}

void VelmoraSamplerVoice::Change(int kind, int number, int value)
{
    const float v = float(value) * kInv127;
    const bool pitched = oneShot == 0;
    switch (kind) {
    case 1:
        if (number == 74) {
            cutoff = std::min((pitched ? v : 1.0f - v) * baseCutoff, 1.0f);
        } else if (number == 1) {
            if (wheelMode == VelmoraModwheelLevel)
                targetGain = (1.0f + v) * velocityGain;
            else if (wheelMode == VelmoraModwheelFilter)
                cutoff = std::min((1.0f - v) * baseCutoff, 1.0f);
        }
        break;
    case 2:
        if (pitched)
            targetFrequency = float(1.0f + v * 0.125f) * noteFrequency;
        break;
    case 4:
        if (!pitched)
            speed = 1.0 + double(value) * kSpeedPerStep;
        break;
    case 5:
        if (!pitched)
            speed = 1.0 - double(value) * kSpeedPerStep;
        break;
    case 7:
        if (pitched)
            targetFrequency = BendFactor(value) * noteFrequency;
        break;
    case 8:
        if (!pitched)
            backward = value != 0;
        break;
    case 9:
        if (!pitched) {
            const double x = double(value) / 127.0;
            if (x == 0.5) {
                speed = 0.0;
            } else if (x < 0.5) {
                backward = true;
                speed = 2.5 - 5.0 * x;
            } else {
                backward = false;
                speed = 5.0 * x - 2.5;
            }
        }
        break;
    default:
        break;
    }
}

void VelmoraSamplerVoice::setEnvelope(VelmoraEnvelope e)
{
    envelope = e;
    SetEnvelope(&amp, uint32_t(e.attack), uint32_t(e.decay), uint32_t(e.release), e.sustain);
}

void VelmoraSamplerVoice::setPlayHeadNote(int n)
{
    if (stealPending)
        pendingNote = n;
    else
        currentNote = n;
}

void VelmoraSamplerVoice::Stop()
{
    DeTriggerEnvelope(&amp);
    if (stealPending)
        releasePending = true;
}

void VelmoraSamplerVoice::KillVoice()
{
    DeTriggerEnvelope(&amp);
    playing = false;
    amp.stage = kEnvelopeIdle;
    clearPending();
}

void VelmoraSamplerVoice::clearFilterMemory()
{
    for (ButterworthLopass& lp : lowpasses)
        lp.w1First = lp.w2First = lp.w1Second = lp.w2Second = 0.0f;
}

float VelmoraSamplerVoice::getPlayNormal() const
{
    // In double: loop points come from files and may lie far apart.
    const double span = double(loop.loopEnd) - double(loop.loopStart);
    if (span == 0.0)
        return 0.0f;
    return float((position - double(loop.loopStart)) / span);
}

StereoFrame VelmoraSamplerVoice::Interpolate4PointHermite(const std::vector<StereoFrame>* frames,
                                                          int first, float t)
{
    if (!frames || frames->empty())
        return StereoFrame{};
    return readOut(frames->data(), int(frames->size()), first, t);
}
