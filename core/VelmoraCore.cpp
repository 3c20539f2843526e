// Construction, the data folder and its built-in files, the connections,
// shutdown, the timers, the small device slots and the start step.

#include "core/VelmoraCore.h"

#include "device/VelmoraMidiEngine.h"
#include "learn/LearnMidiPlayer.h"
#include "platform/AudioBackends.h"
#include "platform/Pacer.h"
#include "platform/SafeFile.h"
#include "resources/VelmoraResources.h"
#include "sound/VelmoraAudioEngine.h"
#include "sound/tracks/InstrumentCodec.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace {

// Every file below a resource folder, subfolders included, in name order so
// that the extraction log reads the same on every start.
QStringList resourceFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    std::sort(files.begin(), files.end());
    return files;
}

// Qt copies a resource with the resource's read-only permissions; the user
// must be able to replace what was copied.
void makeUserWritable(const QString& path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool copyResource(const QString& from, const QString& to)
{
    if (!QFile::copy(from, to))
        return false;
    makeUserWritable(to);
    return true;
}

enum class Restore { Written, Unchanged, Failed };

// Puts a built-in file in place when the copy there differs from it (size
// first, then bytes). A changed copy is replaced through a temporary file
// renamed over it, so a failed write leaves the old copy as it was; an
// unchanged one is not touched. No disk sync: the next start compares again
// and mends a copy a power cut has torn.
Restore restoreBuiltin(const QString& from, const QString& to)
{
    QFile resource(from);
    if (!resource.open(QIODevice::ReadOnly))
        return Restore::Failed;
    const QFileInfo existing(to);
    if (existing.isFile() && !existing.isSymLink() && existing.size() == resource.size()) {
        QFile current(to);
        if (current.open(QIODevice::ReadOnly) && current.readAll() == resource.readAll())
            return Restore::Unchanged;
        resource.seek(0);
    }
    const QByteArray bytes = resource.readAll();
    if (!vplat::replaceFileUnsynced(to, std::vector<uint8_t>(bytes.begin(), bytes.end())))
        return Restore::Failed;
    makeUserWritable(to);
    return Restore::Written;
}

// Stems the built-in songs shipped under another name in earlier versions.
// Left in a song folder, the old copy would play beside the renamed one.
struct RetiredBuiltinFile {
    const char* song;
    const char* file;
};
constexpr RetiredBuiltinFile kRetiredBuiltinFiles[] = {
    {"savanna", "5_Shaker.VTRACK"},
    {"greensleeves", "5_Tambourine.VTRACK"},
};

void removeRetiredBuiltins(const QString& song, const QString& folder)
{
    for (const RetiredBuiltinFile& r : kRetiredBuiltinFiles) {
        if (song != QLatin1String(r.song))
            continue;
        const QString path = folder + QLatin1String(r.file);
        const QFileInfo info(path);
        // Only a plain file goes; a link or folder of that name is the user's.
        if (!info.isFile() || info.isSymLink())
            continue;
        if (QFile::remove(path))
            qDebug().noquote() << "Removed retired song file:" << path;
        else
            qDebug().noquote() << "could not remove retired song file" << path;
    }
}

void logExtract(bool ok, const QString& destination)
{
    if (ok)
        qDebug().noquote() << "Resource extract succeeded:" << destination;
    else
        qDebug().noquote() << "Resource extract failed" << destination;
}

} // namespace

const QStringList& VelmoraCore::builtinSongNames()
{
    static const QStringList names = {"darkjungle", "inthehouse", "sunnyside", "greensleeves",
                                      "odetojoy", "amazinggrace", "drunkensailor", "savanna"};
    return names;
}

const QStringList& VelmoraCore::builtinMapNames()
{
    static const QStringList names = {"playMode.vls", "playMode-mat.vls", "recordMode.vls", "recordMode-mat.vls",
                                      "bandMode.vls", "bandMode-mat.vls", "drumsMode.vls"};
    return names;
}

VelmoraCore::VelmoraCore(QObject* parent, vplat::MidiBackend* midiBackend, vplat::AudioBackends* audioBackends,
                         vplat::Pacer* pacer)
    : QObject(parent), pacer_(pacer ? pacer : &vplat::platformPacer())
{
    velmora::registerMetaTypes();
    velmoraRegisterSamplerTypes();
    qRegisterMetaType<SongTextInfo>("SongTextInfo");
    static const bool resourcesReady = (velmora::initResources(), true);
    (void)resourcesReady;

    learnPlayer = new LearnMidiPlayer(this);

    prepareDataFolder();
    // The ten default states with the default scale over state 0 are the
    // model's own construction.

    midiEngine = new VelmoraMidiEngine(this, midiBackend, pacer_);
    VelmoraMidiEngine* m = midiEngine;
    wire(m, SIGNAL(SendStatusMessage(QString)), this, SLOT(PassStatusMessage(QString)));
    wire(m, SIGNAL(MidiPlay(int,int,int)), this, SLOT(MidiPlay(int,int,int)));
    wire(m, SIGNAL(MidiStop(int,int,int)), this, SLOT(MidiStop(int,int,int)));
    wire(m, SIGNAL(MidiChange(int,int,int,int)), this, SLOT(MidiChange(int,int,int,int)));
    wire(m, SIGNAL(ActionNextSound()), this, SIGNAL(NextSound()));
    wire(m, SIGNAL(ActionPrevSound()), this, SIGNAL(PrevSound()));
    wire(m, SIGNAL(setDeviceType(int)), this, SLOT(setDeviceFromSysEx(int)));
    wire(m, SIGNAL(UpdateStateFromSysEX(VelmoraSensorsState)), this, SLOT(LoadStateFromSysEx(VelmoraSensorsState)));
    wire(m, SIGNAL(UpdateCalibrationFromSysEX(VelmoraCalibration)), this,
         SLOT(LoadCalibrationFromSysEx(VelmoraCalibration)));
    wire(m, SIGNAL(SendTemporalOffset(int)), this, SIGNAL(SendTemporalOffset(int)));
    wire(m, SIGNAL(SendControlValue(float)), this, SIGNAL(sendControlValue(float)));
    wire(m, SIGNAL(ActionStartRec(int)), this, SLOT(ActionStartRecord(int)));
    wire(m, SIGNAL(ActionEndRec()), this, SLOT(ActionEndRecord()));
    wire(m, SIGNAL(PassDeviceVersionNumber(int)), this, SIGNAL(PassDeviceVersionNumber(int)));
    wire(m, SIGNAL(RomWritten()), this, SLOT(IncreaseWriteCount()));
    wire(m, SIGNAL(RecReady(bool)), this, SIGNAL(RecReady(bool)));

    audioEngine = new VelmoraAudioEngine(audioBackends);
    VelmoraAudioEngine* a = audioEngine;
    wire(a, SIGNAL(SendStatusMessage(QString)), this, SLOT(PassStatusMessage(QString)));
    wire(a, SIGNAL(SendSamplerMessage(QString)), this, SLOT(PassSamplerMessage(QString)));
    wire(a, SIGNAL(SendAnalyzeData(AnalyzeDataView)), this, SIGNAL(SendAnalyzeData(AnalyzeDataView)));
    wire(a, SIGNAL(SendRecData(RecordView)), this, SIGNAL(SendRecData(RecordView)));
    wire(a, SIGNAL(RecEnded()), this, SIGNAL(RecEnded()));
    wire(a, SIGNAL(LoadExternalSampleFile(QString)), this, SLOT(LoadExternalSample(QString)));
    wire(a, SIGNAL(setUnsaved()), this, SIGNAL(setUnsaved()));
    wire(a, SIGNAL(IOSReSendMapping()), this, SIGNAL(IOSResendMapping()));

    refreshAudioState();

    wire(a, SIGNAL(SendRecIndicator(float)), this, SLOT(getRecordIndicator(float)));
    wire(m, SIGNAL(MIDISamplerDelayMix(float)), a, SLOT(setSamplerDelayMix(float)));
    wire(m, SIGNAL(MIDISamplerReverbMix(float)), a, SLOT(setSamplerReverbMix(float)));
    wire(learnPlayer, SIGNAL(SendTempo(double)), a, SLOT(setTrackerTempo(double)));
    wire(a, SIGNAL(MetroTick()), this, SIGNAL(MetroTick()));

    audioEngine->setMuteFlag(mute != 0);
    // From here the device's notes reach the sampler from the thread that
    // decodes them.
    midiEngine->setNoteRoad(this);

    midiCheckTimer = new QTimer(this);
    wire(midiCheckTimer, SIGNAL(timeout()), this, SLOT(CheckMIDI()));
    midiCheckTimer->start(1000);
}

VelmoraCore::~VelmoraCore()
{
    // No delivery may reach the relays once the audio engine goes.
    midiEngine->setNoteRoad(nullptr);
    // Close stops every audio callback, so the engine can go with the core.
    if (audioEngine) {
        audioEngine->Close();
        delete audioEngine;
        audioEngine = nullptr;
    }
}

void VelmoraCore::wire(const QObject* sender, const char* signal, const QObject* receiver, const char* member)
{
    if (!connect(sender, signal, receiver, member)) {
        ++failedConnections_;
        qWarning("VelmoraCore: connection %s -> %s failed", signal + 1, member + 1);
    }
}

void VelmoraCore::prepareDataFolder()
{
    dataPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The location's parents are often missing on a fresh account.
    if (!QDir().mkpath(dataPath))
        qDebug().noquote() << "could not create data folder" << dataPath;
    const QString soundsPath = dataPath + "/sounds/";
    const QString mapsPath = dataPath + "/maps/";
    songsPath = dataPath + "/songs/";
    for (const QString& folder : {soundsPath, mapsPath, songsPath})
        QDir().mkpath(folder);

    // Presets are never overwritten: the copy fails on an existing file and
    // the user's version stays.
    for (const QString& file : resourceFiles(QStringLiteral(":/sounds/presets/"))) {
        const QString destination = soundsPath + QFileInfo(file).fileName();
        logExtract(copyResource(file, destination), destination);
    }
    // The start step loads the default instrument; it is decoded meanwhile,
    // while the rest of the start goes on.
    InstrumentCodec::prefetch(soundsPath + "epiano.vl2", InstrumentForm::Opus);

    // Built-in songs go back to their built-in content; files the user added
    // to their folders stay.
    for (const QString& name : builtinSongNames()) {
        qDebug().noquote() << "Extracting song.. " << name;
        const QString folder = songsPath + name + "/";
        QDir().mkpath(folder);
        for (const QString& file : resourceFiles(QStringLiteral(":/music/") + name + "/")) {
            const QString destination = folder + QFileInfo(file).fileName();
            const Restore r = restoreBuiltin(file, destination);
            if (r == Restore::Unchanged)
                qDebug().noquote() << "Resource up to date:" << destination;
            else
                logExtract(r == Restore::Written, destination);
        }
        removeRetiredBuiltins(name, folder);
    }

    for (const QString& name : builtinMapNames()) {
        const QString destination = mapsPath + name;
        switch (restoreBuiltin(QStringLiteral(":/maps/") + name, destination)) {
        case Restore::Written: qDebug().noquote() << "map copy succeeded:" << destination; break;
        case Restore::Unchanged: qDebug().noquote() << "map up to date:" << destination; break;
        case Restore::Failed: qDebug().noquote() << "map copy failed" << destination; break;
        }
    }
}

void VelmoraCore::Init()
{
    sampleRate = 44100;
    midiEngine->Init();
    if (midiEngine->isMIDIConnected()) {
        qDebug() << "midi connected, sending ui update";
        emit EnableMIDIDisconnect();
    }
    audioEngine->Init(static_cast<int>(sampleRate));
    pacer_->pauseMs(100);
    const QString defaultSound = dataPath + "/sounds/epiano.vl2";
    LoadSoundOpus(defaultSound);
    emit SendSoundName(QFileInfo(defaultSound).baseName());
    SaveState(QStringLiteral("Defaults.vls"));
}

void VelmoraCore::Close()
{
    audioEngine->Close();
    midiEngine->Close();
}

void VelmoraCore::startGUITimer()
{
    if (guiTimer)
        return;
    guiTimer = new QTimer(this);
    connect(guiTimer, &QTimer::timeout, this, &VelmoraCore::SamplerGUIUpdate);
    guiTimer->start(100);
}

bool VelmoraCore::isMidiConnected()
{
    return midiEngine->isMIDIConnected();
}

void VelmoraCore::CheckMIDI()
{
    const bool wasConnected = midiEngine->isMIDIConnected();
    if (!wasConnected)
        midiEngine->Init();
    if (!midiEngine->isMIDIConnected())
        emit EnableMIDIConnect();
    else if (!wasConnected)
        emit EnableMIDIDisconnect();
}

void VelmoraCore::SamplerGUIUpdate()
{
    emit SendSamplerPlayHeads(audioEngine->getSamplerPlayHeads());
}

void VelmoraCore::ReconnectMIDI()
{
    midiEngine->Init();
}

void VelmoraCore::DisconnectMIDI()
{
    midiEngine->DisconnectMIDI();
}

void VelmoraCore::RequestVersionNumber()
{
    midiEngine->SendDeviceVersionRequest();
}

void VelmoraCore::SyncToDevice()
{
    midiEngine->SendDeviceInfoRequest();
}

void VelmoraCore::SendWriteCommand()
{
    midiEngine->SendWriteCommand();
}

void VelmoraCore::setMultiDevice(bool on)
{
    midiEngine->setMultiDevice(on);
}

void VelmoraCore::PassStatusMessage(QString text)
{
    emit sendStatusMessage(text);
}

void VelmoraCore::PassSamplerMessage(QString text)
{
    emit sendSamplerMessage(text);
}

void VelmoraCore::MattoFixEvent() {}

void VelmoraCore::SendStateRemote() {}

void VelmoraCore::refreshAudioState()
{
    audioEngine->setMappingState(mapping.getState());
}

void VelmoraCore::emitLayerView()
{
    emit SendLayerView(audioEngine->getLayerView());
}
