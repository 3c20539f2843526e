// The stop of a 12 s take: ProcessRecording with its base-frequency estimate
// blocks the GUI thread once per take. Time and peak heap, and the parts
// the time goes to.

#include "platform/AudioBackends.h"
#include "platform/FakeAudioInput.h"
#include "platform/ManualAudioOutput.h"
#include "sound/VelmoraAudioEngine.h"
#include "sound/dsp/RealFft.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

// Live heap bytes and their peak, counted by the global allocation functions.
namespace {
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void* counted(size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    const auto size = static_cast<long long>(malloc_usable_size(p));
    const long long live = g_live.fetch_add(size) + size;
    long long peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void uncounted(void* p)
{
    if (!p)
        return;
    g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
} // namespace

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

namespace {

constexpr double kRate = 44100.0;
constexpr size_t kTake = size_t(12 * kRate);

// 1 s of input hiss, then a harmonic tone at 220 Hz, as 16-bit input gives
// it. With `fromStart` the tone sounds from the first value: no onset is
// found, the whole take is kept and the transform has 2^20 values (the
// longest case); otherwise 11 s are kept and it has 2^19.
std::vector<double> takeValues(bool fromStart = true)
{
    std::vector<double> v(kTake);
    unsigned noise = 1;
    for (size_t i = 0; i < kTake; ++i) {
        noise = noise * 1103515245u + 12345u;
        double x = (double((noise >> 16) & 0x7fff) / 32767.0 - 0.5) * 4e-4;
        if (fromStart || i >= size_t(kRate)) {
            const double t = double(i) / kRate;
            for (int h = 1; h <= 8; ++h)
                x += 0.4 / h * std::sin(2.0 * M_PI * 220.0 * h * t);
        }
        const double pcm = std::lrint(std::max(-1.0, std::min(1.0, x)) * 32767.0);
        v[i] = 5.0 * double(float(2.0 * pcm * 1.5259254737998596e-5));
    }
    return v;
}

struct Rig {
    vplat::ManualAudioOutput* out = new vplat::ManualAudioOutput;
    vplat::AudioBackends backends;
    VelmoraAudioEngine engine{&(backends = makeBackends(out))};
    static vplat::AudioBackends makeBackends(vplat::ManualAudioOutput* o)
    {
        vplat::AudioBackends b;
        b.out.reset(o);
        b.in.reset(new vplat::FakeAudioInput);
        return b;
    }
    Rig()
    {
        engine.Init(int(kRate));
        out->setKeepOutput(false);
    }
    // Drops the bank and lets the render side hand back what it held.
    void drain()
    {
        engine.FlushMemory();
        out->pull(512);
        engine.PreBufferize();
    }
};

void BM_ProcessRecording12s(benchmark::State& state)
{
    Rig rig;
    rig.engine.StartRecord();
    rig.engine.AddToRecBuffer(takeValues(state.range(0) != 0));
    rig.engine.StopRecord(); // the buffer stays for reprocessing
    rig.drain();
    long long extra = 0;
    for (auto _ : state) {
        const long long before = g_live.load();
        g_peak.store(before);
        rig.engine.ProcessRecording(-1);
        extra = std::max(extra, g_peak.load() - before);
        state.PauseTiming();
        rig.drain();
        state.ResumeTiming();
    }
    state.counters["peak_heap_MB"] = double(extra) / (1024.0 * 1024.0);
}
// Argument 1: sound from the start (2^20 values); 0: 1 s of hiss first (2^19).
BENCHMARK(BM_ProcessRecording12s)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The estimate alone on a whole 12 s take (2^20 values).
void BM_CalculateBaseFreq12s(benchmark::State& state)
{
    Rig rig;
    const std::vector<double> v = takeValues();
    VelmoraSampleMemory s;
    for (size_t i = 0; i < v.size(); ++i)
        s.frames.push_back(StereoFrame{float(v[i]), float(v[i])});
    long long extra = 0;
    for (auto _ : state) {
        const long long before = g_live.load();
        g_peak.store(before);
        rig.engine.CalculateBaseFreq(&s);
        extra = std::max(extra, g_peak.load() - before);
    }
    state.counters["peak_heap_MB"] = double(extra) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CalculateBaseFreq12s)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Its two parts: the transform of 2^20 values and the choice among 2^19 bins.
void BM_Irealfft2e20(benchmark::State& state)
{
    const std::vector<double> v = takeValues();
    std::vector<double> buf(size_t(1) << 20);
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(buf.begin(), buf.end(), 0.0);
        std::copy(v.begin(), v.end(), buf.begin());
        state.ResumeTiming();
        irealfft_split(buf.data(), long(buf.size()));
        benchmark::DoNotOptimize(buf.data());
    }
}
BENCHMARK(BM_Irealfft2e20)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ChoosePeakBin2e19(benchmark::State& state)
{
    const std::vector<double> v = takeValues();
    std::vector<double> buf(size_t(1) << 20, 0.0);
    std::copy(v.begin(), v.end(), buf.begin());
    irealfft_split(buf.data(), long(buf.size()));
    std::vector<double> mags(buf.size() / 2);
    for (size_t k = 0; k < mags.size(); ++k)
        mags[k] = std::fabs(buf[k]);
    for (auto _ : state)
        benchmark::DoNotOptimize(ChoosePeakBin(mags.data(), int32_t(mags.size()), 50));
}
BENCHMARK(BM_ChoosePeakBin2e19)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
