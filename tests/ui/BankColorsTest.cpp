// The user bank and rec.colors through the window: the marks read at start,
// bad colour files refused, saves that store both files in order, and saves
// that fail (a full disk, a folder in the way) keeping the old bank whole.

#include "ControlsTestSupport.h"

#include "ui/RecNodeFile.h"

#include <gtest/gtest.h>

using namespace controlstest;

namespace {

QByteArray bytesOf(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

RecNodeData someMarks()
{
    RecNodeData d;
    for (int k : {4, 5, 9})
        d.entries[size_t(k)] = RecNodeSlot{true, 20 * k, 200 - 10 * k, 100 + k};
    return d;
}

QString recColors(WindowRig& r)
{
    return r.dataPath() + "/rec.colors";
}

QString userBank(WindowRig& r)
{
    return r.dataPath() + "/sounds/userbank.vl2";
}

} // namespace

TEST(BankColors, TheMarksOfRecColorsShowAfterStart)
{
    WindowRig r({true, false});
    RecNodeData stored;
    stored.entries[3] = RecNodeSlot{true, 10, 20, 30};
    stored.entries[4] = RecNodeSlot{true, 200, 40, 90};
    ASSERT_TRUE(writeFile(recColors(r), bytesOf(recnodefile::encode(stored))));
    uitest::clearLog();
    restart(r);
    EXPECT_TRUE(uitest::hasLine("rec read ok"));
    EXPECT_EQ(r.hand().getRecNodes(), stored);

    // Node 4 of the record map (C4) wears its mark in the recorder view.
    press(r, "recorderButton");
    ASSERT_EQ(r.hand().viewMode(), HandViewRecorder);
    const HandNode& c4 = r.hand().nodes().at(4);
    ASSERT_EQ(c4.note, 60);
    // A point inside its circle, above the label.
    const QPoint ring(int(c4.x * r.hand().width() / 750.0), int((c4.y - 45) * r.hand().height() / 1334.0));
    EXPECT_EQ(r.hand().grab().toImage().pixelColor(ring), QColor(200, 40, 90));
    uitest::saveScreenshot(*r.window, "window-recorder-mode");
}

TEST(BankColors, BadColourFilesAreRefusedAndKeepTheMarks)
{
    WindowRig r({true, false});
    const RecNodeData marks = someMarks();
    std::vector<uint8_t> seven = recnodefile::encode(marks);
    seven[16 * 2] = 7;
    std::vector<uint8_t> outOfRange = recnodefile::encode(marks);
    outOfRange[16 * 4 + 4] = 0x2C; // red 300
    outOfRange[16 * 4 + 5] = 0x01;
    for (int i = 8; i < 12; ++i)
        outOfRange[size_t(16 * 4 + i)] = 0xFF; // green -1 ...
    outOfRange[16 * 4 + 8] = 0xFB;             // ... -5
    RecNodeData sevenRead = marks;
    sevenRead.entries[2].hasSample = true;
    RecNodeData clamped = marks;
    clamped.entries[4].r = 255;
    clamped.entries[4].g = 0;

    struct Case { const char* what; QByteArray bytes; bool folder; bool read; RecNodeData result; };
    const Case cases[] = {
        {"empty", QByteArray(), false, false, marks},
        {"100 bytes", QByteArray(100, '\x01'), false, false, marks},
        {"287 bytes", bytesOf(recnodefile::encode(RecNodeData{})).left(287), false, false, marks},
        {"289 bytes", bytesOf(recnodefile::encode(RecNodeData{})) + '\0', false, false, marks},
        {"a folder", QByteArray(), true, false, marks},
        {"hasSample 7", bytesOf(seven), false, true, sevenRead},
        {"colours 300 and -5", bytesOf(outOfRange), false, true, clamped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(recColors(r));
        QDir(recColors(r)).removeRecursively();
        if (c.folder)
            ASSERT_TRUE(QDir().mkpath(recColors(r)));
        else
            ASSERT_TRUE(writeFile(recColors(r), c.bytes));
        r.hand().setRecNodes(marks);
        uitest::clearLog();
        r.window->LoadRecColors();
        EXPECT_EQ(uitest::hasLine("rec data read failed"), !c.read);
        EXPECT_EQ(uitest::hasLine("rec read ok"), c.read);
        EXPECT_EQ(r.hand().getRecNodes(), c.result);
    }
    // No file at all.
    ASSERT_TRUE(QFile::remove(recColors(r)));
    uitest::clearLog();
    r.window->LoadRecColors();
    EXPECT_TRUE(uitest::hasLine("rec data read failed"));
}

TEST(BankColors, ClosingInRecorderModeStoresBothFilesAndNothingElseDoes)
{
    WindowRig r({true, false});
    const QByteArray presetBank = readFile(userBank(r));
    ASSERT_FALSE(presetBank.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(recColors(r)));

    // Outside the user bank, closing touches neither file.
    restart(r, false);
    EXPECT_EQ(readFile(userBank(r)), presetBank);
    EXPECT_FALSE(QFileInfo::exists(recColors(r)));

    r.window->findChild<QAbstractButton*>("recorderButton")->click();
    addSample(r, 330.0);
    r.hand().setRecNodes(someMarks());
    uitest::clearLog();
    restart(r, false);
    EXPECT_TRUE(uitest::hasLine("rec data written ok"));
    EXPECT_TRUE(uitest::hasLine("User bank saved"));
    EXPECT_EQ(readFile(recColors(r)), bytesOf(recnodefile::encode(someMarks())));
    EXPECT_GT(readFile(userBank(r)).size(), presetBank.size());
    // The new start reads the marks back, and the recorder the samples.
    EXPECT_EQ(r.hand().getRecNodes(), someMarks());
    r.window->findChild<QAbstractButton*>("recorderButton")->click();
    EXPECT_EQ(r.core().getAudioEngine()->getSampleAmount(), 1);

    // Two saves of the same bank are byte for byte the same.
    r.window->SaveUserBank();
    const QByteArray bank1 = readFile(userBank(r));
    const QByteArray colours1 = readFile(recColors(r));
    r.window->SaveUserBank();
    EXPECT_EQ(readFile(userBank(r)), bank1);
    EXPECT_EQ(readFile(recColors(r)), colours1);
}

TEST(BankColors, AFailedSaveKeepsTheOldBankWhole)
{
    WindowRig r({true, false});
    r.window->findChild<QAbstractButton*>("recorderButton")->click();
    addSample(r, 330.0);
    r.hand().setRecNodes(someMarks());
    r.window->SaveUserBank();
    const QByteArray oldBank = readFile(userBank(r));
    const QByteArray oldColours = readFile(recColors(r));
    ASSERT_GT(oldBank.size(), 1000);

    // More samples and other marks, on a disk that is full half-way through.
    addSample(r, 440.0);
    addSample(r, 550.0);
    RecNodeData other;
    other.entries[0] = RecNodeSlot{true, 1, 2, 3};
    r.hand().setRecNodes(other);
    const auto before = snapshot(r.home.root());
    uitest::clearLog();
    {
        FileSizeLimit full(oldBank.size() / 2);
        r.window->findChild<QAbstractButton*>("instrumentButton")->click();
    }
    EXPECT_TRUE(uitest::hasLine("User bank save failed"));
    EXPECT_FALSE(uitest::hasLine("User bank saved"));
    EXPECT_EQ(readFile(userBank(r)), oldBank);
    EXPECT_EQ(readFile(recColors(r)), oldColours) << "the colours go only with their instrument";
    auto after = snapshot(r.home.root());
    EXPECT_EQ(after.keys(), before.keys()) << "no temporary file stays";

    // A folder in place of rec.colors: the instrument is stored, the marks
    // cannot be, and the save is reported failed.
    r.window->findChild<QAbstractButton*>("recorderButton")->click();
    QFile::remove(recColors(r));
    ASSERT_TRUE(QDir().mkpath(recColors(r)));
    uitest::clearLog();
    r.window->SaveUserBank();
    EXPECT_TRUE(uitest::hasLine("rec data write failed"));
    EXPECT_TRUE(uitest::hasLine("User bank save failed"));
    EXPECT_FALSE(uitest::hasLine("User bank saved"));
    EXPECT_TRUE(QFileInfo(recColors(r)).isDir());
}
