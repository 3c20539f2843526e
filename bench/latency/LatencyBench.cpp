// Note-to-sound latency of the program as a player meets it: the real window
// on screen (under xvfb-run) in band mode with a song playing and the hand
// view lighting the notes, on a JACK server of the benchmark's own (dummy
// driver, 44.1 kHz). A JACK client named "Touch Board" plays the instrument:
// 200 note-ons, each at a random frame within a period. The same notes go
// to fluidsynth on its JACK drivers in the same process, as the reference. A
// capture client records both outputs; a note is heard at its first sample
// above the threshold plus the playback latency of the port that carried
// it.
//
//   latency_bench                   both periods (128 and 256 frames), with
//                                   the GUI thread free and then busy, each
//                                   run in a process of its own under xvfb-run
//   latency_bench --child P [--busy]
//                                   one run at period P (needs a display);
//                                   with --busy the GUI thread is also kept
//                                   busy 8 ms of every 16 ms, as a slow paint
//                                   would
//
// Velmora plays a sine (no attack), fluidsynth the square lead of the GM
// sound font: both start at once.

#include "core/VelmoraCore.h"
#include "sound/VelmoraAudioEngine.h"
#include "ui/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fluidsynth.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kRate = 44100.0;
constexpr int kNotes = 200;
constexpr float kThreshold = 0.004f;
constexpr size_t kCaptureFrames = size_t(kRate * 150);

void quiet(const char*) {}

// ---- the instrument and the capture, on the JACK process threads ----

struct Trial {
    unsigned char note = 60;
    uint32_t offset = 0;        // frame within the period
    uint64_t frame = 0;         // absolute frame of the note-on
    uint32_t cycleStart = 0;
};

struct Bench {
    jack_client_t* board = nullptr;
    jack_port_t* boardOut = nullptr;
    jack_port_t* boardIn = nullptr;
    jack_client_t* capture = nullptr;
    jack_port_t* capVelmora = nullptr;
    jack_port_t* capFluid = nullptr;

    // Written by the driver thread, taken by the board's process callback.
    std::atomic<int> pending{-1};    // trial index of a note-on to send
    std::atomic<int> pendingOff{-1}; // trial index of a note-off to send
    std::vector<Trial> trials;

    std::vector<float> velmora = std::vector<float>(kCaptureFrames, 0.0f);
    std::vector<float> fluid = std::vector<float>(kCaptureFrames, 0.0f);
    std::atomic<uint64_t> captureStart{0};
    std::atomic<bool> captureStarted{false};
    std::atomic<uint64_t> capturedUpTo{0};
};

int boardProcess(jack_nframes_t n, void* arg)
{
    auto* b = static_cast<Bench*>(arg);
    void* out = jack_port_get_buffer(b->boardOut, n);
    jack_midi_clear_buffer(out);
    // What the program sends back (the mapping) is read and dropped.
    (void)jack_port_get_buffer(b->boardIn, n);
    const int on = b->pending.load(std::memory_order_acquire);
    if (on >= 0) {
        Trial& t = b->trials[size_t(on)];
        const uint32_t offset = std::min<uint32_t>(t.offset, n - 1);
        const unsigned char msg[3] = {0x90, t.note, 100};
        if (jack_midi_event_write(out, offset, msg, 3) == 0) {
            t.cycleStart = jack_last_frame_time(b->board);
            t.frame = uint64_t(t.cycleStart) + offset;
            b->pending.store(-1, std::memory_order_release);
        }
    }
    const int off = b->pendingOff.load(std::memory_order_acquire);
    if (off >= 0) {
        const unsigned char msg[3] = {0x80, b->trials[size_t(off)].note, 0};
        if (jack_midi_event_write(out, 0, msg, 3) == 0)
            b->pendingOff.store(-1, std::memory_order_release);
    }
    return 0;
}

int captureProcess(jack_nframes_t n, void* arg)
{
    auto* b = static_cast<Bench*>(arg);
    const uint64_t frame = jack_last_frame_time(b->capture);
    if (!b->captureStarted.load(std::memory_order_relaxed)) {
        b->captureStart.store(frame, std::memory_order_relaxed);
        b->captureStarted.store(true, std::memory_order_release);
    }
    const uint64_t at = frame - b->captureStart.load(std::memory_order_relaxed);
    const auto* v = static_cast<const float*>(jack_port_get_buffer(b->capVelmora, n));
    const auto* f = static_cast<const float*>(jack_port_get_buffer(b->capFluid, n));
    for (jack_nframes_t i = 0; i < n && at + i < kCaptureFrames; ++i) {
        b->velmora[at + i] = v[i];
        b->fluid[at + i] = f[i];
    }
    b->capturedUpTo.store(at + n, std::memory_order_release);
    return 0;
}

// ---- figures ----

struct Figures {
    double min = 0, median = 0, p99 = 0, max = 0;
    int heard = 0;
    int sameCycle = 0, nextCycle = 0, later = 0;
    int unclean = 0; // notes that began over the previous one's tail
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const double pos = p * double(v.size() - 1);
    const size_t lo = size_t(std::floor(pos));
    const size_t hi = std::min(v.size() - 1, lo + 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - double(lo));
}

Figures analyse(const Bench& b, const std::vector<float>& audio, unsigned period, double playbackFrames)
{
    Figures fig;
    std::vector<double> ms;
    const uint64_t start = b.captureStart.load();
    for (const Trial& t : b.trials) {
        if (t.frame < start + period)
            continue;
        // From the start of the note's own period: a synthesizer may put
        // the note at the start of the block it arrives in.
        const uint64_t from = uint64_t(t.cycleStart) - start;
        const uint64_t to = std::min<uint64_t>(from + uint64_t(kRate * 0.2), audio.size());
        // The previous note must have died away.
        bool quietBefore = from >= period;
        for (uint64_t i = from >= period ? from - period : 0; i < from && quietBefore; ++i)
            quietBefore = std::fabs(audio[i]) <= kThreshold;
        if (!quietBefore) {
            ++fig.unclean;
            continue;
        }
        for (uint64_t i = from; i < to; ++i) {
            if (std::fabs(audio[i]) <= kThreshold)
                continue;
            const double frames = double(int64_t(i) - int64_t(t.frame - start)) + playbackFrames;
            ms.push_back(frames * 1000.0 / kRate);
            const uint64_t cycles = (i - from) / period;
            (cycles == 0 ? fig.sameCycle : cycles == 1 ? fig.nextCycle : fig.later) += 1;
            break;
        }
    }
    fig.heard = int(ms.size());
    if (!ms.empty()) {
        fig.min = *std::min_element(ms.begin(), ms.end());
        fig.max = *std::max_element(ms.begin(), ms.end());
        fig.median = percentile(ms, 0.5);
        fig.p99 = percentile(ms, 0.99);
    }
    return fig;
}

double playbackLatency(jack_port_t* port)
{
    jack_latency_range_t range{};
    jack_port_get_latency_range(port, JackPlaybackLatency, &range);
    return double(range.max);
}

std::vector<std::string> ports(jack_client_t* c, const char* pattern, const char* type, unsigned long flags)
{
    std::vector<std::string> out;
    if (const char** p = jack_get_ports(c, pattern, type, flags)) {
        for (int i = 0; p[i]; ++i)
            out.emplace_back(p[i]);
        jack_free(p);
    }
    return out;
}

// The window's output: an audio output port of a client that is none of
// the benchmark's own.
std::string velmoraOutput(jack_client_t* c)
{
    for (const std::string& p : ports(c, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
        if (p.rfind("system:", 0) == 0 || p.rfind("fluidsynth", 0) == 0 || p.rfind("Touch Board", 0) == 0
            || p.rfind("latency-capture", 0) == 0)
            continue;
        return p;
    }
    return {};
}

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

VelmoraSampleMemory sine(double frequency)
{
    VelmoraSampleMemory m;
    const int period = int(std::lround(kRate / frequency));
    const int frames = period * int(frequency);
    m.frames.resize(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const float v = float(0.5 * std::sin(2.0 * M_PI * i / period));
        m.frames[size_t(i)] = StereoFrame{v, v};
    }
    m.baseFrequency = kRate / period;
    m.loop = {1, 0, frames};
    m.name = QStringLiteral("sine");
    m.note = 69;
    return m;
}

int runChild(int argc, char** argv, unsigned period, bool busy)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QDir::setCurrent(home.path());

    const std::string server = "vbench-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);

    QApplication app(argc, argv);
    QProcess jackd;
    jackd.setProcessChannelMode(QProcess::MergedChannels);
    jackd.start(QStandardPaths::findExecutable("jackd"),
                {"-S", "-t", "10000", "-n", QString::fromStdString(server), "-r", "-d", "dummy", "-r", "44100",
                 "-p", QString::number(period)});
    if (!jackd.waitForStarted(5000)) {
        std::fprintf(stderr, "jackd did not start\n");
        return 1;
    }
    // The server must get the time to end cleanly: one that is killed keeps
    // its entry in the machine's table of JACK servers, which has eight, and
    // once they are all taken no server starts any more. Every way out of
    // this function stops it.
    auto stopJack = [&] {
        if (jackd.state() == QProcess::NotRunning)
            return;
        jackd.terminate();
        if (!jackd.waitForFinished(30000)) {
            jackd.kill();
            jackd.waitForFinished(2000);
        }
    };
    struct StopAtExit {
        std::function<void()> stop;
        ~StopAtExit() { stop(); }
    } stopAtExit{stopJack};

    Bench b;
    b.trials.resize(kNotes);
    std::mt19937 random(period * 7919u);
    for (Trial& t : b.trials) {
        t.note = static_cast<unsigned char>(48 + random() % 36);
        t.offset = uint32_t(random() % period);
    }

    jack_status_t status{};
    QElapsedTimer wait;
    wait.start();
    while (!(b.board = jack_client_open("Touch Board", JackNoStartServer, &status)) && wait.elapsed() < 15000)
        QThread::msleep(100);
    if (!b.board) {
        std::fprintf(stderr, "jackd accepts no clients\n");
        return 1;
    }
    b.boardOut = jack_port_register(b.board, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    b.boardIn = jack_port_register(b.board, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(b.board, boardProcess, &b);
    jack_activate(b.board);

    b.capture = jack_client_open("latency-capture", JackNoStartServer, &status);
    b.capVelmora = jack_port_register(b.capture, "velmora", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    b.capFluid = jack_port_register(b.capture, "fluidsynth", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(b.capture, captureProcess, &b);
    jack_activate(b.capture);

    // The reference synthesizer on its JACK drivers.
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setstr(settings, "audio.driver", "jack");
    fluid_settings_setstr(settings, "midi.driver", "jack");
    fluid_settings_setstr(settings, "audio.jack.id", "fluidsynth");
    fluid_settings_setstr(settings, "midi.jack.id", "fluidsynth");
    fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, "/usr/share/sounds/sf2/FluidR3_GM.sf2", 1) == FLUID_FAILED) {
        std::fprintf(stderr, "no GM sound font\n");
        return 1;
    }
    fluid_synth_program_change(synth, 0, 80); // square lead
    fluid_audio_driver_t* fluidAudio = new_fluid_audio_driver(settings, synth);
    fluid_midi_driver_t* fluidMidi = new_fluid_midi_driver(settings, fluid_synth_handle_midi_event, synth);
    if (!fluidAudio || !fluidMidi) {
        std::fprintf(stderr, "fluidsynth's JACK drivers did not start\n");
        return 1;
    }

    // The window, on the system's MIDI services and audio streams: JACK here.
    // Made on the heap so that its JACK clients can go before the server.
    auto windowOwner = std::make_unique<MainWindow>();
    MainWindow& window = *windowOwner;
    window.show();
    pump(500);
    VelmoraCore* core = window.findChild<VelmoraCore*>();
    if (!core) {
        std::fprintf(stderr, "the window has no core\n");
        return 1;
    }
    // Band mode with a song playing; the song is kept silent so that only
    // the notes cross the threshold.
    if (auto* band = window.findChild<QAbstractButton*>("bandButton"))
        band->click();
    pump(200);
    if (!core->isBandMode())
        core->setBandMode(true);
    core->loadMultritrackFolder(core->getSongsPath() + "darkjungle");
    core->MultitrackerPlay();
    core->setVolumeBand(0.0f);
    // A sine with no attack instead of the song's instrument.
    core->FlushMemory();
    core->setSamplerMode(VelmoraSamplerModePitched);
    core->getAudioEngine()->AddSampleMemory(sine(440.0), true);
    VelmoraEnvelope envelope;
    envelope.attack = 0;
    envelope.sustain = 1.0f;
    // A short release, so that every note finds its voice silent and
    // starts plainly rather than through a steal's fade.
    envelope.release = 1;
    core->setEnvelopeParameters(envelope);
    pump(500);

    const std::string out = velmoraOutput(b.capture);
    const auto fluidOuts = ports(b.capture, "^fluidsynth", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    const auto fluidIns = ports(b.capture, "^fluidsynth", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    if (out.empty() || fluidOuts.empty() || fluidIns.empty() || !core->isMidiConnected()) {
        std::fprintf(stderr, "set-up incomplete: velmora out '%s', fluidsynth %zu/%zu ports, device %s\n",
                     out.c_str(), fluidOuts.size(), fluidIns.size(), core->isMidiConnected() ? "open" : "not open");
        return 1;
    }
    jack_connect(b.capture, out.c_str(), "latency-capture:velmora");
    jack_connect(b.capture, fluidOuts[0].c_str(), "latency-capture:fluidsynth");
    jack_connect(b.board, "Touch Board:out", fluidIns[0].c_str());
    pump(500);
    const double velmoraPlayback = playbackLatency(jack_port_by_name(b.capture, out.c_str()));
    // Which of the window's ports the instrument feeds, to show whether
    // the input and the output share a client.
    std::string velmoraMidiIn;
    if (const char** fed = jack_port_get_all_connections(b.board, b.boardOut)) {
        for (int i = 0; fed[i]; ++i)
            if (std::string(fed[i]).rfind("fluidsynth", 0) != 0)
                velmoraMidiIn = fed[i];
        jack_free(fed);
    }
    const double fluidPlayback = playbackLatency(jack_port_by_name(b.capture, fluidOuts[0].c_str()));

    // A slow paint: the GUI thread is taken 8 ms of every 16.
    QTimer busyTimer;
    busyTimer.setTimerType(Qt::PreciseTimer);
    busyTimer.setInterval(16);
    QObject::connect(&busyTimer, &QTimer::timeout, [] {
        QElapsedTimer spin;
        spin.start();
        while (spin.nsecsElapsed() < 8000000) {
        }
    });
    if (busy)
        busyTimer.start();

    // The notes, one every 300 ms, from a thread of their own while the
    // GUI thread runs the window.
    std::atomic<bool> finished{false};
    std::thread driver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int i = 0; i < kNotes; ++i) {
            b.pending.store(i, std::memory_order_release);
            while (b.pending.load(std::memory_order_acquire) >= 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            b.pendingOff.store(i, std::memory_order_release);
            while (b.pendingOff.load(std::memory_order_acquire) >= 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        finished.store(true);
    });
    while (!finished.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    driver.join();

    jack_deactivate(b.capture);
    jack_deactivate(b.board);

    // Noise floor before the first note.
    const uint64_t firstNote = b.trials.front().frame - b.captureStart.load();
    float floorVelmora = 0.0f, floorFluid = 0.0f;
    for (uint64_t i = 0; i < firstNote && i < kCaptureFrames; ++i) {
        floorVelmora = std::max(floorVelmora, std::fabs(b.velmora[i]));
        floorFluid = std::max(floorFluid, std::fabs(b.fluid[i]));
    }

    const Figures v = analyse(b, b.velmora, period, velmoraPlayback);
    const Figures f = analyse(b, b.fluid, period, fluidPlayback);
    const double periodMs = period * 1000.0 / kRate;
    std::printf("%speriod %u frames (%.2f ms); playback latency velmora %.0f, fluidsynth %.0f frames; "
                "threshold %.3f, floor before the notes %.4f / %.4f\n",
                busy ? "GUI thread busy 8 ms of every 16; " : "", period, periodMs, velmoraPlayback, fluidPlayback,
                double(kThreshold), double(floorVelmora), double(floorFluid));
    std::printf("velmora plays on %s and reads the instrument on %s\n", out.c_str(), velmoraMidiIn.c_str());
    std::printf("%-10s %6s %8s %8s %8s %8s   %s\n", "program", "heard", "min ms", "median", "p99", "max",
                "sounding in the note's period / next / later (over a tail)");
    for (const auto& [name, fig] : {std::pair<const char*, Figures>{"velmora", v}, {"fluidsynth", f}})
        std::printf("%-10s %6d %8.2f %8.2f %8.2f %8.2f   %d / %d / %d (%d)\n", name, fig.heard, fig.min, fig.median,
                    fig.p99, fig.max, fig.sameCycle, fig.nextCycle, fig.later, fig.unclean);
    const bool medianMet = v.median <= f.median + 1e-9;
    const bool spreadMet = v.p99 - v.median <= periodMs + 1e-9;
    std::printf("target: median no later than fluidsynth's: %s (%+.2f ms); p99 within one period of the median: "
                "%s (%.2f ms)\n\n",
                medianMet ? "met" : "NOT met", v.median - f.median, spreadMet ? "met" : "NOT met",
                v.p99 - v.median);
    std::fflush(stdout);

    window.close();
    pump(100);
    windowOwner.reset();
    delete_fluid_midi_driver(fluidMidi);
    delete_fluid_audio_driver(fluidAudio);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    jack_client_close(b.capture);
    jack_client_close(b.board);
    // The window's own clients go with the window; the server last.
    stopJack();
    std::fflush(stdout);
    _exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    bool busy = false;
    for (int i = 1; i < argc; ++i)
        busy = busy || std::string(argv[i]) == "--busy";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--child")
            return runChild(argc, argv, unsigned(std::atoi(argv[i + 1])), busy);

    if (QStandardPaths::findExecutable("jackd").isEmpty() || QStandardPaths::findExecutable("xvfb-run").isEmpty()) {
        std::printf("latency_bench: needs jackd and xvfb-run; skipped\n");
        return 0;
    }
    std::printf("Note-to-sound latency, %d notes at random frames, window open in band mode with a song playing\n\n",
                kNotes);
    std::fflush(stdout);
    int failures = 0;
    for (const char* variant : {"", " --busy"}) {
        for (unsigned period : {128u, 256u}) {
            const std::string command = "xvfb-run -a -s '-screen 0 1024x900x24' '" + std::string(argv[0])
                + "' --child " + std::to_string(period) + variant;
            if (std::system(command.c_str()) != 0)
                ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
