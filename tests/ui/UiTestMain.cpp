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

int main(int argc, char** argv)
{
    // The device link logs every SysEx byte; keep the captured log short.
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.device.debug=false\nvelmora.midi.debug=false"));
    uitest::installLog({"QObject::connect:", "QThread: Destroyed", "QPainter::", "QColor::"});
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
