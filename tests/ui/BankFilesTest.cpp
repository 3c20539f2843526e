// The colour-file codec against a hand-built file, and the bank-name check.

#include "ui/BankNames.h"
#include "ui/RecNodeFile.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Entry 0 = (1; 1, 2, 3), entry 5 = (1; 0x01020304, -1, 255), entry 17 =
// (0; 10, 20, 30); the rest no sample and white.
std::vector<uint8_t> fixture()
{
    std::vector<uint8_t> f(288, 0);
    auto entry = [&](int k, uint8_t has, std::vector<uint8_t> rgb) {
        f[size_t(16 * k)] = has;
        for (size_t i = 0; i < 12; ++i)
            f[size_t(16 * k + 4) + i] = rgb[i];
    };
    for (int k = 0; k < 18; ++k)
        entry(k, 0, {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0});
    entry(0, 1, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    entry(5, 1, {0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0});
    entry(17, 0, {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0});
    return f;
}

} // namespace

TEST(RecNodeFile, EncodesFieldByFieldLittleEndianWithZeroPadding)
{
    RecNodeData d;
    d.entries[0] = {true, 1, 2, 3};
    d.entries[5] = {true, 0x01020304, -1, 255};
    d.entries[17] = {false, 10, 20, 30};
    EXPECT_EQ(recnodefile::encode(d), fixture());
    // The default record: no sample, white, zero padding everywhere.
    const std::vector<uint8_t> blank = recnodefile::encode(RecNodeData{});
    ASSERT_EQ(blank.size(), 288u);
    for (size_t k = 0; k < 18; ++k) {
        EXPECT_EQ(blank[16 * k], 0);
        EXPECT_EQ(blank[16 * k + 1] | blank[16 * k + 2] | blank[16 * k + 3], 0) << "padding of entry " << k;
        EXPECT_EQ(blank[16 * k + 4], 255);
        EXPECT_EQ(blank[16 * k + 7], 0);
    }
}

TEST(RecNodeFile, DecodesOnlyWholeRecordsAndBoundsEveryValue)
{
    RecNodeData d;
    ASSERT_TRUE(recnodefile::decode(fixture(), &d));
    EXPECT_EQ(d.entries[0], (RecNodeSlot{true, 1, 2, 3}));
    EXPECT_EQ(d.entries[5], (RecNodeSlot{true, 255, 0, 255})) << "colours clamped";
    EXPECT_EQ(d.entries[17], (RecNodeSlot{false, 10, 20, 30}));
    EXPECT_EQ(d.entries[1], RecNodeSlot{});

    // Any flag byte but 0 is a sample; padding is ignored.
    std::vector<uint8_t> f = fixture();
    f[16] = 7;
    f[17] = f[18] = f[19] = 0xAB;
    ASSERT_TRUE(recnodefile::decode(f, &d));
    EXPECT_TRUE(d.entries[1].hasSample);
    EXPECT_EQ(d.entries[1].r, 255);

    // A round trip of an in-range record.
    RecNodeData in;
    for (int k = 0; k < 18; ++k)
        in.entries[size_t(k)] = {k % 2 == 0, 55 + k, 100 + k, 254 - k};
    RecNodeData out;
    ASSERT_TRUE(recnodefile::decode(recnodefile::encode(in), &out));
    EXPECT_EQ(out, in);

    // Other lengths are refused and leave the target alone.
    for (size_t size : {0u, 100u, 287u, 289u, 576u}) {
        std::vector<uint8_t> bytes(size, 1);
        RecNodeData kept = in;
        EXPECT_FALSE(recnodefile::decode(bytes, &kept)) << size;
        EXPECT_EQ(kept, in) << size;
    }
}

TEST(BankNames, TheNameCheck)
{
    const QString longest = QString(255 - 7, QLatin1Char('a')); // "<name>.colors" is 255 bytes
    struct Case { QString name; bool ok; };
    const Case cases[] = {
        {"Bass.lines", true}, {"My sounds", true}, {" lead ", true}, {"a..b", true}, {".x", true},
        {QString::fromUtf8("\xC3\x84\xC3\xA4ni"), true}, {"...", true}, {longest, true},
        {longest + "a", false},
        // Two bytes a letter in UTF-8: 124 fit, 125 do not.
        {QString(124, QChar(0xE4)), true}, {QString(125, QChar(0xE4)), false},
        {"", false}, {".", false}, {"..", false}, {"../x", false}, {"../sounds/epiano", false}, {"a/b", false},
        {"/abs/x", false}, {"..\\x", false}, {QString::fromLatin1("a\0b", 3), false}, {"a\tb", false},
        {"a\nb", false}, {"\x7f", false}, {QString(QChar(0x85)), false}, {"x/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(banknames::isValidBankName(c.name), c.ok) << c.name.toStdString();
}
