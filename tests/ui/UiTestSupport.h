#pragma once
// Shared helpers of the interface tests (main in UiTestMain.cpp): the
// captured debug log and the folder the screenshots go to.

#include "UiTestLog.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace uitest {

inline int countLines(const QString& prefix)
{
    int n = 0;
    for (const QString& l : log())
        if (l.startsWith(prefix))
            ++n;
    return n;
}

inline bool hasLine(const QString& line)
{
    return log().contains(line);
}

// build/<flavour>/screenshots, made on first use.
inline QString screenshotDir()
{
    QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    return dir;
}

// Saves the image as <name>.png in the screenshot folder; true when written.
inline bool saveScreenshot(const QImage& image, const QString& name)
{
    return image.save(screenshotDir() + "/" + name + ".png", "PNG");
}

// Renders the widget as it shows on screen and saves it.
inline bool saveScreenshot(QWidget& widget, const QString& name)
{
    return saveScreenshot(widget.grab().toImage(), name);
}

} // namespace uitest
