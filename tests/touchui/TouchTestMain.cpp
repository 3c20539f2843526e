// GoogleTest main of the touch-view tests: a Qt application, the debug log
// kept for the tests, and a message handler that fails the running test when
// Qt could not make a connection or a painter, colour or font was used
// wrongly.

#include "TouchTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    uitest::installLog({"QObject::connect:", "QPainter::", "QColor::", "QFont::"});
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
