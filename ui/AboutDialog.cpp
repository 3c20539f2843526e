#include "ui/AboutDialog.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {}
AboutDialog::~AboutDialog() = default;

void AboutDialog::setVersionLabel(QString) {}
