/*
 * Plots two records as rows of vertical lines. The add methods store a record, set its flag and
 * ask for a repaint; paintEvent then blacks out the widget and has both paint methods draw with
 * the shared painter member, which is active only between its begin and end.
 */
#include "ui/AnalyzeWidget.h"

#include <QDebug>
#include <QPaintEvent>
#include <QResizeEvent>

#include <cmath>

namespace {

bool positiveFinite(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// A value as drawn: anything that is not a number draws as 0.
double drawn(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

// A coordinate truncated toward zero, held within a range far outside any
// widget so that the conversion is always defined.
int pixel(double v)
{
    constexpr double kFar = 1 << 20;
    // Negated so that NaN, which fails every comparison, is caught here too and never reaches the
    // conversion.
    if (!(v > -kFar))
        return -int(kFar);
    if (v > kFar)
        return int(kFar);
    return int(v);
}

} // namespace

AnalyzeWidget::AnalyzeWidget(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

AnalyzeWidget::~AnalyzeWidget() = default;

void AnalyzeWidget::addAnalyzeData(AnalyzeDataView view)
{
    analysis = std::move(view);
    qDebug().noquote().nospace() << "got analyze data: size: " << analysis.count;
    hasAnalysis = true;
    update();
}

void AnalyzeWidget::addRecordData(RecordView view)
{
    record = std::move(view);
    hasRecord = true;
    update();
}

void AnalyzeWidget::resizeEvent(QResizeEvent*)
{
    update();
}

void AnalyzeWidget::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    painter.begin(this);
    painter.fillRect(0, 0, w, h, Qt::black);
    paintSpectrum(w, h);
    paintRecord(w, h);
    painter.end();
}

void AnalyzeWidget::paintSpectrum(int w, int h)
{
    if (!hasAnalysis)
        return;
    const AnalyzeDataView& a = analysis;
    // A count of 1000 gives 200 bins, each 2 pixels apart in a width of 400; a count below 5 gives
    // none and draws nothing.
    const int bins = int(a.count * 0.2); // only the lowest fifth
    if (!a.magnitudes || bins <= 0 || !positiveFinite(a.largest))
        return;
    const float step = float(w) / float(bins);
    painter.setPen(Qt::yellow);
    for (int i = 0; i < bins; ++i) {
        const int x = pixel(float(i) * step);
        // The largest magnitude reaches half the height: with h 200 and largest 8, a magnitude of
        // 4 ends at y 150.
        painter.drawLine(x, h, x, pixel(h - 0.5 * h * drawn(a.magnitudes[i]) / a.largest));
    }
    painter.setPen(Qt::red);
    // A peak beyond the lowest fifth lands past the right edge and is not seen.
    const int peak = pixel(float(a.peakBin) * step);
    painter.drawLine(peak, h, peak, pixel(h * 0.5));
}

void AnalyzeWidget::paintRecord(int w, int h)
{
    if (!hasRecord)
        return;
    const RecordView& r = record;
    if (!r.values || r.count <= 0 || !positiveFinite(r.scale))
        return;
    const float step = float(w) / float(r.count);
    const double middle = h * 0.5;
    const int y0 = pixel(middle);
    painter.setPen(Qt::yellow);
    for (int i = 0; i < r.count; ++i) {
        const int x = pixel(float(i) * step);
        // A value equal to scale reaches the top edge, and a negative one points down into the
        // spectrum's half.
        painter.drawLine(x, y0, x, pixel(middle - drawn(r.values[i]) * middle / r.scale));
    }
    painter.setPen(Qt::green);
    const int onset = pixel(float(r.onset) * step);
    painter.drawLine(onset, y0, onset, 0);
    painter.setPen(Qt::red);
    const int last = pixel(float(r.last) * step);
    painter.drawLine(last, y0, last, 0);
}
