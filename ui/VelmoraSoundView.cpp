/*
 * Shows the bank files of one folder as names and reports clicks and deletions as paths.
 * setRootPath fixes the folder and fills the list. UpdateDirectory rebuilds the names and the
 * model together, so a clicked row can index nameList directly. The click stores the path that the
 * delete button later sends.
 */
#include "ui/VelmoraSoundView.h"
#include "ui_VelmoraSoundView.h"

#include <QDebug>
#include <QDir>
#include <QStringListModel>

VelmoraSoundView::VelmoraSoundView(QWidget* parent) : QDialog(parent), ui(new Ui::VelmoraSoundView)
{
    ui->setupUi(this);
    setFixedSize(400, 622);
}

VelmoraSoundView::~VelmoraSoundView()
{
    delete ui;
}

void VelmoraSoundView::setRootPath(QString path)
{
    bankFolder = path + QStringLiteral("/userbanks/");
    if (!QDir(bankFolder).exists())
        QDir().mkpath(bankFolder);
    UpdateDirectory();
}

void VelmoraSoundView::UpdateDirectory()
{
    // Row numbers may shift with the new listing, so the old one is dropped.
    selectedRow = -1;
    fileList.clear();
    nameList.clear();
    // Hidden files too: a bank may be named ".x".
    fileList = QDir(bankFolder).entryList({QStringLiteral("*.VL2"), QStringLiteral("*.vl2")},
                                          QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    // Cuts at the last dot, so "a.b.VL2" is listed as "a.b".
    for (const QString& file : fileList)
        nameList << file.left(file.lastIndexOf(QLatin1Char('.')));

    QStringListModel* old = model;
    model = new QStringListModel(nameList, this);
    ui->listView->setModel(model);
    // Deleted after the view has switched to the new model.
    delete old;
}

void VelmoraSoundView::on_listView_clicked(const QModelIndex& index)
{
    const int row = index.row();
    if (row < 0 || row >= nameList.size())
        return;
    const QString name = nameList.at(row);
    qDebug().noquote() << "file name: " + name;
    selectedRow = row;
    selectedPath = bankFolder + name;
    emit LoadBank(selectedPath);
}

void VelmoraSoundView::on_DeleteButton_clicked()
{
    if (selectedRow != -1)
        emit DeleteBank(selectedPath);
    // Lists again after the signal, so a directly connected receiver has already done its work.
    UpdateDirectory();
}

void VelmoraSoundView::on_closeButton_clicked()
{
    hide();
}

void VelmoraSoundView::on_listView_indexesMoved(QModelIndexList) {}

void VelmoraSoundView::setScreen() {}
