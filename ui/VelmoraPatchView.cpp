#include "ui/VelmoraPatchView.h"

VelmoraPatchView::VelmoraPatchView(QWidget* parent) : QDialog(parent) {}
VelmoraPatchView::~VelmoraPatchView() = default;

void VelmoraPatchView::setRootPath(QString) {}
void VelmoraPatchView::setSongInfo(SongTextInfo) {}
void VelmoraPatchView::clearSongInfo() {}
