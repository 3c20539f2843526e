// The built-in artwork: every picture and icon the hand view and the volume
// control load is there under the path they ask for, reads the way the view
// shows it (icons inverted and squashed into a circle, the pictures under
// the sensor circles), and each committed PNG is what its SVG source renders
// to, on any processor.

#include "UiTestSupport.h"

#include "resources/VelmoraResources.h"
#include "tools/artrender/ArtRender.h"
#include "ui/VelmoraHandFaces.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// The icons as the hand view loads them: the drum and effect icons with two
// slashes after the colon, the instrument icons with one.
const char* const kIconPaths[] = {
    "://vappIcons/bassdrum.png", "://vappIcons/snare.png",     "://vappIcons/hat.png",
    "://vappIcons/cymbal.png",   "://vappIcons/clap.png",      "://vappIcons/toms.png",
    "://vappIcons/bongo.png",    "://vappIcons/congas.png",    "://vappIcons/filter.png",
    "://vappIcons/delay.png",    "://vappIcons/reverb.png",    "://vappIcons/turntable.png",
    ":/vappIcons/keyboard.png",  ":/vappIcons/eguitar.png",    ":/vappIcons/banjo.png",
    ":/vappIcons/bassguitar.png", ":/vappIcons/contrabass.png", ":/vappIcons/drumset.png",
    ":/vappIcons/trumpet.png",   ":/vappIcons/trombone.png",   ":/vappIcons/microphone.png",
    ":/vappIcons/harmonica.png", ":/vappIcons/flute.png",      ":/vappIcons/violin.png",
    ":/vappIcons/cello.png",     ":/vappIcons/accordion.png",  ":/vappIcons/sax.png",
    ":/vappIcons/xylophone.png",
};
static_assert(std::size(kIconPaths) == handfaces::kLoadedIcons);

// Sensor centres in design units (750 x 1334) of the glove and hand layouts.
const QPoint kGloveCentres[18] = {
    {166, 377}, {341, 986}, {223, 873}, {128, 743}, {277, 434}, {415, 405},
    {552, 413}, {676, 460}, {323, 596}, {440, 566}, {566, 574}, {677, 626},
    {329, 806}, {443, 738}, {560, 743}, {674, 808}, {604, 988}, {482, 1034},
};
const QPoint kHandPoints[18] = {
    {135, 299}, {119, 1119}, {70, 665},  {70, 465},  {296, 86},  {475, 110},
    {614, 243}, {699, 480},  {269, 260}, {433, 289}, {559, 400}, {656, 583},
    {246, 443}, {391, 460},  {509, 545}, {609, 694}, {351, 1198}, {553, 844},
};

// The inner circle an icon is stretched into: 54 design units on the
// 392 x 513 hand view.
constexpr int kSquashedW = 28;
constexpr int kSquashedH = 20;

QString sourceDir()
{
    return qEnvironmentVariable("VELMORA_SOURCE_DIR");
}

// The other way of writing a resource path: ":/x" and "://x" name one file.
QString otherSlashForm(const QString& path)
{
    return path.startsWith(QLatin1String("://")) ? ":" + path.mid(2) : ":/" + path.mid(1);
}

QString iconName(const QString& path)
{
    return path.section('/', -1).section('.', 0, 0);
}

// What the hand view holds for an icon: the loaded image, colours inverted.
QImage invertedIcon(const QString& path)
{
    QImage image(path);
    image.invertPixels();
    return image;
}

// Pixels at least half opaque, one flag per pixel.
std::vector<bool> opaqueMask(const QImage& image)
{
    std::vector<bool> mask;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            mask.push_back(qAlpha(argb.pixel(x, y)) >= 128);
    return mask;
}

// The pixels of a disc, for checks that a pad or a finger lies under a point.
std::vector<QPoint> disc(QPoint centre, int radius)
{
    std::vector<QPoint> points;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius)
                points.push_back(centre + QPoint(dx, dy));
    return points;
}

QImage renderHandPicture(int w, int h)
{
    QSvgRenderer renderer(QStringLiteral(":/images/hand3.svg"));
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    painter.end();
    return image;
}

// Same size and the same straight-alpha colour in every pixel (fully
// transparent pixels match whatever their colour).
::testing::AssertionResult samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes differ";
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (p != q && (qAlpha(p) != 0 || qAlpha(q) != 0))
                return ::testing::AssertionFailure()
                    << "pixel (" << col << ", " << row << ") " << std::hex << p << " against " << q;
        }
    return ::testing::AssertionSuccess();
}

class Artwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() { velmora::initResources(); }
};

TEST_F(Artwork, EveryPathLoadsInBothSlashForms)
{
    // The view asks for exactly these paths, in icon order.
    for (int i = 0; i < handfaces::kLoadedIcons; ++i)
        EXPECT_STREQ(handfaces::iconResource(handfaces::HandIcon(i)), kIconPaths[i]);

    std::vector<std::pair<QString, QSize>> pictures;
    for (const char* path : kIconPaths)
        pictures.emplace_back(QString::fromLatin1(path), QSize(128, 128));
    pictures.emplace_back(QStringLiteral(":/vappIcons/volume.png"), QSize(64, 64));
    pictures.emplace_back(QStringLiteral(":/images/kynsikas5.png"), QSize(750, 1334));

    for (const auto& [path, size] : pictures)
        for (const QString& form : {path, otherSlashForm(path)}) {
            const QImage image(form);
            ASSERT_FALSE(image.isNull()) << form.toStdString();
            EXPECT_EQ(image.size(), size) << form.toStdString();
            EXPECT_TRUE(image.hasAlphaChannel()) << form.toStdString();
        }

    for (const QString& form : {QStringLiteral(":/images/hand3.svg"), QStringLiteral("://images/hand3.svg")}) {
        QSvgRenderer renderer(form);
        EXPECT_TRUE(renderer.isValid()) << form.toStdString();
        EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 750, 1334)) << form.toStdString();
    }

    // The icon list holds these and nothing else (no shaker icon).
    QSet<QString> expected{QStringLiteral("volume.png")};
    for (const char* path : kIconPaths)
        expected.insert(iconName(QString::fromLatin1(path)) + ".png");
    const QStringList listed = QDir(QStringLiteral(":/vappIcons")).entryList(QDir::Files);
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), expected);
}

TEST_F(Artwork, IconsAreWhiteOnTransparentAndDarkOnceInverted)
{
    for (const char* path : kIconPaths) {
        SCOPED_TRACE(path);
        const QImage icon = QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32);
        const QImage inverted = invertedIcon(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32);
        int drawn = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb p = icon.pixel(x, y), q = inverted.pixel(x, y);
                ASSERT_EQ(qAlpha(p), qAlpha(q)) << x << "," << y;
                if (qAlpha(p) == 0)
                    continue;
                ++drawn;
                ASSERT_EQ(p | 0xff000000u, 0xffffffffu) << "not white at " << x << "," << y;
                ASSERT_EQ(q | 0xff000000u, 0xff000000u) << "not dark once inverted at " << x << "," << y;
            }
        EXPECT_GT(drawn, 0);
        // The background is fully transparent up to the edges.
        for (const QPoint corner : {QPoint(0, 0), QPoint(127, 0), QPoint(0, 127), QPoint(127, 127)})
            EXPECT_EQ(qAlpha(icon.pixel(corner)), 0);
    }

    // The volume picture is #d1d1d1; edge pixels too faint to hold the
    // colour exactly stay grey.
    const QImage volume = QImage(QStringLiteral(":/vappIcons/volume.png")).convertToFormat(QImage::Format_ARGB32);
    int solid = 0;
    for (int y = 0; y < volume.height(); ++y)
        for (int x = 0; x < volume.width(); ++x) {
            const QRgb p = volume.pixel(x, y);
            if (qAlpha(p) == 0)
                continue;
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
            if (qAlpha(p) == 255) {
                ++solid;
                ASSERT_EQ(p, 0xffd1d1d1u) << x << "," << y;
            } else if (qAlpha(p) >= 128) {
                ASSERT_NEAR(qRed(p), 0xd1, 1) << x << "," << y;
            }
        }
    EXPECT_GT(solid, 64 * 64 / 10);
    EXPECT_EQ(qAlpha(volume.pixel(0, 0)), 0);
}

// Stretched into a 28 x 20 circle, an icon must still show as a shape of
// its own: enough solid pixels to read, and apart from every other icon.
TEST_F(Artwork, SquashedIconsStayBoldAndDistinct)
{
    const int pixels = kSquashedW * kSquashedH;
    for (Qt::TransformationMode mode : {Qt::FastTransformation, Qt::SmoothTransformation}) {
        SCOPED_TRACE(mode == Qt::FastTransformation ? "nearest pixel" : "smooth");
        std::vector<std::pair<QString, std::vector<bool>>> masks;
        int leastSolid = pixels;
        int leastApart = pixels;
        QString closest;
        for (const char* path : kIconPaths) {
            const QImage squashed = invertedIcon(QString::fromLatin1(path))
                                        .scaled(kSquashedW, kSquashedH, Qt::IgnoreAspectRatio, mode);
            std::vector<bool> mask = opaqueMask(squashed);
            const int solid = int(std::count(mask.begin(), mask.end(), true));
            EXPECT_GE(solid * 10, pixels) << path << ": " << solid << " of " << pixels;
            leastSolid = std::min(leastSolid, solid);
            masks.emplace_back(iconName(QString::fromLatin1(path)), std::move(mask));
        }
        for (size_t i = 0; i < masks.size(); ++i)
            for (size_t j = i + 1; j < masks.size(); ++j) {
                int differing = 0;
                for (int k = 0; k < pixels; ++k)
                    differing += masks[i].second[k] != masks[j].second[k];
                EXPECT_GE(differing * 10, pixels) << masks[i].first.toStdString() << " and "
                                                  << masks[j].first.toStdString() << ": " << differing;
                if (differing < leastApart) {
                    leastApart = differing;
                    closest = masks[i].first + " and " + masks[j].first;
                }
            }
        std::printf("%s: at least %d of %d pixels solid; closest pair %s, %d pixels apart\n",
                    mode == Qt::FastTransformation ? "nearest pixel" : "smooth", leastSolid, pixels,
                    qPrintable(closest), leastApart);
    }

    // Contact sheet: each icon inverted on an idle circle's gray, at the
    // view's size and enlarged four times.
    const int cell = 4 * kSquashedW + 8;
    QImage sheet(7 * (cell + kSquashedW + 8), 4 * (4 * kSquashedH + 8), QImage::Format_ARGB32);
    sheet.fill(QColor(22, 22, 22));
    QPainter painter(&sheet);
    int index = 0;
    for (const char* path : kIconPaths) {
        QImage tile(kSquashedW, kSquashedH, QImage::Format_ARGB32);
        tile.fill(QColor(160, 160, 164));
        QPainter tilePainter(&tile);
        tilePainter.drawImage(QRect(0, 0, kSquashedW, kSquashedH), invertedIcon(QString::fromLatin1(path)));
        tilePainter.end();
        const int x = (index % 7) * (cell + kSquashedW + 8), y = (index / 7) * (4 * kSquashedH + 8);
        painter.drawImage(QRect(x, y, 4 * kSquashedW, 4 * kSquashedH), tile);
        painter.drawImage(x + cell, y, tile);
        ++index;
    }
    painter.end();
    EXPECT_TRUE(uitest::saveScreenshot(sheet, QStringLiteral("artwork-icons")));
}

TEST_F(Artwork, GloveIsLightGreyOutlinesWithAPadOnEverySensor)
{
    const QImage glove = QImage(QStringLiteral(":/images/kynsikas5.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(glove.size(), QSize(750, 1334));

    for (int y = 0; y < glove.height(); ++y)
        for (int x = 0; x < glove.width(); ++x) {
            const QRgb p = glove.pixel(x, y);
            if (qAlpha(p) == 0)
                continue;
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << "not grey at " << x << "," << y;
            if (qAlpha(p) >= 128) {
                ASSERT_TRUE(qRed(p) >= 90 && qRed(p) <= 200) << "grey " << qRed(p) << " at " << x << "," << y;
            }
        }

    // A solid round pad under each circle; the glove's inside, between the
    // lines, stays transparent (the view's dark field shows through).
    for (const QPoint centre : kGloveCentres)
        for (const QPoint p : disc(centre, 36))
            ASSERT_EQ(qAlpha(glove.pixel(p)), 255) << "no pad at " << centre.x() << "," << centre.y();
    for (const QPoint p : {QPoint(10, 10), QPoint(740, 1320), QPoint(420, 900), QPoint(400, 200)})
        EXPECT_EQ(qAlpha(glove.pixel(p)), 0) << p.x() << "," << p.y();
}

TEST_F(Artwork, HandPictureIsPlainTinyShapesCoveringEveryPoint)
{
    QFile file(QStringLiteral(":/images/hand3.svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    const QSet<QString> shapes{"svg", "g", "path", "rect", "circle", "ellipse", "line", "polyline", "polygon"};
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        EXPECT_TRUE(shapes.contains(name)) << "element " << name.toStdString();
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            const QString attr = a.name().toString();
            EXPECT_TRUE(attr != "style" && attr != "class" && attr != "filter" && attr != "mask" && attr != "clip-path")
                << name.toStdString() << " " << attr.toStdString();
        }
        // Tiny path data has no elliptical arcs.
        if (name == "path") {
            const QString d = xml.attributes().value("d").toString();
            EXPECT_FALSE(d.contains('A') || d.contains('a')) << d.toStdString();
        }
        if (name == "svg") {
            EXPECT_EQ(xml.attributes().value("viewBox").toString(), QStringLiteral("0 0 750 1334"));
            EXPECT_EQ(xml.attributes().value("baseProfile").toString(), QStringLiteral("tiny"));
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    // Full size: a solid patch of hand under every point.
    const QImage full = renderHandPicture(750, 1334);
    for (const QPoint point : kHandPoints)
        for (const QPoint p : disc(point, 40)) {
            if (full.rect().contains(p)) {
                ASSERT_EQ(qAlpha(full.pixel(p)), 255) << "not covered near " << point.x() << "," << point.y();
            }
        }
    EXPECT_EQ(qAlpha(full.pixel(740, 10)), 0);

    // As the view renders it for its 392 x 513 pixels.
    const QImage view = renderHandPicture(392, 513);
    for (const QPoint point : kHandPoints) {
        const QPoint p(int(point.x() * 392.0 / 750), int(point.y() * 513.0 / 1334));
        EXPECT_EQ(qAlpha(view.pixel(p)), 255) << p.x() << "," << p.y();
    }
}

TEST_F(Artwork, CommittedPicturesEqualAFreshRender)
{
    const QString resources = sourceDir() + "/resources";
    const QVector<velmora::art::ArtPiece> pieces = velmora::art::artPieces(resources);

    // Every PNG of the artwork folders has a source.
    QSet<QString> targets;
    for (const velmora::art::ArtPiece& piece : pieces)
        targets.insert(piece.target);
    for (const QString& folder : {QStringLiteral("vappIcons"), QStringLiteral("images")})
        for (const QString& png : QDir(resources + '/' + folder).entryList({QStringLiteral("*.png")}, QDir::Files))
            EXPECT_TRUE(targets.contains(folder + '/' + png)) << "no source for " << png.toStdString();
    EXPECT_EQ(pieces.size(), 30);

    for (const velmora::art::ArtPiece& piece : pieces) {
        SCOPED_TRACE(piece.target.toStdString());
        const QImage fresh = velmora::art::renderSvg(resources + '/' + piece.source);
        ASSERT_FALSE(fresh.isNull());
        EXPECT_TRUE(samePixels(QImage(resources + '/' + piece.target), fresh));
    }
}

// The renderer must give the same pixels on processors without the vector
// units this one has: the tool, run with Qt's optimised paths switched off,
// writes what is committed.
TEST_F(Artwork, RenderIsTheSameWithoutVectorUnits)
{
    const QString tool = qEnvironmentVariable("VELMORA_ARTRENDER");
    ASSERT_FALSE(tool.isEmpty());
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString resources = sourceDir() + "/resources";

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_NO_CPU_FEATURE"),
               QStringLiteral("sse3 ssse3 sse4.1 sse4.2 avx avx2 f16c fma bmi bmi2 popcnt"));
    run.setProcessEnvironment(env);
    run.start(tool, {resources, out.path()});
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    for (const velmora::art::ArtPiece& piece : velmora::art::artPieces(resources)) {
        SCOPED_TRACE(piece.target.toStdString());
        EXPECT_TRUE(samePixels(QImage(out.path() + '/' + piece.target), QImage(resources + '/' + piece.target)));
    }
}

} // namespace
