#pragma once
// Helpers of the band and learn tests: the built-in songs in the temporary
// home's data folder, copies of them with files taken out, the learn
// selector's entries, what the device holds against a mapping file, the hand
// view's nodes by note and the colour a node shows, and the rendered sound.

#include "ControlsTestSupport.h"

#include "core/MappingFile.h"
#include "ui/VelmoraPatchView.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <vector>

namespace bandtest {

using controlstest::WindowRig;
using windowtest::gloveSlotsOf;
using windowtest::processEventsFor;

inline QString songPath(WindowRig& r, const QString& song)
{
    return r.dataPath() + "/songs/" + song;
}

// A copy of built-in song `song` beside the songs folder (the browser never
// lists it), without the files matching `remove`.
inline QString copySong(WindowRig& r, const QString& song, const QString& copy, const QStringList& remove)
{
    const QString from = songPath(r, song);
    const QString to = r.home.root() + "/" + copy;
    EXPECT_TRUE(QDir().mkpath(to));
    QDir source(from);
    const QStringList gone = source.entryList(remove, QDir::Files);
    for (const QString& name : source.entryList(QDir::Files)) {
        if (!gone.contains(name)) {
            EXPECT_TRUE(QFile::copy(from + "/" + name, to + "/" + name)) << name.toStdString();
        }
    }
    EXPECT_FALSE(gone.isEmpty()) << "the copy leaves out nothing of " << song.toStdString();
    return to;
}

// Opens a song folder as a click in the song browser does.
inline void openSong(WindowRig& r, const QString& folder)
{
    r.window->LoadMoreSongsSong(folder);
}

inline QComboBox& selector(WindowRig& r)
{
    return *r.get<QComboBox>("comboBox");
}

inline QStringList selectorEntries(WindowRig& r)
{
    QStringList out;
    QComboBox& c = selector(r);
    for (int i = 0; i < c.count(); ++i)
        out << c.itemText(i);
    return out;
}

// Whether the glove's slots hold the mapping of `file`.
inline bool deviceHolds(WindowRig& r, const QString& file)
{
    return r.device.mapping == gloveSlotsOf(MappingFile::LoadStateTemp(file));
}

// The messages that give the glove the mapping of `file`: the header with
// the slot count, then each slot's type and value as nibbles.
inline std::vector<std::vector<unsigned char>> gloveMessagesOf(const QString& file)
{
    const std::vector<vplat::SimulatedDevice::Slot> held = gloveSlotsOf(MappingFile::LoadStateTemp(file));
    std::vector<std::vector<unsigned char>> out{{0xF0, 0x7D, 0x02, (unsigned char)held.size(), 0xF7}};
    for (const vplat::SimulatedDevice::Slot& s : held)
        out.push_back({0xF0, 0x7D, 0x03, (unsigned char)(s.type >> 4), (unsigned char)(s.type & 15),
                       (unsigned char)(s.value >> 4), (unsigned char)(s.value & 15), 0xF7});
    return out;
}

inline QString bandMap(WindowRig& r)
{
    return r.dataPath() + "/maps/bandMode.vls";
}

// The hand view's first note node on `note`, or -1.
inline int nodeOn(WindowRig& r, int note)
{
    const std::vector<HandNode>& nodes = r.hand().nodes();
    for (int k = 0; k < r.hand().nodeCount(); ++k)
        if (nodes[size_t(k)].type == 0 && nodes[size_t(k)].note == note)
            return k;
    return -1;
}

// The colour of node k's ring: inside its outer circle, right of the inner
// one where the icon or the pressed fill goes.
inline QColor ringColour(WindowRig& r, int k)
{
    VelmoraHandWidget& hand = r.hand();
    hand.repaint();
    const HandNode& n = hand.nodes()[size_t(k)];
    const QPoint at(int((n.x + 40) * hand.scaleX()), int(n.y * hand.scaleY()));
    return windowtest::pixelAt(*r.window, hand, at);
}

// The colour at node k's centre.
inline QColor centreColour(WindowRig& r, int k)
{
    VelmoraHandWidget& hand = r.hand();
    hand.repaint();
    const HandNode& n = hand.nodes()[size_t(k)];
    return windowtest::pixelAt(*r.window, hand, QPoint(int(n.x * hand.scaleX()), int(n.y * hand.scaleY())));
}

// The level of the next `frames` frames of the window's sound.
inline double renderedLevel(WindowRig& r, unsigned frames = 4096)
{
    r.out->clear();
    r.out->pull(frames);
    return coretest::rms(r.out->left());
}

// Renders `frames` frames without keeping them.
inline void advance(WindowRig& r, unsigned frames)
{
    r.out->setKeepOutput(false);
    r.out->pull(frames);
    r.out->setKeepOutput(true);
}

} // namespace bandtest
