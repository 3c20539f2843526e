#include "tools/contentgen/SynthVoices.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace contentgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

struct Formants {
    std::array<double, 5> f;
    std::array<double, 5> b;
    double nasal = 0.0; // 0 open vowel, 1 closed lips: upper harmonics damped
};

const Formants kAa{{800, 1150, 2800, 3500, 4950}, {80, 90, 120, 130, 140}, 0.0};
const Formants kEe{{330, 2050, 2850, 3600, 4950}, {60, 100, 120, 150, 200}, 0.0};
const Formants kUu{{325, 700, 2530, 3500, 4950}, {50, 60, 170, 180, 200}, 0.0};
const Formants kMm{{270, 1100, 2100, 3300, 4200}, {60, 200, 300, 300, 300}, 1.0};
const Formants kDd{{250, 1700, 2600, 3500, 4950}, {60, 120, 170, 180, 200}, 0.3};

Formants blend(const Formants& a, const Formants& b, double w)
{
    Formants r;
    for (int i = 0; i < 5; ++i) {
        r.f[i] = a.f[i] + (b.f[i] - a.f[i]) * w;
        r.b[i] = a.b[i] + (b.b[i] - a.b[i]) * w;
    }
    r.nasal = a.nasal + (b.nasal - a.nasal) * w;
    return r;
}

double smoothStep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// Magnitude of the vocal tract at f: a cascade of resonators with unit gain
// at 0 Hz, the glottal source falling 12 dB and the lips rising 6 dB per octave.
double tractGain(const Formants& fm, double f, double f0)
{
    double g = 1.0;
    for (int i = 0; i < 5; ++i) {
        const double F = fm.f[i], hb = 0.5 * fm.b[i];
        g *= (F * F + hb * hb) / std::sqrt(((f - F) * (f - F) + hb * hb) * ((f + F) * (f + F) + hb * hb));
    }
    const double corner = std::max(110.0, f0 * 0.9);
    g *= 1.0 / (1.0 + f / corner);
    if (fm.nasal > 0.0)
        g *= 1.0 / (1.0 + fm.nasal * (f / 450.0) * (f / 450.0));
    return g;
}

// Where the fundamental rises above the first formant, singers raise the
// formant with it; without that, high notes lose their body.
Formants tuneToPitch(Formants fm, double f0)
{
    if (fm.f[0] < f0 * 1.15) {
        const double shift = f0 * 1.15 - fm.f[0];
        fm.f[0] += shift;
        fm.f[1] = std::max(fm.f[1], fm.f[0] + 250.0);
    }
    return fm;
}

struct Resonator {
    double a1 = 0, a2 = 0, g = 0, y1 = 0, y2 = 0;
    void set(double f, double bw)
    {
        const double r = std::exp(-kPi * bw / kRate);
        a1 = 2.0 * r * std::cos(kTwoPi * f / kRate);
        a2 = -r * r;
        g = 1.0 - r;
    }
    double run(double x)
    {
        const double y = g * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Noise through the vowel's formants, exactly periodic over `length` frames:
// the filters run over two rounds of the same noise and the second round,
// where their start-up has died away, is kept.
std::vector<float> periodicBreath(const Formants& fm, std::size_t length, uint32_t seed)
{
    Noise noise(seed);
    std::vector<float> white(length);
    for (float& w : white)
        w = noise.next();
    std::array<Resonator, 4> res;
    res[0].set(fm.f[1], fm.b[1] * 2 + 100);
    res[1].set(fm.f[2], fm.b[2] * 2 + 100);
    res[2].set(fm.f[3], fm.b[3] * 2 + 150);
    res[3].set(fm.f[0], fm.b[0] * 2 + 60);
    std::vector<float> out(length);
    double hp = 0.0, prev = 0.0;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < length; ++i) {
            const double x = white[i];
            hp = 0.97 * (hp + x - prev); // breath has little below a few hundred hertz
            prev = x;
            double y = 0.0;
            for (int k = 0; k < 3; ++k)
                y += res[k].run(hp) * (k == 0 ? 1.0 : 0.6);
            y += 0.3 * res[3].run(hp);
            if (round == 1)
                out[i] = float(y);
        }
    }
    return out;
}

} // namespace

double noteFrequency(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

SungNote singSyllable(Syllable syllable, int note, uint32_t seed)
{
    constexpr std::size_t kLoop = 65536;         // about 1.49 s
    const double cyclesPerLoopHz = kRate / double(kLoop);
    const double nominal = noteFrequency(note);
    const double cycles = std::max(1.0, std::round(nominal / cyclesPerLoopHz));
    const double f0 = cycles * cyclesPerLoopHz;

    const bool consonant = syllable == Syllable::Haa || syllable == Syllable::Dum;
    const std::size_t loopStart = std::size_t((consonant ? 0.50 : 0.40) * kRate);
    const std::size_t tail = std::size_t(0.25 * kRate);
    const std::size_t total = loopStart + kLoop + tail;

    Formants vowel = syllable == Syllable::Ee ? kEe : syllable == Syllable::Uu ? kUu : kAa;
    if (syllable == Syllable::Dum)
        vowel = kUu;
    const Formants held = tuneToPitch(syllable == Syllable::Dum ? kMm : vowel, f0);

    // Vibrato and a slow wander of the pitch: whole cycles in the loop, so the
    // loop's mean frequency is f0 exactly.
    Noise rnd(seed * 7919u + uint32_t(note));
    const double vibratoCycles = 8.0; // about 5.4 Hz
    const double vibratoDepth = 0.0095; // about 16 cents
    const double vibratoPhase = kTwoPi * (0.5 + 0.5 * rnd.next());
    const double wander1 = 0.0018 * (0.6 + 0.4 * rnd.next()), wander1Phase = kTwoPi * rnd.next();
    const double wander2 = 0.0012 * (0.6 + 0.4 * rnd.next()), wander2Phase = kTwoPi * rnd.next();
    const double shimmerDepth = 0.04;

    const std::size_t harmonics = std::size_t(std::min(9000.0, kRate * 0.45) / f0);
    std::vector<double> amp(harmonics + 1, 0.0), ampTarget(harmonics + 1, 0.0);
    const std::vector<float> breath = periodicBreath(held, kLoop, seed + uint32_t(note) * 31u);

    Frames out(total);
    double phase = 0.0; // in cycles of the fundamental
    constexpr std::size_t kBlock = 32;
    Noise hnoise(seed + 17u);
    Resonator hRes1, hRes2, burst;
    hRes1.set(kAa.f[0], 250);
    hRes2.set(kAa.f[1], 300);
    burst.set(3200, 1500);
    for (std::size_t i0 = 0; i0 < total; i0 += kBlock) {
        const double t = double(i0) / kRate;
        // Articulation of the onset.
        Formants fm = vowel;
        double level = 1.0;
        if (syllable == Syllable::Dum) {
            if (t < 0.035)
                fm = kDd;
            else if (t < 0.11)
                fm = blend(kDd, kUu, smoothStep((t - 0.035) / 0.075));
            else if (t < 0.20)
                fm = kUu;
            else
                fm = blend(kUu, kMm, smoothStep((t - 0.20) / 0.12));
            level = t < 0.03 ? 0.25 : 0.25 + 0.75 * smoothStep((t - 0.03) / 0.04);
            level *= 1.0 - 0.35 * smoothStep((t - 0.20) / 0.12); // the hum is softer than the vowel
        } else if (syllable == Syllable::Haa) {
            level = smoothStep((t - 0.10) / 0.12);
        } else {
            level = smoothStep(t / 0.09);
        }
        fm = tuneToPitch(fm, f0);
        for (std::size_t k = 1; k <= harmonics; ++k)
            ampTarget[k] = level * tractGain(fm, double(k) * f0, f0);
        if (i0 == 0)
            amp = ampTarget;

        for (std::size_t i = i0; i < std::min(total, i0 + kBlock); ++i) {
            const double ti = double(i);
            const double loopPos = kTwoPi * ti / double(kLoop);
            // Growing vibrato; a short scoop up into the note.
            const double vibratoGrow = smoothStep((ti / kRate - 0.12) / 0.26);
            double dev = vibratoDepth * vibratoGrow * std::sin(vibratoCycles * loopPos + vibratoPhase)
                       + wander1 * std::sin(1.0 * loopPos + wander1Phase)
                       + wander2 * std::sin(3.0 * loopPos + wander2Phase);
            const double scoop = ti / kRate < 0.16 ? -0.012 * (1.0 - smoothStep(ti / kRate / 0.16)) : 0.0;
            dev += scoop;
            const double shimmer = 1.0 + shimmerDepth * vibratoGrow * std::sin(vibratoCycles * loopPos + vibratoPhase + 0.8);
            const double w = double(i - i0) / double(kBlock);
            double sample = 0.0;
            const double ph = kTwoPi * phase;
            for (std::size_t k = 1; k <= harmonics; ++k) {
                const double a = amp[k] + (ampTarget[k] - amp[k]) * w;
                if (a > 1e-7)
                    sample += a * std::sin(double(k) * ph);
            }
            sample *= shimmer;
            // Breath in the voice, softer on the hum.
            const double breathLevel = (syllable == Syllable::Dum && ti / kRate > 0.25) ? 0.004 : 0.012;
            sample += breathLevel * level * breath[i % kLoop];
            // Consonants before the loop.
            if (syllable == Syllable::Haa && ti / kRate < 0.30) {
                const double tt = ti / kRate;
                const double env = smoothStep(tt / 0.05) * (1.0 - smoothStep((tt - 0.12) / 0.14));
                const double n = hnoise.next();
                sample += 0.5 * env * (hRes1.run(n) + 1.2 * hRes2.run(n));
            }
            if (syllable == Syllable::Dum) {
                const double tt = ti / kRate;
                if (tt > 0.028 && tt < 0.040) {
                    const double env = 1.0 - (tt - 0.028) / 0.012;
                    sample += 0.12 * env * burst.run(hnoise.next());
                }
            }
            out[i].first = float(sample);
            out[i].second = float(sample);
            phase += f0 * (1.0 + dev) / kRate;
            if (phase >= 1.0e6)
                phase -= std::floor(phase);
        }
        amp = ampTarget;
    }
    // A touch of width: the right channel leads by a few frames, the same
    // delay throughout, so the loop stays exact.
    const std::size_t delay = 9;
    Frames widened = out;
    for (std::size_t i = delay; i < total; ++i)
        widened[i].first = out[i - delay].first;
    out.swap(widened);
    fadeEdges(out, 64, tail - 256);
    // The sum of harmonics goes on in the same phase; its fractional cycle
    // count is zero over the loop by construction.
    SungNote result;
    result.frames = std::move(out);
    result.baseFrequency = f0;
    result.loop = {loopStart, loopStart + kLoop};
    return result;
}

Frames pluckObokano(int note, uint32_t seed)
{
    const double f = noteFrequency(note);
    const double seconds = std::clamp(3.2 - 0.035 * double(note - 40), 1.2, 3.2);
    const std::size_t total = std::size_t(seconds * kRate);
    const double period = kRate / f;
    // The loop's delay: whole frames, the averaging filter's 0.45 frame and a
    // first-order all-pass for the rest, kept between 0.1 and 1.1 frames.
    const std::size_t whole = std::size_t(std::floor(period - 0.45 - 0.1));
    const double frac = period - 0.45 - double(whole);
    const double apCoef = (1.0 - frac) / (1.0 + frac);
    const std::size_t len = whole;
    std::vector<double> line(len, 0.0);
    Noise noise(seed * 131u + uint32_t(note));
    // Excitation: a thumb on gut, a soft hump with a little low-passed noise.
    double lp = 0.0, mean = 0.0;
    for (std::size_t i = 0; i < len; ++i) {
        lp += 0.35 * (noise.next() - lp);
        const double pos = (double(i) + 0.5) / double(len);
        const double hump = pos < 0.3 ? pos / 0.3 : (1.0 - pos) / 0.7;
        line[i] = 0.6 * hump + 0.25 * lp;
        mean += line[i];
    }
    mean /= double(len);
    for (double& v : line)
        v -= mean;
    const double loss = std::pow(0.001, 1.0 / (seconds * 0.55 * f)); // -60 dB over most of the note
    Resonator body1, body2;
    body1.set(140.0, 60.0);
    body2.set(420.0, 120.0);
    Frames out(total);
    double apState = 0.0, apPrev = 0.0, last = 0.0;
    std::size_t write = 0;
    for (std::size_t i = 0; i < total; ++i) {
        const double x = line[write]; // written `len` frames ago
        const double ap = apCoef * x + apPrev - apCoef * apState;
        apPrev = x;
        apState = ap;
        double y = loss * (0.55 * ap + 0.45 * last);
        last = ap;
        // The buzz: the string touches the bridge above a small displacement.
        const double contact = 0.18;
        if (y > contact)
            y = contact + (y - contact) * 0.4;
        line[write] = y;
        write = (write + 1) % len;
        const double b1 = body1.run(x) * 6.0, b2 = body2.run(x) * 5.0;
        const double env = std::min(1.0, double(i) / 40.0);
        out[i].first = float((x + 0.5 * b1 + 0.3 * b2) * env);
        out[i].second = float((0.9 * x + 0.45 * b1 + 0.35 * b2) * env);
    }
    fadeEdges(out, 0, std::size_t(0.15 * kRate));
    return out;
}

std::string funSoundName(int index)
{
    static const char* const names[kFunSoundCount] = {
        "boing", "laser", "blip-up", "blip-down", "coin", "jump", "bubble", "pop",
        "quack", "whistle-up", "whistle-down", "wah", "zap", "squeak", "drip", "honk",
        "gong", "raygun", "spring", "whoosh", "ratchet", "chirp", "kazoo"};
    return index >= 0 && index < kFunSoundCount ? names[index] : "fun";
}

Frames funSound(int index, uint32_t seed)
{
    Noise noise(seed * 977u + uint32_t(index));
    // Each effect is played as a note: held for `gate` seconds, then let go,
    // when it falls by 60 dB every `release` seconds while its voice goes on,
    // the way a note played on an instrument ends. It is rendered until it
    // has fallen 120 dB, far under anything a sample keeps.
    double gate = 0.0, release = 0.0;
    Frames out;
    auto note = [&](double held, double fall) {
        gate = held;
        release = fall;
        out = Frames(std::size_t((held + 2.0 * fall) * kRate));
    };
    double phase = 0.0, phase2 = 0.0;
    auto sine = [](double p) { return std::sin(kTwoPi * p); };
    auto square = [](double p) { return (p - std::floor(p)) < 0.5 ? 0.6 : -0.6; };
    auto saw = [](double p) { return 2.0 * (p - std::floor(p)) - 1.0; };
    auto put = [&out](std::size_t i, double v, double pan = 0.0) {
        out[i].first = float(v * (1.0 + std::min(0.0, pan)));
        out[i].second = float(v * (1.0 - std::max(0.0, pan)));
    };
    switch (index) {
    case 0: // boing: a wobbling spring
        note(0.9, 0.25);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            const double f = 180.0 * (1.0 + 0.45 * std::exp(-3.5 * t) * std::sin(kTwoPi * 11.0 * t));
            phase += f / kRate;
            put(i, 0.8 * std::exp(-3.0 * t) * (sine(phase) + 0.25 * sine(2 * phase)));
        }
        break;
    case 1: // laser: falling square sweep
        note(0.35, 0.15);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase += 2200.0 * std::exp(-7.0 * t) / kRate + 150.0 / kRate;
            put(i, std::exp(-5.0 * t) * square(phase));
        }
        break;
    case 2:
    case 3: // blips up and down
        note(0.12, 0.06);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate / 0.12;
            const double f = index == 2 ? 500.0 + 900.0 * t : 1400.0 - 900.0 * std::min(t, 1.2);
            phase += f / kRate;
            put(i, 0.8 * (1.0 - 0.75 * std::min(t, 1.0)) * sine(phase));
        }
        break;
    case 4: // coin: two bright tones
        note(0.45, 0.1);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase += (t < 0.07 ? 987.77 : 1318.51) / kRate;
            put(i, 0.7 * (t < 0.07 ? 1.0 : std::exp(-6.0 * (t - 0.07))) * square(phase));
        }
        break;
    case 5: // jump
        note(0.25, 0.06);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase += (300.0 + 2000.0 * t) / kRate;
            put(i, 0.7 * (1.0 - 0.75 * std::min(t, 0.25) / 0.25) * square(phase));
        }
        break;
    case 6: // bubble: three rising drops, the last one rings out
        note(0.48, 0.1);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            const double local = t - 0.16 * std::min(std::floor(t / 0.16), 2.0);
            phase += (350.0 + 5000.0 * std::min(local, 0.16)) / kRate;
            put(i, 0.8 * std::exp(-18.0 * local) * sine(phase), std::sin(t * 12.0) * 0.4);
        }
        break;
    case 7: // pop: a thump with a click
        note(0.3, 0.1);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase += (90.0 + 300.0 * std::exp(-40.0 * t)) / kRate;
            put(i, 0.9 * std::exp(-14.0 * t) * sine(phase) + 0.5 * std::exp(-300.0 * t) * noise.next());
        }
        break;
    case 8: { // quack: a nasal buzz whose pitch drops
        note(0.3, 0.08);
        Resonator r1, r2;
        r1.set(900, 200);
        r2.set(1600, 250);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase += (380.0 - 300.0 * t) / kRate;
            const double s = saw(phase);
            const double env = std::min(1.0, t / 0.01) * std::exp(-5.0 * t);
            put(i, env * (r1.run(s) * 4.0 + r2.run(s) * 3.0));
        }
        break;
    }
    case 9:
    case 10: // slide whistles
        note(0.65, 0.12);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            const double x = t / 0.65;
            const double f = (index == 9 ? 600.0 * std::pow(2.5, x) : 1500.0 * std::pow(0.4, x))
                           * (1.0 + 0.01 * std::sin(kTwoPi * 6.0 * t));
            phase += f / kRate;
            put(i, 0.7 * std::min(1.0, t / 0.03) * (sine(phase) + 0.02 * noise.next()));
        }
        break;
    case 11: { // wah: a muted horn opening and closing
        note(0.7, 0.12);
        double lp = 0.0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase += 233.08 * (1.0 - 0.04 * t) / kRate;
            const double cutoff = 300.0 + 2200.0 * std::sin(kPi * std::min(1.0, t / 0.6));
            const double c = 1.0 - std::exp(-kTwoPi * cutoff / kRate);
            lp += c * (saw(phase) - lp);
            put(i, 0.9 * std::min(1.0, t / 0.02) * lp);
        }
        break;
    }
    case 12: // zap: noisy frequency modulation
        note(0.3, 0.08);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase2 += 70.0 / kRate;
            phase += (800.0 + 600.0 * sine(phase2) + 300.0 * noise.next()) / kRate;
            put(i, 0.8 * std::exp(-8.0 * t) * square(phase));
        }
        break;
    case 13: // squeak: up to full in a moment, let go at once
        note(0.09, 0.09);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase += (2600.0 + 700.0 * std::sin(kTwoPi * 18.0 * t)) / kRate;
            put(i, 0.6 * std::sin(kPi * std::min(t, 0.09) / 0.18) * sine(phase));
        }
        break;
    case 14: // drip
        note(0.25, 0.05);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase += (700.0 + 2400.0 * (1.0 - std::exp(-30.0 * t))) / kRate;
            put(i, 0.8 * std::exp(-22.0 * t) * sine(phase));
        }
        break;
    case 15: // honk: two beating square waves
        note(0.4, 0.1);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase += 311.0 / kRate;
            phase2 += 317.0 / kRate;
            put(i, 0.5 * std::min(1.0, t / 0.01) * (square(phase) + square(phase2)));
        }
        break;
    case 16: { // gong: inharmonic partials
        note(1.6, 0.6);
        const double partials[] = {110.0, 181.5, 262.0, 298.0, 404.0, 533.0};
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            double s = 0.0;
            for (int k = 0; k < 6; ++k)
                s += std::exp(-(1.5 + k * 0.7) * t) * std::sin(kTwoPi * partials[k] * t + k) / (1.0 + k * 0.4);
            put(i, 0.45 * std::min(1.0, t / 0.005) * s, 0.2 * std::sin(kTwoPi * 0.7 * t));
        }
        break;
    }
    case 17: // raygun
        note(0.5, 0.12);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase2 += 28.0 / kRate;
            phase += (900.0 + 500.0 * sine(phase2) - 600.0 * t) / kRate;
            put(i, 0.75 * std::exp(-2.5 * t) * sine(phase));
        }
        break;
    case 18: // spring: a high, fast boing
        note(0.6, 0.12);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase += 520.0 * (1.0 + 0.5 * std::exp(-5.0 * t) * std::sin(kTwoPi * 23.0 * t)) / kRate;
            put(i, 0.7 * std::exp(-5.0 * t) * sine(phase));
        }
        break;
    case 19: { // whoosh: noise through a band that sweeps up, swelling, and back as it fades
        note(0.4, 0.45);
        Resonator r;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            const double x = std::min(t / 0.8, 1.0);
            r.set(300.0 + 3000.0 * std::sin(kPi * x), 400.0);
            put(i, 3.0 * std::sin(kPi * std::min(x, 0.5)) * r.run(noise.next()), 0.8 * (x - 0.5));
        }
        break;
    }
    case 20: // ratchet: a train of clicks
        // Let go slowly enough that each click stays within a few dB of the
        // one before it, so the train fades out rather than stopping at a
        // loud click.
        note(0.45, 0.25);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            const double local = std::fmod(t, 0.035);
            put(i, 0.8 * std::exp(-250.0 * local) * noise.next() * (1.0 - 0.6 * std::min(t, 0.45) / 0.45));
        }
        break;
    case 21: // chirp: a bird's three calls, each rising and dying away; the last is let go
        note(0.325, 0.08);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            const double call = std::min(std::floor(t / 0.14), 2.0);
            const double local = t - 0.14 * call;
            phase += (3000.0 + 2500.0 * std::min(local, 0.09) / 0.14) / kRate;
            const double rise = std::sin(kPi * std::min(local, 0.045) / 0.09);
            const double fall = call < 2.0 && local > 0.045 ? std::pow(10.0, -3.0 * (local - 0.045) / 0.08) : 1.0;
            put(i, 0.6 * rise * fall * sine(phase));
        }
        break;
    default: { // kazoo: a buzzing hum
        note(0.6, 0.1);
        Resonator r1, r2;
        r1.set(600, 120);
        r2.set(1400, 180);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            phase += 293.66 * (1.0 + 0.008 * std::sin(kTwoPi * 5.5 * t)) / kRate;
            const double s = saw(phase) + 0.1 * noise.next();
            put(i, 0.9 * std::min(1.0, t / 0.03) * (r1.run(s) * 2.5 + r2.run(s) * 2.0));
        }
        break;
    }
    }
    const std::size_t off = std::size_t(gate * kRate);
    for (std::size_t i = off; i < out.size(); ++i) {
        const float g = float(std::pow(10.0, -3.0 * double(i - off) / (release * kRate)));
        out[i].first *= g;
        out[i].second *= g;
    }
    fadeEdges(out, 16, 256);
    return out;
}

} // namespace contentgen
