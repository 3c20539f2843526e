// The generator, run again, writes exactly the committed files: one preset
// and one song, byte for byte.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const char* const kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the generator for `name` into a fresh folder; returns that folder.
bool generate(const QString& name, const QTemporaryDir& out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(qEnvironmentVariable("VELMORA_CONTENTGEN"), {"--out", out.path(), "--only", name, "--soundfont", kSoundFont});
    if (!p.waitForFinished(800000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class ContentRegeneration : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(kSoundFont))
            GTEST_SKIP() << "fluid-soundfont-gm is not installed";
        source = qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/resources";
    }
    QString source;
};

} // namespace

TEST_F(ContentRegeneration, OnePresetComesOutByteForByte)
{
    QTemporaryDir out;
    ASSERT_TRUE(generate("marimba", out));
    const QByteArray made = contents(out.path() + "/sounds/presets/marimba.vl2");
    ASSERT_FALSE(made.isEmpty());
    EXPECT_TRUE(made == contents(source + "/sounds/presets/marimba.vl2"));
}

TEST_F(ContentRegeneration, OneSongComesOutByteForByte)
{
    QTemporaryDir out;
    ASSERT_TRUE(generate("amazinggrace", out));
    const QString committed = source + "/music/amazinggrace";
    const QStringList madeFiles = QDir(out.path() + "/music/amazinggrace").entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(madeFiles, QDir(committed).entryList(QDir::Files, QDir::Name));
    ASSERT_FALSE(madeFiles.isEmpty());
    for (const QString& name : madeFiles)
        EXPECT_TRUE(contents(out.path() + "/music/amazinggrace/" + name) == contents(committed + "/" + name))
            << name.toStdString();
}
