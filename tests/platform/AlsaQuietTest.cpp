// The platform's probes for an ALSA sequencer and ALSA sound cards print
// nothing on standard error when there are none: the sequencer is looked
// for before it is opened, and the library's own messages go to the debug
// log.

#include "IsolatedPlatform.h"
#include "platform/MidiIO.h"
#include "platform/RtAudioInput.h"
#include "platform/RtAudioOutput.h"

#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::mutex logMutex;
QStringList logLines;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    std::lock_guard<std::mutex> lock(logMutex);
    logLines << msg;
}

int silentRender(void*, unsigned, float*, float*) { return 0; }
void ignoreInput(void*, const int16_t*, unsigned) {}

// What the process wrote to standard error while `f` ran.
template <typename F>
std::string standardErrorOf(F f)
{
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* sink = std::tmpfile();
    dup2(fileno(sink), 2);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    std::rewind(sink);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, sink)) > 0)
        text.append(buf, n);
    std::fclose(sink);
    return text;
}

TEST(AlsaQuiet, ProbesWithoutDevicesPrintNothingOnStandardError)
{
    platformtest::IsolatedPlatform isolated;
    QtMessageHandler previous = qInstallMessageHandler(&keepLog);
    const std::string printed = standardErrorOf([] {
        (void)vplat::choosePlatformMidiApi();
        vplat::RtAudioOutput out({vplat::AudioApi::Alsa});
        if (out.open(44100, &silentRender, nullptr))
            out.close();
        vplat::RtAudioInput in({vplat::AudioApi::Alsa});
        if (in.open(44100, 2048, 3, &ignoreInput, nullptr))
            in.close();
    });
    qInstallMessageHandler(previous);
    EXPECT_EQ(printed, "") << "the probes printed on standard error";
    if (!QFileInfo::exists(QStringLiteral("/dev/snd"))) {
        std::lock_guard<std::mutex> lock(logMutex);
        bool logged = false;
        for (const QString& l : logLines)
            logged = logged || l.startsWith(QStringLiteral("ALSA:"));
        EXPECT_TRUE(logged) << "the library's failure to find a sound card reaches the debug log";
    }
}

} // namespace
