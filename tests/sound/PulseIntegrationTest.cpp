// The engine through a real PulseAudio server of the test's own: a null sink
// as the default output (its monitor captured with parec), a 440 Hz stereo
// sine as the default input, in a runtime folder of the test's own so no
// server of the machine is seen. The engine picks its streams by the default
// order and must land on PulseAudio for both; a sampled tone and a song stem
// must come out at their frequencies and levels, the sine must reach the
// level monitor and a recording, the reported latency must stay low, Close
// must end both streams, and a server that dies while playing must leave the
// program running and the next start on another output.

#include "SongFixtures.h"
#include "SoundFixtures.h"
#include "../platform/IsolatedPlatform.h"
#include "platform/AudioBackends.h"
#include "platform/RtAudioInput.h"
#include "sound/VelmoraAudioEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using soundtest::frequencyOf;
using soundtest::rmsOf;

using namespace std::chrono_literals;

std::string onPath(const char* name)
{
    const char* path = std::getenv("PATH");
    const QStringList dirs = QString::fromLocal8Bit(path ? path : "/usr/bin:/bin").split(':');
    for (const QString& d : dirs) {
        const QString candidate = (d.isEmpty() ? QStringLiteral(".") : d) + "/" + name;
        if (access(candidate.toLocal8Bit().constData(), X_OK) == 0)
            return candidate.toStdString();
    }
    return {};
}

// Starts a program with its output going to `outFile` (or nowhere).
pid_t spawn(const std::vector<std::string>& args, const std::string& outFile = "/dev/null",
            const std::string& errFile = "/dev/null")
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, copy[0].c_str(), &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int runToEnd(const std::vector<std::string>& args, const std::string& outFile = "/dev/null")
{
    const pid_t pid = spawn(args, outFile);
    if (pid < 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void endProcess(pid_t pid, int sig = SIGTERM)
{
    if (pid <= 0)
        return;
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
}

// The debug log of the engine, kept for the checks.
std::mutex logMutex;
QStringList logLines;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    std::lock_guard<std::mutex> lock(logMutex);
    logLines << msg;
}
QStringList logSoFar()
{
    std::lock_guard<std::mutex> lock(logMutex);
    return logLines;
}
bool waitForLine(const QString& part, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const QString& l : logSoFar())
            if (l.contains(part))
                return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

struct Capture {
    std::vector<float> left, right;
};

class PulseIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        pulseaudio_ = onPath("pulseaudio");
        pactl_ = onPath("pactl");
        parec_ = onPath("parec");
        pacat_ = onPath("pacat");
        if (pulseaudio_.empty() || pactl_.empty() || parec_.empty() || pacat_.empty())
            GTEST_SKIP() << "pulseaudio and pulseaudio-utils are not installed; this test needs them";
        ASSERT_TRUE(dir_.isValid());
        // A world of the test's own (see IsolatedPlatform), with a home of its
        // own for the server's files.
        isolated_ = std::make_unique<platformtest::IsolatedPlatform>();
        const char* home = std::getenv("HOME");
        savedHome_ = {home != nullptr, home ? home : ""};
        QDir().mkpath(QString::fromStdString(path("home")));
        setenv("HOME", path("home").c_str(), 1);
        previousHandler_ = qInstallMessageHandler(&keepLog);
        {
            std::lock_guard<std::mutex> lock(logMutex);
            logLines.clear();
        }
        startServer();
    }

    void TearDown() override
    {
        if (HasFailure()) {
            for (const QString& l : logSoFar())
                std::printf("log: %s\n", qPrintable(l));
            QFile f(QString::fromStdString(path("server.log")));
            if (f.open(QIODevice::ReadOnly))
                std::printf("server log:\n%s\n", f.readAll().constData());
        }
        endProcess(keeper_);
        endProcess(server_);
        server_ = -1;
        qInstallMessageHandler(previousHandler_);
        if (savedHome_.first)
            setenv("HOME", savedHome_.second.c_str(), 1);
        else
            unsetenv("HOME");
        isolated_.reset();
    }

    std::string path(const char* name) const { return (dir_.path() + "/" + name).toStdString(); }

    // The server: a null sink "vtest" for the output and a stereo 440 Hz
    // sine "vsine" (amplitude 0.5) for the input, both made the defaults.
    void startServer()
    {
        server_ = spawn({pulseaudio_, "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                         "--log-target=stderr", "-L", "module-null-sink sink_name=vtest", "-L",
                         "module-sine-source source_name=vsine_mono rate=44100 frequency=440", "-L",
                         "module-remap-source source_name=vsine master=vsine_mono channels=2 "
                         "master_channel_map=mono,mono channel_map=front-left,front-right remix=no",
                         "-L", "module-native-protocol-unix"},
                        "/dev/null", path("server.log"));
        ASSERT_GT(server_, 0);
        bool up = false;
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!up && std::chrono::steady_clock::now() < deadline) {
            up = runToEnd({pactl_, "info"}) == 0;
            if (!up)
                std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(up) << "the PulseAudio server did not come up";
        ASSERT_EQ(runToEnd({pactl_, "set-default-sink", "vtest"}), 0);
        ASSERT_EQ(runToEnd({pactl_, "set-default-source", "vsine"}), 0);
        // A null sink that has been idle sleeps for up to its longest latency
        // (2 s) before it serves a new stream: a silent stream of the test's
        // own keeps it running at a low latency, as a sound card's sink
        // would, once that first sleep is over.
        keeper_ = spawn({pacat_, "-d", "vtest", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                         "--latency-msec=10", "/dev/zero"});
        ASSERT_GT(keeper_, 0);
        const auto running = std::chrono::steady_clock::now() + 10s;
        while (streams("sink-inputs") < 1 && std::chrono::steady_clock::now() < running)
            std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(2500ms);
    }

    // `seconds` of what the null sink plays, from its monitor.
    Capture record(double seconds)
    {
        const std::string file = path("capture.raw");
        const pid_t rec = spawn({parec_, "-d", "vtest.monitor", "--format=float32le", "--rate=44100",
                                 "--channels=2", "--raw", "--latency-msec=20"},
                                file);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        endProcess(rec);
        QFile f(QString::fromStdString(file));
        Capture c;
        if (!f.open(QIODevice::ReadOnly))
            return c;
        const QByteArray bytes = f.readAll();
        const size_t frames = size_t(bytes.size()) / 8u;
        const float* v = reinterpret_cast<const float*>(bytes.constData());
        // The first 100 ms hold the capture's own start.
        for (size_t i = 4410; i < frames; ++i) {
            c.left.push_back(v[2 * i]);
            c.right.push_back(v[2 * i + 1]);
        }
        return c;
    }

    // Lines of `pactl list short <what>` (sink-inputs, source-outputs).
    int streams(const char* what)
    {
        const std::string file = path("list.txt");
        runToEnd({pactl_, "list", "short", what}, file);
        QFile f(QString::fromStdString(file));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return int(QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts).size());
    }

    QTemporaryDir dir_;
    std::string pulseaudio_, pactl_, parec_, pacat_;
    pid_t server_ = -1;
    pid_t keeper_ = -1;
    QtMessageHandler previousHandler_ = nullptr;
    std::unique_ptr<platformtest::IsolatedPlatform> isolated_;
    std::pair<bool, std::string> savedHome_;
};

TEST_F(PulseIntegration, EnginePlaysToneAndStemRecordsTheSourceAndCloses)
{
    // The remap source holds a recording stream of its own on the sine.
    const int sourceOutputsBefore = streams("source-outputs");
    vplat::AudioBackends backends = vplat::platformAudioBackends();
    auto* input = static_cast<vplat::RtAudioInput*>(backends.in.get());
    auto engine_ = std::make_unique<VelmoraAudioEngine>(&backends);
    VelmoraAudioEngine& engine = *engine_;
    engine.Init(44100);
    ASSERT_NE(engine.audioOutput(), nullptr);
    ASSERT_STREQ(engine.audioOutput()->name(), "PulseAudio") << "the default order starts with PulseAudio";
    EXPECT_STREQ(input->name(), "PulseAudio");
    EXPECT_EQ(streams("sink-inputs"), 2) << "the engine's and the test's own";

    // The latency the server reports, logged once at the start: at most
    // 50 ms from a rendered block to the speaker.
    long latency = -1;
    int latencyLines = 0;
    const QRegularExpression re(QStringLiteral("^audio output: PulseAudio , 512 frames per block, latency (\\d+) frames$"));
    for (const QString& l : logSoFar()) {
        const auto m = re.match(l);
        if (m.hasMatch()) {
            latency = m.captured(1).toLong();
            ++latencyLines;
        }
    }
    EXPECT_EQ(latencyLines, 1);
    EXPECT_GT(latency, 0);
    EXPECT_LE(latency, 2205) << "more than 50 ms of buffering";
    std::printf("PulseAudio output latency: %ld frames (%.1f ms)\n", latency, double(latency) / 44.1);

    // A sampled tone: a 441 Hz loop played at note 69 sounds at 440 Hz.
    engine.setEnvelopeParameters({0, 0, 1.0f, 1});
    engine.AddSampleMemory(soundtest::loopedSine(44100, 100, 100), false);
    engine.SamplerPlay(0, 69, 127);
    std::this_thread::sleep_for(200ms);
    Capture tone = record(0.8);
    ASSERT_GT(tone.left.size(), 20000u);
    const double toneHz = frequencyOf(tone.left), toneRms = rmsOf(tone.left);
    std::printf("tone: %.2f Hz, rms %.4f\n", toneHz, toneRms);
    EXPECT_NEAR(toneHz, 440.0, 2.0);
    EXPECT_NEAR(frequencyOf(tone.right), 440.0, 2.0);
    EXPECT_GT(toneRms, 0.02);

    // A stem through the player: 1 kHz at 0.25 peak, full volume and master.
    engine.SamplerStop(0, 69);
    engine.Panic();
    QTemporaryDir song;
    std::vector<StereoFrame> stem(44100 * 3);
    for (size_t i = 0; i < stem.size(); ++i) {
        const float v = 0.25f * float(std::sin(2 * M_PI * 1000.0 * double(i) / 44100.0));
        stem[i] = StereoFrame{v, v};
    }
    ASSERT_TRUE(vtracks::writeStemFile(song.filePath(QStringLiteral("Keys.VTRACK")), stem));
    engine.Tracker_OpenFolder(song.path());
    engine.getPlayer()->Mute(0, false);
    engine.getPlayer()->SetVol(0, 1.0f);
    engine.Tracker_Play();
    std::this_thread::sleep_for(300ms);
    Capture music = record(0.8);
    ASSERT_GT(music.left.size(), 20000u);
    const double stemHz = frequencyOf(music.left), stemRms = rmsOf(music.left);
    std::printf("stem: %.2f Hz, rms %.4f (expected %.4f)\n", stemHz, stemRms, 0.25 / std::sqrt(2.0));
    EXPECT_NEAR(stemHz, 1000.0, 3.0);
    EXPECT_NEAR(stemRms, 0.25 / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(rmsOf(music.right), 0.25 / std::sqrt(2.0), 0.02);
    engine.Tracker_Stop();

    // The input: the sine (0.5 on both channels) reaches the monitor as the
    // mean of |left + right|, 2/pi; and a take of it is a sample at its pitch.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (engine.getInMonitor() < 0.5f && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_NEAR(engine.getInMonitor(), 2.0 / M_PI, 0.06);
    engine.StartRecord();
    std::this_thread::sleep_for(1500ms);
    engine.StopRecord();
    ASSERT_EQ(engine.getSampleAmount(), 2) << "the take became a sample";
    const VelmoraSampleMemory take = engine.getSampleMemory(1);
    ASSERT_GT(take.frames.size(), 22050u);
    size_t size = 1;
    while (size < take.frames.size())
        size <<= 1;
    const double bin = 44100.0 / double(size);
    std::printf("recorded take: %zu frames, base frequency %.2f Hz (bin %.2f Hz)\n", take.frames.size(),
                take.baseFrequency, bin);
    // The estimate is the lowest of the strongest bins, so it lies at or a
    // little under the tone; well within a semitone.
    EXPECT_LE(take.baseFrequency, 440.0 + bin);
    EXPECT_GE(take.baseFrequency, 440.0 * 0.95);

    // Close releases the output at the server and stops the input: the
    // monitor, which follows every phase of the sine while the input runs,
    // stands still.
    engine.Close();
    EXPECT_EQ(engine.audioOutput(), nullptr);
    EXPECT_EQ(streams("sink-inputs"), 1) << "only the test's own";
    const float frozen = engine.getInMonitor();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(engine.getInMonitor(), frozen) << "an input callback ran after Close";
    // Destroying the engine ends its input stream at the server too.
    engine_.reset();
    EXPECT_EQ(streams("source-outputs"), sourceOutputsBefore);
}

TEST_F(PulseIntegration, ServerLostWhilePlayingLeavesTheProgramRunning)
{
    vplat::AudioBackends backends = vplat::platformAudioBackends();
    VelmoraAudioEngine engine(&backends);
    engine.Init(44100);
    ASSERT_STREQ(engine.audioOutput()->name(), "PulseAudio");
    QTemporaryDir song;
    ASSERT_TRUE(vtracks::writeStemFile(song.filePath(QStringLiteral("Keys.VTRACK")),
                                         std::vector<StereoFrame>(44100 * 20, StereoFrame{0.1f, 0.1f})));
    engine.Tracker_OpenFolder(song.path());
    engine.Tracker_Play();
    std::this_thread::sleep_for(300ms);
    ASSERT_GT(engine.getFramePosition(), 0u);

    endProcess(server_, SIGKILL);
    server_ = -1;
    EXPECT_TRUE(waitForLine(QStringLiteral("audio output: PulseAudio connection lost"), 5s)) << "the loss is logged";
    // The song goes on at the real-time pace into nothing.
    const unsigned long before = engine.getFramePosition();
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(engine.getFramePosition(), before + 4096) << "rendering stopped with the server";
    engine.Close();
    EXPECT_EQ(engine.audioOutput(), nullptr);

    // The next start finds no server and takes the next output of the order.
    vplat::AudioBackends next = vplat::platformAudioBackends();
    VelmoraAudioEngine again(&next);
    again.Init(44100);
    ASSERT_NE(again.audioOutput(), nullptr);
    EXPECT_STRNE(again.audioOutput()->name(), "PulseAudio");
    if (!QFileInfo::exists(QStringLiteral("/dev/snd"))) {
        EXPECT_STREQ(again.audioOutput()->name(), "null output");
    }
    again.Close();
}

} // namespace
