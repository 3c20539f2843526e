#pragma once
// The program's link to the instrument: finds its MIDI ports by name, turns
// every incoming message into signals (notes, controllers with the reserved
// action controllers, aftertouch, bends, the instrument's SysEx answers) and
// sends the mapping and the device settings as SysEx in two dialects:
//
// - the nibble dialect ("Brelvox"), the normal one: a header message before
//   each record, every data byte split into two nibbles, 20 ms after every
//   message, also to the extra outputs when several devices are used;
// - the plain dialect ("Corvane"): data bytes as they are (kept at or below
//   7F), 8 ms between the settings messages, main output only.
//
// Incoming messages arrive on delivery threads, one per open input (the
// MIDI services' own, or ours over JACK); they are serialised before they
// reach the shared SysEx machines. Signals emitted there reach GUI-thread
// receivers queued, with copies. With a note road set, notes and
// controllers go to it first; once anything of the note road has been
// queued (a message the road could not take, or an action that changes
// what the next note does: recording, next or previous sound), the messages
// after it are queued too until the GUI thread has run it, so every
// receiver sees them in the order the device sent them.
//
// An input with a real-time thread of its own (JACK) also gets the note
// road's real-time intake: there a plain note, controller, aftertouch or
// bend sounds before the message is even queued, when nothing is waiting
// ahead of it (no message the intake refused is still undelivered, nothing
// of the note road is queued for the GUI thread, no SysEx is open). The
// message is then decoded on the delivery thread as any other, except that
// the road is told it has sounded rather than asked to sound it.

#include "core/VelmoraCalibration.h"
#include "core/VelmoraMappingTypes.h"
#include "device/VelmoraNoteRoad.h"
#include "platform/MidiIO.h"
#include "platform/Pacer.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// What the engine keeps for each of its inputs (VelmoraMidiEngine.cpp).
struct VelmoraMidiInputLink;

// One further matching port pair found by a search, beside the main ports.
struct ExtraMidiPort {
    std::unique_ptr<vplat::MidiIn> input;
    std::shared_ptr<VelmoraMidiInputLink> link;
    std::unique_ptr<vplat::MidiOut> output;   // null until a search pairs an output with it
    QString name;                             // as the MIDI services report it
    unsigned int portNumber = 0;              // of the input
};

class VelmoraMidiEngine : public QObject {
    Q_OBJECT
public:
    // A null backend selects the system's MIDI services (ALSA sequencer,
    // else JACK, else none); a null pacer sleeps for real.
    explicit VelmoraMidiEngine(QObject* parent = nullptr, vplat::MidiBackend* backend = nullptr,
                               vplat::Pacer* pacer = nullptr);
    ~VelmoraMidiEngine() override;

    // Port search; may run any number of times. Rebuilds the extra ports and
    // opens the main ports on the first matching names; never closes them.
    void Init();
    bool isMIDIConnected();
    // Deletes the main input and output; the engine is not used afterwards.
    void Close();

    // The main output, when open; otherwise the message is dropped.
    void MidiSend(std::vector<unsigned char> message);
    // Every extra output, when several devices are in use.
    void SendToExtras(std::vector<unsigned char>* message);

    // Same effect as the input callback, on this engine.
    void midicallback(double timeStamp, std::vector<unsigned char>* message, void* userData);
    // Decodes one incoming message (feeds the SysEx machines first).
    void midiProcess(std::vector<unsigned char>* message);
    // One byte through the SysEx framing machine.
    void parseSysEx(unsigned char byte);
    // One payload byte through the SysEx command machine.
    void addToBuffer(unsigned char byte);

    void SendDefaultSettings();

    // Where the instrument's calibration and settings answers are collected.
    const VelmoraCalibration& receivedCalibration() const { return receivedCalibration_; }
    const std::vector<ExtraMidiPort>& extraPorts() const { return extras_; }
    bool multiDevice() const { return multiDevice_; }

    // Sets (or clears, with null) the note road, and installs its real-time
    // intake on every input that supports one. When it returns, no delivery
    // and no intake is still inside the road it replaced.
    void setNoteRoad(VelmoraNoteRoad* road);
    // Inputs the real-time intake is installed on now.
    int realtimeInputs() const;

    // What one message asks of the note road, as midiProcess decodes it:
    // the number of ops written to `ops` (up to VelmoraNoteRoad::kMaxOps),
    // or -1 when the message needs more than the road (SysEx, the actions
    // that go through the GUI thread, anything not a plain channel message).
    static int roadOps(const unsigned char* bytes, size_t count, VelmoraRoadOp* ops);

public slots:
    // Plain dialect: the twelve mapping notes.
    void SendState(VelmoraSensorsState state, int i);
    // Nibble dialect: the mapping, glove or mat (matto) order.
    void SendStateRemote(VelmoraSensorsState state, int i, float versioNumber, bool matto);
    void SendCalibration(VelmoraCalibration calib);
    void SendCalibrationRemote(VelmoraCalibration calib, float versionNumber);
    // Plain dialect: thresholds, settings, both curves and scalers.
    void SendSettings(VelmoraCalibration calib);
    void SendSettingsRemote(VelmoraCalibration calib, float versionNumber);
    void SendBendSettingsRemote(VelmoraBendSettings bends, float versionNumber);
    void SendGyroSettingsRemote(VelmoraGyroSettings gsettings, float versionNumber);
    // Asks the instrument for its type (answered by command 0E).
    void SendDeviceInfoRequest();
    void SendDeviceVersionRequest();
    void DisconnectMIDI();
    void setMultiDevice(bool on);
    void SendWriteCommand();

signals:
    void SendStatusMessage(QString message);
    void MidiPlay(int channel, int note, int volume);
    void MidiStop(int channel, int note, int volume);
    // type 1 control change, 2 poly aftertouch, 4 speed up, 5 speed down,
    // 7 pitch bend, 8 reverse, 9 scratch.
    void MidiChange(int channel, int note, int type, int value);
    void SendControlValue(float value);
    void ActionNextSound();
    void ActionPrevSound();
    void setDeviceType(int type);
    void ActionStartRec(int note);
    void ActionEndRec();
    void UpdateStateFromSysEX(VelmoraSensorsState state);
    void UpdateCalibrationFromSysEX(VelmoraCalibration calibration);
    void UpdateBendFromSysEX(VelmoraBendSettings bend);
    void SendTemporalOffset(int offset);
    void PassDeviceVersionNumber(int nro);
    void RomWritten();
    void MIDISamplerDelayMix(float mix);
    void MIDISamplerReverbMix(float mix);
    void RecReady(bool on);

private:
    void deliver(std::vector<unsigned char>* message);
    // The three ends of an input with its link: the intake (real-time
    // thread), the messages it refused and the ones it took (delivery thread).
    static bool intake(void* link, const unsigned char* bytes, size_t count) noexcept;
    static void deliverRefused(double stamp, std::vector<unsigned char>* message, void* link);
    static void deliverSounded(double stamp, std::vector<unsigned char>* message, void* link);
    std::shared_ptr<VelmoraMidiInputLink> makeLink(vplat::MidiIn* input);
    void installIntake(VelmoraMidiInputLink& link);
    void removeIntake(VelmoraMidiInputLink& link);
    // Calls `f` with the link of every input: the main one, then the extras.
    template <typename F>
    void forEachLink(F f) const;
    // Closes an input for good: no callback or intake runs after it.
    static void closeInput(vplat::MidiIn& input, VelmoraMidiInputLink* link);
    void publishSysExState();
    void status(const QString& text);
    void closeExtras();
    void sendNibbleMessage(std::vector<unsigned char> message);
    void controlChange(int channel, int controller, int value);
    // The note road's messages: to the road when it takes them, otherwise
    // as the signal.
    void notePlay(int channel, int note, int velocity);
    void noteStop(int channel, int note, int velocity);
    void change(int channel, int number, int kind, int value);
    bool roadOpen() const;
    // In a message the intake took: hands its record to the road (once) and
    // tells the caller to sound nothing.
    bool takeSounded();
    // After a queued emission of the note road's: later messages queue
    // behind it until the GUI thread has run it.
    void holdRoadBehindQueue();
    // Collects one payload byte of a nibble record of `bytes` bytes; true
    // when the record is complete (in decoded_).
    bool collect(unsigned char byte, unsigned bytes);
    void finishMapping();
    void endSysExMessage();

    std::unique_ptr<vplat::MidiBackend> ownedBackend_;
    vplat::MidiBackend* backend_ = nullptr;
    vplat::Pacer* pacer_ = nullptr;

    std::unique_ptr<vplat::MidiIn> midiIn_;
    std::shared_ptr<VelmoraMidiInputLink> mainLink_;
    std::unique_ptr<vplat::MidiOut> midiOut_;
    std::vector<ExtraMidiPort> extras_;
    bool multiDevice_ = false;

    // Every input delivers on its own thread; one at a time reaches the
    // decoder and the SysEx machines below.
    std::mutex deliveryMutex_;
    std::atomic<VelmoraNoteRoad*> road_{nullptr};
    // Queued emissions of the note road the GUI thread has not run yet.
    std::atomic<int> queuedAhead_{0};
    bool sysexOpen_ = false;
    // sysexOpen_ as the real-time intake sees it, after each delivered message.
    std::atomic<bool> sysexClosed_{true};
    // While a message the intake took is decoded: notePlay, noteStop and
    // change sound nothing, and the first of them hands its record (if
    // any) to the road.
    bool soundedMode_ = false;
    const VelmoraRoadRecord* soundedRecord_ = nullptr;
    int commandState_ = 0;
    int framingState_ = 0;
    unsigned int nibblePosition_ = 0;
    unsigned int nodeIndex_ = 0;
    unsigned int nodeCount_ = 0;
    bool extraNodesLogged_ = false;
    unsigned int curveIndex_ = 0;
    unsigned char nibbles_[6] = {};
    unsigned char decoded_[3] = {};
    VelmoraSensorsState receivedState_;
    VelmoraCalibration receivedCalibration_;
};
