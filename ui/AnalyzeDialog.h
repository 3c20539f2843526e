#pragma once
// The analysis window of the last take.

#include "sound/VelmoraRecordingTypes.h"

#include <QDialog>
#include <QString>

class AnalyzeDialog : public QDialog {
    Q_OBJECT

public:
    explicit AnalyzeDialog(QWidget* parent = nullptr);
    ~AnalyzeDialog() override;
    void setData(AnalyzeDataView view);
    void setRec(RecordView view);
};
