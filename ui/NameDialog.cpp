#include "ui/NameDialog.h"

NameDialog::NameDialog(QWidget* parent) : QDialog(parent) {}
NameDialog::~NameDialog() = default;

void NameDialog::Setup(int) {}
void NameDialog::setReadyText(QString) {}
void NameDialog::setTargetText(QString) {}
