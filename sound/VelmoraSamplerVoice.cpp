#include "sound/VelmoraSamplerVoice.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kInv127 = 0.007874016f;
constexpr double kSpeedPerStep = 0.005905511811023622; // 0.75 / 127

// Positions beyond this cannot come from a sample; they only arise from a
// broken base frequency and must not reach an integer conversion.
constexpr double kPositionLimit = 4.0e18;

} // namespace

VelmoraSamplerVoice::VelmoraSamplerVoice(int r) : rate(r)
{
    SetEnvelope(&amp, 2, 20, 20, 0.9f);
    for (ButterworthLopass& lp : lowpasses) {
        CreateButterworthLopass(&lp, float(rate));
        SetButterworthLopass(&lp, 20000.0f, resonance);
    }
}

float VelmoraSamplerVoice::MidiToFreq(int note)
{
    const float exponent = float(note - 69) * 0.083333336f;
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
    auto hermite = [t](float ym1, float y0, float y1, float y2) {
        const float c1 = 0.5f * (y1 - ym1);
        const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
        return y0 + t * (c1 + t * (c2 + t * c3));
    };
    return StereoFrame{hermite(f[a].first, f[b].first, f[c].first, f[d].first),
                       hermite(f[a].second, f[b].second, f[c].second, f[d].second)};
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
    if (cutoff != lastCutoff) {
        lastCutoff = cutoff;
        cutoffHz = float(rate / 2048.0) * std::exp2(10.0f * cutoff);
    }
    for (ButterworthLopass& lp : lowpasses) {
        if (lp.targetCutoff != cutoffHz || lp.currentCutoff != cutoffHz || lp.resonance != resonance)
            SetButterworthLopass(&lp, cutoffHz, resonance);
        else
            lp.glidePending = 0;
    }
    const float f0 = ProcessButterworthLopass(&lowpasses[0], read.first);
    const float f1 = ProcessButterworthLopass(&lowpasses[1], read.second);

    // 10. Envelope and gain.
    const float e = FollowEnvelope(&amp);
    const double g2 = double(currentGain) * double(currentGain);
    StereoFrame out;
    out.first = float(double(f0 * e) * g2);
    out.second = float(double(f1 * e) * g2);
    return out;
}

void VelmoraSamplerVoice::accumulate(const Source& current, const Source& previous, int count,
                                     double* accFirst, double* accSecond)
{
    for (int i = 0; i < count; ++i) {
        if (!playing)
            return;
        const Source& src = stealPending ? previous : current;
        if (!src.present)
            return; // nothing changes until a command does
        const StereoFrame f = output(src.frames, src.frameCount);
        accFirst[i] += double(f.first) * src.volume2;
        accSecond[i] += double(f.second) * src.volume2;
    }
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

float VelmoraSamplerVoice::getPlayNormal() const
{
    const float span = float(loop.loopEnd - loop.loopStart);
    if (span == 0.0f)
        return 0.0f;
    return float((position - loop.loopStart) / span);
}

StereoFrame VelmoraSamplerVoice::Interpolate4PointHermite(const std::vector<StereoFrame>* frames,
                                                          int first, float t)
{
    if (!frames || frames->empty())
        return StereoFrame{};
    return readOut(frames->data(), int(frames->size()), first, t);
}
