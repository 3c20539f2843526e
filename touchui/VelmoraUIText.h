#pragma once
// Texts of the drawn controls: centred in their box in the painter's font,
// and drawn in a smaller size of that font where it would run out of the
// box (a long label in a narrow button, a large system font), so that the
// player reads the whole text instead of its middle. Shared by the touch
// pages and the desktop sample-layer widget; header only.
//
// Thread contract: none; the painter is the caller's.

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>

namespace VelmoraUIText {

// The smallest size a text is shrunk to, in points (or pixels for a font
// given in pixels).
constexpr double kSmallestSize = 6.0;
// Pixels kept free between the text and each side of its box.
constexpr double kSideRoom = 3.0;

// The font `text` is drawn with in `box`: `base` when the text fits the
// box, else `base` scaled down until it fits both ways, no smaller than
// kSmallestSize.
inline QFont fittedFont(const QFont& base, const QRect& box, const QString& text)
{
    const double room = box.width() - 2.0 * kSideRoom;
    if (text.isEmpty() || room <= 0.0 || box.height() <= 0)
        return base;
    // How much of the box the text needs, as a factor: below 1 it fits.
    const auto overflow = [&](const QFont& f) {
        const QRectF need = QFontMetricsF(f).boundingRect(QRectF(box), Qt::AlignCenter, text);
        return std::max(need.width() / room, need.height() / double(box.height()));
    };
    double over = overflow(base);
    if (!(over > 1.0))
        return base;
    // Glyph widths do not shrink in exact proportion to the size, so a few
    // passes settle on a size that fits.
    const bool points = base.pointSizeF() > 0.0;
    double size = points ? base.pointSizeF() : double(base.pixelSize());
    QFont smaller = base;
    for (int pass = 0; pass < 6 && over > 1.0 && size > kSmallestSize; ++pass) {
        size = std::max(kSmallestSize, size / over * (pass == 0 ? 1.0 : 0.97));
        if (points)
            smaller.setPointSizeF(size);
        else
            smaller.setPixelSize(std::max(int(kSmallestSize), int(size)));
        over = overflow(smaller);
    }
    return smaller;
}

// Draws `text` centred in `box` in the fitted font; the painter keeps its font.
inline void drawFitted(QPainter& painter, const QRect& box, const QString& text)
{
    const QFont base = painter.font();
    const QFont font = fittedFont(base, box, text);
    if (font == base) {
        painter.drawText(box, Qt::AlignCenter, text);
        return;
    }
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.setFont(base);
}

} // namespace VelmoraUIText
