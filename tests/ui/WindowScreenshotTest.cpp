// The screenshot entry under a virtual X server, in a home of its own: a
// 450 x 800 picture of the dark window with the red indicator (no device).

#include "UiTestSupport.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The entry's environment: a home of its own, no display, the X platform.
QProcessEnvironment screenshotEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.remove("XDG_DATA_HOME");
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (*VELMORA_SCREENSHOT_LSAN_OPTIONS)
        env.insert("LSAN_OPTIONS", VELMORA_SCREENSHOT_LSAN_OPTIONS);
    return env;
}

struct EntryRun {
    int exitCode = -1;
    QByteArray output;
};

// Runs the entry under a virtual X server of its own and returns the
// entry's own exit code (xvfb-run's own cleanup may fail on a busy machine).
// A server that did not come up (two servers racing for one display number)
// is tried again.
EntryRun runScreenshot(const QString& home, const QString& file)
{
    EntryRun run;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess p;
        p.setProcessEnvironment(screenshotEnvironment(home));
        p.setWorkingDirectory(home);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("xvfb-run", {"-a", "-s", "-screen 0 1024x900x24", "/bin/sh", "-c",
                             "\"$0\" \"$1\"; echo \"entry exit code $?\"", VELMORA_SCREENSHOT_PROGRAM, file});
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            run.output = "still running after 120 s";
            return run;
        }
        run.output = p.readAll();
        const int at = run.output.lastIndexOf("entry exit code ");
        run.exitCode = at < 0 ? -1 : run.output.mid(at + 16).trimmed().toInt();
        if (!run.output.contains("could not connect to display") && !run.output.contains("Xvfb failed to start"))
            break;
    }
    return run;
}

} // namespace

TEST(WindowScreenshot, TheEntryWritesThePictureOfTheWindow)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString file = home.path() + "/shot.png";

    const EntryRun run = runScreenshot(home.path(), file);
    ASSERT_EQ(run.exitCode, 0) << run.output.right(2000).toStdString();
    ASSERT_TRUE(QFileInfo::exists(file));

    const QImage shot(file);
    ASSERT_EQ(shot.size(), QSize(450, 800));
    EXPECT_EQ(shot.pixelColor(4, 400), QColor("#323232")) << "dark background";
    int red = 0;
    for (int y = 700; y < 800; ++y)
        for (int x = 0; x < 450; ++x)
            red += shot.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GE(red, 25 * 25 - 50) << "the indicator is red without a device";
    EXPECT_TRUE(uitest::saveScreenshot(shot, "velmora_screenshot"));
    // The program's own data folder went to the temporary home.
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/.local/share/velmora_screenshot/sounds/epiano.vl2"));
}

TEST(WindowScreenshot, AnUnwritablePathFails)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QTemporaryDir home;
    const EntryRun run = runScreenshot(home.path(), home.path() + "/missing/folder/shot.png");
    EXPECT_EQ(run.exitCode, 1) << run.output.right(3000).toStdString();
    EXPECT_TRUE(run.output.contains("velmora_screenshot: could not write")) << run.output.right(3000).toStdString();
}
