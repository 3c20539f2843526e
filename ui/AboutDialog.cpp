/*
 * Builds the form once, fixes the window's size and lets a slot replace one label's text.
 */
#include "ui/AboutDialog.h"

#include "ui_AboutDialog.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    setFixedSize(389, 296);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::setVersionLabel(QString text)
{
    ui->deviceLabel->setText(text);
}
