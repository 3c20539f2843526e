// velmora_artrender: writes every PNG made from resources/art/ (the icons,
// the volume picture and the glove picture).
//   velmora_artrender [RESOURCES [OUT]]
// reads the SVG sources under RESOURCES (default "resources") and writes the
// pictures under OUT (default RESOURCES), one line per file written.

#include "ArtRender.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 3) {
        std::fprintf(stderr, "usage: velmora_artrender [RESOURCES [OUT]]\n");
        return 2;
    }
    const QString resources = args.size() > 1 ? args.at(1) : QStringLiteral("resources");
    const QString out = args.size() > 2 ? args.at(2) : resources;

    const QVector<velmora::art::ArtPiece> pieces = velmora::art::artPieces(resources);
    int failures = 0;
    for (const velmora::art::ArtPiece& piece : pieces) {
        const QString source = resources + '/' + piece.source;
        const QString target = out + '/' + piece.target;
        const QImage image = velmora::art::renderSvg(source);
        if (image.isNull()) {
            std::fprintf(stderr, "cannot render %s\n", qPrintable(source));
            ++failures;
            continue;
        }
        QDir().mkpath(QFileInfo(target).path());
        if (!image.save(target, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
            ++failures;
            continue;
        }
        std::printf("%s\n", qPrintable(target));
    }
    return failures == 0 ? 0 : 1;
}
