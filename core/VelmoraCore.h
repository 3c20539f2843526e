#pragma once
// The hub of the program: owns the mapping model, the calibration, the bend
// settings and the data folder, creates the MIDI engine, the audio engine and
// the learn-track reader, wires them together and relays between them and
// the interface.
//
// Thread contract: every operation, slot and timer runs on the GUI thread,
// except the note road: the device's notes and controllers run the note
// relays (MidiPlay, MidiStop, MidiChange) on the MIDI delivery thread, so
// that a note reaches the sampler without waiting for the GUI thread's
// queue. The relay state they read (band mode, band transpose, action
// recording) is written on the GUI thread only, always under the audio
// engine's note lock, which the delivery thread holds while it reads it;
// what the interface must learn of such a note (SendNoteTrigger, the voice
// status) is emitted there and reaches it queued. The engines' other
// signals from the MIDI delivery thread and the audio threads arrive queued
// (automatic connections) with copies of their records. The blocking pauses (device
// sends, the start pause, the settle after a device-type answer) go through
// the pacer.
//
// Bodies by topic: VelmoraCore.cpp (construction, connections, shutdown,
// timers, small device slots, Init), VelmoraCoreRelays.cpp (notes, recording,
// sampler forwards), VelmoraCoreMappings.cpp (mapping files, device answers,
// scale requests), VelmoraCoreInstruments.cpp, VelmoraCoreSettings.cpp,
// VelmoraCoreImport.cpp, VelmoraCoreSongs.cpp.

#include "core/VelmoraCalibration.h"
#include "core/VelmoraMapping.h"
#include "core/VelmoraMappingTypes.h"
#include "device/VelmoraNoteRoad.h"
#include "learn/LearnTypes.h"
#include "sound/MultitrackPlayer.h"
#include "sound/VelmoraRecordingTypes.h"
#include "sound/VelmoraSamplerTypes.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class LearnMidiPlayer;
class QTimer;
class VelmoraAudioEngine;
class VelmoraMidiEngine;

namespace vplat {
struct AudioBackends;
class MidiBackend;
struct Pacer;
} // namespace vplat

// The song information of a song folder's first text file.
struct SongTextInfo {
    bool found = false;
    QString title;
    QString artist;
    QString year;
    QString genre;
    QString link;
};
Q_DECLARE_METATYPE(SongTextInfo)

class VelmoraCore : public QObject, private VelmoraNoteRoad {
    Q_OBJECT

public:
    // The eight built-in songs, in the order they are restored at start.
    static const QStringList& builtinSongNames();
    // The seven built-in maps, in the order they are restored at start.
    static const QStringList& builtinMapNames();

    // Null arguments select the system's MIDI services, the system's audio
    // streams and real sleeps; tests pass the fake backend, the manual output
    // and the fake pacer. The audio engine takes over the streams.
    explicit VelmoraCore(QObject* parent = nullptr, vplat::MidiBackend* midiBackend = nullptr,
                         vplat::AudioBackends* audioBackends = nullptr, vplat::Pacer* pacer = nullptr);
    ~VelmoraCore() override;

    // Start step: port search, audio running, default instrument loaded,
    // current mapping written to "Defaults.vls" in the current directory.
    void Init();
    // Stops the audio output and input, then deletes the main MIDI ports.
    void Close();
    // Play heads every 100 ms; a second call leaves the running timer alone.
    void startGUITimer();
    bool isMidiConnected();

    // ---- mapping model (the current state is state 0 for the whole run) ----
    VelmoraSensorsState getState() const;
    VelmoraSensorsState getState(int i) const;
    // Both throw std::out_of_range for an index outside the states.
    void setState(VelmoraSensorsState state);
    void setState(VelmoraSensorsState state, int i);
    void SwitchState(int i);
    VelmoraSensorNode getNode(int i) const;
    VelmoraSensorNode getNode(QString name) const;
    // Throws std::out_of_range for an index outside the current state's nodes.
    VelmoraSensorNode getNodeAt(int i) const;
    void setNodeAt(VelmoraSensorNode node, int i);
    void CreateScale(bool mat);
    void TransposeScale();

    // ---- scale requests ----
    void TransposeScaleChromatic(int semitones);
    void RemoveSensorBends();

    // ---- mapping files ----
    // True when every node of `received` matches the node at its position in
    // `stored`; a `stored` state with fewer nodes never matches.
    bool CompareMapping(VelmoraSensorsState received, VelmoraSensorsState stored);

    // ---- relays ----
    bool isBandMode() const { return bandMode; }
    float getInputMonitor();
    void setSamplerEnvelopeAttack(int attack);
    void setSamplerEnvelopeRelease(int release);
    void setSamplerReverbAmount(float mix);
    VelmoraEnvelope getEnvelopeParameters();
    void setEnvelopeParameters(VelmoraEnvelope envelope);
    VelmoraSamplerReverb getReverbParameters();
    void setReverbParameters(VelmoraSamplerReverb reverb);
    QString getSampleName(int index);
    SamplerPlayHeads getSamplerPlayHeads();
    QString getCurrentStateName() const;
    QString getCurrentSoundName() const;

    // ---- settings ----
    int getRemoteType() const { return remoteType; }
    int getRemoteMap() const { return remoteMap; }

    // ---- sample import: byte-order helpers ----
    short ToLE16(short v);
    unsigned int ToLE32(unsigned int v);
    int IntToLE32(int v);
    // An 80-bit big-endian extended value (an AIFF sample rate) as a float.
    float ExtendedToFloat(char* bytes, int length);

    // ---- songs ----
    SongTextInfo getSongTextInfo(QString folder);
    // The learn notes of track `list` around the song position.
    MidiWindow getMidiWindow(int list);

    // ---- access for the interface and tests ----
    QString getDataPath() const { return dataPath; }
    QString getSongsPath() const { return songsPath; }
    VelmoraCalibration& calibrationRecord() { return calibration; }
    VelmoraBendSettings getBendSettings() const { return bendSettings; }
    int getWriteCount() const { return writeCount; }
    int getNodeCount() const { return mapping.nodeCount(); }
    double getSampleRate() const { return sampleRate; }
    bool isActionRecording() const { return actionRecording; }
    int getActionRecordNode() const { return actionRecordNode; }
    int getBandTranspose() const { return bandTranspose; }
    int getMute() const { return mute; }
    VelmoraMidiEngine* getMidiEngine() { return midiEngine; }
    VelmoraAudioEngine* getAudioEngine() { return audioEngine; }
    LearnMidiPlayer* getLearnPlayer() { return learnPlayer; }
    QTimer* getMidiCheckTimer() { return midiCheckTimer; }
    QTimer* getGuiTimer() { return guiTimer; }
    // Connections of the constructor that failed (none in a sound build).
    int failedConnections() const { return failedConnections_; }

public slots:
    // ---- lifecycle and device ----
    void ReconnectMIDI();
    void DisconnectMIDI();
    void RequestVersionNumber();
    void SyncToDevice();
    void SendWriteCommand();
    void setMultiDevice(bool on);
    void CheckMIDI();
    void SamplerGUIUpdate();
    void PassStatusMessage(QString text);
    void PassSamplerMessage(QString text);

    // ---- note road ----
    void MidiPlay(int channel, int note, int velocity);
    void MidiStop(int channel, int note, int velocity);
    void MidiChange(int channel, int number, int kind, int value);
    void TouchPlay(int note, bool on);
    void setBandMode(bool on);
    void resetBandTranspose();
    void Panic();
    void TriggerTest();

    // ---- recording ----
    void StartRecord();
    void EndRecord();
    void ReadyRecSampler();
    void ActionStartRecord(int note);
    void ActionEndRecord();
    void getRecordIndicator(float level);

    // ---- sampler memory ----
    void FlushMemory();
    void FlushPrevious();
    void FlushSelected(int row);
    void FlushByNote(int note);
    void ReCalcSelected(int index);
    void ChangeSampleMap(int id, int note);
    void getLayerView();
    void setLayerView(VelmoraLayerView view);
    void UpdateState(VelmoraSensorsState state);
    void SendStateRemote();

    // ---- sampler forwards ----
    void setVolume(float volume);
    void setSamplerVolume(float volume);
    void setVolumeBand(float volume);
    void setSamplerDelayMix(float mix);
    void setSamplerReverbMix(float mix);
    void setInputThreshold(float threshold);
    void PreviewPlay(int id);
    void PreviewStop();
    void setSamplerMode(int mode);
    void MultitrackerPlay();
    void MultitrackerStop();

    // ---- mapping files and the device's mapping ----
    void SaveState(QString path);
    void LoadState(QString path);
    VelmoraSensorsState LoadStateTemp(QString path);
    void DeleteState(QString name);
    void LoadStateFromSysEx(VelmoraSensorsState state);
    void loadPlayModeMapping();
    void loadRecModeMapping();
    void loadBandModeMapping();
    void loadDrumsModeMapping();
    void SendState();
    // -1 in an argument keeps that value; the desktop passes keys 0 to 11.
    void ScaleRequest(int key, int octave, int kind);

    // ---- instruments ----
    void LoadSoundOpus(QString path);
    // Both saves return whether the file was written in full; the old file
    // stays as it was when not.
    bool SaveSoundOpus(QString path);
    void LoadSound(QString path);
    bool SaveSound(QString path);
    void DeleteSound(QString path);

    // ---- device settings and settings files ----
    void setRemoteType(int type);
    void setRemoteMap(int device);
    void setDeviceFromSysEx(int deviceType);
    void setMute(bool on);
    VelmoraCalibration getCalibration();
    void setCalibration(VelmoraCalibration c);
    void setSettings(VelmoraCalibration c);
    void LoadCalibrationFromSysEx(VelmoraCalibration c);
    void SendCalibration();
    void SendSettings();
    void SendBendSettings(VelmoraBendSettings b);
    void LoadBendFromSysEx(VelmoraBendSettings b);
    void SendGyroSettings(VelmoraGyroSettings g);
    void SaveSettings();
    bool LoadSettings();
    void LoadWriteCount();
    void SaveWriteCount();
    void IncreaseWriteCount();

    // ---- sample import ----
    void LoadExternalSample(QString path);
    void LoadSampleFile(const char* path, double baseFrequency);

    // ---- songs ----
    SongTrackTypeInfo loadMultritrackFolder(QString folder);

signals:
    void SendStateUI(VelmoraSensorsState state);
    void sendStatusMessage(QString text);
    void sendSamplerMessage(QString text);
    void UpdateUI();
    void SendAnalyzeData(AnalyzeDataView view);
    void SendRecData(RecordView view);
    void SendLayerView(VelmoraLayerView view);
    void RecEnded();
    void SendNoteTrigger(int note, bool on, int velocity, bool actionRecording);
    void SendVersionError();
    void LoadCompleted();
    void SysExLoadCompleted();
    void SaveCompleted();
    void SoundLoadComplete();
    void SoundSaveComplete();
    void SendSoundName(QString name);
    void SendEnvelopeParameters(VelmoraEnvelope envelope);
    void SendReverbParameters(VelmoraSamplerReverb reverb);
    void SendRemoteSystem(int type);
    void SendRemoteDevice(int device);
    void sendControlValue(float value);
    void UpdateSettingsUI(VelmoraCalibration calibration);
    void UpdateBendUI(VelmoraBendSettings bend);
    void setUnsaved();
    void NextSound();
    void PrevSound();
    void SendTemporalOffset(int offset);
    void SendMute(bool on);
    void PassDeviceVersionNumber(int version);
    void EnableMIDIDisconnect();
    void EnableMIDIConnect();
    void SendWriteCount(int count);
    void ResetScroll();
    void SendLoadedSoundName(QString name);
    void SendRecNodeReset(int note);
    void SendRecNodeIndicator(int note, float level);
    void RecReady(bool on);
    void SendSamplerPlayHeads(SamplerPlayHeads heads);
    void MetroTick();
    void IOSResendMapping();
    void ResetBandSamples();

private slots:
    void MattoFixEvent();

private:
    void prepareDataFolder();
    void wire(const QObject* sender, const char* signal, const QObject* receiver, const char* member);
    // Hands the current state to the audio engine (its copy for one-shot
    // recordings without a target note).
    void refreshAudioState();
    void emitLayerView();
    void bandToggleTranspose();
    // Band transpose on (+24) or off, under the note lock.
    void setBandTransposeState(bool on);
    // The note road (VelmoraCoreRelays.cpp), on the MIDI delivery thread.
    bool roadPlay(int channel, int note, int velocity) override;
    bool roadStop(int channel, int note, int velocity) override;
    bool roadChange(int channel, int number, int kind, int value) override;
    // The note road's real-time side, on the MIDI input's real-time thread,
    // and the delivery thread's part of what it sounded.
    bool soundNow(const VelmoraRoadOp* ops, int count, VelmoraRoadRecord& record) noexcept override;
    void sounded(const VelmoraRoadRecord& record) override;
    // The relays' rules both sides share (the note lock held).
    bool needsGuiThread(int note) const;
    int soundedNote(int note) const;
    bool lightsOnRelease(int note) const;
    void applyStateResult(const MappingFileResult& result);
    void loadInstrument(const QString& path, bool opus);
    bool saveInstrument(const QString& path, bool opus);
    void loadModeMapping(const char* glove, const char* mat);
    void checkConnectionBeforeSend();

    int32_t writeCount = 0;
    bool actionRecording = false;
    // -1 until the first action recording names a node.
    int32_t actionRecordNode = -1;
    bool bandMode = false;
    bool bandTransposeOn = false;
    int32_t bandTranspose = 0;
    int32_t mute = 0;
    double sampleRate = 44100.0;
    float mappingVersion = 0.2f;
    float settingsVersion = 0.5f;
    int32_t remoteType = 1;
    int32_t remoteMap = 0;
    // The ten states, the current index, the node count, the previous
    // octave and the current state's name.
    VelmoraMapping mapping;
    VelmoraMidiEngine* midiEngine = nullptr;
    // No Qt parent: it lives until the program ends (its Close stops every
    // callback first).
    VelmoraAudioEngine* audioEngine = nullptr;
    LearnMidiPlayer* learnPlayer = nullptr;
    VelmoraCalibration calibration;
    QString songsPath;
    QString dataPath;
    QString currentSoundName;
    VelmoraBendSettings bendSettings;
    QTimer* midiCheckTimer = nullptr;
    QTimer* guiTimer = nullptr;

    vplat::Pacer* pacer_ = nullptr;
    int failedConnections_ = 0;
};
