#include "ui/AnalyzeDialog.h"

AnalyzeDialog::AnalyzeDialog(QWidget* parent) : QDialog(parent) {}
AnalyzeDialog::~AnalyzeDialog() = default;

void AnalyzeDialog::setData(AnalyzeDataView) {}
void AnalyzeDialog::setRec(RecordView) {}
