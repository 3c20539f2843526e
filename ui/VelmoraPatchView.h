#pragma once
// The song browser: the folders of the data folder's songs/, sorted by name
// without regard to case. A click on one emits its path at once; the window
// opens the song and then shows its title, artist, year, genre and link
// here, and "Visit" opens the link in the web browser.

#include "core/VelmoraCore.h"

#include <QDialog>
#include <QModelIndex>
#include <QString>
#include <QStringList>

class QStringListModel;

namespace Ui {
class VelmoraPatchView;
}

class VelmoraPatchView : public QDialog {
    Q_OBJECT

public:
    explicit VelmoraPatchView(QWidget* parent = nullptr);
    ~VelmoraPatchView() override;
    // Takes the data folder; the list shows its songs/ folder (made when
    // missing).
    void setRootPath(QString path);
    void UpdateDirectory();
    void setSongInfo(SongTextInfo info);
    void clearSongInfo();
    void setScreen();

    // The folder names listed, in list order; the model the view shows.
    QStringList folders() const { return folderList; }
    QStringListModel* listModel() const { return model; }

    // Whether "Visit" opens `link`: only web pages, http or https with a
    // host; anything else (files, other schemes, no scheme) is not opened.
    static bool isWebLink(const QString& link);

signals:
    void LoadSongFolder(QString folder);

private slots:
    void on_listView_clicked(const QModelIndex& index);
    void on_visitButton_clicked();
    void on_closeButton_clicked();

private:
    Ui::VelmoraPatchView* ui;
    QStringList folderList;
    QStringListModel* model = nullptr;
    QString songsFolder;
    QString selectedPath;
};
