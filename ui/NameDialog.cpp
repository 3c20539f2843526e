#include "ui/NameDialog.h"
#include "ui_NameDialog.h"

// The form connects Ok to accept() and Cancel to reject() before the slots
// by name, so accept() has hidden the dialog when the name is sent.
NameDialog::NameDialog(QWidget* parent) : QDialog(parent), ui(new Ui::NameDialog)
{
    ui->setupUi(this);
}

NameDialog::~NameDialog()
{
    delete ui;
}

void NameDialog::Setup(int t)
{
    target = t;
}

void NameDialog::setReadyText(QString text)
{
    ui->lineEdit->setText(text);
}

void NameDialog::setTargetText(QString text)
{
    ui->targetLabel->setText(text);
}

void NameDialog::on_buttonBox_accepted()
{
    const QString text = ui->lineEdit->text();
    if (!text.isEmpty())
        emit Send(target, text);
}
