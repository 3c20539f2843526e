// Song folders: stems, the learn MIDI file, the song's instrument and
// mapping, its information text and the learn windows at the song position.

#include "core/VelmoraCore.h"

#include "learn/LearnMidiPlayer.h"
#include "platform/SafeFile.h"
#include "sound/VelmoraAudioEngine.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// A song text holds five short lines.
constexpr qint64 kMaxSongTextBytes = qint64(1) << 20;

// Entries of a song folder, sorted by name with letter case ignored.
QStringList songEntries(const QString& folder, const QStringList& patterns)
{
    return QDir(folder).entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

// The learn tick at a frame position; a position, tempo or rate that gives
// no finite, non-negative tick counts as tick 0, and one past 32 bits holds
// at the last tick.
uint32_t tickAt(uint64_t position, double bpm, int ticksPerQuarter, double rate)
{
    const double tick = double(position) * bpm * double(ticksPerQuarter) / (rate * 60.0);
    if (!std::isfinite(tick) || tick < 0.0)
        return 0;
    if (tick >= 4294967296.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(tick);
}

} // namespace

SongTrackTypeInfo VelmoraCore::loadMultritrackFolder(QString folder)
{
    qDebug().noquote() << "Scanning song directory: " << folder;

    // The stems come first: a folder the player refuses changes nothing, so
    // the current song, its learn file, instrument and mapping stay.
    SongTrackTypeInfo info = audioEngine->Tracker_OpenFolder(folder);
    if (info.refused)
        return info;
    setBandTransposeState(false);
    emit SendTemporalOffset(0);

    const QStringList midiFiles = songEntries(folder, {"*.mid", "*.MID", "*.midi", "*.MIDI"});
    if (midiFiles.isEmpty()) {
        // The last song's notes are not this one's.
        learnPlayer->unload();
        info.hasLearnMidi = false;
    } else {
        learnPlayer->LoadFile(folder + "/" + midiFiles.first());
        // The learn selector offers the tracks even when the file did not read.
        info.hasLearnMidi = true;
    }
    learnPlayer->setSongLength(static_cast<quint32>(info.songLength));

    const QStringList sounds = songEntries(folder, {"*.vl2", "*.VL2"});
    if (sounds.isEmpty()) {
        qDebug() << "no sampler patches found";
    } else {
        for (const QString& entry : sounds)
            info.soundFiles << folder + "/" + entry;
        qDebug() << sounds.size() << "sounds found";
        LoadSoundOpus(info.soundFiles.first());
    }

    const QStringList maps = songEntries(folder, {"*.vls", "*.VLS"});
    if (maps.isEmpty()) {
        qDebug() << "no mappings found";
    } else {
        for (const QString& entry : maps)
            info.mapFiles << folder + "/" + entry;
        qDebug() << maps.size() << "maps found";
        LoadState(info.mapFiles.first());
    }

    audioEngine->Tracker_Play();
    return info;
}

SongTextInfo VelmoraCore::getSongTextInfo(QString folder)
{
    SongTextInfo result;
    const QStringList texts = songEntries(folder, {"*.txt", "*.TXT"});
    if (texts.isEmpty()) {
        qDebug() << "no text info file found!";
        return result;
    }
    const QString path = folder + "/" + texts.first();
    // Five short lines: a FIFO, a device or a huge file is no song text.
    const std::optional<std::vector<uint8_t>> bytes = vplat::readWholeFile(path, kMaxSongTextBytes);
    if (!bytes) {
        qDebug().noquote() << "failed to open text file: " << path;
        return result;
    }
    QByteArray text(reinterpret_cast<const char*>(bytes->data()), int(bytes->size()));
    QTextStream in(&text, QIODevice::ReadOnly | QIODevice::Text);
    // The song files are UTF-8 whatever the locale says.
    in.setCodec("UTF-8");
    QString* fields[] = {&result.title, &result.artist, &result.year, &result.genre, &result.link};
    int read = 0;
    for (QString* field : fields) {
        if (read > 0 && in.atEnd())
            break;
        *field = in.readLine();
        ++read;
    }
    if (read == 5)
        qDebug() << "all text fields founds!";
    result.found = true;
    return result;
}

MidiWindow VelmoraCore::getMidiWindow(int list)
{
    const uint64_t position = audioEngine->getFramePosition();
    // Without a loaded file the reader answers its empty window at the tick.
    const uint32_t tick =
        tickAt(position, learnPlayer->getTempo(), learnPlayer->getTicksPerQuarterNote(), sampleRate);
    return learnPlayer->getCurrent(tick, list);
}
