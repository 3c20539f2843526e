#pragma once
// The status log: the system's status texts, each stamped with the time of
// day, newest at the bottom, keeping the 99 most recent.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <memory>

class QStringListModel;

namespace Ui {
class DebugDialog;
}

class DebugDialog : public QDialog {
    Q_OBJECT

public:
    explicit DebugDialog(QWidget* parent = nullptr);
    ~DebugDialog() override;

    // Where the time stamps come from; an empty function means the local
    // time of day.
    using TimeSource = std::function<QTime()>;
    void setTimeSource(TimeSource source);

public slots:
    // Adds "<h:mm:ss> <text>" as the last row; the oldest row goes once there
    // are 100.
    void getMessage(QString text);

private:
    Ui::DebugDialog* ui;
    QStringList lines; // oldest first
    std::unique_ptr<QStringListModel> model;
    TimeSource timeSource;
};
