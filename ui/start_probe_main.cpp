// velmora_start_probe window|core: the start-up benchmark's probe.
//   window  starts as the program does and prints "shown" once the window is
//           on screen and painted;
//   core    builds the application and the core controller, runs its start
//           step, loads the play-mode mapping, starts the interface timer and
//           prints "ready".
// Then it quits.

#include "core/VelmoraCore.h"
#include "ui/FirstPaint.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    const bool window = argc == 2 && std::strcmp(argv[1], "window") == 0;
    const bool core = argc == 2 && std::strcmp(argv[1], "core") == 0;
    if (!window && !core) {
        std::fprintf(stderr, "usage: velmora_start_probe window|core\n");
        return 2;
    }
    QApplication app(argc, argv);
    QSurfaceFormat format;
    format.setSamples(4);
    QSurfaceFormat::setDefaultFormat(format);
    if (core) {
        VelmoraCore controller;
        controller.Init();
        controller.loadPlayModeMapping();
        controller.startGUITimer();
        say("ready");
        controller.Close();
        return 0;
    }
    MainWindow w;
    FirstPaint::watch(&w, [&] {
        say("shown");
        app.quit();
    });
    w.show();
    return app.exec();
}
