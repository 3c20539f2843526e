// GoogleTest main of the interface tests: a headless Qt application (no
// organisation or application name, as the program has none), the debug log
// kept for the tests, and a message handler that fails the running test on
// the warnings that mean a fault: a connection Qt could not make, a thread
// destroyed while running, a painter or colour used wrongly.

#include "UiTestSupport.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <mutex>

namespace uitest {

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
    if (type != QtDebugMsg && type != QtInfoMsg) {
        for (const char* fault : {"QObject::connect:", "QThread: Destroyed", "QPainter::", "QColor::"})
            if (msg.contains(QLatin1String(fault)))
                ADD_FAILURE() << "Qt warning: " << msg.toStdString();
    }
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

} // namespace uitest

int main(int argc, char** argv)
{
    // The device link logs every SysEx byte; keep the captured log short.
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.device.debug=false\nvelmora.midi.debug=false"));
    qInstallMessageHandler(&uitest::handler);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
