#pragma once
// The song browser.

#include "core/VelmoraCore.h"

#include <QDialog>
#include <QString>

class VelmoraPatchView : public QDialog {
    Q_OBJECT

public:
    explicit VelmoraPatchView(QWidget* parent = nullptr);
    ~VelmoraPatchView() override;
    void setRootPath(QString path);
    void setSongInfo(SongTextInfo info);
    void clearSongInfo();

signals:
    void LoadSongFolder(QString folder);
};
