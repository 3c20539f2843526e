// GoogleTest main of the core controller tests: a headless Qt application
// with the program's organisation and application names (they fix the data
// folder), and one message handler that keeps the log for the tests and
// fails the running test on a connection Qt could not make.

#include "CoreTestSupport.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <mutex>

namespace coretest {

namespace {
std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}
QStringList& logLines()
{
    static QStringList lines;
    return lines;
}

void handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtWarningMsg && (msg.contains("QObject::connect") || msg.contains("VelmoraCore: connection")))
        ADD_FAILURE() << "Qt warning: " << msg.toStdString();
    std::lock_guard<std::mutex> lock(logMutex());
    logLines() << msg;
}
} // namespace

QStringList log()
{
    std::lock_guard<std::mutex> lock(logMutex());
    return logLines();
}

void clearLog()
{
    std::lock_guard<std::mutex> lock(logMutex());
    logLines().clear();
}

} // namespace coretest

int main(int argc, char** argv)
{
    // The device link logs every SysEx byte; keep the captured log short.
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.device.debug=false\nvelmora.midi.debug=false"));
    qInstallMessageHandler(&coretest::handler);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
