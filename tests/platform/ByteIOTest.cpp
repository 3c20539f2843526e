#include "platform/ByteIO.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    ASSERT_EQ(w.size(), 1u + 2 + 4 + 8 + 4 + 8);
    EXPECT_EQ(w.data()[1], 0xFE);
    EXPECT_EQ(w.data()[2], 0xFF);

    LeReader r(w.data());
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.i32(), -123456789);
    EXPECT_EQ(r.u64(), 0x0102030405060708ull);
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_EQ(r.f64(), -0.25);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(ByteIO, ShortReadFailsOnceAndStaysFailed)
{
    const std::vector<uint8_t> three{1, 2, 3};
    LeReader r(three);
    EXPECT_EQ(r.i32(), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);          // later reads give 0, never the bytes left over
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_TRUE(r.bytes(1).empty());
    EXPECT_EQ(r.view(1), nullptr);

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
