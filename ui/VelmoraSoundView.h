#pragma once
// The bank browser: lists the named banks of the bank folder; a click loads
// the bank at once (the browser stays open) and "Delete Bank" removes the one
// clicked last. It only reports paths (the bank folder and the name, without
// extension); the window loads and deletes.

#include <QDialog>
#include <QModelIndex>
#include <QString>
#include <QStringList>

class QStringListModel;

namespace Ui {
class VelmoraSoundView;
}

class VelmoraSoundView : public QDialog {
    Q_OBJECT

public:
    explicit VelmoraSoundView(QWidget* parent = nullptr);
    ~VelmoraSoundView() override;
    // The data folder: banks live in its userbanks/ folder (made when
    // missing).
    void setRootPath(QString path);
    // Lists the folder again and clears the selection.
    void UpdateDirectory();
    void setScreen();

signals:
    void LoadBank(QString path);
    void DeleteBank(QString path);

private slots:
    void on_listView_clicked(const QModelIndex& index);
    void on_DeleteButton_clicked();
    void on_closeButton_clicked();
    void on_listView_indexesMoved(QModelIndexList indexes);

private:
    Ui::VelmoraSoundView* ui = nullptr;
    QStringList fileList;
    QStringList nameList;
    QStringListModel* model = nullptr;
    QString bankFolder;
    int selectedRow = -1;
    QString selectedPath;
};
