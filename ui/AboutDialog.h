#pragma once
// The about box.


#include <QDialog>
#include <QString>

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

public slots:
    void setVersionLabel(QString text);
};
