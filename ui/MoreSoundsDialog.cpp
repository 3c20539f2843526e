#include "ui/MoreSoundsDialog.h"

MoreSoundsDialog::MoreSoundsDialog(QWidget* parent) : QDialog(parent) {}
MoreSoundsDialog::~MoreSoundsDialog() = default;

