#pragma once
// The plot of the analysis window: the level curve of the last raw take with
// its onset in the upper half, and the low fifth of the last sample's
// spectrum with the chosen base-frequency bin in the lower half.

#include "sound/VelmoraRecordingTypes.h"

#include <QPainter>
#include <QWidget>

class QPaintEvent;
class QResizeEvent;

class AnalyzeWidget : public QWidget {
    Q_OBJECT

public:
    explicit AnalyzeWidget(QWidget* parent = nullptr);
    ~AnalyzeWidget() override;

public slots:
    // Each record is kept until the next one of its kind; the copy shares
    // the record's array, which stays alive as long as the copy does.
    void addAnalyzeData(AnalyzeDataView view);
    void addRecordData(RecordView view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A record that cannot be drawn (no array, nothing to divide by) leaves
    // its half black.
    void paintSpectrum(int width, int height);
    void paintRecord(int width, int height);

    bool hasAnalysis = false;
    bool hasRecord = false;
    AnalyzeDataView analysis;
    RecordView record;
    QPainter painter;
};
