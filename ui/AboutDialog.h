#pragma once
// The about box: the program's version, the connected device's firmware and
// the rights holder, in a window of fixed size.

#include <QDialog>
#include <QString>

namespace Ui {
class AboutDialog;
}

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

public slots:
    // Sets the firmware line, beside "Device firmware:" (the program's own
    // version beside "Version:" never changes).
    void setVersionLabel(QString text);

private:
    Ui::AboutDialog* ui;
};
