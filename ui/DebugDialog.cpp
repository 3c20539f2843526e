#include "ui/DebugDialog.h"

DebugDialog::DebugDialog(QWidget* parent) : QDialog(parent) {}
DebugDialog::~DebugDialog() = default;

void DebugDialog::getMessage(QString) {}
