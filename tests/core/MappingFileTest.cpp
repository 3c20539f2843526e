/*
 * Checks how mapping files are written, read back, refused and compared. VelmoraMapping holds a
 * current state with its name, while the static functions of MappingFile work on states handed to
 * them; the tests drive both and look for side effects on the model. The byte helpers build and
 * inspect files by offset: a 40-byte header with the node count at offset 36, then records of 20
 * bytes, each five little-endian words. Log lines are part of the expected behaviour, so a
 * LogCapture is created just before the calls whose lines are compared.
 */
#include "core/MappingFile.h"
#include "core/VelmoraMapping.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first, whatever the byte order of the host, and overwrites in place: the
// buffer must already reach offset + 4.
void putWord(Bytes& b, size_t offset, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        b[offset + size_t(i)] = uint8_t(w >> (8 * i));
}

// The inverse of putWord. There is no bounds check, so tests assert the file size before they
// index into the bytes.
uint32_t wordAt(const Bytes& b, size_t offset)
{
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i)
        w |= uint32_t(b[offset + size_t(i)]) << (8 * i);
    return w;
}

// The version is a float in the file, so it is compared by bit pattern; memcpy gives the bits
// without breaking the aliasing rules.
uint32_t floatBits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// ASSERT macros need a void function and leave only this helper, so a failed write marks the test
// as failed but the caller carries on.
void writeFile(const QString& path, const Bytes& b)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size())), qint64(b.size()));
}

// An unreadable file gives an empty vector, which the callers' size or content checks then report.
Bytes readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray a = f.readAll();
    return Bytes(a.begin(), a.end());
}

// A state unlike the defaults in every stored field.
VelmoraSensorsState sampleState()
{
    VelmoraSensorsState s = VelmoraMapping::defaultState(2);
    s.key = 11;
    s.headerWord = -77;
    s.scaleSize = 5;
    s.octave = 6;
    s.scalePreset = VelmoraScaleBlues;
    for (size_t i = 0; i < s.nodes.size(); ++i) {
        VelmoraSensorNode& n = s.nodes[i];
        // Cycles through kinds 0 to 6, so the 24 nodes hold each kind at least three times.
        n.type = static_cast<VelmoraSensorNodeType>(i % 7);
        n.action = int32_t(i) - 3;
        n.control = 100 + int32_t(i);
        // Odd nodes get -1 and even ones a large value, so both negative and multi-byte words pass
        // through the file.
        n.extra = i % 2 ? -1 : int32_t(1000 * i);
        n.note = 30 + 2 * int32_t(i);
    }
    return s;
}

// GoogleTest builds a new fixture for each test, so every test writes into a temporary folder of
// its own, removed with the fixture.
class MappingFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(MappingFileTest, RoundTripKeepsNodesAndHeaderFields)
{
    VelmoraMapping src;
    src.current() = sampleState();
    const QString file = path("round.vls");
    ASSERT_TRUE(src.SaveState(file, 1).ok());
    // A successful save also renames the current state, to the file name without its folder.
    EXPECT_EQ(src.currentStateName(), "round.vls");

    const Bytes bytes = readFile(file);
    ASSERT_EQ(bytes.size(), 520u);
    EXPECT_EQ(wordAt(bytes, 0), floatBits(0.2f));
    EXPECT_EQ(wordAt(bytes, 4), 1u);   // remote type
    EXPECT_EQ(wordAt(bytes, 32), 1u);  // and again
    EXPECT_EQ(wordAt(bytes, 36), 24u);
    // Record order: type, action, control, extra, note.
    EXPECT_EQ(wordAt(bytes, 40 + 20 * 3 + 0), 3u);
    // Node 3 starts at byte 40 + 20 * 3 = 100. By sampleState its type is 3, its action 3 - 3 = 0,
    // its control 100 + 3, its extra -1 because 3 is odd, and its note 30 + 2 * 3 = 36.
    EXPECT_EQ(wordAt(bytes, 40 + 20 * 3 + 4), 0u);
    EXPECT_EQ(wordAt(bytes, 40 + 20 * 3 + 8), 103u);
    EXPECT_EQ(wordAt(bytes, 40 + 20 * 3 + 12), uint32_t(-1));
    EXPECT_EQ(wordAt(bytes, 40 + 20 * 3 + 16), 36u);

    VelmoraMapping dst;
    // A filler pattern set before loading shows whether the load touches this field; defaults
    // could hide an overwrite.
    dst.current().intervals.fill(0x5A);
    // Capturing starts after the save, so the exact list checked below holds the lines of the load
    // alone.
    LogCapture log;
    ASSERT_TRUE(dst.LoadState(file).ok());
    const VelmoraSensorsState got = dst.getState();
    const VelmoraSensorsState want = sampleState();
    EXPECT_EQ(got.nodes, want.nodes);
    EXPECT_EQ(got.stateIndex, 2);
    EXPECT_EQ(got.key, 11);
    EXPECT_EQ(got.headerWord, -77);
    EXPECT_EQ(got.scaleSize, 5);
    EXPECT_EQ(got.octave, 6);
    EXPECT_EQ(got.scalePreset, VelmoraScaleBlues);
    std::array<uint8_t, 12> kept;
    kept.fill(0x5A);
    EXPECT_EQ(got.intervals, kept);  // intervals are not stored
    EXPECT_EQ(dst.nodeCount(), 24);
    EXPECT_EQ(dst.currentStateName(), "round.vls");
    EXPECT_EQ(log.lines(), (QStringList{"loading map from file.. " + file, "map loaded from file"}));

    // Other remote types are written and skipped on reading.
    ASSERT_TRUE(src.SaveState(file, 7).ok());
    EXPECT_EQ(wordAt(readFile(file), 32), 7u);
    VelmoraMapping again;
    ASSERT_TRUE(again.LoadState(file).ok());
    EXPECT_EQ(again.getState().nodes, want.nodes);
}

TEST_F(MappingFileTest, FirstRecordBecomesNodeZero)
{
    Bytes b = MappingFile::encode(VelmoraMapping::defaultState(0), 1);
    // Rewrites the first record, bytes 40 to 59, word by word. A record carries no index, so the
    // index 0 expected below has to come from its position in the file.
    putWord(b, 40, 2);
    putWord(b, 44, 0);
    putWord(b, 48, 0);
    putWord(b, 52, uint32_t(-1));
    putWord(b, 56, 48);
    writeFile(path("first.vls"), b);
    VelmoraMapping m;
    ASSERT_TRUE(m.LoadState(path("first.vls")).ok());
    const VelmoraSensorNode n = m.getNodeAt(0);
    EXPECT_EQ(n.index, 0);
    EXPECT_EQ(n.type, VelmoraNodeAction);
    EXPECT_EQ(n.action, 0);
    EXPECT_EQ(n.control, 0);
    EXPECT_EQ(n.extra, -1);
    EXPECT_EQ(n.note, 48);
}

// Files that must leave the state, the node count and the state name as
// they were.
struct BadFile {
    const char* what;
    Bytes bytes;
    // Tells apart the two ways to fail: Refused for a bad length or count, VersionTooOld for the
    // version word.
    MappingFileResult::Status status;
};

std::vector<BadFile> badFiles()
{
    // The valid 520-byte file from which most cases are derived by changing one word or cutting
    // the end.
    const Bytes good = MappingFile::encode(sampleState(), 1);
    auto withWord = [&](size_t offset, uint32_t w) {
        Bytes b = good;
        putWord(b, offset, w);
        return b;
    };
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + long(n)); };
    Bytes n23 = withWord(36, 23);
    // Count and length agree here, 40 + 23 * 20 = 500 bytes, so the refusal must come from the
    // count not being 24. The two-node file below makes the same point.
    n23.resize(40 + 23 * 20);
    VelmoraSensorsState two = sampleState();
    two.nodes.resize(2);
    // The version is judged before the length: four bytes holding 0.1 count as too old, while four
    // bytes holding the current version are refused as too short. NaN needs care in the reader,
    // since it compares false with every number and a plain "less than" check would let it
    // through.
    return {
        {"empty", {}, MappingFileResult::Refused},
        {"version only", cut(4), MappingFileResult::Refused},
        {"header cut short", cut(39), MappingFileResult::Refused},
        {"no records", cut(40), MappingFileResult::Refused},
        {"cut after 10 records", cut(40 + 10 * 20), MappingFileResult::Refused},
        {"last record cut short", cut(519), MappingFileResult::Refused},
        {"N = 23 with 23 records", n23, MappingFileResult::Refused},
        {"N = 2 with 2 records", MappingFile::encode(two, 1), MappingFileResult::Refused},
        {"N = 25", withWord(36, 25), MappingFileResult::Refused},
        {"N = 2^30", withWord(36, 1u << 30), MappingFileResult::Refused},
        {"N = -1", withWord(36, uint32_t(-1)), MappingFileResult::Refused},
        {"N = 0", withWord(36, 0), MappingFileResult::Refused},
        {"version 0.1", withWord(0, floatBits(0.1f)), MappingFileResult::VersionTooOld},
        {"version 0.1, short", Bytes{0xCD, 0xCC, 0xCC, 0x3D}, MappingFileResult::VersionTooOld},
        {"version NaN", withWord(0, 0x7FC00000u), MappingFileResult::VersionTooOld},
        {"version 0", withWord(0, 0), MappingFileResult::VersionTooOld},
    };
}

TEST_F(MappingFileTest, MalformedFilesChangeNothing)
{
    for (const BadFile& bad : badFiles()) {
        const QString file = path("bad.vls");
        // Opening for writing only truncates, so a short case keeps no bytes of the longer one
        // before it under the same name.
        writeFile(file, bad.bytes);

        VelmoraMapping m;
        // A name set beforehand makes both a reset and a change to "bad.vls" visible.
        m.setCurrentStateName("previous.vls");
        const VelmoraSensorsState before = m.getState();
        LogCapture log;
        const MappingFileResult r = m.LoadState(file);
        EXPECT_EQ(r.status, bad.status) << bad.what;
        EXPECT_FALSE(r.ok()) << bad.what;
        // Both failures show the user the same text; only versionError() separates them.
        EXPECT_EQ(r.statusMessage(), "Incompatible file") << bad.what;
        EXPECT_EQ(r.versionError(), bad.status == MappingFileResult::VersionTooOld) << bad.what;
        EXPECT_EQ(m.getState(), before) << bad.what;
        EXPECT_EQ(m.nodeCount(), 24) << bad.what;
        EXPECT_EQ(m.currentStateName(), "previous.vls") << bad.what;
        EXPECT_FALSE(log.contains("map loaded from file")) << bad.what;
        // Checked in both directions: the line must appear for a refused file and must be absent
        // when the version is too old.
        EXPECT_EQ(log.contains("map file refused: " + file), bad.status == MappingFileResult::Refused)
            << bad.what;

        // The same bytes go through the loader that returns a state by value. It signals failure
        // with an empty node list and gives the reason through the pointer.
        MappingFileResult temp;
        EXPECT_TRUE(MappingFile::LoadStateTemp(file, &temp).nodes.empty()) << bad.what;
        EXPECT_EQ(temp.status, bad.status) << bad.what;
    }
}

TEST_F(MappingFileTest, VersionsAndExtraBytes)
{
    struct Case { const char* what; float version; size_t extra; };
    // Versions from 0.2 upwards load, with no upper limit up to the 7.5 tried here.
    const Case cases[] = {{"0.2", 0.2f, 0}, {"0.3", 0.3f, 0}, {"7.5", 7.5f, 0}, {"0.2, trailing bytes", 0.2f, 13}};
    for (const Case& c : cases) {
        Bytes b = MappingFile::encode(sampleState(), 1, c.version);
        // With 13 extra bytes the file has 533; the reader takes the 24 counted records and
        // ignores the rest.
        b.resize(b.size() + c.extra, 0xAB);
        writeFile(path("v.vls"), b);
        VelmoraMapping m;
        const MappingFileResult r = m.LoadState(path("v.vls"));
        EXPECT_TRUE(r.ok()) << c.what;
        EXPECT_TRUE(r.statusMessage().isEmpty()) << c.what;
        EXPECT_EQ(m.getState().nodes, sampleState().nodes) << c.what;
    }
}

TEST_F(MappingFileTest, UnopenableFileIsPassedOverSilently)
{
    const QString missing = path("missing.vls");
    VelmoraMapping m;
    m.setCurrentStateName("kept");
    const VelmoraSensorsState before = m.getState();
    LogCapture log;
    const MappingFileResult r = m.LoadState(missing);
    // A file that cannot be opened has its own status, with neither a message nor a version error,
    // so callers can tell it from a bad file.
    EXPECT_EQ(r.status, MappingFileResult::OpenFailed);
    EXPECT_TRUE(r.statusMessage().isEmpty());
    EXPECT_FALSE(r.versionError());
    EXPECT_EQ(m.getState(), before);
    EXPECT_EQ(m.currentStateName(), "kept");
    // Only the attempt is logged; comparing the whole list also rules out a refusal line.
    EXPECT_EQ(log.lines(), QStringList{"loading map from file.. " + missing});

    MappingFileResult temp;
    // The same capture goes on, so the line of the first load must be dropped before the next
    // exact comparison.
    log.clear();
    EXPECT_TRUE(MappingFile::LoadStateTemp(missing, &temp).nodes.empty());
    EXPECT_EQ(temp.status, MappingFileResult::OpenFailed);
    EXPECT_EQ(log.lines(), QStringList{"loading state.. " + missing});

    // A folder is no mapping file either.
    EXPECT_FALSE(m.LoadState(dir.path()).ok());
    EXPECT_EQ(m.getState(), before);
}

TEST_F(MappingFileTest, LoadStateTempLeavesTheModelAlone)
{
    ASSERT_TRUE(MappingFile::SaveState(sampleState(), path("t.vls"), 1).ok());
    VelmoraMapping m;
    m.setCurrentStateName("kept");
    const VelmoraSensorsState before = m.getState();
    MappingFileResult r;
    // The loaded state exists only in the return value; the model's state and name are checked
    // afterwards for leaks from this call.
    const VelmoraSensorsState s = MappingFile::LoadStateTemp(path("t.vls"), &r);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(s.nodes, sampleState().nodes);
    EXPECT_EQ(s.key, 11);
    EXPECT_EQ(m.getState(), before);
    EXPECT_EQ(m.currentStateName(), "kept");
}

TEST_F(MappingFileTest, SaveWritesTheStatesOwnNodes)
{
    // After a device answer the current state may hold fewer than 24 nodes.
    VelmoraMapping m;
    VelmoraSensorsState five = sampleState();
    five.nodes.resize(5);
    m.setState(five);
    ASSERT_TRUE(m.SaveState(path("five.vls"), 1).ok());
    const Bytes b = readFile(path("five.vls"));
    // The length follows the state: 40 + 5 * 20 = 140 bytes, with no padding up to 24 records.
    ASSERT_EQ(b.size(), size_t(40 + 5 * 20));
    EXPECT_EQ(wordAt(b, 36), 5u);
    EXPECT_EQ(b, MappingFile::encode(five, 1));
}

TEST_F(MappingFileTest, FailedSaveKeepsTheNameAndTheOldFile)
{
    VelmoraMapping m;
    m.setCurrentStateName("playMode.vls");
    writeFile(path("plain"), {1, 2, 3});
    // A path below a regular file cannot be created.
    const MappingFileResult r = m.SaveState(path("plain/x.vls"), 1);
    // The name changes only after a successful save, so it still belongs to the last file that was
    // really written or loaded.
    EXPECT_EQ(r.status, MappingFileResult::WriteFailed);
    EXPECT_EQ(m.currentStateName(), "playMode.vls");
    EXPECT_EQ(readFile(path("plain")), (Bytes{1, 2, 3}));
}

// Fills in the nodes alone; the other fields keep their defaults, as these comparisons are about
// nodes.
VelmoraSensorsState stateOf(std::vector<VelmoraSensorNode> nodes)
{
    VelmoraSensorsState s;
    s.nodes = std::move(nodes);
    return s;
}

// Takes the kind as a plain int so that the table can also use 7, which sampleState does not
// produce. The index defaults to 0 for every node.
VelmoraSensorNode mk(int type, int action, int control, int note, int extra = -1, int index = 0)
{
    VelmoraSensorNode n(index, static_cast<VelmoraSensorNodeType>(type));
    n.action = action;
    n.control = control;
    n.note = note;
    n.extra = extra;
    return n;
}

TEST(CompareMapping, ComparesTheFieldOfEachKind)
{
    struct Case {
        const char* what;
        VelmoraSensorNode a, b;
        bool match;
        // Expected lines, empty for some mismatches too: kinds 4, 5 and 6 fail without logging
        // anything.
        QStringList log;
    };
    // Each kind is compared by one field: 0 by note, 1 and 3 by control, 2, 4, 5 and 6 by action,
    // and 7 by nothing beyond the kind itself. Most pairs come in twos, one differing in the field
    // that counts and one in a field that must be ignored.
    const Case cases[] = {
        {"note nodes, other controllers", mk(0, 1, 10, 60), mk(0, 2, 20, 60), true, {}},
        {"note nodes, other notes", mk(0, 0, 0, 60), mk(0, 0, 0, 61), false, {"sensor 0 number not matching"}},
        {"control nodes, other controllers", mk(1, 0, 10, 60), mk(1, 0, 11, 60), false, {"sensor 0 cc not matching"}},
        {"control nodes, other notes", mk(1, 0, 10, 60), mk(1, 0, 10, 61), true, {}},
        {"action nodes, other actions", mk(2, 3, 0, 0), mk(2, 4, 0, 0), false, {"sensor 0 action not matching"}},
        {"gyro control, other controllers", mk(3, 0, 1, 0), mk(3, 0, 2, 0), false,
         {"sensor 0 gyro action not matching"}},
        {"gyro bend, other actions", mk(4, 0, 0, 0), mk(4, 1, 0, 0), false, {}},
        {"gyro action, other actions", mk(5, 0, 0, 0), mk(5, 1, 0, 0), false, {}},
        {"kind 6, other actions", mk(6, 0, 0, 0), mk(6, 1, 0, 0), false, {}},
        {"kind 6, other controllers", mk(6, 0, 1, 0), mk(6, 0, 2, 0), true, {}},
        {"kind 7, all else different", mk(7, 1, 2, 3), mk(7, 4, 5, 6), true, {}},
        {"other kinds", mk(0, 0, 0, 60), mk(1, 0, 0, 60), false, {"sensor 0 type not matching"}},
        {"index and extra ignored", mk(0, 0, 0, 60, 5, 3), mk(0, 0, 0, 60, -1, 9), true, {}},
    };
    for (const Case& c : cases) {
        // A new capture on each pass keeps the lines of one case out of the next.
        LogCapture log;
        EXPECT_EQ(MappingFile::CompareMapping(stateOf({c.a}), stateOf({c.b})), c.match) << c.what;
        EXPECT_EQ(log.lines(), c.log) << c.what;
    }
}

TEST(CompareMapping, VisitsEveryNodeAndNeverReadsPastTheStoredState)
{
    const VelmoraSensorsState three = stateOf({mk(0, 0, 0, 60), mk(2, 1, 0, 0), mk(0, 0, 0, 62)});

    LogCapture log;
    EXPECT_FALSE(MappingFile::CompareMapping(
        three, stateOf({mk(0, 0, 0, 61), mk(2, 1, 0, 0), mk(1, 0, 0, 62)})));
    // The comparison goes on after the first mismatch. The number logged is the position in the
    // list, since mk gave all these nodes index 0.
    EXPECT_EQ(log.lines(), (QStringList{"sensor 0 number not matching", "sensor 2 type not matching"}));

    // Fewer stored nodes: no match, even when the common ones agree.
    EXPECT_FALSE(MappingFile::CompareMapping(three, stateOf({mk(0, 0, 0, 60), mk(2, 1, 0, 0)})));
    // An empty stored state is the extreme case of too few nodes and must not be indexed at all.
    EXPECT_FALSE(MappingFile::CompareMapping(three, VelmoraSensorsState()));
    // The received state drives the comparison.
    EXPECT_TRUE(MappingFile::CompareMapping(stateOf({mk(0, 0, 0, 60)}), three));
    // With no received nodes there is nothing to disagree, so the result is a match whatever is
    // stored; extra stored nodes are ignored in the same way.
    EXPECT_TRUE(MappingFile::CompareMapping(VelmoraSensorsState(), three));
    EXPECT_TRUE(MappingFile::CompareMapping(VelmoraSensorsState(), VelmoraSensorsState()));
}

} // namespace
