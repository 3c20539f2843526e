/*
 * Holds the built-in sensor maps to one table: the .vls files in the source tree and those in the
 * resources must equal the bytes built from it. The model must then load each resource and encode
 * it back unchanged, and the table's notes must agree with the model's default layout and with
 * fixed numbers. Tests that open ":/maps" call initResources first.
 */
#include "core/MappingFile.h"
#include "core/VelmoraMapping.h"
#include "resources/VelmoraResources.h"
#include "tools/BuiltinMaps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives no bytes, which the comparison with 520 expected bytes then
// reports.
Bytes readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray a = f.readAll();
    return Bytes(a.begin(), a.end());
}

QString sourceMaps()
{
    return QStringLiteral(VELMORA_MAPS_DIR);
}

// Throws for a name the table lacks, so a misspelt name fails the test instead of comparing some
// other map.
const velmora::BuiltinMap& mapNamed(const char* name)
{
    for (const velmora::BuiltinMap& m : velmora::builtinMaps())
        if (QString::fromLatin1(m.fileName) == QLatin1String(name))
            return m;
    throw std::runtime_error(name);
}

// Both ends are inclusive. Index 4 of a node is its note, after type, action, control and extra.
std::vector<int> notes(const velmora::BuiltinMap& m, int from, int to)
{
    std::vector<int> out;
    for (int i = from; i <= to; ++i)
        out.push_back(m.nodes[size_t(i)][4]);
    return out;
}

TEST(BuiltinMaps, CommittedAndCompiledFilesMatchTheTableByteForByte)
{
    velmora::initResources();
    // Kept in sorted order, because the lists are compared whole: '-' sorts before '.', so each
    // -mat file precedes its partner.
    const QStringList names = {"bandMode-mat.vls", "bandMode.vls", "drumsMode.vls", "playMode-mat.vls",
                               "playMode.vls", "recordMode-mat.vls", "recordMode.vls"};
    EXPECT_EQ(QDir(sourceMaps()).entryList({"*.vls"}, QDir::Files, QDir::Name), names);
    EXPECT_EQ(QDir(":/maps").entryList(QDir::Files, QDir::Name), names);
    ASSERT_EQ(velmora::builtinMaps().size(), 7u);

    for (const velmora::BuiltinMap& m : velmora::builtinMaps()) {
        const Bytes expected = velmora::builtinMapBytes(m);
        // The size adds up as 4 leading bytes, 9 header words (36) and 24 nodes of 5 words (480).
        // It is asserted first because the next check indexes the bytes.
        ASSERT_EQ(expected.size(), 520u) << m.fileName;
        EXPECT_EQ((Bytes{expected[0], expected[1], expected[2], expected[3]}), (Bytes{0xCD, 0xCC, 0x4C, 0x3E}));
        EXPECT_EQ(readFile(sourceMaps() + "/" + m.fileName), expected) << m.fileName;
        EXPECT_EQ(readFile(QString(":/maps/") + m.fileName), expected) << m.fileName;
    }
}

TEST(BuiltinMaps, TheModelReadsAndWritesThemExactly)
{
    velmora::initResources();
    for (const velmora::BuiltinMap& m : velmora::builtinMaps()) {
        const QString path = QString(":/maps/") + m.fileName;
        VelmoraMapping model;
        ASSERT_TRUE(model.LoadState(path).ok()) << m.fileName;
        const VelmoraSensorsState s = model.getState();
        // Odd header words are stored unchanged.
        EXPECT_EQ(s.stateIndex, m.header[1]) << m.fileName;
        EXPECT_EQ(s.key, m.header[2]) << m.fileName;
        EXPECT_EQ(s.headerWord, m.header[3]) << m.fileName;
        EXPECT_EQ(s.scaleSize, m.header[4]) << m.fileName;
        EXPECT_EQ(s.octave, m.header[5]) << m.fileName;
        EXPECT_EQ(s.scalePreset, m.header[6]) << m.fileName;
        ASSERT_EQ(s.nodes.size(), 24u);
        for (size_t i = 0; i < 24; ++i) {
            const VelmoraSensorNode& n = s.nodes[i];
            EXPECT_EQ(n.index, int(i));
            EXPECT_EQ((std::array<int32_t, 5>{n.type, n.action, n.control, n.extra, n.note}), m.nodes[i])
                << m.fileName << " node " << i;
        }
        // header[0] is handed over beside the state. Header words 7 and 8 are not compared above,
        // so this whole-file comparison is what covers them.
        EXPECT_EQ(MappingFile::encode(s, m.header[0]), velmora::builtinMapBytes(m)) << m.fileName;
    }
}

TEST(BuiltinMaps, TableAgreesWithTheLayoutsItWasMadeFrom)
{
    // The play and record maps carry the default C-major glove layout.
    const VelmoraSensorsState glove = VelmoraMapping().getState();
    std::vector<int> layout;
    for (const VelmoraSensorNode& n : glove.nodes)
        layout.push_back(n.note);
    const auto& play = mapNamed("playMode.vls");
    // The iterator end is exclusive: begin + 1 to begin + 16 are sensors 1 to 15. Sensors 0, 16
    // and 17 are left out of the play map's comparison.
    EXPECT_EQ(notes(play, 1, 15), std::vector<int>(layout.begin() + 1, layout.begin() + 16));
    EXPECT_EQ(notes(play, 18, 23), std::vector<int>(layout.begin() + 18, layout.end()));
    EXPECT_EQ(notes(mapNamed("recordMode.vls"), 4, 15), notes(play, 4, 15));
    EXPECT_EQ(notes(mapNamed("drumsMode.vls"), 1, 23), std::vector<int>(layout.begin() + 1, layout.end()));
    for (const char* name : {"playMode-mat.vls", "recordMode.vls", "recordMode-mat.vls", "bandMode.vls",
                             "bandMode-mat.vls", "drumsMode.vls"}) {
        const auto& m = mapNamed(name);
        // Compares all five values of sensors 18 to 23, not just the note, so these maps must
        // share those nodes completely with the play map.
        for (int i = 18; i < 24; ++i)
            EXPECT_EQ(m.nodes[size_t(i)], play.nodes[size_t(i)]) << name << " node " << i;
    }

    // The band control notes sit on sensors 0 to 3, 16 and 17.
    const auto& band = mapNamed("bandMode.vls");
    EXPECT_EQ((std::vector<int>{band.nodes[0][4], band.nodes[1][4], band.nodes[2][4], band.nodes[3][4],
                                band.nodes[16][4], band.nodes[17][4]}),
              (std::vector<int>{21, 16, 14, 12, 19, 17}));
    // These words are pinned as they stand. The model has to carry them too: -805304321 at index 4
    // comes back as scaleSize in the test above.
    const std::array<int32_t, 9> bandHeader = {1, 59061808, 0, 59061808, -805304321, 5, 24576, 1, 24};
    EXPECT_EQ(band.header, bandHeader);
    EXPECT_EQ(mapNamed("bandMode-mat.vls").header, bandHeader);
    EXPECT_EQ(play.header, (std::array<int32_t, 9>{1, 0, 0, 0, 7, 4, 6, 1, 24}));
    EXPECT_EQ(mapNamed("playMode-mat.vls").header, (std::array<int32_t, 9>{1, 0, 0, 240, 1, 4, 0, 1, 24}));
}

} // namespace
