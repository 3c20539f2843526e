/*
 * Reads a MIDI file from disk, hands it to the Qt-free core and passes the core's answers on to Qt
 * callers. LoadFile() resets the loaded state, then reads, parses and builds the lists in turn,
 * stopping at the first step that fails.
 */
#include "learn/LearnMidiPlayer.h"

#include "midifile/MidiFile.h"
#include "platform/SafeFile.h"

#include <QDebug>
#include <sstream>
#include <string>

LearnMidiPlayer::LearnMidiPlayer(QObject* parent) : QObject(parent)
{
    // Registering the records by name lets queued signal connections carry them.
    qRegisterMetaType<Note>("Note");
    qRegisterMetaType<MidiWindow>("MidiWindow");
}

bool LearnMidiPlayer::LoadFile(QString path)
{
    qDebug().noquote() << "opening midi: " + path;
    // Done before the read, so that a refused or unparsable file leaves the player not loaded and
    // at 120 bpm instead of at the previous song's state.
    m_core.beginLoad();
    // The file is read whole, within a bound, before it is parsed: a FIFO,
    // a device or an endless file is refused without waiting on it.
    const vplat::FileReadResult bytes = vplat::readRegularFile(path, kMaxFileBytes);
    if (!bytes.ok()) {
        qDebug().noquote() << "midi file refused:" << vplat::describe(bytes.status) << path;
        return false;
    }
    std::istringstream input(std::string(bytes.bytes.begin(), bytes.bytes.end()));
    MidiFile file;
    file.read(input);
    if (!file.status()) {
        qDebug() << "Error reading MIDI file";
        return false;
    }
    const bool haveTempo = m_core.load(file, [](const std::string& line) {
        qDebug().noquote() << QString::fromLocal8Bit(line.data(), static_cast<int>(line.size()));
    });
    // Without a usable tempo no signal goes out, and getTempo() gives the 120 bpm set by
    // beginLoad().
    if (haveTempo)
        emit SendTempo(m_core.getTempo());
    return true;
}

void LearnMidiPlayer::unload() { m_core.beginLoad(); }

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
