#pragma once
// Shared helpers of the touch-view tests (main in TouchTestMain.cpp): the
// captured debug log, the palette and geometries the pages are drawn with,
// parameter descriptors, and a page that records what its elements report.

#include "touchui/VelmoraUIColors.h"
#include "touchui/VelmoraUIElement.h"
#include "touchui/VelmoraUIElementPopDown.h"
#include "touchui/VelmoraUIView.h"
#include "touchui/VelmoraUIWidget.h"

#include "ui/UiTestSupport.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <QString>
#include <QStringList>

#include <vector>

namespace touchtest {

// Keeps the OpenGL driver that made the first context mapped until the
// program ends, so that the leak checker can still name its allocations at
// exit (the driver is otherwise unloaded with the last display connection).
inline void keepOpenGLDriverMapped()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// Every line of the debug log since the last clearLog().
using uitest::clearLog;
using uitest::log;

// The screenshot folder and writer of the interface tests.
using uitest::saveScreenshot;

// The palette the desktop window builds for these views.
inline VelmoraUIColors palette()
{
    return VelmoraUIColors{QColor(Qt::white), QColor(190, 200, 210), QColor(10, 10, 10),
                           QColor(Qt::black), QColor(77, 106, 133), QColor(17, 56, 83)};
}

// A colour no element or page of the palette above paints.
inline QColor marker() { return QColor(255, 0, 255); }

// The geometry the host gives a widget of the design size times `scale`.
inline VelmoraUIGeometry geometryAt(float scale)
{
    return VelmoraUIWidget::makeGeometry(QSize(int(750 * scale), int(1334 * scale)));
}

inline QImage canvas(const VelmoraUIGeometry& g)
{
    QImage image(g.width, g.height, QImage::Format_RGB32);
    image.fill(marker());
    return image;
}

// Draws anything with a Draw(painter, event, geometry) onto the image, with
// the font the host widget sets.
template <typename Drawable>
void paintOn(QImage& image, Drawable& drawable, const VelmoraUIGeometry& g)
{
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("Arial"), VelmoraUIWidget::pageFontPointSize(g)));
    drawable.Draw(&painter, nullptr, g);
}

template <typename Drawable>
QImage paint(Drawable& drawable, const VelmoraUIGeometry& g)
{
    QImage image = canvas(g);
    paintOn(image, drawable, g);
    return image;
}

inline VelmoraParameterInfo info(uint32_t type, float min, float max, int32_t length, const char* name = "P")
{
    VelmoraParameterInfo i;
    i.type = type;
    i.min = min;
    i.max = max;
    i.length = length;
    i.name = QString::fromLatin1(name);
    return i;
}

inline VelmoraPoint touch(double x, double y, int phase, int touchId = 0)
{
    VelmoraPoint p;
    p.x = x;
    p.y = y;
    p.phase = phase;
    p.touchId = touchId;
    return p;
}

inline QColor pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// A page that keeps every parameter its elements report and passes touches
// on with the pages' routing.
class RecordingView : public VelmoraUIView {
public:
    ~RecordingView() override { deleteElements(elements); }

    template <typename Element, typename... Args>
    Element* add(Args&&... args)
    {
        elements.push_back(std::make_unique<Element>(this, std::forward<Args>(args)...));
        return static_cast<Element*>(elements.back().get());
    }

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g) override
    {
        painter->fillRect(0, 0, g.width, g.height, palette().background);
        for (auto& e : elements)
            e->Draw(painter, event, g);
    }

    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override
    {
        if (auto* list = openListAt(elements, point)) {
            list->Edit(point, info);
            return;
        }
        for (auto& e : elements)
            e->Edit(point, info);
    }

    void Receive(VelmoraParameter p) override { received.push_back(p); }

    ElementList elements;
    std::vector<VelmoraParameter> received;
};

} // namespace touchtest
