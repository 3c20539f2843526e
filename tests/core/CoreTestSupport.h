#pragma once
// The core controller under test: constructed on the fake MIDI backend (with
// the simulated instrument on "Touch Board" when asked), the manual audio
// output and the fake input, the fake pacer, and a data folder of its own
// below a temporary home (Qt's test mode), with the current directory in a
// temporary folder too.

#include "core/VelmoraCore.h"
#include "device/VelmoraMidiEngine.h"
#include "learn/LearnMidiPlayer.h"
#include "platform/AudioBackends.h"
#include "platform/FakeAudioInput.h"
#include "platform/FakeMidiBackend.h"
#include "platform/FakePacer.h"
#include "platform/ManualAudioOutput.h"
#include "platform/SimulatedDevice.h"
#include "sound/VelmoraAudioEngine.h"
#include "sound/tracks/StemFile.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace coretest {

// Every line of the debug log since the last clearLog() (CoreTestMain.cpp).
QStringList log();
void clearLog();

inline int countLines(const QString& prefix)
{
    int n = 0;
    for (const QString& l : log())
        if (l.startsWith(prefix))
            ++n;
    return n;
}

inline bool hasLine(const QString& line)
{
    return log().contains(line);
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// Files below a resource folder, subfolders included.
inline QStringList resourceFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// A temporary home (the data folder lies below it in Qt's test mode) and a
// temporary current directory; both restored afterwards.
class TempHome {
public:
    TempHome() : oldHome_(qgetenv("HOME")), oldXdg_(qgetenv("XDG_DATA_HOME")), oldCwd_(QDir::currentPath())
    {
        qputenv("HOME", root_.path().toUtf8());
        qputenv("XDG_DATA_HOME", (root_.path() + "/xdg-data").toUtf8());
        QDir().mkpath(cwd());
        QDir::setCurrent(cwd());
    }
    ~TempHome()
    {
        QDir::setCurrent(oldCwd_);
        qputenv("HOME", oldHome_);
        if (oldXdg_.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldXdg_);
    }
    QString root() const { return root_.path(); }
    QString cwd() const { return root_.path() + "/cwd"; }

private:
    QTemporaryDir root_;
    QByteArray oldHome_, oldXdg_;
    QString oldCwd_;
};

// Every signal of the core that the tests look at, in emission order.
class CoreSignals : public QObject {
public:
    explicit CoreSignals(VelmoraCore& c)
    {
        using C = VelmoraCore;
        auto add = [this](QString s) { events << s; };
        auto n = [](int v) { return QString::number(v); };
        auto b = [](bool v) { return QString(v ? "1" : "0"); };
        connect(&c, &C::SendStateUI, this, [=](VelmoraSensorsState s) { uiStates.push_back(s); add("SendStateUI"); });
        connect(&c, &C::sendStatusMessage, this, [=](QString t) { add("status " + t); });
        connect(&c, &C::SendLayerView, this, [=](VelmoraLayerView v) { layerViews.push_back(v); add("SendLayerView"); });
        connect(&c, &C::RecEnded, this, [=] { add("RecEnded"); });
        connect(&c, &C::SendNoteTrigger, this, [=](int note, bool on, int v, bool r) {
            add("trigger " + n(note) + " " + b(on) + " " + n(v) + " " + b(r));
        });
        connect(&c, &C::SendVersionError, this, [=] { add("SendVersionError"); });
        connect(&c, &C::LoadCompleted, this, [=] { add("LoadCompleted"); });
        connect(&c, &C::SysExLoadCompleted, this, [=] { add("SysExLoadCompleted"); });
        connect(&c, &C::SoundLoadComplete, this, [=] { add("SoundLoadComplete"); });
        connect(&c, &C::SoundSaveComplete, this, [=] { add("SoundSaveComplete"); });
        connect(&c, &C::SendSoundName, this, [=](QString s) { add("SendSoundName " + s); });
        connect(&c, &C::SendEnvelopeParameters, this, [=](VelmoraEnvelope) { add("SendEnvelopeParameters"); });
        connect(&c, &C::SendReverbParameters, this, [=](VelmoraSamplerReverb) { add("SendReverbParameters"); });
        connect(&c, &C::SendRemoteSystem, this, [=](int v) { add("SendRemoteSystem " + n(v)); });
        connect(&c, &C::SendRemoteDevice, this, [=](int v) { add("SendRemoteDevice " + n(v)); });
        connect(&c, &C::UpdateSettingsUI, this, [=](VelmoraCalibration) { add("UpdateSettingsUI"); });
        connect(&c, &C::SendTemporalOffset, this, [=](int v) { add("SendTemporalOffset " + n(v)); });
        connect(&c, &C::SendMute, this, [=](bool v) { add("SendMute " + b(v)); });
        connect(&c, &C::EnableMIDIDisconnect, this, [=] { add("EnableMIDIDisconnect"); });
        connect(&c, &C::EnableMIDIConnect, this, [=] { add("EnableMIDIConnect"); });
        connect(&c, &C::SendWriteCount, this, [=](int v) { add("SendWriteCount " + n(v)); });
        connect(&c, &C::ResetScroll, this, [=] { add("ResetScroll"); });
        connect(&c, &C::SendLoadedSoundName, this, [=](QString s) { add("SendLoadedSoundName " + s); });
        connect(&c, &C::SendRecNodeReset, this, [=](int v) { add("SendRecNodeReset " + n(v)); });
        connect(&c, &C::SendRecNodeIndicator, this, [=](int v, float) { add("SendRecNodeIndicator " + n(v)); });
        connect(&c, &C::SendSamplerPlayHeads, this, [=](SamplerPlayHeads) { add("SendSamplerPlayHeads"); });
        connect(&c, &C::ResetBandSamples, this, [=] { add("ResetBandSamples"); });
    }

    int count(const QString& event) const { return events.count(event); }
    QStringList startingWith(const QString& prefix) const
    {
        QStringList out;
        for (const QString& e : events)
            if (e.startsWith(prefix))
                out << e;
        return out;
    }
    // The events without the status texts.
    QStringList signalsOnly() const
    {
        QStringList out;
        for (const QString& e : events)
            if (!e.startsWith("status "))
                out << e;
        return out;
    }
    void clear()
    {
        events.clear();
        uiStates.clear();
        layerViews.clear();
    }

    QStringList events;
    std::vector<VelmoraSensorsState> uiStates;
    std::vector<VelmoraLayerView> layerViews;
};

struct RigOptions {
    bool device = true;      // the simulated glove on "Touch Board"
    bool init = true;        // run Init after construction
    int deviceType = vplat::SimulatedDevice::Glove;
    vplat::SimulatedDevice::Dialect dialect = vplat::SimulatedDevice::Dialect::Nibbles;
    bool realtimeMidi = false; // inputs with a real-time thread, which take the intake
};

// The core with its doubles. The environment comes first, so the data
// folder of the core lies in the temporary home.
struct CoreRig {
    explicit CoreRig(RigOptions o = {}) : device(o.deviceType, o.dialect) { start(o); }
    // A second core on the same home (a second start of the program).
    void restart(RigOptions o = {})
    {
        sig.reset();
        core.reset();
        start(o);
    }

    void plugDevice()
    {
        midi.setInputPorts({"Touch Board"});
        midi.setOutputPorts({"Touch Board"});
    }

    QString dataPath() const { return core->getDataPath(); }
    VelmoraAudioEngine& audio() { return *core->getAudioEngine(); }

    // Renders `frames` frames and returns the left channel of them.
    std::vector<float> render(unsigned frames)
    {
        out->clear();
        out->pull(frames, 256);
        return out->left();
    }

    TempHome home;
    vplat::FakePacer pacer;
    vplat::FakeMidiBackend midi;
    vplat::SimulatedDevice device;
    vplat::ManualAudioOutput* out = nullptr;
    vplat::FakeAudioInput* in = nullptr;
    std::unique_ptr<VelmoraCore> core;
    std::unique_ptr<CoreSignals> sig;

private:
    void start(const RigOptions& o)
    {
        midi.setClock(&pacer);
        midi.setRealtimeInputs(o.realtimeMidi);
        device.attach(midi, "Touch Board");
        if (o.device)
            plugDevice();
        else {
            midi.setInputPorts({});
            midi.setOutputPorts({});
        }
        vplat::AudioBackends backends;
        out = new vplat::ManualAudioOutput;
        in = new vplat::FakeAudioInput;
        backends.out.reset(out);
        backends.in.reset(in);
        core = std::make_unique<VelmoraCore>(nullptr, &midi, &backends, &pacer);
        sig = std::make_unique<CoreSignals>(*core);
        if (o.init)
            core->Init();
    }
};

// A sine sample of `frequency` Hz, 2 s long, looped over whole periods.
inline VelmoraSampleMemory sineSample(double frequency, double rate = 44100.0)
{
    VelmoraSampleMemory m;
    const int period = int(std::lround(rate / frequency));
    const int frames = period * int(2 * frequency);
    m.frames.resize(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const float v = float(0.5 * std::sin(2.0 * M_PI * i / period));
        m.frames[size_t(i)] = StereoFrame{v, v};
    }
    m.baseFrequency = rate / period;
    m.loop = {1, 0, frames};
    m.name = QStringLiteral("sine");
    return m;
}

// The frequency of a signal from its rising zero crossings.
inline double zeroCrossingFrequency(const std::vector<float>& x, double rate, size_t skip = 2048)
{
    long first = -1, last = -1, crossings = 0;
    for (size_t i = skip + 1; i < x.size(); ++i) {
        if (x[i - 1] <= 0.0f && x[i] > 0.0f) {
            if (first < 0)
                first = long(i);
            last = long(i);
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (crossings - 1) * rate / double(last - first);
}

inline double rms(const std::vector<float>& x, size_t from = 0)
{
    double s = 0;
    size_t n = 0;
    for (size_t i = from; i < x.size(); ++i, ++n)
        s += double(x[i]) * x[i];
    return n ? std::sqrt(s / double(n)) : 0.0;
}

inline bool allFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

// A song folder of one sounding stem, opened through the core and unmuted,
// so that what is rendered afterwards holds the song as well as the sampler.
inline void openSoundingSong(CoreRig& r, const QString& folder)
{
    QDir().mkpath(folder);
    std::vector<StereoFrame> stem(44160);
    for (size_t i = 0; i < stem.size(); ++i) {
        const float v = float(0.2 * std::sin(2.0 * M_PI * 330.0 * double(i) / 44100.0));
        stem[i] = StereoFrame{v, v};
    }
    if (!QFileInfo::exists(folder + "/Keys.VTRACK"))
        vtracks::writeStemFile(folder + "/Keys.VTRACK", stem);
    r.core->loadMultritrackFolder(folder);
    r.audio().getPlayer()->Mute(0, false);
    r.audio().getPlayer()->SetVol(0, 1.0f);
}

} // namespace coretest

// Readable failures for texts and lists of texts (found by argument lookup).
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(" | ").toStdString() << '}'; }
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
