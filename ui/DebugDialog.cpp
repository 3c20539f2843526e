/*
 * Keeps the stamped lines in a string list and hands the whole list to the view's model again at
 * each message.
 */
#include "ui/DebugDialog.h"

#include "ui_DebugDialog.h"

#include <QStringListModel>

namespace {
constexpr int kLineLimit = 100; // reaching it drops the oldest line
}

DebugDialog::DebugDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::DebugDialog), model(std::make_unique<QStringListModel>())
{
    ui->setupUi(this);
}

DebugDialog::~DebugDialog()
{
    delete ui;
}

void DebugDialog::setTimeSource(TimeSource source)
{
    timeSource = std::move(source);
}

void DebugDialog::getMessage(QString text)
{
    const QTime now = timeSource ? timeSource() : QTime::currentTime();
    lines.append(now.toString(QStringLiteral("h:mm:ss")) + QLatin1Char(' ') + text);
    // Tested after the append, so the 100th line pushes out the first and 99 remain.
    if (lines.size() >= kLineLimit)
        lines.removeFirst();
    model->setStringList(lines);
    ui->listView->setModel(model.get());
}
