#pragma once
// The bank browser.


#include <QDialog>
#include <QString>

class VelmoraSoundView : public QDialog {
    Q_OBJECT

public:
    explicit VelmoraSoundView(QWidget* parent = nullptr);
    ~VelmoraSoundView() override;
    void setRootPath(QString path);
    void UpdateDirectory();

signals:
    void LoadBank(QString path);
    void DeleteBank(QString path);
};
