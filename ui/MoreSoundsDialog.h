#pragma once
// The more-sounds list: thirteen further preset instruments. A click reports
// the row at once and the list stays open, so sounds can be tried one after
// another; "Ok" hides it. The window turns the row into a preset.

#include <QDialog>
#include <QModelIndex>
#include <QString>

class QStringListModel;

namespace Ui {
class MoreSoundsDialog;
}

class MoreSoundsDialog : public QDialog {
    Q_OBJECT

public:
    explicit MoreSoundsDialog(QWidget* parent = nullptr);
    ~MoreSoundsDialog() override;

    // Lists the instrument files of `folder` (made when missing) in place of
    // the names; a click still reports only the row.
    void loadRoot(QString folder);

signals:
    void LoadSound(int row);
    void LoadSoundFile(QString path);

private slots:
    void on_listView_clicked(const QModelIndex& index);
    void on_okButton_clicked();

private:
    void setNames(const QStringList& names);

    Ui::MoreSoundsDialog* ui = nullptr;
    QStringListModel* model = nullptr;
    QString soundsFolder;
    int selectedRow = -1;
};
