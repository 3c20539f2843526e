// Device settings: remote system and device, mute, calibration, bend and gyro
// records, settings.ini and write.count.

#include "core/VelmoraCore.h"

#include "device/VelmoraMidiEngine.h"
#include "platform/ByteIO.h"
#include "platform/Pacer.h"
#include "platform/SafeFile.h"
#include "sound/VelmoraAudioEngine.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// settings.ini: version, 45 calibration bytes, 3 settings bytes, the two
// curve type bytes, remote type, remote map, mute.
constexpr size_t kSettingsSize = 66;
// Files written before the mute word existed.
constexpr size_t kSettingsSizeWithoutMute = 62;
// Size limit handed to the file reader. The layout needs 66 bytes (4 + 45 + 3 + 2 + 4 + 4 + 4), so
// longer files within the limit are still accepted and their extra bytes go unread.
constexpr qint64 kMaxSettingsFile = 4096;

} // namespace

// Like the other setters here, this changes the member first and then rewrites the whole settings
// file, so the save also stores whatever else has changed in memory since the last one.
void VelmoraCore::setRemoteType(int type)
{
    remoteType = type;
    SaveSettings();
}

void VelmoraCore::setRemoteMap(int device)
{
    remoteMap = device;
    SaveSettings();
}

// Type 0 becomes remoteMap 0 and type 1 becomes 2. Another type keeps the present map but still
// goes through the announcement, the save and the load. The map must be set first, because
// loadPlayModeMapping chooses its file by it.
void VelmoraCore::setDeviceFromSysEx(int deviceType)
{
    if (deviceType == 0)
        remoteMap = 0;
    else if (deviceType == 1)
        remoteMap = 2;
    emit SendRemoteDevice(remoteMap);
    SaveSettings();
    // The device settles after reporting its type before it takes a mapping.
    pacer_->pauseMs(2000);
    loadPlayModeMapping();
}

void VelmoraCore::setMute(bool on)
{
    // Held as an integer because settings.ini stores it as a 32-bit word, while the engine takes
    // the bool.
    mute = on ? 1 : 0;
    audioEngine->setMuteFlag(on);
    SaveSettings();
}

VelmoraCalibration VelmoraCore::getCalibration()
{
    return calibration;
}

void VelmoraCore::setCalibration(VelmoraCalibration c)
{
    calibration = c;
    SaveSettings();
    SendCalibration();
}

// Differs from setCalibration in the message sent at the end. With remoteType 0 the two send the
// same one, since both paths then call the engine's SendSettings.
void VelmoraCore::setSettings(VelmoraCalibration c)
{
    calibration = c;
    SaveSettings();
    SendSettings();
}

// The values came from the device, so they are not sent back. They are not saved here either: the
// next SaveSettings writes them to disk.
void VelmoraCore::LoadCalibrationFromSysEx(VelmoraCalibration c)
{
    calibration = c;
    emit UpdateSettingsUI(calibration);
}

void VelmoraCore::SendCalibration()
{
    qDebug() << "sending calibration via sysex";
    checkConnectionBeforeSend();
    if (remoteType == 0)
        midiEngine->SendSettings(calibration);
    else if (remoteType == 1)
        midiEngine->SendCalibrationRemote(calibration, mappingVersion);
}

void VelmoraCore::SendSettings()
{
    qDebug() << "sending settings via sysex";
    checkConnectionBeforeSend();
    if (remoteType == 0)
        midiEngine->SendSettings(calibration);
    else if (remoteType == 1)
        midiEngine->SendSettingsRemote(calibration, mappingVersion);
}

// Sends the given values without storing them in bendSettings, which LoadBendFromSysEx fills.
// Unlike the calibration sends, it does not look at remoteType.
void VelmoraCore::SendBendSettings(VelmoraBendSettings b)
{
    qDebug() << "sending bend settings via sysex";
    checkConnectionBeforeSend();
    midiEngine->SendBendSettingsRemote(b, mappingVersion);
}

void VelmoraCore::LoadBendFromSysEx(VelmoraBendSettings b)
{
    bendSettings = b;
    emit UpdateBendUI(b);
}

void VelmoraCore::SendGyroSettings(VelmoraGyroSettings g)
{
    qDebug() << "sending gyro settings via sysex";
    checkConnectionBeforeSend();
    midiEngine->SendGyroSettingsRemote(g, mappingVersion);
}

// The file has no field names or tags: the order of the writes is the format. A change of order or
// width here needs the same change in LoadSettings and in the size constants.
void VelmoraCore::SaveSettings()
{
    qDebug() << "Saving app settings";
    const VelmoraCalibrationBytes calibBytes = calibration.getCalibAsBytes();
    const VelmoraSettingsBytes settingsBytes = calibration.getSettingsAsBytes();
    vplat::LeWriter w;
    w.f32(settingsVersion);
    qDebug() << "saving midichannel as: " << int(calibration.midiChannel);
    for (uint8_t b : calibBytes.bytes)
        w.u8(b);
    for (int i = 0; i < 3; ++i)
        w.u8(settingsBytes.byte(i));
    w.u8(static_cast<uint8_t>(calibration.controlMapType));
    w.u8(static_cast<uint8_t>(calibration.velocityMapType));
    // 54 bytes precede this word (4 + 45 + 3 + 2), so the remote type starts at offset 54, the map
    // at 58 and the mute at 62. That is why a file without the mute word is 62 bytes long.
    w.i32(remoteType);
    w.i32(remoteMap);
    w.i32(mute);
    QString error;
    // A failed write is logged and ends the method, so "Settings saved." appears only after a
    // successful one.
    if (!vplat::writeFileAtomically(dataPath + "/settings.ini", w.data(), &error)) {
        qDebug().noquote() << "could not write settings" << error;
        return;
    }
    emit sendStatusMessage(QStringLiteral("Settings saved."));
}

// Members are assigned only after the version and length checks, so a return of false leaves the
// settings in memory unchanged.
bool VelmoraCore::LoadSettings()
{
    qDebug() << "Loading app settings..";
    const auto bytes = vplat::readWholeFile(dataPath + "/settings.ini", kMaxSettingsFile);
    if (!bytes)
        return false;
    vplat::LeReader r(*bytes);
    const float version = r.f32();
    if (!r.ok())
        return false;
    qDebug() << "file version: " << version << "system version: " << settingsVersion;
    // Written as a negated comparison so that a NaN version is refused too; a plain "less than"
    // test would let it through. Versions newer than settingsVersion are accepted.
    if (!(version >= settingsVersion)) {
        emit sendStatusMessage(QStringLiteral("Settings version mismatch"));
        return false;
    }
    // With at least 62 bytes, the reads up to the remote map are all covered, which is why they
    // are not checked one by one.
    if (bytes->size() < kSettingsSizeWithoutMute) {
        qDebug() << "settings file too short";
        return false;
    }
    VelmoraCalibrationBytes calibBytes;
    for (uint8_t& b : calibBytes.bytes)
        b = r.u8();
    VelmoraSettingsBytes settingsBytes;
    for (int i = 0; i < 3; ++i)
        settingsBytes.setByte(i, r.u8());
    const uint8_t controlType = r.u8();
    const uint8_t velocityType = r.u8();
    remoteType = r.i32();
    remoteMap = r.i32();
    // A file of 62 to 65 bytes has no complete mute word. The present mute value then stays and is
    // what the engine and the UI are given below.
    if (bytes->size() >= kSettingsSize)
        mute = r.i32();

    calibration.setCalibFromBytes(calibBytes);
    calibration.setSettingsFromBytes(settingsBytes);
    qDebug() << "midichannel in file: " << int(calibration.midiChannel);
    // Set after the two byte setters so that the curve types stored in their own bytes have the
    // last word.
    calibration.controlMapType = controlType;
    calibration.velocityMapType = velocityType;
    audioEngine->setMuteFlag(mute != 0);
    qDebug() << "mute set";
    // The signals wait until every field is in place, so a directly connected listener that asks
    // for the calibration gets the loaded one.
    emit SendRemoteSystem(remoteType);
    emit SendMute(mute != 0);
    emit UpdateSettingsUI(calibration);
    return true;
}

// The count changes only if 4 bytes can be read for it. A missing file and one shorter than that
// both take the last branch. The signal goes out in each case, so the UI shows the count in use
// even when nothing was loaded.
void VelmoraCore::LoadWriteCount()
{
    const QString path = dataPath + "/write.count";
    const auto bytes = vplat::readWholeFile(path, 4096);
    if (bytes && bytes->size() >= 4) {
        vplat::LeReader r(*bytes);
        writeCount = r.i32();
        qDebug() << "write count loaded: " << writeCount;
    } else if (!bytes && QFileInfo::exists(path)) {
        // Too large, not a regular file, or unreadable: the count stays.
        qDebug().noquote() << "write count file refused: " + path;
    } else {
        qDebug() << "No write count file found";
    }
    emit SendWriteCount(writeCount);
}

void VelmoraCore::SaveWriteCount()
{
    qDebug() << "Saving write count";
    vplat::LeWriter w;
    w.i32(writeCount);
    QString error;
    if (!vplat::writeFileAtomically(dataPath + "/write.count", w.data(), &error))
        qDebug().noquote() << "could not write the write count" << error;
}

// The UI hears of the new count before it is saved. If the write fails, the higher count stays in
// memory and the next increase tries to store it again.
void VelmoraCore::IncreaseWriteCount()
{
    ++writeCount;
    emit SendWriteCount(writeCount);
    SaveWriteCount();
}
