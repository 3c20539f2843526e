/*
 * Checks a little-endian byte writer and reader against each other, then the helpers that save,
 * replace and read whole files. The reader is run on bytes the writer made, and on three bytes
 * that are too few for what is asked of it. The file tests work mostly in a temporary folder of
 * their own: they save, read back and compare, then provoke failures and look at the reported
 * status or error and at what is left on disk.
 */
#include "platform/ByteIO.h"
#include "platform/SafeFile.h"

#include "HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iterator>
#include <unistd.h>

using vplat::LeReader;
using vplat::LeWriter;

TEST(ByteIO, RoundTripOfEveryWidth)
{
    LeWriter w;
    w.u8(0xAB);
    w.i16(-2);
    w.i32(-123456789);
    w.u64(0x0102030405060708ull);
    w.f32(1.5f);
    w.f64(-0.25);
    // The widths add up to 27 bytes, so there is no padding or type tag between values, and reads
    // must follow the order of the writes.
    ASSERT_EQ(w.size(), 1u + 2 + 4 + 8 + 4 + 8);
    // Byte 0 is the u8. -2 is 0xFFFE as 16 bits, so FE before FF shows the low byte goes first.
    EXPECT_EQ(w.data()[1], 0xFE);
    EXPECT_EQ(w.data()[2], 0xFF);

    LeReader r(w.data());
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.i32(), -123456789);
    EXPECT_EQ(r.u64(), 0x0102030405060708ull);
    // 1.5 and -0.25 are exact in binary, so plain equality holds.
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_EQ(r.f64(), -0.25);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(ByteIO, ShortReadFailsOnceAndStaysFailed)
{
    const std::vector<uint8_t> three{1, 2, 3};
    LeReader r(three);
    // Four bytes are wanted and three are there, so the value is 0, not a partial number.
    EXPECT_EQ(r.i32(), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);          // later reads give 0, never the bytes left over
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_TRUE(r.bytes(1).empty());
    EXPECT_EQ(r.view(1), nullptr);

    // A fresh reader, since the first has already failed and could not show that skip itself
    // detects the overrun.
    LeReader huge(three);
    EXPECT_FALSE(huge.skip(size_t(1) << 40));
    EXPECT_FALSE(huge.ok());
}

TEST(SafeFile, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("a.bin");
    ASSERT_TRUE(vplat::writeFileAtomically(path, {1, 2, 3}));
    auto back = vplat::readWholeFile(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, (std::vector<uint8_t>{1, 2, 3}));

    // A save into a folder that does not exist fails and reports it.
    QString error;
    EXPECT_FALSE(vplat::writeFileAtomically(dir.filePath("missing/b.bin"), {4}, &error));
    EXPECT_FALSE(error.isEmpty());

    // A size bound refuses the file instead of reading it.
    EXPECT_FALSE(vplat::readWholeFile(path, 2).has_value());
    // A folder is not a file.
    EXPECT_FALSE(vplat::readWholeFile(dir.path()).has_value());
}

// The unsynced replacement: the new bytes arrive whole, a link in the way is
// replaced rather than written through, and a failure keeps what was there
// and leaves no temporary file behind.
TEST(SafeFile, UnsyncedReplacementKeepsTheOldFileOnFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("a.bin");
    ASSERT_TRUE(vplat::replaceFileUnsynced(path, {1, 2, 3}));
    ASSERT_TRUE(vplat::replaceFileUnsynced(path, {4, 5}));
    // A failed read becomes an empty vector, which fails the comparison instead of dereferencing
    // an empty optional.
    EXPECT_EQ(vplat::readWholeFile(path).value_or(std::vector<uint8_t>{}), (std::vector<uint8_t>{4, 5}));

    const QString elsewhere = dir.filePath("elsewhere.bin");
    ASSERT_TRUE(vplat::writeFileAtomically(elsewhere, {9}));
    const QString link = dir.filePath("link.bin");
    ASSERT_TRUE(QFile::link(elsewhere, link));
    ASSERT_TRUE(vplat::replaceFileUnsynced(link, {7, 7}));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(vplat::readWholeFile(elsewhere).value_or(std::vector<uint8_t>{}), (std::vector<uint8_t>{9}));

    QString error;
    const QString folder = dir.filePath("folder");
    // The inner folder makes the target non-empty, and its survival shows that nothing was cleared
    // away before the failure.
    ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
    EXPECT_FALSE(vplat::replaceFileUnsynced(folder, {1}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(folder + "/inside").isDir());
    EXPECT_FALSE(vplat::replaceFileUnsynced(dir.filePath("missing/b.bin"), {4}));
    // The three are a.bin, elsewhere.bin and link.bin; folders are not listed. Hidden and System
    // entries are, so a leftover under a dotted name would count too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 3)
        << QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).join(' ').toStdString();
}

TEST(SafeFile, OnlyRegularFilesWithinTheBoundAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath("good.bin");
    ASSERT_TRUE(vplat::writeFileAtomically(good, {7, 8, 9}));
    const qint64 bound = 64;
    using S = vplat::FileReadStatus;
    // Same order as hostile::kCases. The assertion below compares only the lengths, so reordering
    // either table needs the other changed by hand.
    const S expected[] = {S::NotRegular, S::NotRegular, S::NotRegular, S::TooLarge, S::Ok};
    static_assert(std::size(expected) == std::size(hostile::kCases));
    for (size_t i = 0; i < std::size(hostile::kCases); ++i) {
        const hostile::Case& c = hostile::kCases[i];
        const QString path = dir.filePath(QString("case%1").arg(i));
        ASSERT_TRUE(hostile::make(c.kind, path, good, bound)) << c.name;
        // Opening a FIFO without a writer can block. The watchdog lives to the end of the pass, so
        // it covers both the read and the open below.
        hostile::Watchdog watchdog(10, c.name);
        const vplat::FileReadResult r = vplat::readRegularFile(path, bound);
        EXPECT_EQ(r.status, expected[i]) << c.name;
        const std::vector<uint8_t> want = c.refused ? std::vector<uint8_t>() : std::vector<uint8_t>({7, 8, 9});
        EXPECT_EQ(r.bytes, want) << c.name;
        vplat::FileReadStatus why = S::Ok;
        // A successful open hands over a descriptor that the caller must close.
        const int fd = vplat::openRegularFile(path, bound, &why);
        EXPECT_EQ(why, expected[i]) << c.name;
        EXPECT_EQ(fd >= 0, !c.refused) << c.name;
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_EQ(vplat::readRegularFile(dir.filePath("missing"), bound).status, S::OpenFailed);
    // The link exists but its target does not, so this is a failed open, not NotRegular.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    EXPECT_EQ(vplat::readRegularFile(dir.filePath("dangling"), bound).status, S::OpenFailed);
    // Exactly the bound is read; an empty file is an empty read.
    ASSERT_TRUE(vplat::writeFileAtomically(good, std::vector<uint8_t>(size_t(bound), 1)));
    // The bound is inclusive: 64 bytes pass here, while the oversized case above has 65.
    EXPECT_EQ(vplat::readRegularFile(good, bound).bytes.size(), size_t(bound));
    ASSERT_TRUE(vplat::writeFileAtomically(good, {}));
    const vplat::FileReadResult empty = vplat::readRegularFile(good, bound);
    EXPECT_TRUE(empty.ok());
    EXPECT_TRUE(empty.bytes.empty());
}

TEST(SafeFile, AFileThatReportsNoSizeIsStillBounded)
{
    // Kernel files report a size of 0 and hold more: what is read counts.
    const QString status = "/proc/self/status";
    if (!QFile::exists(status))
        GTEST_SKIP() << "no /proc here";
    const vplat::FileReadResult whole = vplat::readRegularFile(status, 1 << 20);
    ASSERT_TRUE(whole.ok());
    EXPECT_GT(whole.bytes.size(), 16u);
    // The reported size of 0 is within 16, so the refusal has to come from counting the bytes
    // actually read.
    EXPECT_EQ(vplat::readRegularFile(status, 16).status, vplat::FileReadStatus::TooLarge);
}
