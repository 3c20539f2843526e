#pragma once
// The analysis window of the last take: what the sound engine found when it
// processed the last recorded sample.

#include "sound/VelmoraRecordingTypes.h"

#include <QDialog>

namespace Ui {
class AnalyzeDialog;
}

class AnalyzeDialog : public QDialog {
    Q_OBJECT

public:
    explicit AnalyzeDialog(QWidget* parent = nullptr);
    ~AnalyzeDialog() override;
    // The spectrum of the last base-frequency estimate.
    void setData(AnalyzeDataView view);
    // The levels of the last raw take.
    void setRec(RecordView view);

private:
    Ui::AnalyzeDialog* ui;
};
