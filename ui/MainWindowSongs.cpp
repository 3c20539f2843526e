// Songs on the window: band mode, a song opened from the song browser, the
// learn-track selector with the track's instrument and mapping (or a preset
// and the band mapping when the song has none), and the learn tick that
// hands the current learn note to the hand view.

#include "ui/MainWindow.h"
#include "ui_MainWindow.h"

#include "ui/SongKinds.h"
#include "ui/VelmoraHandWidget.h"
#include "ui/VelmoraPatchView.h"

#include <QDebug>
#include <QStringListModel>

void MainWindow::on_bandButton_clicked()
{
    mode = 2;
    core->setBandMode(true);
    ui->learnPanel->show();
    ui->widget->setViewMode(HandViewBand);
    if (userBankLoaded)
        SaveUserBank();
    userBankLoaded = false;

    // Entry 0 of the song's lists is the whole band, entry k its k-th track.
    const int n = learnTrack + 1;
    if (n < songInfo.mapFiles.size()) {
        core->LoadState(songInfo.mapFiles.at(n));
        core->SendState();
    } else {
        core->loadBandModeMapping();
    }
    // The band's mapping has replaced the play mapping: the next play preset
    // loads that again, with the scale.
    playMappingLoaded = false;
    qDebug().nospace() << "learn index: " << n << " of " << songInfo.soundFiles.size() << " patches";
    if (n < songInfo.soundFiles.size()) {
        qDebug().noquote() << "Loading sound.. " + songInfo.soundFiles.at(n);
        core->LoadSoundOpus(songInfo.soundFiles.at(n));
    }
    setLearnTrackSelection(songInfo);
    UpdateHandView();

    ui->soundSelection->hide();
    ui->scaleEditor->hide();
    ui->songSelect->show();
    ui->emptyLabel1->show();
    ui->emptyLabel2->hide();
    ui->emptyLabel3->show();
    ui->bandVolume->show();
    ui->recorderFile->hide();
    UpdateVolSlider();
}

void MainWindow::on_moreSongsButton_clicked()
{
    patchView->show();
}

void MainWindow::LoadMoreSongsSong(QString folder)
{
    const SongTrackTypeInfo info = core->loadMultritrackFolder(folder);
    // A folder the core refused leaves the current song playing: its view,
    // selector and text stay with it.
    if (info.refused)
        return;
    // The core now holds the song's first mapping.
    playMappingLoaded = false;
    const SongTextInfo text = core->getSongTextInfo(folder);
    if (text.found)
        patchView->setSongInfo(text);
    else
        patchView->clearSongInfo();

    VelmoraHandWidget* hand = ui->widget;
    hand->setViewMode(HandViewBand);
    hand->setCustomTrackInfo(info);
    hand->resetSongNodes();
    setLearnTrackSelection(info);
    songMarker = -1;
}

void MainWindow::setLearnTrackSelection(SongTrackTypeInfo info)
{
    songInfo = info;
    learnTrack = -1;
    if (!songInfo.hasLearnMidi) {
        ui->widget->clearMidiWindow();
        ui->learnPanel->hide();
        return;
    }
    QStringList names{QStringLiteral("Off")};
    for (SongTrackType type : songInfo.trackType)
        if (isSongKind(type))
            names << QString::fromLatin1(kSongKinds[size_t(type)].name);
    // The new list makes "Off" current, which runs the handler below with
    // index 0. A list of ours that it replaces goes once the selector has
    // let go of it (the selector deletes the one it was built with).
    QAbstractItemModel* previous = ui->comboBox->model();
    if (previous && previous->parent() != this)
        previous = nullptr;
    ui->comboBox->setModel(new QStringListModel(names, this));
    if (previous)
        previous->deleteLater();
    ui->learnPanel->show();
}

void MainWindow::on_comboBox_currentIndexChanged(int index)
{
    // An emptied or replaced list reports no entry: nothing to load.
    if (index < 0) {
        learnTrack = -1;
        return;
    }
    learnTrack = index - 1;

    const QStringList& sounds = songInfo.soundFiles;
    if (!sounds.isEmpty() && index < sounds.size()) {
        core->LoadSoundOpus(sounds.at(index));
    } else {
        qDebug().nospace() << "no sound for song learn track " << index << " -> using corresponding preset..";
        if (learnTrack >= 0 && learnTrack < 5 && isSongKind(songInfo.trackType[learnTrack]))
            LoadPresetPatch(kSongKinds[size_t(songInfo.trackType[learnTrack])].fallback, false);
    }

    const QStringList& maps = songInfo.mapFiles;
    if (!maps.isEmpty() && index < maps.size()) {
        core->LoadState(maps.at(index));
        core->SendState();
    } else {
        qDebug().nospace() << "no mapping for song learn track " << index
                           << " -> using default band mode mapping..";
        core->loadBandModeMapping();
    }
    playMappingLoaded = false;
}

void MainWindow::UpdateMIDIPlayer()
{
    if (learnTrack < 0)
        return;
    ui->widget->setMidiWindow(core->getMidiWindow(learnTrack));
}

void MainWindow::setRemoteMapping(int device)
{
    ui->widget->setDeviceType(device);
}

void MainWindow::setDevicePixelAmounts(int, int) {}
