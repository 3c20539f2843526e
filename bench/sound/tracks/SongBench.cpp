// Songs under load:
// - opening a song of five 60 s stems, per second of audio decoded, beside
//   opusdec --float decoding the same audio in one run (the ratio is printed);
// - the render cost of the full load (ten looping voices with delay and
//   reverb, five playing stems) per 512-frame block, mean and worst, as a
//   fraction of the real-time budget;
// - the peak memory of opening that song.

#include "platform/AudioBackends.h"
#include "platform/ManualAudioOutput.h"
#include "platform/FakeAudioInput.h"
#include "sound/MultitrackPlayer.h"
#include "sound/VelmoraAudioEngine.h"
#include "sound/tracks/StemFile.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sndfile.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// POSIX leaves this declaration to the program; posix_spawnp below takes it so that child
// processes inherit the environment, PATH included.
extern char** environ;

namespace {

constexpr int kStems = 5;
constexpr double kSeconds = 60.0;
constexpr int kRate = 44100;
const char* kNames[kStems] = {"a_Drums", "b_Bass", "c_Keys", "d_Guitar", "e_Vocals"};

// Deterministic material with some spectral content: a few partials with a
// slow tremolo and a little noise, different per stem.
std::vector<StereoFrame> stemAudio(int stem)
{
    // 60 s at 44100 Hz gives 2,646,000 frames per stem.
    const size_t n = size_t(kSeconds * kRate);
    std::vector<StereoFrame> f(n);
    // Unsigned arithmetic wraps modulo 2^32, which the generator below relies on; a fixed seed per
    // stem gives the same samples in every run.
    uint32_t noise = 12345u + uint32_t(stem) * 777u;
    const double base = 55.0 * (stem + 1);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        double v = 0;
        for (int h = 1; h <= 4; ++h)
            v += std::sin(2 * M_PI * base * h * t + stem) / h;
        // The tremolo takes two seconds per cycle and moves the gain between 0.03 and 0.15. The
        // four partials sum to at most about 2.08, so the result stays near 0.31, far from
        // clipping.
        v *= 0.15 * (0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t));
        noise = noise * 1664525u + 1013904223u;
        // The shift keeps the upper 24 bits, so the quotient lies in [0, 1) and the noise within
        // 0.005 either side of zero.
        v += 0.01 * (double(noise >> 8) / double(1u << 24) - 0.5);
        f[i] = StereoFrame{float(v * 0.9), float(v)};
    }
    return f;
}

// Builds the song folder and the matching Opus files in one temporary directory, which is deleted
// together with this object. The paths kept here are valid only as long as it lives.
struct Fixture {
    QTemporaryDir dir;
    QString song;
    std::vector<std::string> oggFiles;
    bool haveOpusTools = false;

    Fixture()
    {
        song = dir.filePath(QStringLiteral("song"));
        QDir().mkpath(song);
        for (int s = 0; s < kStems; ++s) {
            const std::vector<StereoFrame> audio = stemAudio(s);
            vtracks::writeStemFile(song + QLatin1Char('/') + QLatin1String(kNames[s]) + QStringLiteral(".VTRACK"), audio);
            // The same frames for opusenc, labelled 48 kHz as the stems are.
            const std::string wav = dir.filePath(QStringLiteral("%1.wav").arg(s)).toStdString();
            SF_INFO info{};
            info.samplerate = 48000;
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
            // For writing, sf_open takes rate, channel count and format from info, so these must
            // be filled in first.
            if (SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info)) {
                std::vector<float> lr(audio.size() * 2);
                for (size_t i = 0; i < audio.size(); ++i)
                    lr[i * 2] = audio[i].second, lr[i * 2 + 1] = audio[i].first;
                // This call counts frames, not single floats, hence audio.size() and not
                // lr.size().
                sf_writef_float(f, lr.data(), sf_count_t(audio.size()));
                sf_close(f);
            }
            const std::string ogg = dir.filePath(QStringLiteral("%1.opus").arg(s)).toStdString();
            if (run({"opusenc", "--quiet", "--bitrate", "64", "--framesize", "20", wav, ogg}))
                oggFiles.push_back(ogg);
        }
        // A single failed encode, or a missing opusenc, leaves fewer than five files and turns the
        // comparison off, so it never covers only part of the song.
        haveOpusTools = oggFiles.size() == size_t(kStems);
    }

    // Runs a program found through PATH and waits for it to end; true only for a normal exit with
    // code 0. The arguments are taken by value because argv needs writable strings that outlive
    // the spawn call.
    static bool run(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // The argument array must end in a null pointer.
        argv.push_back(nullptr);
        pid_t pid = 0;
        // Failure is reported as a nonzero error number returned directly, not as -1 with errno.
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

Fixture& fixture()
{
    // Built on the first call and shared by all benchmarks. They fetch it before their loops, so
    // generating and encoding the audio is never timed.
    static Fixture f;
    return f;
}

// Filled in by the two benchmarks below and read by main; zero means that the benchmark did not
// run to its end.
double g_oursPerAudioSecond = 0, g_opusdecPerAudioSecond = 0;

void BM_OpenSong(benchmark::State& state)
{
    Fixture& f = fixture();
    MultitrackPlayer player(32768);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        SongTrackTypeInfo info = player.OpenFolder(f.song, kRate);
        player.collectRenderResults(); // nothing renders here: old songs stay owned until then
        benchmark::DoNotOptimize(info);
        const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(dt);
        total += dt;
    }
    // Seconds per opening divided by the 300 s of audio in five stems: an opening of 1.5 s gives
    // 0.005, shown as 5 ms per audio second and 200 times real time.
    g_oursPerAudioSecond = total / double(state.iterations()) / (kStems * kSeconds);
    state.counters["ms_per_audio_s"] = g_oursPerAudioSecond * 1000.0;
    state.counters["x_realtime"] = 1.0 / g_oursPerAudioSecond;
}

void BM_OpusdecSameAudio(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.haveOpusTools) {
        state.SkipWithError("opus-tools (opusenc, opusdec) not installed");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The files are decoded one after another, each in its own process, so process start-up is
        // part of the measured time.
        for (const std::string& ogg : f.oggFiles)
            Fixture::run({"opusdec", "--quiet", "--float", "--rate", "48000", ogg, "/dev/null"});
        const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(dt);
        total += dt;
    }
    // Uses the same divisor of 300 s as BM_OpenSong, so it cancels out in the ratio main prints.
    g_opusdecPerAudioSecond = total / double(state.iterations()) / (kStems * kSeconds);
    state.counters["ms_per_audio_s"] = g_opusdecPerAudioSecond * 1000.0;
    state.counters["x_realtime"] = 1.0 / g_opusdecPerAudioSecond;
}

// Returns the number from a line such as "VmRSS:   1234 kB", or -1 if the key is absent. The colon
// stops a key from matching a longer name, and stol skips the padding and stops before the unit.
long readStatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0)
            return std::stol(line.substr(k.size()));
    return -1;
}

void BM_SongPeakMemory(benchmark::State& state)
{
    Fixture& f = fixture();
    double peakMb = 0, heldMb = 0;
    for (auto _ : state) {
        auto player = std::make_unique<MultitrackPlayer>(32768);
        // Read after the player is constructed, so its own buffers are not charged to the song.
        const long before = readStatusKb("VmRSS");
        // The temporary stream is closed at the end of this statement, so the reset has been
        // written before the folder is opened.
        std::ofstream("/proc/self/clear_refs") << "5"; // restart the high-water mark
        player->OpenFolder(f.song, kRate);
        const long peak = readStatusKb("VmHWM");
        const long after = readStatusKb("VmRSS");
        peakMb = double(peak - before) / 1024.0;
        heldMb = double(after - before) / 1024.0;
        player.reset();
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["held_MB"] = heldMb;
    // The size of the bare frames at 8 bytes each, about 101 MB, as a yardstick for the two
    // measured figures.
    state.counters["frames_MB"] = kStems * kSeconds * kRate * 8 / (1024.0 * 1024.0);
}

// Argument: 0 the full load, 1 the stems alone, 2 the sampler alone.
void BM_FullLoadRenderBlock(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool withStems = state.range(0) != 2, withVoices = state.range(0) != 1;
    // The raw pointer stays usable for pulling blocks after backends.out has taken ownership.
    auto* out = new vplat::ManualAudioOutput;
    vplat::AudioBackends backends;
    backends.out.reset(out);
    backends.in = std::make_unique<vplat::FakeAudioInput>();
    VelmoraAudioEngine engine(&backends);
    engine.Init(kRate);
    out->setKeepOutput(false);
    for (int k = 0; k < 6; ++k) {
        VelmoraSampleMemory s;
        // One second holds a whole number of cycles of each tone, 110 to 660 Hz, so the last frame
        // leads into the first without a step.
        s.frames.resize(44100);
        const double hz = 110.0 * (k + 1);
        for (size_t i = 0; i < s.frames.size(); ++i) {
            const float v = 0.3f * float(std::sin(2 * M_PI * hz * double(i) / 44100.0));
            s.frames[i] = StereoFrame{v, v};
        }
        s.baseFrequency = hz;
        s.loop = {1, 0, 44100};
        s.name = QStringLiteral("loop");
        engine.AddSampleMemory(s, false);
    }
    engine.setSamplerDelayMix(0.0f);
    engine.setSamplerReverbMix(0.0f);
    if (withStems)
        engine.Tracker_OpenFolder(f.song);
    for (int i = 0; i < engine.getPlayer()->trackCount(); ++i) {
        engine.getPlayer()->Mute(i, false);
        engine.getPlayer()->SetVol(i, 0.7f);
    }
    engine.setTrackerTempo(120);
    engine.Tracker_Play();
    for (int n = 0; withVoices && n < 10; ++n)
        engine.SamplerPlay(0, 40 + n * 3, 100);
    // Renders the first 4096 frames untimed, so the start of playback does not count towards mean
    // or worst.
    out->pull(4096);

    const double budget = 512.0 / kRate;
    double sum = 0, worst = 0;
    long blocks = 0;
    for (auto _ : state) {
        // 86 blocks are 44032 frames, just under a second; the first change comes at block 85.
        // These calls precede t0, so only their effect on rendering is timed.
        if (withVoices && blocks % 86 == 85) { // about every second: a controller change and a retrigger
            engine.SamplerChange(0, 74, 0, int(blocks % 128));
            engine.SamplerPlay(0, 40 + int(blocks % 30), 90);
        }
        const auto t0 = std::chrono::steady_clock::now();
        out->pull(512, 512);
        const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(dt);
        sum += dt;
        worst = std::max(worst, dt);
        ++blocks;
        // Runs after the time is taken, about every 0.74 s of audio, and so stays out of the block
        // cost.
        if (blocks % 64 == 0)
            engine.PreBufferize();
    }
    // Mean block time as a share of the 11.6 ms budget: 0.58 ms would read as 5 percent.
    state.counters["mean_budget_pct"] = 100.0 * sum / double(blocks) / budget;
    state.counters["worst_budget_pct"] = 100.0 * worst / budget;
}

} // namespace

// Benchmarks run in order of registration, so memory is measured before the others have left their
// mark on the heap.
BENCHMARK(BM_SongPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSong)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpusdecSameAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// 5000 blocks and the 4096 frames pulled beforehand make about 58.1 s, less than the 60 s each
// stem holds.
BENCHMARK(BM_FullLoadRenderBlock)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000)->Arg(0)->Arg(1)->Arg(2);

int main(int argc, char** argv)
{
    // A fixed threshold keeps every large buffer in its own mapping, returned
    // on free, so the resident size shows what an opened song holds.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Skipped when either benchmark was filtered out or opus-tools are missing, which also avoids
    // a division by zero. A ratio below 1 means that opening the song is the faster one.
    if (g_oursPerAudioSecond > 0 && g_opusdecPerAudioSecond > 0)
        std::printf("song opening / opusdec --float, per second of audio: %.3f\n",
                    g_oursPerAudioSecond / g_opusdecPerAudioSecond);
    return 0;
}
