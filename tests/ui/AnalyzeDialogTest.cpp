// The analysis window: the spectrum bars and the level curve drawn from
// fixtures and checked column by column, the two halves independent of each
// other, records that cannot be drawn, a real take through the core, and the
// arrays of replaced records released.

#include "UiTestSupport.h"
#include "core/CoreTestSupport.h"

#include "ui/AnalyzeDialog.h"
#include "ui/AnalyzeWidget.h"

#include <QApplication>
#include <QGridLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Unlike 0 or a negative number, NaN fails every ordered comparison, so a guard such as "largest
// <= 0" would let it through; the cases below need it as a value of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::shared_ptr<const double[]> array(const std::vector<double>& v)
{
    // An empty vector still gets an array of one element, so a "count 0" record has a pointer that
    // is not null and differs from the "null pointer" case.
    std::shared_ptr<double[]> a(new double[v.size() ? v.size() : 1]);
    for (size_t i = 0; i < v.size(); ++i)
        a[i] = v[i];
    return a;
}

// The peak and the largest value are passed in, not computed, so a test can hand over ones that do
// not fit the magnitudes.
AnalyzeDataView spectrum(const std::vector<double>& magnitudes, int peak, double largest)
{
    AnalyzeDataView a;
    a.owner = array(magnitudes);
    // Valid as long as any copy of the view keeps the owner alive; copies of the view share one
    // array.
    a.magnitudes = a.owner.get();
    a.count = int32_t(magnitudes.size());
    a.peakBin = peak;
    a.largest = largest;
    return a;
}

RecordView levels(const std::vector<double>& values, int onset, double scale = 1.0)
{
    RecordView r;
    r.owner = array(values);
    r.values = r.owner.get();
    r.count = int32_t(values.size());
    r.onset = onset;
    // The index of the final level, so an empty record gets -1.
    r.last = r.count - 1;
    r.scale = scale;
    return r;
}

// 50 bins: the lowest ten are drawn, 50 px apart at 500 px; the largest
// magnitude (8) lies in an undrawn bin.
std::vector<double> fixtureMagnitudes()
{
    std::vector<double> m(50, 1.0);
    // The 0 in bin 5 puts the bar's top at 400, one row below the picture, so no bar is seen. The
    // 1.5 in bin 6 gives 400 - 37.5, cut to 362.
    const double low[10] = {0.5, 1, 2, 4, 3, 0, 1.5, 2.5, 0.25, 3.5};
    for (int i = 0; i < 10; ++i)
        m[size_t(i)] = low[i];
    m[30] = 8.0;
    return m;
}
// Bar tops at 500 x 400: 400 - 200 * m / 8, truncated.
const int kBarTops[10] = {387, 375, 350, 300, 325, 400, 362, 337, 393, 312};

// Ten levels, 50 px apart at 500 px; 2.0 goes past the top edge.
std::vector<double> fixtureLevels() { return {0.125, 0.5, 1.0, 0.25, 0.75, 0, 2.0, 0.375, 0.625, 0.875}; }
// Line tops at 500 x 400: 200 - 200 * level, truncated (0 for the top edge).
const int kLevelTops[10] = {175, 100, 0, 150, 50, 200, 0, 125, 75, 25};

QImage paint(AnalyzeWidget& w, int width = 500, int height = 400)
{
    // The widget is never shown here, so its size is set by hand before it is rendered; the
    // columns and rows expected by the tests follow from that size.
    w.resize(width, height);
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The colours of column x from row `from` to row `to`, as runs:
// "yellow 300-399" style texts, top to bottom.
std::string runs(const QImage& img, int x, int from, int to)
{
    auto name = [](QRgb c) -> std::string {
        // The mask drops the alpha byte, which pixel() returns set. Colours without a name come
        // out as hex text, so a failure still tells what was drawn.
        switch (c & 0xFFFFFF) {
        case 0x000000: return "black";
        case 0xFFFF00: return "yellow";
        case 0xFF0000: return "red";
        case 0x00FF00: return "green";
        default: return QColor(c).name().toStdString();
        }
    };
    std::string out;
    int start = from;
    for (int y = from; y <= to; ++y) {
        // A run ends at the last row asked for or where the next row differs. Testing for the last
        // row first keeps the code from reading row y + 1 below the picture.
        if (y == to || img.pixel(x, y + 1) != img.pixel(x, y)) {
            if (!out.empty())
                out += ", ";
            out += name(img.pixel(x, y)) + " " + std::to_string(start) + "-" + std::to_string(y);
            start = y + 1;
        }
    }
    return out;
}

std::string bar(int from, int top, int to, const char* colour)
{
    // A top below the last row means no bar: bar(0, 400, 399, "yellow") gives "black 0-399". The
    // text has to match the form that runs() produces.
    if (top > to)
        return "black " + std::to_string(from) + "-" + std::to_string(to);
    std::string s = std::string(colour) + " " + std::to_string(top) + "-" + std::to_string(to);
    // The black part is left out when the bar starts at the first row. bar(0, 375, 399, "yellow")
    // gives "black 0-374, yellow 375-399", while bar(0, 0, 200, "yellow") gives just "yellow
    // 0-200".
    return top > from ? "black " + std::to_string(from) + "-" + std::to_string(top - 1) + ", " + s : s;
}

bool rowsBlack(const QImage& img, int from, int to)
{
    for (int y = from; y <= to; ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0)
                return false;
    return true;
}

bool rowsEqual(const QImage& a, const QImage& b, int from, int to)
{
    // Both row limits are included, and the width is taken from the first picture, so the two must
    // have the same size.
    for (int y = from; y <= to; ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

int columnsWith(const QImage& img, QRgb colour, int from, int to)
{
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y = from; y <= to; ++y)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                ++n;
                break;
            }
    return n;
}

} // namespace

TEST(AnalyzeDialog, FormHoldsThePlot)
{
    AnalyzeDialog d(nullptr);
    EXPECT_EQ(d.objectName(), "AnalyzeDialog");
    EXPECT_EQ(d.windowTitle(), "Analyze Window");
    EXPECT_EQ(d.size(), QSize(773, 600));
    QGridLayout* grid = d.findChild<QGridLayout*>("gridLayout");
    AnalyzeWidget* w = d.findChild<AnalyzeWidget*>("widget");
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(grid->indexOf(w), 0);
    EXPECT_TRUE(w->autoFillBackground());
    EXPECT_TRUE(rowsBlack(paint(*w), 0, 399)); // nothing before the first record
}

TEST(AnalyzeDialog, SpectrumBarsRiseFromTheBottomToHalfTheHeight)
{
    AnalyzeWidget w;
    uitest::clearLog();
    w.addAnalyzeData(spectrum(fixtureMagnitudes(), 3, 8.0));
    EXPECT_TRUE(uitest::hasLine("got analyze data: size: 50"));
    const QImage img = paint(w);
    for (int i = 0; i < 10; ++i) {
        // A fifth of the 50 bins is drawn, so ten bars share 500 px and bin i stands at 50 * i.
        const int x = 50 * i;
        // At the peak bin the red line replaces the yellow bar and takes the full half height,
        // although the magnitude 4 alone would start at row 300.
        const std::string expected = i == 3 ? "black 0-199, red 200-399" : bar(0, kBarTops[i], 399, "yellow");
        EXPECT_EQ(runs(img, x, 0, 399), expected) << "bin " << i;
        // Halfway between two bars the column stays black, so a bar is a thin line and does not
        // fill its 50 px.
        EXPECT_EQ(runs(img, x + 25, 0, 399), "black 0-399");
    }
    EXPECT_TRUE(rowsBlack(img, 0, 199)); // no record: the upper half stays black

    // The same bars at half the size.
    const QImage small = paint(w, 250, 200);
    EXPECT_EQ(runs(small, 25 * 2, 0, 199), bar(0, 175, 199, "yellow")); // 200 - 0.5 * 200 * 2 / 8
    EXPECT_EQ(runs(small, 25 * 3, 0, 199), "black 0-99, red 100-199");
}

TEST(AnalyzeDialog, PeakLineSitsAtItsBinOrOutsideTheDrawnFifth)
{
    struct Case {
        int peak;
        int column; // -1: no red anywhere
    };
    // Peaks 0 to 9 stand at 50 times the bin. Peak 10 would fall on column 500, the first one
    // outside the picture. The largest int and the negative peak must not wrap round or be clamped
    // into a visible column.
    for (const Case& c : {Case{3, 150}, Case{0, 0}, Case{9, 450}, Case{10, -1}, Case{49, -1},
                          Case{std::numeric_limits<int32_t>::max(), -1}, Case{-5, -1}}) {
        AnalyzeWidget w;
        w.addAnalyzeData(spectrum(fixtureMagnitudes(), c.peak, 8.0));
        const QImage img = paint(w);
        EXPECT_EQ(columnsWith(img, 0xFF0000, 0, 399), c.column < 0 ? 0 : 1) << "peak " << c.peak;
        if (c.column >= 0) {
            EXPECT_EQ(runs(img, c.column, 200, 399), "red 200-399") << "peak " << c.peak;
        }
    }
}

TEST(AnalyzeDialog, LevelCurveRisesFromTheMiddleWithOnsetAndEndLines)
{
    struct Case {
        double scale;
        int onset;
    };
    // The second case doubles the scale, which halves the curve, and moves the onset to the very
    // first column.
    for (const Case& c : {Case{1.0, 3}, Case{2.0, 0}}) {
        AnalyzeWidget w;
        w.addRecordData(levels(fixtureLevels(), c.onset, c.scale));
        const QImage img = paint(w);
        const std::vector<double> v = fixtureLevels();
        for (int i = 0; i < 10; ++i) {
            const int x = 50 * i;
            std::string expected;
            // The onset and end lines fill rows 0 to 200 whatever the level is, so they hide the
            // curve at their columns. The end line stands at sample 9, the record's last index.
            if (i == c.onset)
                expected = "green 0-200";
            else if (i == 9)
                expected = "red 0-200";
            else {
                // At scale 2.0 the level 1.0 gives 200 - 100 = 100 and the level 2.0 just reaches
                // row 0. A level of 0 gives top 200, which is still one yellow pixel, unlike a
                // spectrum bar of 0.
                const int top = c.scale == 1.0 ? kLevelTops[i] : std::max(0, int(200 - v[size_t(i)] * 200 / c.scale));
                expected = bar(0, top, 200, "yellow");
            }
            EXPECT_EQ(runs(img, x, 0, 200), expected) << "sample " << i << " scale " << c.scale;
        }
        EXPECT_TRUE(rowsBlack(img, 201, 399)); // no analysis: the lower half stays black
    }
}

TEST(AnalyzeDialog, TheHalvesAreIndependent)
{
    AnalyzeWidget spectrumOnly, recordOnly, both;
    spectrumOnly.addAnalyzeData(spectrum(fixtureMagnitudes(), 3, 8.0));
    recordOnly.addRecordData(levels(fixtureLevels(), 3));
    // Filled in the opposite order to the two lines above, record first, so the comparison does
    // not depend on the spectrum coming first.
    both.addRecordData(levels(fixtureLevels(), 3));
    both.addAnalyzeData(spectrum(fixtureMagnitudes(), 3, 8.0));
    const QImage a = paint(spectrumOnly), r = paint(recordOnly), b = paint(both);
    // Row 200 is left out of both comparisons because the halves share it: level lines end there
    // and a full-height spectrum line starts there.
    EXPECT_TRUE(rowsEqual(b, a, 201, 399));
    EXPECT_TRUE(rowsEqual(b, r, 0, 199));
    // A newer record replaces only its own kind.
    both.addRecordData(levels({1.0, 1.0}, 0));
    const QImage b2 = paint(both);
    EXPECT_TRUE(rowsEqual(b2, a, 201, 399));
    // Guards the check before it: the upper half has to change, or the newer record might simply
    // have been ignored.
    EXPECT_FALSE(rowsEqual(b2, r, 0, 199));
}

TEST(AnalyzeDialog, RecordsThatCannotBeDrawnLeaveTheirHalfBlack)
{
    std::vector<double> m = fixtureMagnitudes();
    AnalyzeDataView nullMagnitudes = spectrum(m, 3, 8.0);
    // The owner still holds the array and the count is still 50, so the null pointer is the one
    // thing wrong with this view.
    nullMagnitudes.magnitudes = nullptr;
    struct SpectrumCase {
        const char* what;
        AnalyzeDataView view;
    };
    // Each row spoils one thing. With 3 bins, a fifth is less than one whole bin, so no bar and no
    // peak line are left to draw.
    const SpectrumCase spectra[] = {
        {"largest 0", spectrum(m, 3, 0.0)},
        {"largest NaN", spectrum(m, 3, kNaN)},
        {"largest inf", spectrum(m, 3, kInf)},
        {"largest negative", spectrum(m, 3, -1.0)},
        {"count 0", spectrum({}, 0, 8.0)},
        {"3 bins", spectrum({1, 2, 3}, 1, 3.0)},
        {"null pointer", nullMagnitudes},
    };
    AnalyzeWidget recordOnly;
    recordOnly.addRecordData(levels(fixtureLevels(), 3));
    // What the upper half looks like with no spectrum at all; a spectrum that cannot be drawn must
    // leave exactly this picture.
    const QImage reference = paint(recordOnly);
    for (const SpectrumCase& c : spectra) {
        AnalyzeWidget w;
        w.addRecordData(levels(fixtureLevels(), 3));
        w.addAnalyzeData(c.view);
        const QImage img = paint(w);
        EXPECT_TRUE(rowsBlack(img, 201, 399)) << c.what;
        EXPECT_TRUE(rowsEqual(img, reference, 0, 199)) << c.what;
    }

    RecordView nullLevels = levels(fixtureLevels(), 3);
    nullLevels.values = nullptr;
    RecordView negativeCount = levels(fixtureLevels(), 3);
    // The pointer stays good here, so the count alone has to stop the drawing.
    negativeCount.count = -3;
    struct RecordCase {
        const char* what;
        RecordView view;
    };
    const RecordCase records[] = {
        {"count 0", levels({}, 0)},
        {"null pointer", nullLevels},
        {"scale 0", levels(fixtureLevels(), 3, 0.0)},
        {"scale NaN", levels(fixtureLevels(), 3, kNaN)},
        {"scale negative", levels(fixtureLevels(), 3, -1.0)},
        {"count negative", negativeCount},
    };
    AnalyzeWidget spectrumOnly;
    spectrumOnly.addAnalyzeData(spectrum(m, 3, 8.0));
    const QImage spectrumReference = paint(spectrumOnly);
    for (const RecordCase& c : records) {
        AnalyzeWidget w;
        w.addAnalyzeData(spectrum(m, 3, 8.0));
        // The bad record is added after a good spectrum, so it must neither clear nor shift the
        // half that is already filled.
        w.addRecordData(c.view);
        const QImage img = paint(w);
        EXPECT_TRUE(rowsBlack(img, 0, 199)) << c.what;
        EXPECT_TRUE(rowsEqual(img, spectrumReference, 201, 399)) << c.what;
    }
}

TEST(AnalyzeDialog, ValuesThatAreNoNumbersDrawAsZero)
{
    std::vector<double> m = fixtureMagnitudes();
    // The same indices 1 and 2 are spoiled in both records, so one column at x = 50 and one at x =
    // 100 show both halves at once.
    m[1] = kNaN;
    m[2] = kInf;
    std::vector<double> v = fixtureLevels();
    v[1] = -kInf;
    v[2] = kNaN;
    AnalyzeWidget w;
    w.addAnalyzeData(spectrum(m, 3, 8.0));
    w.addRecordData(levels(v, 3));
    const QImage img = paint(w);
    for (int i : {1, 2}) {
        // The spectrum value counts as 0 and leaves no bar, while the level counts as 0 and leaves
        // its single pixel in row 200.
        EXPECT_EQ(runs(img, 50 * i, 0, 399), "black 0-199, yellow 200-200, black 201-399") << i;
    }
    // The valid neighbours must keep their usual height. This starts at row 201 because row 200
    // belongs to the level curve, and gives "black 201-386, yellow 387-399".
    EXPECT_EQ(runs(img, 0, 201, 399), bar(201, kBarTops[0], 399, "yellow"));
    EXPECT_EQ(runs(img, 200, 0, 200), bar(0, kLevelTops[4], 200, "yellow"));
}

TEST(AnalyzeDialog, ReplacedRecordsReleaseTheirArrays)
{
    // Weak pointers watch the arrays without keeping them alive; shared ones would make every
    // check for release fail.
    std::vector<std::weak_ptr<const double[]>> spectra, takes;
    {
        AnalyzeDialog d(nullptr);
        for (int k = 0; k < 20; ++k) {
            // Both views are local to one turn of the loop, so after it the arrays live on only
            // through what the dialog holds.
            AnalyzeDataView a = spectrum(std::vector<double>(size_t(100 + k), 1.0), 2, 1.0);
            RecordView r = levels(std::vector<double>(size_t(200 + k), 0.5), 1);
            spectra.push_back(a.owner);
            takes.push_back(r.owner);
            d.setData(a);
            d.setRec(r);
        }
        d.show();
        QApplication::processEvents(); // painted with the last ones
        // Of the 20 pairs, 0 to 18 have been replaced and must be gone even after a paint; number
        // 19 is still in use.
        for (int k = 0; k < 19; ++k) {
            EXPECT_TRUE(spectra[size_t(k)].expired()) << k;
            EXPECT_TRUE(takes[size_t(k)].expired()) << k;
        }
        EXPECT_FALSE(spectra.back().expired());
        EXPECT_FALSE(takes.back().expired());
    }
    // The dialog went out of scope just above, and the arrays of the last pair have to go with it.
    EXPECT_TRUE(spectra.back().expired());
    EXPECT_TRUE(takes.back().expired());
}

TEST(AnalyzeDialog, ARealTakeShowsItsOnset)
{
    coretest::CoreRig rig;
    AnalyzeDialog d(nullptr);
    std::vector<RecordView> takes;
    int analyses = 0;
    // As the window forwards them.
    QObject::connect(rig.core.get(), &VelmoraCore::SendAnalyzeData, &d, [&](AnalyzeDataView v) {
        ++analyses;
        d.setData(v);
    });
    QObject::connect(rig.core.get(), &VelmoraCore::SendRecData, &d, [&](RecordView v) {
        // The copy shares the array's owner, so the take can still be read after the signal has
        // returned.
        takes.push_back(v);
        d.setRec(v);
    });

    // Half a second of a faint noise floor, then half a second of 441 Hz.
    const int frames = 44100, toneAt = 22050;
    // Two values for each frame, left and right, with the same sample written to both below.
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        // The floor swings by 33 of 32768, about a thousandth of full scale, and must not count as
        // the onset. The tone reaches 16000, about half of full scale, and has a period of 100
        // frames.
        const int16_t s = i < toneAt ? int16_t(i % 2 ? 33 : -33)
                                     : int16_t(std::lrint(16000.0 * std::sin(2.0 * M_PI * 441.0 * i / 44100.0)));
        pcm[size_t(2 * i)] = s;
        pcm[size_t(2 * i + 1)] = s;
    }
    rig.core->StartRecord();
    // Pushes 1024 values, or 512 frames, at a time, with the length given in bytes. The minimum
    // shortens the last push: 88200 values leave 136 after 86 full ones, so 272 bytes go in.
    for (size_t at = 0; at < pcm.size(); at += 1024)
        ASSERT_TRUE(rig.in->push(pcm.data() + at, unsigned(std::min<size_t>(1024, pcm.size() - at) * 2)));
    rig.core->EndRecord();

    // Asserted, not just expected, because takes[0] is read next.
    ASSERT_EQ(takes.size(), 1u);
    ASSERT_EQ(analyses, 1);
    const RecordView& take = takes[0];
    EXPECT_EQ(take.count, frames);
    // The onset may not lie in the noise before frame 22050 and has to be found within 256 frames
    // of the tone's start.
    EXPECT_GE(take.onset, toneAt);
    EXPECT_LT(take.onset, toneAt + 256);

    d.show();
    QApplication::processEvents();
    AnalyzeWidget* w = d.findChild<AnalyzeWidget*>("widget");
    ASSERT_NE(w, nullptr);
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int W = img.width(), H = img.height();
    // Worked out in float and in this order, then truncated; another order of the steps could
    // round to the neighbouring column, and the check reads exactly one.
    const int green = int(float(take.onset) * (float(W) / float(take.count)));
    EXPECT_EQ(runs(img, green, 0, int(H * 0.5)), "green 0-" + std::to_string(int(H * 0.5)));
    EXPECT_EQ(columnsWith(img, 0x00FF00, 0, H - 1), 1);
    // Ties the column to the input: the tone starts halfway through the take, so the line stands
    // at half the width plus the few columns that the delay of the onset adds.
    EXPECT_EQ(green, int(float(toneAt) * W / frames) + (take.onset - toneAt) * W / frames);
    // The spectrum shows in the lower half, with its peak line.
    EXPECT_GT(columnsWith(img, 0xFFFF00, H / 2 + 1, H - 1), 0);
    EXPECT_EQ(columnsWith(img, 0xFF0000, H / 2 + 1, H - 1), 1);
    EXPECT_TRUE(uitest::saveScreenshot(d, "analyze_dialog"));
}
