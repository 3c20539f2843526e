// Per-primitive cost on the render thread: each iteration processes one
// 512-frame block, the size the output callback asks for. The "xRealtime"
// counter is how many times faster than real time at 44100 Hz one instance
// of the primitive runs (its share of the 11.6 ms block budget is 1 / that).

#include "sound/dsp/Dsp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 512;
constexpr double kBlockSeconds = kBlock / 44100.0;

std::vector<float> signal()
{
    std::vector<float> s(kBlock);
    for (int i = 0; i < kBlock; ++i)
        s[size_t(i)] = float(0.5 * std::sin(i * 0.0627) + 0.1 * std::sin(i * 1.3));
    return s;
}

void finish(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    state.counters["xRealtime"] =
        benchmark::Counter(double(state.iterations()) * kBlockSeconds, benchmark::Counter::kIsRate);
}

void BM_FractionalDelay(benchmark::State& state)
{
    auto line = std::make_unique<FractionalDelay>();
    InitFractionalDelay(line.get());
    const auto in = signal();
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(ProcessFractionalDelay(line.get(), in[size_t(i)], 0.3f, 8820.37f));
    }
    finish(state);
}
BENCHMARK(BM_FractionalDelay);

void BM_StereoDelay(benchmark::State& state)
{
    auto d = std::make_unique<StereoDelay>();
    CreateStereoDelay(d.get(), 44100.0);
    SetStereoDelaySamples(d.get(), 11000, 13000); // keeps gliding
    const auto in = signal();
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(ProcessStereoDelay(d.get(), StereoFrame{in[size_t(i)], -in[size_t(i)]}));
        if (d->currentA == d->targetA)
            SetStereoDelaySamples(d.get(), 8820, d->targetA > 10000 ? 8820 : 13000);
    }
    finish(state);
}
BENCHMARK(BM_StereoDelay);

void BM_BiQuadHipass(benchmark::State& state)
{
    BiQuadHipass hp;
    InitBiQuadHipass(&hp);
    SetBiQuadHipass(&hp, 100.0f, 1.0f, 44100.0);
    const auto in = signal();
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(ProcessBiQuadHipass(&hp, in[size_t(i)]));
    }
    finish(state);
}
BENCHMARK(BM_BiQuadHipass);

// Arg 0: a steady cutoff; arg 1: the voice's use, a new target every frame
// that keeps the glide (and so the coefficient updates) running.
void BM_ButterworthLopass(benchmark::State& state)
{
    const bool gliding = state.range(0) != 0;
    ButterworthLopass lp;
    CreateButterworthLopass(&lp, 44100.0f);
    SetButterworthLopassNOW(&lp, 2000.0f, 0.001f);
    const auto in = signal();
    float target = 8000.0f;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            if (gliding)
                SetButterworthLopass(&lp, target, 0.001f);
            benchmark::DoNotOptimize(ProcessButterworthLopass(&lp, in[size_t(i)]));
        }
        if (lp.currentCutoff == target)
            target = target > 5000.0f ? 500.0f : 8000.0f;
    }
    finish(state);
}
BENCHMARK(BM_ButterworthLopass)->Arg(0)->Arg(1);

void BM_Envelope(benchmark::State& state)
{
    Envelope env;
    SetEnvelope(&env, 2, 20, 20, 0.9f);
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(FollowEnvelope(&env));
        if (++n % 40 == 0)
            env.stage == kEnvelopeSustain ? DeTriggerEnvelope(&env) : TriggerEnvelope(&env);
    }
    finish(state);
}
BENCHMARK(BM_Envelope);

void BM_ChorusFlanger(benchmark::State& state)
{
    auto c = std::make_unique<ChorusFlanger>();
    CreateChorusFlanger(c.get(), 44100.0);
    const auto in = signal();
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(ProcessChorusFlanger(c.get(), StereoFrame{in[size_t(i)], in[size_t(i)]}));
    }
    finish(state);
}
BENCHMARK(BM_ChorusFlanger);

void BM_SineOscillator(benchmark::State& state)
{
    auto o = std::make_unique<SineOscillator>();
    InitSineOscillator(o.get(), 44100.0);
    SetSineOscillatorFreq(o.get(), 440.0);
    SetSineOscillatorVib(o.get(), 100, 3.0f, 800.0);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(SynthesizeSineOscillator(o.get()));
    }
    finish(state);
}
BENCHMARK(BM_SineOscillator);

void BM_WavetableOscillator(benchmark::State& state)
{
    std::vector<float> table(44100);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = float(std::sin(2.0 * M_PI * double(i) / 44100.0));
    WavetableOscillator o;
    InitWavetableOscillator(&o, 44100.0);
    SetWavetableOscillatorFreq(&o, 440.0);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(SynthesizeWavetableOscillator(&o, table.data()));
    }
    finish(state);
}
BENCHMARK(BM_WavetableOscillator);

// The sampler's use: Setup then Process for every frame.
void BM_Reverb(benchmark::State& state)
{
    auto m = std::make_unique<revmodel>();
    const auto in = signal();
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            m->Setup(0.5f, 0.5f, 0.8f, 0.2f, 0.0f);
            benchmark::DoNotOptimize(m->Process(StereoFrame{in[size_t(i)], -in[size_t(i)]}));
        }
    }
    finish(state);
}
BENCHMARK(BM_Reverb);

// The analysis transform of a recorded take: up to 2^20 values for 12 s at
// 44100 Hz, on the GUI thread. A forward and an inverse transform per
// iteration, so the data keeps its scale from one iteration to the next.
void BM_RealFftRoundTrip(benchmark::State& state)
{
    const long n = long(state.range(0));
    std::vector<double> data(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i)
        data[size_t(i)] = std::sin(double(i) * 0.01) * 0.5;
    for (auto _ : state) {
        realfft_split(data.data(), n);
        irealfft_split(data.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_RealFftRoundTrip)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
