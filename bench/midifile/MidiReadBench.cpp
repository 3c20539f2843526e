// Parsing speed of the MIDI file reader, side by side with libsmf's load
// alone on the same bytes (each parse in a fresh child forked from the same
// parent; neither side's free is timed), plus joining the tracks and the
// learn window lookup.

#include "BigMidiFile.h"
#include "ForkedTiming.h"

#include "learn/LearnCore.h"
#include "midifile/MidiFile.h"

#include <benchmark/benchmark.h>
#include <smf.h>

#include <cstdio>
#include <istream>
#include <streambuf>

#include <sys/mman.h>
#include <unistd.h>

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

// An istream over bytes already in memory, without copying them; like a
// file or string stream it can tell its length.
struct MemoryBuffer : std::streambuf {
    MemoryBuffer(const unsigned char* data, size_t size)
    {
        char* p = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(p, p, p + size);
    }
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override
    {
        char* base = dir == std::ios::beg ? eback() : dir == std::ios::cur ? gptr() : egptr();
        if (base + off < eback() || base + off > egptr())
            return pos_type(off_type(-1));
        setg(eback(), base + off, egptr());
        return pos_type(gptr() - eback());
    }
    pos_type seekpos(pos_type pos, std::ios::openmode which) override
    {
        return seekoff(off_type(pos), std::ios::beg, which);
    }
};

// The fixture read into `file` through a stream; true when it read.
bool readFixture(MidiFile& file)
{
    const Fixture& f = fixture();
    MemoryBuffer buffer(f.bytes.data(), f.bytes.size());
    std::istream in(&buffer);
    return file.read(in) == 1;
}

// One parse, timed, in a fresh child; nothing is freed (the child exits),
// on either side.
double velmoraParseOnce()
{
    const Fixture& f = fixture();
    MemoryBuffer buffer(f.bytes.data(), f.bytes.size());
    std::istream in(&buffer);
    auto* file = new MidiFile;
    const auto t0 = std::chrono::steady_clock::now();
    const int ok = file->read(in);
    const double seconds = benchmidi::since(t0);
    benchmark::DoNotOptimize(file->getEventCount(15));
    return ok == 1 ? seconds : -1;
}

// The pages a fresh parse touches: its child's faults less those of a
// child that does nothing.
long g_parsePages = 0;

// Writes one byte to each of `pages` new pages, timed, in a fresh child:
// what the kernel alone charges for giving a process that much new memory.
double touchPagesOnce(long pages)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = static_cast<size_t>(pages) * page;
    const auto t0 = std::chrono::steady_clock::now();
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return -1;
    volatile char* p = static_cast<char*>(memory);
    for (size_t at = 0; at < bytes; at += page)
        p[at] = 1;
    return benchmidi::since(t0);
}

void silence(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

double libsmfLoadOnce()
{
    const Fixture& f = fixture();
    const auto t0 = std::chrono::steady_clock::now();
    smf_t* smf = smf_load_from_memory(f.bytes.data(), static_cast<int>(f.bytes.size()));
    const double seconds = benchmidi::since(t0);
    if (!smf)
        return -1;
    benchmark::DoNotOptimize(smf->number_of_tracks);
    return seconds;
}

void eventCounters(benchmark::State& state)
{
    const double events = static_cast<double>(fixture().events);
    state.counters["events"] = events;
    state.counters["time_per_event"] =
        benchmark::Counter(events, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_VelmoraRead(benchmark::State& state)
{
    fixture();
    benchmidi::runForked(state, velmoraParseOnce);
    eventCounters(state);
}
BENCHMARK(BM_VelmoraRead)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);

// The fresh parse's floor: a fresh child that only touches as many new
// pages as the parse did.
void BM_FreshPagesAlone(benchmark::State& state)
{
    fixture();
    long idle = 0;
    long parsed = 0;
    benchmidi::timeInChild([] { return 0.0; }, &idle);
    benchmidi::timeInChild(velmoraParseOnce, &parsed);
    g_parsePages = parsed > idle ? parsed - idle : 0;
    benchmidi::runForked(state, [] { return touchPagesOnce(g_parsePages); });
    state.counters["pages"] = static_cast<double>(g_parsePages);
    eventCounters(state);
}
BENCHMARK(BM_FreshPagesAlone)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);

// Parse and free over and over in one process, both timed: the figure the
// reader was first measured by (about 180 ns per event then).
void BM_VelmoraReadAndFree(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        MidiFile file;
        if (!readFixture(file))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(file.getEventCount(15));
    }
    eventCounters(state);
}
BENCHMARK(BM_VelmoraReadAndFree)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(9)->UseRealTime();

// The same parse over and over in this process, each file freed untimed:
// the figure of a program that has its heap warm, without the first-touch
// page faults a fresh process pays on either side.
void BM_VelmoraReadWarm(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        auto* file = new MidiFile;
        if (!readFixture(*file))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(file->getEventCount(15));
        state.PauseTiming();
        delete file;
        state.ResumeTiming();
    }
    eventCounters(state);
}
BENCHMARK(BM_VelmoraReadWarm)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(9)->UseRealTime();

void BM_LibsmfRead(benchmark::State& state)
{
    fixture();
    g_log_set_handler("smfsh", G_LOG_LEVEL_MASK, silence, nullptr);
    g_log_set_default_handler(silence, nullptr);
    benchmidi::runForked(state, libsmfLoadOnce);
    eventCounters(state);
}
BENCHMARK(BM_LibsmfRead)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);

void BM_JoinTracks(benchmark::State& state)
{
    const Fixture& f = fixture();
    MidiFile original;
    readFixture(original);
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

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const double events = static_cast<double>(fixture().events);
    benchmidi::PairReporter reporter(
        {{"parse (load alone, frees untimed)", "BM_VelmoraRead", "BM_LibsmfRead", events, "event", 1.5}},
        {{"velmora parse, fresh process", "BM_VelmoraRead", events, "event"},
         {"  of it the first touch of its new pages alone, fresh process", "BM_FreshPagesAlone", events, "event"},
         {"velmora parse and free, one process (target under 100)", "BM_VelmoraReadAndFree", events, "event"},
         {"velmora parse, warm heap", "BM_VelmoraReadWarm", events, "event"},
         {"libsmf load, fresh process", "BM_LibsmfRead", events, "event"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_parsePages > 0)
        std::printf("the fresh parse touches %ld new pages, %.1f bytes per event\n", g_parsePages,
                    static_cast<double>(g_parsePages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / events);
    benchmark::Shutdown();
    return 0;
}
