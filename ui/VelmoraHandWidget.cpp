#include "ui/VelmoraHandWidget.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>

VelmoraHandWidget::VelmoraHandWidget(QWidget* parent) : QWidget(parent) {}
VelmoraHandWidget::~VelmoraHandWidget() = default;

void VelmoraHandWidget::setViewMode(HandViewMode) {}
void VelmoraHandWidget::setSongMode(SongViewMode) {}
RecNodeData VelmoraHandWidget::getRecNodes() { return {}; }
void VelmoraHandWidget::setRecNodes(RecNodeData) {}
void VelmoraHandWidget::resetSongNodes() {}
void VelmoraHandWidget::ResizeImage(int, int) {}
void VelmoraHandWidget::Edit(VelmoraPoint, VelmoraTouchInfo) {}

void VelmoraHandWidget::mousePressEvent(QMouseEvent*) {}
void VelmoraHandWidget::mouseReleaseEvent(QMouseEvent*) {}
void VelmoraHandWidget::mouseDoubleClickEvent(QMouseEvent*) {}
void VelmoraHandWidget::mouseMoveEvent(QMouseEvent*) {}
void VelmoraHandWidget::keyPressEvent(QKeyEvent*) {}
void VelmoraHandWidget::keyReleaseEvent(QKeyEvent*) {}
void VelmoraHandWidget::paintEvent(QPaintEvent*) {}
void VelmoraHandWidget::resizeEvent(QResizeEvent*) {}

void VelmoraHandWidget::setTemporalOffset(int) {}
void VelmoraHandWidget::UpdateFromState(VelmoraSensorsState) {}
void VelmoraHandWidget::SetRecNode(int) {}
void VelmoraHandWidget::Trigger(int, bool, int, bool) {}
void VelmoraHandWidget::ResetBandSamples() {}
void VelmoraHandWidget::ResetTriggers() {}
void VelmoraHandWidget::RecallBandTriggers() {}
void VelmoraHandWidget::setDeviceType(int) {}
void VelmoraHandWidget::recEnded() {}
void VelmoraHandWidget::aniTick() {}
void VelmoraHandWidget::recReady(bool) {}
void VelmoraHandWidget::recProgress(int, float) {}
void VelmoraHandWidget::endRec() {}
void VelmoraHandWidget::getPlayHeads(SamplerPlayHeads) {}
void VelmoraHandWidget::setMidiWindow(MidiWindow) {}
void VelmoraHandWidget::clearMidiWindow() {}
void VelmoraHandWidget::setCustomTrackInfo(SongTrackTypeInfo) {}
QImage* VelmoraHandWidget::getImagePointer(SongTrackType) { return nullptr; }
void VelmoraHandWidget::MetroTick() {}
void VelmoraHandWidget::setMajorScale(bool) {}

VelmoraMiniHandWidget::VelmoraMiniHandWidget(QWidget* parent) : QWidget(parent) {}
