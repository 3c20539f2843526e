/*
 * Lists the folders under songs/ and emits the path of the one clicked. setRootPath has to run
 * first, because it sets the folder that UpdateDirectory reads. A clicked row is used as an index
 * into folderList, so the list and the view's model are rebuilt together. Song details come back
 * through setSongInfo, and the link label's text is what the visit button later opens.
 */
#include "ui/VelmoraPatchView.h"

#include "ui_VelmoraPatchView.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QUrl>

VelmoraPatchView::VelmoraPatchView(QWidget* parent) : QDialog(parent), ui(new Ui::VelmoraPatchView)
{
    ui->setupUi(this);
    setFixedSize(400, 622);
}

VelmoraPatchView::~VelmoraPatchView()
{
    delete ui;
}

void VelmoraPatchView::setRootPath(QString path)
{
    // The closing slash matters: a click appends the folder name directly to this string.
    songsFolder = path + "/songs/";
    if (!QDir(songsFolder).exists())
        QDir().mkpath(songsFolder);
    UpdateDirectory();
}

void VelmoraPatchView::UpdateDirectory()
{
    folderList.clear();
    const QStringList entries =
        QDir(songsFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    qDebug().noquote().nospace() << "folders in songs dir " << songsFolder << " : " << entries.size();
    folderList << entries;
    auto* next = new QStringListModel(folderList, this);
    {
        const QSignalBlocker blocker(ui->listView);
        ui->listView->setModel(next);
    }
    // The old model goes only after the view has switched to the new one. On the first call it is
    // null, and deleting null does nothing.
    delete model;
    model = next;
}

void VelmoraPatchView::setSongInfo(SongTextInfo info)
{
    ui->titleLabel->setText(info.title);
    ui->artistLabel->setText(info.artist);
    ui->yearLabel->setText(info.year);
    ui->genreLabel->setText(info.genre);
    ui->linkLabel->setText(info.link);
}

void VelmoraPatchView::clearSongInfo()
{
    setSongInfo(SongTextInfo{});
}

void VelmoraPatchView::setScreen() {}

bool VelmoraPatchView::isWebLink(const QString& link)
{
    // Parsed in the same tolerant mode as the later openUrl call, so the test and the opening read
    // the text alike.
    const QUrl url(link, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

void VelmoraPatchView::on_listView_clicked(const QModelIndex& index)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= folderList.size())
        return;
    selectedPath = songsFolder + folderList.at(index.row());
    emit LoadSongFolder(selectedPath);
}

void VelmoraPatchView::on_visitButton_clicked()
{
    const QString link = ui->linkLabel->text();
    if (link.isEmpty())
        return;
    // The link comes from a text file in the song folder: only a web page
    // is handed to the desktop, never a local file or another program's
    // scheme.
    if (!isWebLink(link)) {
        qDebug().noquote() << "link not opened: " + link;
        return;
    }
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

void VelmoraPatchView::on_closeButton_clicked()
{
    // Hiding keeps the list and the song details for the next time the dialog is shown.
    hide();
}
