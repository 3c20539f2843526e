#pragma once
// The bank name entry.


#include <QDialog>
#include <QString>

class NameDialog : public QDialog {
    Q_OBJECT

public:
    explicit NameDialog(QWidget* parent = nullptr);
    ~NameDialog() override;
    void Setup(int target);
    void setReadyText(QString text);
    void setTargetText(QString text);

signals:
    void Send(int target, QString name);
};
