// Device settings through the core: settings.ini and write.count, the
// setters and the senders in both dialects.

#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

#include <sys/stat.h>

using namespace coretest;

namespace {

// Builds the expected file byte by byte: 4 for the version float, 3 thresholds, two tables of 20
// values each followed by a 1, and 17 more, 66 in all. The tests below cut the file at offsets
// taken from this layout, so a new field here moves them too.
QByteArray defaultSettingsFile()
{
    QByteArray b;
    const float version = 0.5f;
    b.append(reinterpret_cast<const char*>(&version), 4);
    const char thresholds[] = {55, 16, 8};
    b.append(thresholds, 3);
    // The values run from 0 to 114 in steps of 6, so they fit even where char is signed.
    for (int i = 0; i < 20; ++i)
        b.append(char(6 * i));
    b.append(char(1));
    for (int i = 0; i < 20; ++i)
        b.append(char(6 * i));
    b.append(char(1));
    // The last four of these bytes are the mute word, at offsets 62 to 65.
    const char rest[] = {4, 1, 0, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.append(rest, sizeof rest);
    return b;
}

} // namespace

TEST(CoreSettings, SettingsFileHoldsTheDefaultsAndReadsBack)
{
    CoreRig r;
    const QString file = r.dataPath() + "/settings.ini";
    r.sig->clear();
    r.core->SaveSettings();
    EXPECT_EQ(r.sig->events, QStringList{"status Settings saved."});
    EXPECT_EQ(readFile(file), defaultSettingsFile());

    // Fields that differ from the defaults are changed, so that a field lost on the way to the
    // file or back shows up as its default.
    VelmoraCalibration c;
    c.atDelay = 70;
    c.releaseThreshold = 3;
    c.velocityScalar = 2.7f;
    c.noteSendType = 6;
    c.ccNumber = 11;
    c.midiChannel = 5;
    c.velocityMap[19] = 127;
    c.controlMapType = 1;
    c.velocityMapType = 3;
    r.core->setSettings(c);
    r.core->setRemoteType(0);
    r.core->setRemoteMap(2);
    r.core->setMute(true);
    EXPECT_TRUE(r.audio().getMuteFlag());
    // SaveSettings is not called after the setters; the bytes read here are there because the
    // setters write the file themselves.
    const QByteArray saved = readFile(file);

    // A fresh start begins from the defaults: the file is never read there.
    r.restart();
    EXPECT_EQ(r.core->getRemoteType(), 1);
    EXPECT_EQ(r.core->getCalibration(), VelmoraCalibration());
    // Puts the saved bytes back, so the load does not depend on what the restart left in the file.
    ASSERT_TRUE(writeFile(file, saved));
    r.sig->clear();
    EXPECT_TRUE(r.core->LoadSettings());
    EXPECT_EQ(r.sig->events, (QStringList{"SendRemoteSystem 0", "SendMute 1", "UpdateSettingsUI"}));
    const VelmoraCalibration back = r.core->getCalibration();
    EXPECT_EQ(back.atDelay, 70);
    EXPECT_EQ(back.releaseThreshold, 3);
    // The fraction is cut, not rounded: 2.7 comes back as 2, where rounding would give 3.
    EXPECT_EQ(back.velocityScalar, 2.0f) << "scalers come back as whole numbers";
    EXPECT_EQ(back.noteSendType, 6);
    EXPECT_EQ(back.ccNumber, 11);
    EXPECT_EQ(back.midiChannel, 5);
    EXPECT_EQ(back.velocityMap[19], 127);
    EXPECT_EQ(back.controlMapType, 1);
    EXPECT_EQ(back.velocityMapType, 3);
    EXPECT_EQ(r.core->getRemoteType(), 0);
    EXPECT_EQ(r.core->getRemoteMap(), 2);
    EXPECT_EQ(r.core->getMute(), 1);
    EXPECT_TRUE(r.audio().getMuteFlag());

    // Without the mute word the mute stays; shorter files apply nothing.
    r.restart();
    // 62 bytes is the whole file less the four-byte mute word, the shortest length that still
    // loads.
    ASSERT_TRUE(writeFile(file, saved.left(62)));
    EXPECT_TRUE(r.core->LoadSettings());
    EXPECT_EQ(r.core->getMute(), 0);
    EXPECT_EQ(r.core->getRemoteMap(), 2);
    // 61 is one byte under the shortest accepted length, and 3 does not even hold the version. The
    // checks ask for no event and no changed value, so the length has to be judged before a field
    // is applied.
    for (int size : {61, 10, 3}) {
        r.restart();
        ASSERT_TRUE(writeFile(file, saved.left(size)));
        r.sig->clear();
        EXPECT_FALSE(r.core->LoadSettings()) << size;
        EXPECT_TRUE(r.sig->events.isEmpty()) << size;
        EXPECT_EQ(r.core->getCalibration(), VelmoraCalibration()) << size;
        EXPECT_EQ(r.core->getRemoteType(), 1) << size;
    }
    // An older version is refused with its text.
    QByteArray old = saved;
    const float v = 0.4f;
    // The length stays at 66, so the version alone can be the reason for the refusal.
    old.replace(0, 4, QByteArray(reinterpret_cast<const char*>(&v), 4));
    ASSERT_TRUE(writeFile(file, old));
    r.sig->clear();
    EXPECT_FALSE(r.core->LoadSettings());
    EXPECT_EQ(r.sig->events, QStringList{"status Settings version mismatch"});
    QFile::remove(file);
    EXPECT_FALSE(r.core->LoadSettings());
}

TEST(CoreSettings, NoSuccessTextWhenTheFileCannotBeWritten)
{
    CoreRig r;
    const QString file = r.dataPath() + "/settings.ini";
    QFile::remove(file);
    // A folder cannot be opened for writing, whatever rights the test runs with; taking away write
    // permission would not stop root.
    ASSERT_TRUE(QDir().mkpath(file)) << "a folder in the file's place";
    r.sig->clear();
    clearLog();
    r.core->setMute(true);
    EXPECT_TRUE(r.sig->events.isEmpty());
    // At least one line is asked for, so the test does not fix how often a failed write is logged.
    EXPECT_GE(countLines("could not write settings"), 1);
}

TEST(CoreSettings, SendersChooseTheDialect)
{
    CoreRig plain({true, true, vplat::SimulatedDevice::Glove, vplat::SimulatedDevice::Dialect::Plain});
    plain.core->setRemoteType(0);
    plain.device.received.clear();
    plain.core->SendSettings();
    // The messages are copied before the list is cleared, so the second sender's output can be
    // compared with the first's.
    const auto settings = plain.device.received;
    plain.device.received.clear();
    plain.core->SendCalibration();
    EXPECT_EQ(settings.size(), 10u);
    EXPECT_EQ(settings, plain.device.received) << "both send the same ten messages";

    CoreRig r;
    r.core->setRemoteType(0);
    // Bend settings always go in the nibble dialect.
    VelmoraBendSettings bend;
    bend[2] = 33;
    r.core->SendBendSettings(bend);
    EXPECT_EQ(r.device.bend[2], 33);
    EXPECT_EQ(r.core->getBendSettings(), VelmoraBendSettings()) << "sending does not store";
    r.sig->clear();
    // The probe is the connection's context object. It is destroyed before the rig, which ends the
    // connection while the counter's owner scope is closing, so the core's teardown cannot call
    // the lambda.
    QObject probe;
    int bendUi = 0;
    QObject::connect(r.core.get(), &VelmoraCore::UpdateBendUI, &probe, [&](VelmoraBendSettings) { ++bendUi; });
    r.core->LoadBendFromSysEx(bend);
    EXPECT_EQ(r.core->getBendSettings(), bend);
    EXPECT_EQ(bendUi, 1);

    r.core->setRemoteType(1);
    r.device.received.clear();
    r.core->SendSettings();
    EXPECT_EQ(r.device.settings[1], 1) << "the controller number";
    // 7 is neither of the remote types used above; for such a value both senders stay silent and
    // do not fall back to a dialect.
    r.core->setRemoteType(7);
    r.device.received.clear();
    r.core->SendSettings();
    r.core->SendCalibration();
    EXPECT_TRUE(r.device.received.empty());
}

TEST(CoreSettings, WriteCountFile)
{
    CoreRig r;
    const QString file = r.dataPath() + "/write.count";
    r.sig->clear();
    r.core->IncreaseWriteCount();
    r.core->IncreaseWriteCount();
    EXPECT_EQ(r.sig->events, (QStringList{"SendWriteCount 1", "SendWriteCount 2"}));
    // The count is stored as four bytes, lowest first. The explicit length is needed because the
    // string would otherwise end at its first zero byte.
    EXPECT_EQ(readFile(file), QByteArray("\x02\x00\x00\x00", 4));

    r.restart();
    r.sig->clear();
    r.core->LoadWriteCount();
    EXPECT_EQ(r.core->getWriteCount(), 2);
    EXPECT_EQ(r.sig->events, QStringList{"SendWriteCount 2"});
    // A short file counts as missing.
    r.restart();
    ASSERT_TRUE(writeFile(file, QByteArray("\x07\x00", 2)));
    r.sig->clear();
    clearLog();
    r.core->LoadWriteCount();
    EXPECT_EQ(r.core->getWriteCount(), 0);
    EXPECT_EQ(r.sig->events, QStringList{"SendWriteCount 0"});
    EXPECT_EQ(countLines("No write count file found"), 1);

    // A file no count can be read from is refused, not taken for missing;
    // the count stays.
    r.core->IncreaseWriteCount();
    const QString fifo = r.home.root() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    // The order matters, since each step clears away what the one before it left: the folder
    // replaces the 5000-byte file and the link replaces the folder. The 5000 bytes are ones, so
    // taking just the first four would give a large count and not 1. A FIFO with no writer would
    // block a plain open for reading.
    const struct {
        const char* name;
        std::function<bool()> make;
    } refused[] = {
        {"5000 bytes", [&] { return writeFile(file, QByteArray(5000, '\x01')); }},
        {"a folder", [&] { return QFile::remove(file) && QDir().mkpath(file); }},
        {"a link to a FIFO", [&] { return QDir(file).removeRecursively() && QFile::link(fifo, file); }},
    };
    for (const auto& c : refused) {
        ASSERT_TRUE(c.make()) << c.name;
        r.sig->clear();
        clearLog();
        r.core->LoadWriteCount();
        EXPECT_EQ(r.core->getWriteCount(), 1) << c.name;
        EXPECT_EQ(r.sig->events, QStringList{"SendWriteCount 1"}) << c.name;
        EXPECT_EQ(countLines("write count file refused: " + file), 1) << c.name;
        EXPECT_EQ(countLines("No write count file found"), 0) << c.name;
    }
}
