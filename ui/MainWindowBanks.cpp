// The user bank and the named banks: each is an instrument file written by
// the core and a colour file of the hand view's record marks. The instrument
// goes first and the colours only after it was stored, so a colour file
// always belongs to the instrument beside it; both are written through a
// temporary file, so a failed save leaves the old bank as it was.

#include "ui/MainWindow.h"
#include "ui_MainWindow.h"

#include "platform/SafeFile.h"
#include "ui/BankNames.h"
#include "ui/NameDialog.h"
#include "ui/RecNodeFile.h"
#include "ui/VelmoraHandWidget.h"
#include "ui/VelmoraSoundView.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char* const kUserBankFile = "userbank.vl2";
const char* const kRecColorsFile = "rec.colors";

// Reads a colour file; false (and `out` untouched) unless it is a regular
// file of exactly the record's size.
bool readRecColors(const QString& path, RecNodeData* out)
{
    const auto bytes = vplat::readWholeFile(path, qint64(recnodefile::kFileBytes));
    return bytes && recnodefile::decode(*bytes, out);
}

// Removes one file of a bank with the window's two log lines.
void removeBankFile(const QString& path)
{
    if (QFile::remove(path))
        qDebug() << "File removed successfully";
    else
        qDebug() << "File remove failed";
}

// The instrument file of a bank path: the one that exists of ".vl2" and
// ".VL2" (the browser lists both), else ".vl2".
QString instrumentFileOf(const QString& bankPath)
{
    const QString upper = bankPath + QStringLiteral(".VL2");
    const QString lower = bankPath + QStringLiteral(".vl2");
    if (!QFileInfo(lower).isFile() && QFileInfo(upper).isFile())
        return upper;
    return lower;
}

bool sameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

QString bankFolderOf(const QString& dataPath)
{
    return dataPath + QStringLiteral("/userbanks/");
}

// A bank path (folder and name, no extension) from the browser or another
// caller: only names of the bank folder that pass the name check.
bool isBankPath(const QString& path, const QString& folder)
{
    const QFileInfo info(path);
    if (!banknames::isValidBankName(info.fileName()) || !sameFolder(info.path(), folder)) {
        qDebug().noquote() << "bank path refused: " + path;
        return false;
    }
    return true;
}

// Stores the sampler's instrument, then, once that is written, the hand
// view's marks; true when both files were written.
bool storeBank(VelmoraCore* core, VelmoraHandWidget* hand, const QString& instrumentPath, const QString& colorsPath)
{
    if (!core->SaveSoundOpus(instrumentPath))
        return false;
    QString why;
    if (!vplat::writeFileAtomically(colorsPath, recnodefile::encode(hand->getRecNodes()), &why)) {
        qDebug().noquote() << why;
        qDebug() << "rec data write failed";
        return false;
    }
    qDebug() << "rec data written ok";
    return true;
}

} // namespace

void MainWindow::SaveUserBank()
{
    const bool saved = storeBank(core, ui->widget, dataPath + QStringLiteral("/sounds/") + QLatin1String(kUserBankFile),
                                 dataPath + QStringLiteral("/") + QLatin1String(kRecColorsFile));
    qDebug() << (saved ? "User bank saved" : "User bank save failed");
}

void MainWindow::LoadRecColors()
{
    RecNodeData marks;
    if (!readRecColors(dataPath + QStringLiteral("/") + QLatin1String(kRecColorsFile), &marks)) {
        qDebug() << "rec data read failed";
        return;
    }
    qDebug() << "rec read ok";
    ui->widget->setRecNodes(marks);
}

void MainWindow::on_saveButton_clicked()
{
    OpenSaveCustom();
}

void MainWindow::OpenSaveCustom()
{
    nameDialog->setReadyText(QStringLiteral("My sounds"));
    nameDialog->setTargetText(QStringLiteral("Enter bank name"));
    nameDialog->Setup(0);
    nameDialog->show();
}

void MainWindow::ReceiveName(int target, QString name)
{
    if (target == 0)
        SaveCustomBank(name);
}

void MainWindow::SaveCustomBank(QString name)
{
    // The name comes from the player (or any caller of this slot): it must
    // make two files in the bank folder and nowhere else.
    const QString folder = bankFolderOf(dataPath);
    const QString instrumentPath = folder + name + QStringLiteral(".vl2");
    const QString colorsPath = folder + name + QStringLiteral(".colors");
    if (!banknames::isValidBankName(name) || !sameFolder(QFileInfo(instrumentPath).path(), folder) ||
        !sameFolder(QFileInfo(colorsPath).path(), folder)) {
        qDebug() << "User bank not saved: invalid name";
        return;
    }
    const bool saved = storeBank(core, ui->widget, instrumentPath, colorsPath);
    soundView->UpdateDirectory();
    qDebug() << (saved ? "User bank saved" : "User bank save failed");
}

void MainWindow::on_loadButton_clicked()
{
    soundView->UpdateDirectory();
    soundView->show();
}

void MainWindow::LoadCustomBank(QString path)
{
    if (!isBankPath(path, bankFolderOf(dataPath)))
        return;
    core->LoadSoundOpus(instrumentFileOf(path));
    RecNodeData marks;
    if (!readRecColors(path + QStringLiteral(".colors"), &marks)) {
        qDebug() << "rec data read failed";
        return;
    }
    qDebug() << "rec read ok";
    ui->widget->setRecNodes(marks);
}

void MainWindow::DeleteCustomBank(QString path)
{
    if (!isBankPath(path, bankFolderOf(dataPath)))
        return;
    removeBankFile(instrumentFileOf(path));
    removeBankFile(path + QStringLiteral(".colors"));
}
