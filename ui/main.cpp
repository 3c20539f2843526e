// The program: one application, one window.

#include "ui/MainWindow.h"

#include <QApplication>
#include <QSurfaceFormat>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QSurfaceFormat format;
    // Set before the window exists, so surfaces using the default format request four samples.
    format.setSamples(4);
    QSurfaceFormat::setDefaultFormat(format);
    int code = 0;
    {
        // The block destroys the window while app still exists.
        MainWindow window;
        window.show();
        code = app.exec();
    }
    return code;
}
