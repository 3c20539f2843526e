#include "ui/VelmoraHandWidget.h"

#include <QApplication>

#include <gtest/gtest.h>

TEST(UiLibrary, HandViewConstructs)
{
    int argc = 1;
    char name[] = "ui_library_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    VelmoraHandWidget hand;
    VelmoraMiniHandWidget mini;
    SUCCEED();
}
