#pragma once
// The more-sounds list.


#include <QDialog>
#include <QString>

class MoreSoundsDialog : public QDialog {
    Q_OBJECT

public:
    explicit MoreSoundsDialog(QWidget* parent = nullptr);
    ~MoreSoundsDialog() override;

signals:
    void LoadSound(int row);
    void LoadSoundFile(QString path);
};
