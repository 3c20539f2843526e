/*
 * Hands both kinds of record on to the plot widget inside the form, which keeps them; the dialog
 * stores neither itself.
 */
#include "ui/AnalyzeDialog.h"

#include "ui_AnalyzeDialog.h"

AnalyzeDialog::AnalyzeDialog(QWidget* parent) : QDialog(parent), ui(new Ui::AnalyzeDialog)
{
    ui->setupUi(this);
}

AnalyzeDialog::~AnalyzeDialog()
{
    delete ui;
}

void AnalyzeDialog::setData(AnalyzeDataView view)
{
    ui->widget->addAnalyzeData(std::move(view));
}

void AnalyzeDialog::setRec(RecordView view)
{
    ui->widget->addRecordData(std::move(view));
}
