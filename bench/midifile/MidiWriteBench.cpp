// Writing, listing and the time map on the million-event file of the read
// benchmark; writing to a file beside libsmf's smf_save of the same file,
// and the tick-to-seconds queries beside libsmf's tempo map.

#include "BigMidiFile.h"
#include "ForkedTiming.h"

#include "midifile/Binasc.h"
#include "midifile/MidiFile.h"

#include <benchmark/benchmark.h>
#include <smf.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <random>
#include <sstream>
#include <streambuf>

namespace {

// Times writing, listing and tick-to-seconds conversion on one large MIDI file held in memory,
// with libsmf doing the same save and conversion for comparison. The benchmarks share one Fixture,
// built on the first call of fixture(), which holds the file's bytes, the parsed MidiFile and the
// query ticks. In-process runs read and write through memory stream buffers, while the two file
// writers go through runForked and return their own seconds. main builds the fixture, runs the
// benchmarks with a reporter that is given the pairs, then compares the written bytes once.
constexpr int kQueries = 10000;

// Reads straight from the caller's bytes without a copy, so they must outlive the buffer. Only a
// get area is set: reading ends after the last byte, and seeking is not supported.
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
    // No put area is set, so a block write lands here and a single character goes to overflow:
    // writing 4 bytes and then putting one counts 4 + 1 = 5. Returning n tells the stream that the
    // whole block was taken.
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        count += static_cast<size_t>(n);
        return n;
    }
    int_type overflow(int_type c) override
    {
        ++count;
        // not_eof gives a value other than end-of-file, so the stream does not take the character
        // for a failed write.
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
        // 16 times 62500 gives the million events; the call also stores the count that the
        // per-event figures divide by.
        bytes = benchmidi::makeBigMidiFile(16, 62500, &events);
        MemoryBuffer buffer(bytes.data(), bytes.size());
        std::istream in(&buffer);
        file.read(in);
        const int last = file.getTotalTimeInTicks();
        // The fixed seed repeats the same ticks from run to run, and both libraries answer this
        // one list. The distribution includes both bounds, so 0 and the last tick can be drawn.
        std::mt19937 rng(7);
        for (int i = 0; i < kQueries; ++i)
            ticks.push_back(std::uniform_int_distribution<int>(0, last)(rng));
    }
};

Fixture& fixture()
{
    // Built on the first call and kept until the process ends. Benchmarks reach it before their
    // timed loop, which keeps generating and parsing the file out of the figures.
    static Fixture f;
    return f;
}

void silence(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

smf_t* loadSmf()
{
    // The handler is process-wide in GLib, so messages libsmf logs while loading or saving do not
    // mix with the results.
    g_log_set_default_handler(silence, nullptr);
    const Fixture& f = fixture();
    // The caller owns the result and must free it with smf_delete; null means the load failed.
    return smf_load_from_memory(f.bytes.data(), static_cast<int>(f.bytes.size()));
}

void eventCounters(benchmark::State& state)
{
    const double events = static_cast<double>(fixture().events);
    state.counters["events"] = events;
    // The inverted rate is time divided by events times iterations: 50 ms per iteration over
    // 1,000,000 events shows as 50 ns.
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
    // The count of the last pass stands for all passes, since each writes the same file.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    eventCounters(state);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

// Writing the whole file to disk beside libsmf's smf_save of the same file:
// both give the same bytes (checked once, below). Each write is one fresh
// child's. libsmf's save takes tens of seconds on this file, so the pair
// runs a few minutes.
std::string outputPath(const char* name)
{
    const char* shm = "/dev/shm";
    // /dev/shm is held in memory on Linux, which keeps disk speed out of the timing. The process
    // id in the name keeps parent, children and parallel runs from sharing a file.
    const std::string dir = access(shm, W_OK) == 0 ? shm : "/tmp";
    return dir + "/velmora-bench-" + std::to_string(getpid()) + "-" + name;
}

double velmoraWriteOnce()
{
    const std::string path = outputPath("velmora.mid");
    // The clock starts before fixture() is called, so the fixture must exist by then or its
    // building would be timed. The file is removed after the clock has stopped.
    const auto t0 = std::chrono::steady_clock::now();
    const int ok = fixture().file.write(path);
    const double seconds = benchmidi::since(t0);
    std::remove(path.c_str());
    // A steady clock cannot give a negative duration, so -1 is free to mark a failed write.
    return ok == 1 ? seconds : -1;
}

double libsmfSaveOnce(smf_t* smf)
{
    const std::string path = outputPath("libsmf.mid");
    const auto t0 = std::chrono::steady_clock::now();
    // smf_save returns 0 on success where MidiFile::write returns 1, so the test below is the
    // other way round.
    const int failed = smf_save(smf, path.c_str());
    const double seconds = benchmidi::since(t0);
    std::remove(path.c_str());
    return failed ? -1 : seconds;
}

void BM_VelmoraWriteFile(benchmark::State& state)
{
    // Builds the fixture in the parent, so a forked child inherits it ready-made.
    fixture();
    benchmidi::runForked(state, velmoraWriteOnce);
    eventCounters(state);
}
BENCHMARK(BM_VelmoraWriteFile)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_LibsmfSave(benchmark::State& state)
{
    fixture();
    smf_t* smf = loadSmf();
    if (!smf) {
        state.SkipWithError("libsmf failed");
        return;
    }
    // The load is done once in the parent; the child has a copy of its memory, so the captured
    // pointer is valid there too.
    benchmidi::runForked(state, [smf] { return libsmfSaveOnce(smf); });
    smf_delete(smf);
    eventCounters(state);
}
BENCHMARK(BM_LibsmfSave)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator takes raw characters and skips no whitespace. A file that cannot be
    // opened gives an empty vector.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether both writers give the same bytes, and how many.
void printSameBytes()
{
    smf_t* smf = loadSmf();
    if (!smf)
        return;
    const std::string ours = outputPath("velmora-check.mid");
    const std::string theirs = outputPath("libsmf-check.mid");
    // If the first write fails, smf_save is not tried. Both names are removed either way, and the
    // comparison is printed only when both writes succeeded.
    const bool written = fixture().file.write(ours) == 1 && smf_save(smf, theirs.c_str()) == 0;
    smf_delete(smf);
    const std::vector<unsigned char> a = fileBytes(ours);
    const std::vector<unsigned char> b = fileBytes(theirs);
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    if (written)
        std::printf("write: velmora %zu bytes, libsmf %zu bytes, %s\n", a.size(), b.size(),
                    a == b ? "the same bytes" : "different bytes");
}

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
        // Reading leaves the buffer at its end, so each pass needs a new one.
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

// Building the map fills the seconds of every event. libsmf has no step of
// its own for this: it computes its tempo map and every event's seconds
// inside smf_load, so this figure stands alone.
void BM_VelmoraTimeMap(benchmark::State& state)
{
    MidiFile& file = fixture().file;
    for (auto _ : state) {
        file.buildTimeMap();
        // Reads one computed value to keep the work from being dropped; track 0 must hold at least
        // two events.
        benchmark::DoNotOptimize(file[0][1].seconds);
    }
    eventCounters(state);
}
BENCHMARK(BM_VelmoraTimeMap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_VelmoraTickToSeconds(benchmark::State& state)
{
    Fixture& f = fixture();
    // Built here so that the queries do not depend on BM_VelmoraTimeMap having run, and outside
    // the loop so that only they are timed.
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
BENCHMARK(BM_VelmoraTickToSeconds)->Unit(benchmark::kMicrosecond)->Repetitions(5)->MinTime(0.5);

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
            // With 500000 microseconds per quarter note, ppqn 480 and a tempo starting at tick 960
            // and 1.0 s, tick 1200 gives 1.0 + 240 * 0.5 / 480 = 1.25 s. The division by 1e6 makes
            // the arithmetic floating point, so no fraction is cut.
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
BENCHMARK(BM_LibsmfTickToSeconds)->Unit(benchmark::kMicrosecond)->Repetitions(5)->MinTime(0.5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const double events = static_cast<double>(fixture().events);
    // The pairs name the benchmarks by string, so renaming a benchmark function means changing its
    // name here too.
    benchmidi::PairReporter reporter({
        {"write to a file", "BM_VelmoraWriteFile", "BM_LibsmfSave", events, "event", 0},
        {"tick-to-seconds", "BM_VelmoraTickToSeconds", "BM_LibsmfTickToSeconds", kQueries, "query", 0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Runs whatever benchmarks were selected, so even a filtered run includes one full smf_save.
    printSameBytes();
    std::printf("time map: libsmf computes its seconds inside smf_load, with no step of its own; no ratio\n");
    benchmark::Shutdown();
    return 0;
}
