// Start-up time of the program on the real platform (offscreen display):
// each iteration starts the probe as a new process and times from the
// spawn to the probe's line. "window" runs the program's start and answers
// once the window is on screen and painted; "core" builds the application
// and the core controller, runs its start step, loads the play mapping and
// starts the interface timer. A first start has a new, empty home each time
// (made and removed outside the timing); a second start reuses one home that
// a warm-up run has filled.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string makeHome()
{
    std::string pattern = (fs::temp_directory_path() / "velmora-start-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    fs::create_directories(fs::path(pattern) / "cwd");
    return pattern;
}

void removeHome(const std::string& home)
{
    std::error_code ec;
    fs::remove_all(home, ec);
}

// Starts the probe in `home` and waits for its line; returns the seconds
// from the spawn to the line, or a negative value when it never came. The
// probe's exit is awaited outside the timing.
double startProbe(const char* mode, const std::string& home, const char* expected)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (chdir((home + "/cwd").c_str()) != 0)
            _exit(126);
        execl(VELMORA_START_PROBE, VELMORA_START_PROBE, mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string out;
    char buffer[256];
    double seconds = -1;
    while (true) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, size_t(n));
        if (out.find(std::string(expected) + "\n") != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds;
}

void runStarts(benchmark::State& state, const char* mode, const char* expected, bool firstStart)
{
    std::string sharedHome;
    if (!firstStart) {
        sharedHome = makeHome();
        if (sharedHome.empty() || startProbe(mode, sharedHome, expected) < 0) {
            state.SkipWithError("the warm-up start failed");
            removeHome(sharedHome);
            return;
        }
    }
    for (auto _ : state) {
        const std::string home = firstStart ? makeHome() : sharedHome;
        const double seconds = startProbe(mode, home, expected);
        if (firstStart)
            removeHome(home);
        if (seconds < 0) {
            state.SkipWithError("the probe did not answer");
            break;
        }
        state.SetIterationTime(seconds);
    }
    if (!firstStart)
        removeHome(sharedHome);
}

void BM_WindowFirstStart(benchmark::State& s) { runStarts(s, "window", "shown", true); }
void BM_WindowSecondStart(benchmark::State& s) { runStarts(s, "window", "shown", false); }
void BM_CoreFirstStart(benchmark::State& s) { runStarts(s, "core", "ready", true); }
void BM_CoreSecondStart(benchmark::State& s) { runStarts(s, "core", "ready", false); }

// One start per repetition; the median of the repetitions is the figure.
#define VELMORA_START_BENCH(fn) \
    BENCHMARK(fn)->UseManualTime()->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)

VELMORA_START_BENCH(BM_WindowFirstStart);
VELMORA_START_BENCH(BM_CoreFirstStart);
VELMORA_START_BENCH(BM_WindowSecondStart);
VELMORA_START_BENCH(BM_CoreSecondStart);

} // namespace

BENCHMARK_MAIN();
