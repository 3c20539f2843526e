#include "ui/VelmoraNodeView.h"

VelmoraNodeView::VelmoraNodeView(QWidget* parent) : QDialog(parent) {}
VelmoraNodeView::~VelmoraNodeView() = default;

void VelmoraNodeView::setConfiguration(VelmoraSensorNode, int) {}
