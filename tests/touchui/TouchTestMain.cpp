// GoogleTest main of the touch-view tests: a Qt application, the debug log
// kept for the tests, and a message handler that fails the running test when
// Qt could not make a connection or a painter or colour was used wrongly.

#include "TouchTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <mutex>

namespace touchtest {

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
        for (const char* fault : {"QObject::connect:", "QPainter::", "QColor::", "QFont::"})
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

} // namespace touchtest

int main(int argc, char** argv)
{
    qInstallMessageHandler(&touchtest::handler);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
