#include "learn/LearnMidiPlayer.h"

#include "midifile/MidiFile.h"

#include <QDebug>
#include <QFile>

LearnMidiPlayer::LearnMidiPlayer(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<Note>("Note");
    qRegisterMetaType<MidiWindow>("MidiWindow");
}

bool LearnMidiPlayer::LoadFile(QString path)
{
    qDebug().noquote() << "opening midi: " + path;
    m_core.beginLoad();
    MidiFile file;
    file.read(QFile::encodeName(path).toStdString());
    if (!file.status()) {
        qDebug() << "Error reading MIDI file";
        return false;
    }
    const bool haveTempo = m_core.load(file, [](const std::string& line) {
        qDebug().noquote() << QString::fromLocal8Bit(line.data(), static_cast<int>(line.size()));
    });
    if (haveTempo)
        emit SendTempo(m_core.getTempo());
    return true;
}

MidiWindow LearnMidiPlayer::getCurrent(unsigned int tick, int list) const { return m_core.getCurrent(tick, list); }

MidiWindow LearnMidiPlayer::getWindow(unsigned int from, unsigned int to, int list) const
{
    return m_core.getWindow(from, to, list);
}

bool LearnMidiPlayer::compareNotePredicate(Note a, Note b) { return LearnCore::compareNotePredicate(a, b); }
double LearnMidiPlayer::getTempo() const { return m_core.getTempo(); }
int LearnMidiPlayer::getTicksPerQuarterNote() const { return m_core.getTicksPerQuarterNote(); }
bool LearnMidiPlayer::isLoaded() const { return m_core.isLoaded(); }
void LearnMidiPlayer::setSongLength(quint32 frames) { m_core.setSongLength(frames); }
