#pragma once
// Helpers of the hand-view tests: the view at the window's 392 x 513, design
// points turned into its pixels, mouse events, the built-in mapping states
// and a record of what the view emitted.

#include "UiTestSupport.h"

#include "core/MappingFile.h"
#include "ui/VelmoraHandWidget.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <ostream>

namespace handtest {

constexpr int kWidth = 392;
constexpr int kHeight = 513;

// A design point in the view's pixels, as the tests press it.
inline QPoint px(double x, double y)
{
    return QPoint(int(x * kWidth / 750.0), int(y * kHeight / 1334.0));
}

inline QPoint centreOf(const HandNode& n)
{
    return px(n.x, n.y);
}

// A point inside the circle above its label.
inline QPoint ringOf(const HandNode& n)
{
    return px(n.x, n.y - 45);
}

// The view as it paints into an image of its size.
inline QImage paint(VelmoraHandWidget& hand)
{
    QImage image(hand.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    hand.render(&image);
    return image;
}

inline QColor at(const QImage& image, QPoint p)
{
    return image.pixelColor(p);
}

// The view at the window's size, painted once so that it answers presses.
struct Hand {
    Hand()
    {
        view.resize(kWidth, kHeight);
        handtest::paint(view);
    }
    QImage paint() { return handtest::paint(view); }
    const HandNode& node(int k) const { return view.nodes()[size_t(k)]; }
    VelmoraHandWidget view;
};

inline void mouse(QWidget& w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

inline void press(QWidget& w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonPress, p, b);
}

inline void release(QWidget& w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonRelease, p, b);
}

inline void click(QWidget& w, QPoint p)
{
    press(w, p);
    release(w, p);
}

// A built-in mapping (":/maps/<name>"); the view registers the resources.
inline VelmoraSensorsState builtinState(const QString& name)
{
    return MappingFile::LoadStateTemp(QStringLiteral(":/maps/") + name);
}

// The index of the first node of the view with this type and note (or
// action), -1 for none.
inline int findNode(const VelmoraHandWidget& hand, int type, int value)
{
    for (int k = 0; k < hand.nodeCount(); ++k) {
        const HandNode& n = hand.nodes()[size_t(k)];
        if (n.type == type && (type == 0 ? n.note : type == 2 ? n.action : n.control) == value)
            return k;
    }
    return -1;
}

// What the view emitted, in order: "on 60", "off 60", "delete 60".
struct Emitted {
    explicit Emitted(VelmoraHandWidget& hand)
    {
        QObject::connect(&hand, &VelmoraHandWidget::TouchPlay, [this](int note, bool on) {
            events << QString(on ? "on %1" : "off %1").arg(note);
        });
        QObject::connect(&hand, &VelmoraHandWidget::DeleteSample,
                         [this](int note) { events << QString("delete %1").arg(note); });
    }
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }
    QStringList events;
};

inline bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A colour blended over another at alpha/255.
inline QColor over(const QColor& top, int alpha, const QColor& below)
{
    auto mix = [&](int t, int b) { return (t * alpha + b * (255 - alpha) + 127) / 255; };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

} // namespace handtest

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '{' << l.join(" | ").toStdString() << '}';
}
inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << "rgba(" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha() << ")";
}
