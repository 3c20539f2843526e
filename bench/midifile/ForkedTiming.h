#pragma once
// Side-by-side timing of two libraries doing the same work: every
// measurement is one run of the work in a child forked from the same
// parent, so each side starts from the same heap, and what one side leaves
// behind (freed lists, a grown heap) cannot speed up or slow down the
// other. The child exits without freeing what the work made.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchmidi {

// Runs `job` in a forked child and returns the seconds it reports, or a
// negative value when the child failed. The job times its own work. When
// `faults` is given it receives the child's minor page faults over its
// whole life (the work, and the little the fork and the exit take).
inline double timeInChild(const std::function<double()>& job, long* faults = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        const double seconds = job();
        const ssize_t written = write(fds[1], &seconds, sizeof seconds);
        _exit(written == sizeof seconds ? 0 : 1);
    }
    close(fds[1]);
    double seconds = -1;
    if (read(fds[0], &seconds, sizeof seconds) != sizeof seconds)
        seconds = -1;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    if (faults)
        *faults = usage.ru_minflt;
    return seconds;
}

// Seconds since `t0`.
inline double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One repetition of a paired benchmark: a child measures, the result is the
// iteration's manual time. The child's page faults go to the "faults"
// counter.
inline void runForked(benchmark::State& state, const std::function<double()>& job)
{
    long faults = 0;
    for (auto _ : state) {
        const double seconds = timeInChild(job, &faults);
        if (seconds < 0) {
            state.SkipWithError("the measuring child failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["faults"] = static_cast<double>(faults);
}

// Collects the repetitions of each benchmark and, after the runs, prints
// for each pair the other side's time over ours: min, median and max over
// the paired repetitions, and both sides' median per item.
class PairReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string what;
        std::string ours;
        std::string theirs;
        double items;
        std::string unit;
        double target; // 0: no target
    };
    // One benchmark's time per item over its repetitions.
    struct Figure {
        std::string what;
        std::string name;
        double items;
        std::string unit;
    };
    explicit PairReporter(std::vector<Pair> pairs, std::vector<Figure> figures = {})
        : m_pairs(std::move(pairs)), m_figures(std::move(figures))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                m_times[run.run_name.function_name].push_back(run.real_accumulated_time
                                                              / static_cast<double>(run.iterations));
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        double load[3] = {0, 0, 0};
        if (getloadavg(load, 3) == 3)
            std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
        for (const Figure& f : m_figures) {
            const auto t = m_times.find(f.name);
            if (t == m_times.end() || t->second.empty())
                continue;
            std::vector<double> v = t->second;
            std::sort(v.begin(), v.end());
            std::printf("%s: min %.1f median %.1f max %.1f ns/%s over %zu runs\n", f.what.c_str(),
                        v.front() * 1e9 / f.items, v[v.size() / 2] * 1e9 / f.items, v.back() * 1e9 / f.items,
                        f.unit.c_str(), v.size());
        }
        for (const Pair& p : m_pairs) {
            const auto a = m_times.find(p.ours);
            const auto b = m_times.find(p.theirs);
            if (a == m_times.end() || b == m_times.end() || a->second.empty() || b->second.empty())
                continue;
            const size_t n = std::min(a->second.size(), b->second.size());
            std::vector<double> ratios;
            for (size_t i = 0; i < n; ++i)
                if (a->second[i] > 0)
                    ratios.push_back(b->second[i] / a->second[i]);
            if (ratios.empty())
                continue;
            std::sort(ratios.begin(), ratios.end());
            std::printf("%s: velmora %.1f ns/%s, libsmf %.1f ns/%s (medians); libsmf/velmora min %.2f median %.2f "
                        "max %.2f over %zu pairs",
                        p.what.c_str(), median(a->second) * 1e9 / p.items, p.unit.c_str(),
                        median(b->second) * 1e9 / p.items, p.unit.c_str(), ratios.front(), ratios[ratios.size() / 2],
                        ratios.back(), ratios.size());
            if (p.target > 0)
                std::printf(" (target %.1f)", p.target);
            std::printf("\n");
        }
    }

    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

private:
    std::vector<Pair> m_pairs;
    std::vector<Figure> m_figures;
    std::map<std::string, std::vector<double>> m_times;
};

} // namespace benchmidi
