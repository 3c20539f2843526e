#pragma once
// The status log.


#include <QDialog>
#include <QString>

class DebugDialog : public QDialog {
    Q_OBJECT

public:
    explicit DebugDialog(QWidget* parent = nullptr);
    ~DebugDialog() override;

public slots:
    void getMessage(QString text);
};
