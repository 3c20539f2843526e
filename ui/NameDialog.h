#pragma once
// The name entry: proposes a name, and on Ok sends the typed text (when it is
// not empty) with the target it was set up for. The dialog is already hidden
// when the name goes out.

#include <QDialog>
#include <QString>

namespace Ui {
class NameDialog;
}

class NameDialog : public QDialog {
    Q_OBJECT

public:
    explicit NameDialog(QWidget* parent = nullptr);
    ~NameDialog() override;
    // What the name is for; 0 names a bank.
    void Setup(int target);
    // The proposed name, in the line edit.
    void setReadyText(QString text);
    // The label above it.
    void setTargetText(QString text);

signals:
    void Send(int target, QString name);

private slots:
    void on_buttonBox_accepted();

private:
    int target = 0;
    Ui::NameDialog* ui = nullptr;
};
