#pragma once
// Learn-track reader: turns a song's MIDI file into per-track note lists and
// the song's tempo, and answers the note windows the hand view shows.

#include "learn/LearnCore.h"

#include <QMetaType>
#include <QObject>
#include <QString>

class LearnMidiPlayer : public QObject {
    Q_OBJECT

public:
    explicit LearnMidiPlayer(QObject* parent = nullptr);

    // The largest MIDI file read: over a million events, far beyond any
    // song's learn track.
    static constexpr qint64 kMaxFileBytes = qint64(4) << 20;

    // Reads the file; true on success. Emits SendTempo for the file's first
    // usable tempo event.
    bool LoadFile(QString path);

    // Forgets the loaded file (a song without a learn file shows none).
    void unload();

    MidiWindow getCurrent(unsigned int tick, int list) const;
    MidiWindow getWindow(unsigned int from, unsigned int to, int list) const;
    static bool compareNotePredicate(Note a, Note b);

    // The tempo used for tick conversions: the file's first usable tempo,
    // or 120 bpm when it has none.
    double getTempo() const;
    int getTicksPerQuarterNote() const;
    bool isLoaded() const;
    void setSongLength(quint32 frames);

    const LearnCore& core() const { return m_core; }

signals:
    void SendTempo(double bpm);

private:
    LearnCore m_core;
};

Q_DECLARE_METATYPE(Note)
Q_DECLARE_METATYPE(MidiWindow)
