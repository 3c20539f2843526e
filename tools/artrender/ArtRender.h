#pragma once
// The pictures under resources/ that are drawn as SVG in resources/art/ and
// committed as PNG: which source makes which file, and the renderer that
// turns one into the other the same way on every machine.

#include <QImage>
#include <QString>
#include <QVector>

namespace velmora::art {

// One committed picture: its SVG source and the PNG made from it, both
// relative to the resources folder.
struct ArtPiece {
    QString source;
    QString target;
};

// Every picture made from resources/art/, in a fixed order: each
// art/icons/<name>.svg gives vappIcons/<name>.png, art/glove.svg gives
// images/kynsikas5.png.
QVector<ArtPiece> artPieces(const QString& resourcesDir);

// Renders the SVG file at its own width and height into an ARGB32 image
// (straight alpha). A file that does not parse gives a null image.
QImage renderSvg(const QString& path);

} // namespace velmora::art
