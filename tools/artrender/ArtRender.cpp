/*
 * Pairs the SVG sources with their PNG targets, then rasterises one source at a time. The caller
 * joins the relative paths to its own folders and does the saving; the two functions share no
 * state.
 */
#include "ArtRender.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace velmora::art {

QVector<ArtPiece> artPieces(const QString& resourcesDir)
{
    QVector<ArtPiece> pieces;
    const QDir icons(resourcesDir + QStringLiteral("/art/icons"));
    // Sorting by name keeps the order independent of the file system; a missing folder just yields
    // no icons.
    const QStringList names = icons.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        pieces.append({QStringLiteral("art/icons/") + name,
                       QStringLiteral("vappIcons/") + QFileInfo(name).completeBaseName() + QStringLiteral(".png")});
    pieces.append({QStringLiteral("art/glove.svg"), QStringLiteral("images/kynsikas5.png")});
    return pieces;
}

QImage renderSvg(const QString& path)
{
    QSvgRenderer renderer(path);
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty())
        return {};

    QImage premultiplied(size, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(Qt::transparent);
    QPainter painter(&premultiplied);
    renderer.render(&painter);
    // Painting must be finished before the pixels are read below.
    painter.end();

    // Straight alpha for the PNG, computed here rather than by the image
    // conversion, whose processor-specific variants need not round alike.
    QImage out(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int a = qAlpha(src[x]);
            // Fully transparent pixels would divide by zero.
            if (a == 0) {
                dst[x] = 0;
                continue;
            }
            // Adding a / 2 rounds to nearest: c = 64, a = 128 gives 16384 / 128 = 128. The cap
            // holds if c exceeds a.
            auto straight = [a](int c) { return qMin(255, (c * 255 + a / 2) / a); };
            dst[x] = qRgba(straight(qRed(src[x])), straight(qGreen(src[x])), straight(qBlue(src[x])), a);
        }
    }
    return out;
}

} // namespace velmora::art
