// Render cost of the sampler, and the same note script through Velmora and
// through libfluidsynth side by side.

#include "platform/AudioBackends.h"
#include "platform/FakeAudioInput.h"
#include "platform/ManualAudioOutput.h"
#include "sound/VelmoraAudioEngine.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Measures how fast the sampler renders 512-frame blocks, first as time per block under heavy
// load, then as a real-time factor beside libfluidsynth. A Rig sets up an engine with three
// generated samples, and the render callback is called directly on the benchmark's thread, without
// a sound device. The load test times each callback by wall clock, while the note script adds up
// the thread's processor time for both synths. After each block rendered by Velmora, PreBufferize
// runs outside the timed span. The script runs in five pairs, and the ratios within the pairs are
// the result.
constexpr int kRate = 44100;
constexpr unsigned kBlock = 512;
// The time one block lasts when played. A render that takes longer than this cannot keep up with
// the output.
constexpr double kBudgetMs = 1000.0 * kBlock / kRate; // 11.61 ms
constexpr int kSeconds = 60;
constexpr int kBlocks = kSeconds * kRate / int(kBlock);
const char* const kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Ten notes, as many as the polyphony set for fluidsynth below.
const int kChord[10] = {48, 52, 55, 59, 62, 65, 69, 72, 76, 79};

using Clock = std::chrono::steady_clock;

// Processor time of the calling thread in milliseconds: what a render takes
// without the time the thread waited for a core on a busy machine.
double threadMs()
{
    // Only the calling thread is counted, so work handed to another thread would not show up. 2 s
    // and 500,000,000 ns give 2500 ms.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

// A two-second looping tone with a few harmonics, like a sustained
// instrument sample.
VelmoraSampleMemory instrumentSample(double base)
{
    VelmoraSampleMemory m;
    const int frames = 2 * kRate;
    m.frames.resize(frames);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        float v = 0;
        // The amplitudes fall as 1/h, and their sum is 0.3 * 2.45 = 0.735, so the tone stays below
        // 1 whatever the phases.
        for (int h = 1; h <= 6; ++h)
            v += float(0.3 / h * std::sin(2 * M_PI * base * h * t));
        // The right side is slightly quieter, so the two channels carry different values.
        m.frames[size_t(i)] = {v, v * 0.9f};
    }
    m.baseFrequency = base;
    // The last two values are frame 22050, half a second in, and 88199, the last valid index of
    // the 88200 frames.
    m.loop = {1, kRate / 2, frames - 1};
    m.name = QStringLiteral("tone");
    return m;
}

// The engine is given a pointer to backends, so it is declared after it and destroyed first.
struct Rig {
    vplat::ManualAudioOutput* manual = new vplat::ManualAudioOutput;
    vplat::AudioBackends backends;
    std::unique_ptr<VelmoraAudioEngine> engine;
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);

    Rig()
    {
        // backends.out takes ownership here; manual stays a plain pointer and must not be deleted.
        backends.out.reset(manual);
        backends.in.reset(new vplat::FakeAudioInput);
        engine = std::make_unique<VelmoraAudioEngine>(&backends);
        engine->Init(kRate);
        // Three tones an octave apart, so the chord's range has base frequencies spread across it.
        engine->AddSampleMemory(instrumentSample(130.81), false);
        engine->AddSampleMemory(instrumentSample(261.63), false);
        engine->AddSampleMemory(instrumentSample(523.25), false);
        engine->setSamplerDelayMix(0.0f);
        engine->setSamplerReverbMix(0.0f);
    }
    // Renders one block and returns the wall-clock milliseconds, including any time the thread
    // waited for a core. The buffers hold exactly kBlock frames, so the frame count passed must
    // not exceed that.
    double block()
    {
        const auto t0 = Clock::now();
        Sound_Module_AuCallBackProc(engine.get(), kBlock, left.data(), right.data());
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    int sounding()
    {
        int n = 0;
        VelmoraSampler* s = engine->getSampler();
        for (int k = 0; k < s->voiceAmount(); ++k)
            n += s->voice(k).isPlaying() ? 1 : 0;
        return n;
    }
};

// Ten looping pitched voices with controller changes and steals, delay and
// reverb active; each block timed on its own.
void BM_SamplerFullLoadPerBlock(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    for (auto _ : state) {
        Rig rig;
        double sum = 0, worst = 0;
        long sounding = 0;
        for (int b = 0; b < kBlocks; ++b) {
            // 43 blocks are 22016 frames, or 0.499 s. The chord moves up one note number each time
            // and returns after five: block 43 starts at 49, block 172 at 52 and block 215 at 48
            // again.
            if (b % 43 == 0) // about every 0.5 s: ten new notes steal the ten voices
                for (int k = 0; k < 10; ++k)
                    rig.engine->SamplerPlay(0, kChord[k] + (b / 43) % 5, 100);
            // The value stays within 0 to 127 and changes with each block: 0, 7, 14, up to 126 and
            // then 5. As 7 and 128 share no factor, all 128 values come up before one repeats.
            rig.engine->SamplerChange(0, 74, 1, (b * 7) % 128);
            // The value lies between 7168 and 9215: block 0 gives 7168, and block 10 gives 8192 +
            // 970 - 1024 = 8138.
            rig.engine->SamplerChange(0, 0, 7, 8192 + ((b * 97) % 2048) - 1024);
            // Only the callback is timed; the notes and changes above and PreBufferize below are
            // left out.
            const double ms = rig.block();
            sum += ms;
            worst = std::max(worst, ms);
            sounding += rig.sounding();
            rig.engine->PreBufferize();
        }
        const double mean = sum / kBlocks;
        state.counters["mean_ms"] = mean;
        state.counters["worst_ms"] = worst;
        // Shares of the block's playing time: a mean of 1.161 ms gives 0.1, and a worst value
        // above 1 means a block took longer to render than to play.
        state.counters["mean_budget"] = mean / kBudgetMs;
        state.counters["worst_budget"] = worst / kBudgetMs;
        state.counters["voices"] = double(sounding) / kBlocks;
        std::printf("sampler full load per %u-frame block: mean %.4f ms (%.2f%% of %.2f ms), "
                    "worst %.4f ms (%.2f%%), %.1f voices sounding on average\n",
                    kBlock, mean, 100 * mean / kBudgetMs, kBudgetMs, worst, 100 * worst / kBudgetMs,
                    double(sounding) / kBlocks);
    }
}
// One iteration already renders the whole minute. The library's own time also covers building the
// rig, so the counters hold the render figures.
BENCHMARK(BM_SamplerFullLoadPerBlock)->Iterations(1)->Unit(benchmark::kMillisecond);

struct ScriptResult {
    // Milliseconds of audio per millisecond of processor time: 60 s rendered in 600 ms gives 100.
    double realTimeFactor = 0;
    double meanVoices = 0;
    int maxVoices = 0;
};

// 10 sustained notes, retriggered every 0.5 s, 60 s of audio in 512-frame blocks.
ScriptResult runVelmora()
{
    Rig rig;
    double ms = 0;
    long voices = 0;
    int maxVoices = 0;
    int nextTrigger = 0;
    for (int b = 0; b < kBlocks; ++b) {
        // The clock starts before the notes are triggered, so their cost counts here as it does
        // for fluidsynth, unlike in the per-block test.
        const double t0 = threadMs();
        if (b * int(kBlock) >= nextTrigger) {
            for (int k = 0; k < 10; ++k)
                rig.engine->SamplerPlay(0, kChord[k], 100);
            // Advances by a fixed 22050 frames, not from the current block, so rounding to blocks
            // does not add up: the triggers fall on blocks 0, 44 and 87.
            nextTrigger += kRate / 2;
        }
        Sound_Module_AuCallBackProc(rig.engine.get(), kBlock, rig.left.data(), rig.right.data());
        ms += threadMs() - t0;
        // Counting voices and PreBufferize come after the time is added, so neither is measured.
        const int n = rig.sounding();
        voices += n;
        maxVoices = std::max(maxVoices, n);
        rig.engine->PreBufferize();
    }
    // The values follow the field order of ScriptResult, which must change together with this
    // line.
    return {kSeconds * 1000.0 / ms, double(voices) / kBlocks, maxVoices};
}

ScriptResult runFluidsynth(bool& ok)
{
    // A null function turns off logging for that level; errors are still reported.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    // Settings are made before the synth is created from them. The limit of 10 voices matches the
    // ten notes of the chord.
    fluid_settings_setint(settings, "synth.polyphony", 10);
    fluid_settings_setint(settings, "synth.reverb.active", 1);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    // One core keeps the rendering on the calling thread, the only one threadMs counts.
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    ScriptResult r;
    // A synth that could not be created or a SoundFont that failed to load leaves ok false and the
    // result at zero, so the caller must check ok before dividing by the factor.
    ok = synth && fluid_synth_sfload(synth, kSoundFont, 1) != FLUID_FAILED;
    if (ok) {
        fluid_synth_program_change(synth, 0, 0);
        std::vector<float> left(kBlock), right(kBlock);
        double ms = 0;
        long voices = 0;
        int nextTrigger = 0;
        for (int b = 0; b < kBlocks; ++b) {
            const double t0 = threadMs();
            if (b * int(kBlock) >= nextTrigger) {
                for (int k = 0; k < 10; ++k)
                    fluid_synth_noteon(synth, 0, kChord[k], 100);
                nextTrigger += kRate / 2;
            }
            // Offset 0 and step 1 on two separate buffers give left and right apart, not
            // interleaved, as the Velmora callback does.
            fluid_synth_write_float(synth, int(kBlock), left.data(), 0, 1, right.data(), 0, 1);
            ms += threadMs() - t0;
            const int n = fluid_synth_get_active_voice_count(synth);
            voices += n;
            r.maxVoices = std::max(r.maxVoices, n);
        }
        r.realTimeFactor = kSeconds * 1000.0 / ms;
        r.meanVoices = double(voices) / kBlocks;
    }
    // The synth goes before the settings it was created with, which must outlive it.
    if (synth)
        delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return r;
}

// Five paired runs of the note script, the order alternating from pair to
// pair; the ratio of the real-time factors of each pair, and their minimum,
// median and maximum.
void BM_NoteScriptVelmoraAgainstFluidsynth(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    constexpr int kPairs = 5;
    for (auto _ : state) {
        std::vector<double> ratios;
        ScriptResult v, f;
        for (int pair = 0; pair < kPairs; ++pair) {
            bool ok = false;
            // Changing who goes first keeps effects of order, such as a processor warming up, from
            // favouring the same side each time.
            if (pair % 2 == 0) {
                v = runVelmora();
                f = runFluidsynth(ok);
            } else {
                f = runFluidsynth(ok);
                v = runVelmora();
            }
            // Checked before the ratio, as a failed run has a real-time factor of 0.
            if (!ok) {
                state.SkipWithError("fluidsynth or its SoundFont could not be loaded");
                return;
            }
            ratios.push_back(v.realTimeFactor / f.realTimeFactor);
            std::printf("pair %d (%s first): velmora %6.1f x real time, fluidsynth %6.1f x, ratio %.3f\n",
                        pair + 1, pair % 2 == 0 ? "velmora" : "fluidsynth", v.realTimeFactor,
                        f.realTimeFactor, ratios.back());
        }
        // A sorted copy gives the minimum at the front and the maximum at the back; with five
        // pairs, index 2 is the true median.
        std::vector<double> sorted = ratios;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[kPairs / 2];
        // Starts at zero so that the printed values are defined even if getloadavg gives none.
        double load[3] = {0, 0, 0};
        getloadavg(load, 3);
        // The real-time factors and voice counts come from the last pair alone, while the ratios
        // cover all five, so dividing these two need not give the median.
        state.counters["velmora_rt"] = v.realTimeFactor;
        state.counters["fluid_rt"] = f.realTimeFactor;
        state.counters["velmora_voices"] = v.meanVoices;
        state.counters["fluid_voices"] = f.meanVoices;
        state.counters["ratio_min"] = sorted.front();
        state.counters["ratio_median"] = median;
        state.counters["ratio_max"] = sorted.back();
        std::printf("note script, %d s of audio at %d Hz in %u-frame blocks, one thread, processor time:\n"
                    "  velmora:     voices sounding mean %.2f max %d (delay and reverb on)\n"
                    "  fluidsynth:  voices sounding mean %.2f max %d (polyphony 10, reverb on, chorus off)\n"
                    "  velmora / fluidsynth real-time factor over %d pairs: min %.3f median %.3f max %.3f\n"
                    "  load average %.2f %.2f %.2f\n",
                    kSeconds, kRate, kBlock, v.meanVoices, v.maxVoices, f.meanVoices, f.maxVoices,
                    kPairs, sorted.front(), median, sorted.back(), load[0], load[1], load[2]);
    }
}
BENCHMARK(BM_NoteScriptVelmoraAgainstFluidsynth)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
