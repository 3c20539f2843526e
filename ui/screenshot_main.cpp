// velmora_screenshot FILE: starts the program's window as the program does,
// saves what it shows as a PNG once it is on screen and painted, and quits.
// Exits 1 when no picture was written.

#include "ui/FirstPaint.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QImage>
#include <QSurfaceFormat>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora_screenshot FILE.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString file = QString::fromLocal8Bit(argv[1]);
    QSurfaceFormat format;
    format.setSamples(4);
    QSurfaceFormat::setDefaultFormat(format);
    bool written = false;
    {
        MainWindow window;
        FirstPaint::watch(&window, [&] {
            written = window.grab().toImage().save(file, "PNG");
            if (!written)
                std::fprintf(stderr, "velmora_screenshot: could not write %s\n", argv[1]);
            app.quit();
        });
        window.show();
        app.exec();
    }
    return written ? 0 : 1;
}
