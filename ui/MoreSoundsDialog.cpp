/*
 * Shows a list of sound names and emits LoadSound with the row of each click. Constructor and
 * loadRoot both fill the list through setNames, which swaps in a fresh model. The row is all that
 * links a name to its sound, so the constructor's names must keep the order of MoreSoundsPresets
 * in ui/MainWindowControls.cpp: row 2, "Bell", loads PresetBell.
 */
#include "ui/MoreSoundsDialog.h"
#include "ui_MoreSoundsDialog.h"

#include <QDir>
#include <QSignalBlocker>
#include <QStringListModel>

MoreSoundsDialog::MoreSoundsDialog(QWidget* parent) : QDialog(parent), ui(new Ui::MoreSoundsDialog)
{
    ui->setupUi(this);
    selectedRow = -1;
    setNames({QStringLiteral("Fun"), QStringLiteral("Celesta"), QStringLiteral("Bell"), QStringLiteral("Recorder"),
              QStringLiteral("Recorder short"), QStringLiteral("Vocal aa"), QStringLiteral("Vocal uu"),
              QStringLiteral("Vocal ee"), QStringLiteral("Vocal dum"), QStringLiteral("Vocal haa"),
              QStringLiteral("Ocarina"), QStringLiteral("Obokano"), QStringLiteral("African drum")});
}

MoreSoundsDialog::~MoreSoundsDialog()
{
    delete ui;
}

void MoreSoundsDialog::setNames(const QStringList& names)
{
    const QSignalBlocker blocker(ui->listView);
    QStringListModel* old = model;
    model = new QStringListModel(names, this);
    ui->listView->setModel(model);
    // The old model goes only after the view has let go of it; on the first call it is null and
    // the delete does nothing.
    delete old;
}

void MoreSoundsDialog::loadRoot(QString folder)
{
    soundsFolder = folder;
    QDir dir(soundsFolder);
    if (!dir.exists())
        QDir().mkpath(soundsFolder);
    setNames(dir.entryList({QStringLiteral("*.VL2"), QStringLiteral("*.vl2")}, QDir::Files,
                           QDir::Name | QDir::IgnoreCase));
}

void MoreSoundsDialog::on_listView_clicked(const QModelIndex& index)
{
    selectedRow = index.row();
    if (selectedRow != -1)
        emit LoadSound(selectedRow);
}

void MoreSoundsDialog::on_okButton_clicked()
{
    hide();
}
