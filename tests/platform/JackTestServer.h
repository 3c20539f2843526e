#pragma once

// A JACK server of a test's own: jackd with the dummy driver, for the tests
// that need a real server but no sound card.
//
// The machine keeps a table of eight JACK servers. A server that does not
// end cleanly (killed with its test, or ended after one of its clients died)
// keeps its entry, and jackd frees such an entry only when a server of the
// same name starts again. So the servers take their names from a small fixed
// pool: each start reclaims what an earlier run left behind, and the table
// never fills up with names that nothing will use again. A name that a live
// server holds (another test's) is passed over.
//
// start() sets JACK_DEFAULT_SERVER for the process, so every client the test
// opens afterwards finds this server. stop() may be called in the middle of
// a test to take the server away; start() then brings a new one up, under the
// same name where it is still free.

#include <jack/jack.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vtest {

class JackTestServer {
public:
    struct Options {
        // Synchronous mode with a long client timeout: on a loaded machine the
        // server waits for late clients instead of running cycles without them.
        bool synchronous = true;
        int clientTimeoutMs = 10000;
        int rate = 44100;
        int period = 256;
    };

    // What start() reports when the machine has no jackd (tests skip then).
    static constexpr const char* kNotInstalled = "jackd is not installed";

    JackTestServer() = default;
    explicit JackTestServer(Options options) : options_(options) {}
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    ~JackTestServer()
    {
        stop();
        closeOutput();
        unsetenv("JACK_DEFAULT_SERVER");
    }

    // Starts a server and waits until it accepts clients. On failure `why`
    // says what went wrong, with what jackd printed.
    bool start(std::string& why)
    {
        stop();
        const std::string jackd = findJackd();
        if (jackd.empty()) {
            why = kNotInstalled;
            return false;
        }
        // The probes below fail while a server comes up; libjack would print
        // each failure.
        jack_set_error_function(silent);
        jack_set_info_function(silent);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);

        std::minstd_rand random(static_cast<unsigned>(getpid())
                                ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::string lastOutput;
        // A full table (servers of other programs) may empty again: keep
        // trying for a while.
        const auto deadline = Clock::now() + std::chrono::seconds(40);
        while (Clock::now() < deadline) {
            for (int i = 0; i < kPool && Clock::now() < deadline; ++i) {
                const int k = (pooled_ + i) % kPool;
                const std::string candidate = "vtest-jack-" + std::to_string(k);
                if (answers(candidate))
                    continue;
                if (!spawn(jackd, candidate)) {
                    why = std::string("jackd did not start: ") + std::strerror(errno);
                    return false;
                }
                // A server that could not take the name (it is in use, or the
                // table is full) is gone by now; one still running owns it.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (running() && ready(candidate)) {
                    pooled_ = k;
                    name_ = candidate;
                    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
                    return true;
                }
                stop();
                lastOutput = output();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500 + random() % 1000));
        }
        unsetenv("JACK_DEFAULT_SERVER");
        why = "jackd did not accept clients: " + lastOutput;
        return false;
    }

    // Ends the server: SIGTERM, and only if it is still there after 30 s,
    // SIGKILL (which leaves its table entry for the next start of its name).
    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (running()) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

    bool running()
    {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ > 0;
    }

    // The name of the running server (empty before the first start).
    const std::string& name() const { return name_; }

    // What the last jackd started printed so far (for failure messages).
    std::string output() const
    {
        std::string text;
        if (outputFd_ < 0)
            return text;
        char buffer[4096];
        off_t at = 0;
        ssize_t n = 0;
        while (text.size() < kOutputLimit && (n = pread(outputFd_, buffer, sizeof buffer, at)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
            at += n;
        }
        return text;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int kPool = 16;
    static constexpr size_t kOutputLimit = 64 * 1024;

    static void silent(const char*) {}

    // jackd on the PATH, else where Debian puts it.
    static std::string findJackd()
    {
        const char* path = std::getenv("PATH");
        std::string dirs = std::string(path ? path : "") + ":/usr/bin:/usr/local/bin";
        size_t from = 0;
        while (from < dirs.size()) {
            size_t to = dirs.find(':', from);
            if (to == std::string::npos)
                to = dirs.size();
            if (to > from && dirs[from] == '/') {
                const std::string candidate = dirs.substr(from, to - from) + "/jackd";
                if (access(candidate.c_str(), X_OK) == 0)
                    return candidate;
            }
            from = to + 1;
        }
        return {};
    }

    // Whether a server of this name accepts a client now.
    static bool answers(const std::string& server)
    {
        jack_status_t status{};
        jack_client_t* probe = jack_client_open("vtest-probe", JackOptions(JackNoStartServer | JackServerName),
                                                &status, server.c_str());
        if (!probe)
            return false;
        jack_client_close(probe);
        return true;
    }

    bool ready(const std::string& server)
    {
        const auto upBy = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < upBy && running()) {
            if (answers(server))
                return running();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void closeOutput()
    {
        if (outputFd_ >= 0)
            close(outputFd_);
        outputFd_ = -1;
    }

    // The server goes with the thread that started it, even one whose process
    // crashed. Its output goes to an unnamed file, which never fills up the
    // way a pipe nobody reads would.
    bool spawn(const std::string& jackd, const std::string& server)
    {
        std::vector<std::string> args = {jackd};
        if (options_.synchronous)
            args.insert(args.end(), {"-S", "-t", std::to_string(options_.clientTimeoutMs)});
        args.insert(args.end(), {"-n", server, "-r", "-d", "dummy", "-r", std::to_string(options_.rate), "-p",
                                 std::to_string(options_.period)});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        closeOutput();
        char path[] = "/tmp/vtest-jackd-XXXXXX";
        outputFd_ = mkostemp(path, O_CLOEXEC);
        if (outputFd_ >= 0)
            unlink(path);
        const int sink = outputFd_ >= 0 ? outputFd_ : open("/dev/null", O_WRONLY | O_CLOEXEC);

        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            if (sink >= 0) {
                dup2(sink, 1);
                dup2(sink, 2);
            }
            execv(jackd.c_str(), argv.data());
            _exit(127);
        }
        const int error = errno;
        if (sink >= 0 && sink != outputFd_)
            close(sink);
        errno = error;
        return pid_ > 0;
    }

    Options options_;
    std::string name_;
    int pooled_ = 0;
    pid_t pid_ = -1;
    int outputFd_ = -1;
};

} // namespace vtest
