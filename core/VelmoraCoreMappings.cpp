// The mapping model's operations, mapping files, the mode mappings, the
// device's mapping answer, the send of the current state and the scale
// requests. Wherever the current state changes, the audio engine gets a
// fresh copy (one-shot recordings without a target note map through it).

#include "core/VelmoraCore.h"

#include "device/VelmoraMidiEngine.h"
#include "sound/VelmoraAudioEngine.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <limits>

// Ties the mapping model to its files, the audio engine, the UI and the device. Edits go into the
// model first, and refreshAudioState then passes the result on where the current state is
// affected. Operations that must reach the hardware finish through SendState, which copies the
// current state and picks the message by remoteType. remoteMap is shared by the file choice, the
// scale building and the remote send, where the value 2 selects the mat variant.
VelmoraSensorsState VelmoraCore::getState() const
{
    return mapping.getState();
}

VelmoraSensorsState VelmoraCore::getState(int i) const
{
    return mapping.getState(i);
}

void VelmoraCore::setState(VelmoraSensorsState state)
{
    mapping.setState(state);
    refreshAudioState();
}

// The audio engine follows the current state alone, so writing slot 1 while slot 0 is current
// changes the model without a refresh.
void VelmoraCore::setState(VelmoraSensorsState state, int i)
{
    mapping.setState(state, i);
    if (i == mapping.currentStateIndex())
        refreshAudioState();
}

void VelmoraCore::SwitchState(int i)
{
    mapping.SwitchState(i);
}

VelmoraSensorNode VelmoraCore::getNode(int i) const
{
    return mapping.getNode(i);
}

VelmoraSensorNode VelmoraCore::getNode(QString name) const
{
    return mapping.getNode(name);
}

VelmoraSensorNode VelmoraCore::getNodeAt(int i) const
{
    return mapping.getNodeAt(i);
}

// The model's return value decides whether the audio engine is refreshed.
void VelmoraCore::setNodeAt(VelmoraSensorNode node, int i)
{
    if (mapping.setNodeAt(node, i))
        refreshAudioState();
}

void VelmoraCore::CreateScale(bool mat)
{
    mapping.CreateScale(mat);
}

void VelmoraCore::TransposeScale()
{
    mapping.TransposeScale();
}

// ---- mapping files ----

void VelmoraCore::SaveState(QString path)
{
    mapping.SaveState(path, remoteType, mappingVersion);
}

// A version error has its own signal, sent before the text, and one result can cause both. An
// empty text sends no status message.
void VelmoraCore::applyStateResult(const MappingFileResult& result)
{
    if (result.versionError())
        emit SendVersionError();
    const QString text = result.statusMessage();
    if (!text.isEmpty())
        emit sendStatusMessage(text);
}

// A failed load reports its reason and stops, so listeners can take LoadCompleted as proof of
// success. On success no status text is sent from here.
void VelmoraCore::LoadState(QString path)
{
    const MappingFileResult result = mapping.LoadState(path, mappingVersion);
    if (!result.ok()) {
        applyStateResult(result);
        return;
    }
    refreshAudioState();
    emit LoadCompleted();
}

// Reads a file without touching the model. The result is reported on success as well as on
// failure, and the caller receives the state either way.
VelmoraSensorsState VelmoraCore::LoadStateTemp(QString path)
{
    MappingFileResult result;
    VelmoraSensorsState state = MappingFile::LoadStateTemp(path, &result, mappingVersion);
    applyStateResult(result);
    return state;
}

// The name is resolved against dataPath itself, so a file in the maps folder needs its folder in
// front, as in "maps/a.vls".
void VelmoraCore::DeleteState(QString name)
{
    if (QDir(dataPath).remove(name))
        qDebug().noquote() << name << "removed successfull";
    else
        qDebug().noquote() << "failed to remove " << name;
}

bool VelmoraCore::CompareMapping(VelmoraSensorsState received, VelmoraSensorsState stored)
{
    return MappingFile::CompareMapping(received, stored);
}

// Names the received state after a stored file with the same mapping. The loop does not stop at a
// match, so if two files hold equal mappings the later one in name order gives the name. Without a
// match no name is set here.
void VelmoraCore::LoadStateFromSysEx(VelmoraSensorsState state)
{
    qDebug() << "loading state from sysex";
    const QString folder = dataPath + "/maps/";
    const QStringList entries = QDir(folder).entryList({"*.VLS", "*.vls"}, QDir::Files,
                                                       QDir::Name | QDir::IgnoreCase);
    for (const QString& entry : entries) {
        const QString path = folder + entry;
        const VelmoraSensorsState stored = LoadStateTemp(path);
        if (MappingFile::CompareMapping(state, stored)) {
            qDebug().noquote() << "file " << path << " matched!";
            // Keeps the text before the first dot, so "lead.v2.vls" gives "lead".
            mapping.setCurrentStateName(entry.section('.', 0, 0));
        } else {
            qDebug().noquote() << "file " << path << " not maching";
        }
    }
    // The answer may hold any node count; every consumer of the state keeps
    // within its own nodes.
    mapping.setState(state);
    refreshAudioState();
    emit SysExLoadCompleted();
}

// The mat file is used only when remoteMap is 2 and the mode has one. SendState runs whether or
// not the load succeeded, so after a failed load the device gets whatever the model then holds as
// its current state.
void VelmoraCore::loadModeMapping(const char* glove, const char* mat)
{
    const char* name = (remoteMap == 2 && mat) ? mat : glove;
    LoadState(dataPath + "/maps/" + name);
    SendState();
}

void VelmoraCore::loadPlayModeMapping()
{
    loadModeMapping("playMode.vls", "playMode-mat.vls");
}

void VelmoraCore::loadRecModeMapping()
{
    loadModeMapping("recordMode.vls", "recordMode-mat.vls");
}

void VelmoraCore::loadBandModeMapping()
{
    loadModeMapping("bandMode.vls", "bandMode-mat.vls");
}

void VelmoraCore::loadDrumsModeMapping()
{
    // No mat file is named for this mode, so the glove file is loaded for every remoteMap.
    loadModeMapping("drumsMode.vls", nullptr);
}

void VelmoraCore::checkConnectionBeforeSend()
{
    // The send goes ahead whatever the search finds; a closed output drops
    // the messages.
    if (!midiEngine->isMIDIConnected())
        midiEngine->Init();
}

void VelmoraCore::SendState()
{
    qDebug() << "sending mapping via sysex";
    checkConnectionBeforeSend();
    const VelmoraSensorsState copy = mapping.getState();
    // A remoteType other than 0 or 1 sends nothing, although the connection has been checked by
    // then.
    if (remoteType == 0)
        midiEngine->SendState(copy, 0);
    else if (remoteType == 1)
        midiEngine->SendStateRemote(copy, 0, mappingVersion, remoteMap == 2);
}

// ---- scale requests ----

void VelmoraCore::ScaleRequest(int key, int octave, int kind)
{
    // A reference, so the assignments below edit the model's current state in place. Each value
    // must be written before the call that rebuilds or transposes the scale.
    VelmoraSensorsState& state = mapping.current();
    const bool mat = remoteMap == 2;
    // The value -1 means "leave this part alone", so one request can change any mix of the three.
    // A request with kind 3, key -1 and octave 4 sets the preset, builds the scale once and then
    // transposes it.
    if (kind != -1) {
        state.scalePreset = static_cast<VelmoraPresetScale>(kind);
        mapping.CreateScale(mat);
    }
    if (key != -1) {
        state.key = key;
        mapping.CreateScale(mat);
    }
    if (octave != -1) {
        // The old octave has to be recorded before it is overwritten. Going from 3 to 5 leaves 3
        // as the previous octave and 5 as the current one.
        mapping.setPreviousOctave(state.octave);
        state.octave = octave;
        mapping.TransposeScale();
    }
    emit SendStateUI(mapping.getState());
    SendState();
    refreshAudioState();
}

// Notes move by the full amount, the key by the remainder of a division by 12, which keeps its
// sign in C++. With 14 semitones notes rise by 14 and the key by 2; with -14 they fall by 14 and
// 2.
void VelmoraCore::TransposeScaleChromatic(int semitones)
{
    // Stored notes may hold any value: the sums stop at the ends of the
    // range instead of overflowing.
    auto shifted = [](int32_t v, int64_t by) {
        // The sum is formed in 64 bits, where it fits, and then clamped: 2147483640 plus 12 ends
        // at 2147483647.
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) + by, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    };
    VelmoraSensorsState& state = mapping.current();
    for (VelmoraSensorNode& node : state.nodes)
        node.note = shifted(node.note, semitones);
    // The key moves by the semitones within an octave, in their direction.
    state.key = shifted(state.key, int64_t(semitones) % 12);
    qDebug().nospace() << "key : " << state.key;
    refreshAudioState();
    SendState();
}

// Replaces gyro bends and both bend actions with the transpose-up action in the current state,
// leaving other nodes and other slots as they are.
void VelmoraCore::RemoveSensorBends()
{
    bool changed = false;
    for (VelmoraSensorNode& node : mapping.current().nodes) {
        // The type is tested along with the action, so a bend value left in the action field of
        // another node type does not count.
        const bool bendAction =
            node.type == VelmoraNodeAction && (node.action == VelmoraActionBendUp || node.action == VelmoraActionBendDown);
        if (node.type == VelmoraNodeGyroBend || bendAction) {
            node.type = VelmoraNodeAction;
            node.action = VelmoraActionTransposeUp;
            changed = true;
        }
    }
    // When no node was a bend, the engine, the UI and the device are not bothered with an
    // unchanged state.
    if (!changed)
        return;
    refreshAudioState();
    emit SendStateUI(mapping.getState());
    SendState();
}
