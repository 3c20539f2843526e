// GoogleTest main inside a Qt application, so that queued signals can be
// delivered by processing events.

#include <QCoreApplication>
#include <QLoggingCategory>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The device link logs every SysEx byte it reads; keep test output short.
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.device.debug=false\nvelmora.midi.debug=false"));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
