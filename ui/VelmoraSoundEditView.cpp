#include "ui/VelmoraSoundEditView.h"

VelmoraSoundEditView::VelmoraSoundEditView(QWidget* parent) : QDialog(parent) {}
VelmoraSoundEditView::~VelmoraSoundEditView() = default;

void VelmoraSoundEditView::resetScrollIndex() {}
void VelmoraSoundEditView::RecordEnded() {}
void VelmoraSoundEditView::getLayerView(VelmoraLayerView) {}
void VelmoraSoundEditView::setReverb(float) {}
void VelmoraSoundEditView::setEnvelope(VelmoraEnvelope) {}
