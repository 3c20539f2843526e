// Parsing speed of the MIDI file reader, side by side with libsmf on the
// same bytes, plus joining the tracks and the learn window lookup.

#include "BigMidiFile.h"

#include "learn/LearnCore.h"
#include "midifile/MidiFile.h"

#include <benchmark/benchmark.h>
#include <smf.h>

#include <cstdio>
#include <istream>
#include <map>
#include <streambuf>

namespace {

struct Fixture {
    std::vector<unsigned char> bytes;
    long events = 0;
    Fixture() { bytes = benchmidi::makeBigMidiFile(16, 62500, &events); }
};

const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

// An istream over bytes already in memory, without copying them.
struct MemoryBuffer : std::streambuf {
    MemoryBuffer(const unsigned char* data, size_t size)
    {
        char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(p, p, p + size);
    }
};

void BM_VelmoraRead(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        MemoryBuffer buffer(f.bytes.data(), f.bytes.size());
        std::istream in(&buffer);
        MidiFile file;
        if (file.read(in) != 1)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(file.getEventCount(15));
    }
    state.counters["events"] = static_cast<double>(f.events);
    state.counters["time_per_event"] = benchmark::Counter(static_cast<double>(f.events),
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VelmoraRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void silence(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void BM_LibsmfRead(benchmark::State& state)
{
    const Fixture& f = fixture();
    g_log_set_handler("smfsh", G_LOG_LEVEL_MASK, silence, nullptr);
    g_log_set_default_handler(silence, nullptr);
    for (auto _ : state) {
        smf_t* smf = smf_load_from_memory(f.bytes.data(), static_cast<int>(f.bytes.size()));
        if (!smf) {
            state.SkipWithError("libsmf failed");
            break;
        }
        benchmark::DoNotOptimize(smf->number_of_tracks);
        smf_delete(smf);
    }
    state.counters["events"] = static_cast<double>(f.events);
    state.counters["time_per_event"] = benchmark::Counter(static_cast<double>(f.events),
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LibsmfRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_JoinTracks(benchmark::State& state)
{
    const Fixture& f = fixture();
    MidiFile original;
    MemoryBuffer buffer(f.bytes.data(), f.bytes.size());
    std::istream in(&buffer);
    original.read(in);
    for (auto _ : state) {
        state.PauseTiming();
        MidiFile file(original);
        state.ResumeTiming();
        file.joinTracks();
        benchmark::DoNotOptimize(file.getEventCount(0));
        state.PauseTiming();
        { MidiFile gone(std::move(file)); }
        state.ResumeTiming();
    }
    state.counters["events"] = static_cast<double>(f.events);
}
BENCHMARK(BM_JoinTracks)->Unit(benchmark::kMillisecond);

// A learn list of 763 notes (the largest track of the built-in songs), asked
// for its window at every position of the song, as the draw tick does.
void BM_LearnGetCurrent(benchmark::State& state)
{
    MidiFile file;
    int tick = 0;
    for (int i = 0; i < 763; ++i) {
        tick += 120;
        std::vector<unsigned char> on = {0x90, static_cast<unsigned char>(40 + i % 40), 100};
        std::vector<unsigned char> off = {0x80, static_cast<unsigned char>(40 + i % 40), 0};
        MidiEvent a(tick, 1, on);
        MidiEvent b(tick + 100, 1, off);
        file[0].push_back(a);
        file[0].push_back(b);
    }
    LearnCore core;
    core.beginLoad();
    core.load(file, nullptr);
    const uint32_t end = static_cast<uint32_t>(tick + 200);
    uint32_t position = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(core.getCurrent(position, 0));
        position = position + 37 < end ? position + 37 : 0;
    }
}
BENCHMARK(BM_LearnGetCurrent);

// Prints the parsing ratio after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto ours = m_seconds.find("BM_VelmoraRead/min_time:2.000");
        const auto theirs = m_seconds.find("BM_LibsmfRead/min_time:2.000");
        if (ours != m_seconds.end() && theirs != m_seconds.end() && ours->second > 0) {
            const double events = static_cast<double>(fixture().events);
            std::printf("\nparse of %.0f events: velmora %.1f ns/event, libsmf %.1f ns/event, "
                        "velmora is %.2fx as fast (target 1.5x)\n",
                        events, ours->second * 1e9 / events, theirs->second * 1e9 / events,
                        theirs->second / ours->second);
        }
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
