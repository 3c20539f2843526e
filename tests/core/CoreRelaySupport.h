#pragma once
// What the note road's tests share: a one-sine bank, the notes of the
// sounding voices and a song folder of five silent stems.

#include "CoreTestSupport.h"

#include "sound/tracks/StemFile.h"

#include <QCoreApplication>

#include <algorithm>

namespace coretest {

// A bank of one 440 Hz sine (note 69), pitched unless said otherwise.
inline void loadSineBank(CoreRig& r, VelmoraSamplerMode mode = VelmoraSamplerModePitched)
{
    r.core->FlushMemory();
    r.core->setSamplerMode(mode);
    VelmoraSampleMemory s = sineSample(440.0);
    s.note = 69;
    r.audio().AddSampleMemory(s, true);
    r.render(256);
}

// Notes of the sounding voices after the queued commands ran.
inline std::vector<int> soundingNotes(CoreRig& r)
{
    r.render(64);
    std::vector<int> notes;
    VelmoraSampler* s = r.audio().getSampler();
    for (int k = 0; k < s->voiceAmount(); ++k)
        if (s->voice(k).isPlaying())
            notes.push_back(s->voice(k).note());
    std::sort(notes.begin(), notes.end());
    return notes;
}

// What the GUI thread does to the note road's state while notes arrive from
// other threads: touched notes, band mode on and off, banks replaced, play
// heads read, events run.
inline void churnTheGuiSide(CoreRig& r)
{
    for (int k = 0; k < 300; ++k) {
        r.core->TouchPlay(50 + k % 10, true);
        r.core->TouchPlay(50 + k % 10, false);
        if (k % 50 == 0)
            r.core->setBandMode(k % 100 == 0);
        if (k % 60 == 0) {
            r.core->FlushMemory();
            r.audio().AddSampleMemory(sineSample(220.0 + k), true);
        }
        r.core->getSamplerPlayHeads();
        QCoreApplication::processEvents();
    }
}

// A song folder of five silent stems.
inline QString fiveStemSong(const QString& root)
{
    const QString folder = root + "/song";
    QDir().mkpath(folder);
    const char* names[] = {"a-Drums", "b-Bass", "c-Keys", "d-Guitar", "e-Trumpet"};
    for (const char* n : names)
        vtracks::writeStemFile(folder + "/" + n + ".VTRACK", std::vector<StereoFrame>(9600));
    return folder;
}

// The one-sine bank in band mode over a song of five silent stems, with the
// signals so far forgotten. Returns the song player.
inline MultitrackPlayer* bandOverFiveStems(CoreRig& r)
{
    loadSineBank(r);
    r.core->loadMultritrackFolder(fiveStemSong(r.home.root()));
    MultitrackPlayer* player = r.audio().getPlayer();
    r.core->setBandMode(true);
    QCoreApplication::processEvents();
    r.sig->clear();
    return player;
}

} // namespace coretest
