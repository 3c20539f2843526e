// Writing, listing and the time map on the million-event file of the read
// benchmark, with libsmf's tempo map beside the time map and its queries.

#include "BigMidiFile.h"

#include "midifile/Binasc.h"
#include "midifile/MidiFile.h"

#include <benchmark/benchmark.h>
#include <smf.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <streambuf>

namespace {

constexpr int kQueries = 10000;

struct MemoryBuffer : std::streambuf {
    MemoryBuffer(const unsigned char* data, size_t size)
    {
        char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(p, p, p + size);
    }
};

// Discards what is written, counting it.
struct CountingBuffer : std::streambuf {
    size_t count = 0;
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        count += static_cast<size_t>(n);
        return n;
    }
    int_type overflow(int_type c) override
    {
        ++count;
        return traits_type::not_eof(c);
    }
};

struct Fixture {
    std::vector<unsigned char> bytes;
    long events = 0;
    MidiFile file;
    std::vector<int> ticks; // the query ticks, spread over the song
    Fixture()
    {
        bytes = benchmidi::makeBigMidiFile(16, 62500, &events);
        MemoryBuffer buffer(bytes.data(), bytes.size());
        std::istream in(&buffer);
        file.read(in);
        const int last = file.getTotalTimeInTicks();
        std::mt19937 rng(7);
        for (int i = 0; i < kQueries; ++i)
            ticks.push_back(std::uniform_int_distribution<int>(0, last)(rng));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void silence(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

smf_t* loadSmf()
{
    g_log_set_default_handler(silence, nullptr);
    const Fixture& f = fixture();
    return smf_load_from_memory(f.bytes.data(), static_cast<int>(f.bytes.size()));
}

void eventCounters(benchmark::State& state)
{
    const double events = static_cast<double>(fixture().events);
    state.counters["events"] = events;
    state.counters["time_per_event"] =
        benchmark::Counter(events, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Write(benchmark::State& state)
{
    MidiFile& file = fixture().file;
    size_t bytes = 0;
    for (auto _ : state) {
        CountingBuffer sink;
        std::ostream out(&sink);
        if (file.write(out) != 1)
            state.SkipWithError("write failed");
        bytes = sink.count;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    eventCounters(state);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

void BM_ListMidiWithComments(benchmark::State& state)
{
    MidiFile& file = fixture().file;
    for (auto _ : state) {
        CountingBuffer sink;
        std::ostream out(&sink);
        if (file.writeBinascWithComments(out) != 1)
            state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(sink.count);
    }
    eventCounters(state);
}
BENCHMARK(BM_ListMidiWithComments)->Unit(benchmark::kMillisecond);

void BM_ListHex(benchmark::State& state)
{
    const Fixture& f = fixture();
    Binasc binasc;
    for (auto _ : state) {
        MemoryBuffer buffer(f.bytes.data(), f.bytes.size());
        std::istream in(&buffer);
        CountingBuffer sink;
        std::ostream out(&sink);
        binasc.readFromBinary(out, in);
        benchmark::DoNotOptimize(sink.count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_ListHex)->Unit(benchmark::kMillisecond);

// Building the map fills the seconds of every event.
void BM_VelmoraTimeMap(benchmark::State& state)
{
    MidiFile& file = fixture().file;
    for (auto _ : state) {
        file.buildTimeMap();
        benchmark::DoNotOptimize(file[0][1].seconds);
    }
    eventCounters(state);
}
BENCHMARK(BM_VelmoraTimeMap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// libsmf computes its tempo map and every event's seconds while loading; its
// per-event seconds are read back by walking the events in time order.
void BM_LibsmfEventSeconds(benchmark::State& state)
{
    smf_t* smf = loadSmf();
    if (!smf) {
        state.SkipWithError("libsmf failed");
        return;
    }
    for (auto _ : state) {
        smf_rewind(smf);
        double sum = 0.0;
        while (smf_event_t* event = smf_get_next_event(smf))
            sum += event->time_seconds;
        benchmark::DoNotOptimize(sum);
    }
    smf_delete(smf);
    eventCounters(state);
}
BENCHMARK(BM_LibsmfEventSeconds)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_VelmoraTickToSeconds(benchmark::State& state)
{
    Fixture& f = fixture();
    f.file.buildTimeMap();
    for (auto _ : state) {
        double sum = 0.0;
        for (int tick : f.ticks)
            sum += f.file.getTimeInSeconds(tick);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["queries"] = kQueries;
    state.counters["time_per_query"] =
        benchmark::Counter(kQueries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VelmoraTickToSeconds)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same conversion through libsmf's tempo map: the tempo in force at the
// tick, then the seconds from its start.
void BM_LibsmfTickToSeconds(benchmark::State& state)
{
    const Fixture& f = fixture();
    smf_t* smf = loadSmf();
    if (!smf) {
        state.SkipWithError("libsmf failed");
        return;
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (int tick : f.ticks) {
            const smf_tempo_t* tempo = smf_get_tempo_by_pulses(smf, tick);
            sum += tempo->time_seconds
                + (tick - tempo->time_pulses) * (tempo->microseconds_per_quarter_note / 1e6) / smf->ppqn;
        }
        benchmark::DoNotOptimize(sum);
    }
    smf_delete(smf);
    state.counters["queries"] = kQueries;
    state.counters["time_per_query"] =
        benchmark::Counter(kQueries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LibsmfTickToSeconds)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Prints the ratios after the runs.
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
        ratio("time map of", "BM_VelmoraTimeMap/min_time:2.000", "BM_LibsmfEventSeconds/min_time:2.000",
              static_cast<double>(fixture().events), "events", 1e9, "ns/event");
        ratio("tick-to-seconds,", "BM_VelmoraTickToSeconds/min_time:2.000",
              "BM_LibsmfTickToSeconds/min_time:2.000", kQueries, "queries", 1e9, "ns/query");
    }

private:
    void ratio(const char* what, const char* ours, const char* theirs, double count, const char* unit,
               double scale, const char* per)
    {
        const auto a = m_seconds.find(ours);
        const auto b = m_seconds.find(theirs);
        if (a == m_seconds.end() || b == m_seconds.end() || a->second <= 0)
            return;
        std::printf("%s %.0f %s: velmora %.1f %s, libsmf %.1f %s, libsmf/velmora = %.2f\n", what, count, unit,
                    a->second * scale / count, per, b->second * scale / count, per, b->second / a->second);
    }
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
