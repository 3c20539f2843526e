#include "ui/VelmoraSoundView.h"

VelmoraSoundView::VelmoraSoundView(QWidget* parent) : QDialog(parent) {}
VelmoraSoundView::~VelmoraSoundView() = default;

void VelmoraSoundView::setRootPath(QString) {}
void VelmoraSoundView::UpdateDirectory() {}
