// The status log: its form, the real core's status texts arriving by the
// window's string connection, the 99-line cap, one row per text and the
// time stamp.

#include "UiTestSupport.h"
#include "core/CoreTestSupport.h"

#include "ui/DebugDialog.h"

#include <QAbstractItemModel>
#include <QGridLayout>
#include <QListView>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Lists the display texts from top to bottom. A missing view or model reads as no rows, so a size
// assertion stops the test instead of a null pointer.
QStringList rows(DebugDialog& d)
{
    QStringList out;
    QListView* view = d.findChild<QListView*>("listView");
    if (!view || !view->model())
        return out;
    for (int i = 0; i < view->model()->rowCount(); ++i)
        out << view->model()->index(i, 0).data().toString();
    return out;
}

} // namespace

TEST(DebugDialog, FormIsAResizableListWindow)
{
    DebugDialog d(nullptr);
    EXPECT_EQ(d.objectName(), "DebugDialog");
    EXPECT_EQ(d.windowTitle(), "Debug");
    EXPECT_EQ(d.size(), QSize(620, 571));
    EXPECT_EQ(d.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QGridLayout* grid = d.findChild<QGridLayout*>("gridLayout");
    QListView* view = d.findChild<QListView*>("listView");
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(view, nullptr);
    // Row and column start at -1 because getItemPosition leaves them untouched when indexOf finds
    // no such item, so a view outside the grid fails the two checks below.
    int row = -1, col = -1, rs, cs;
    grid->getItemPosition(grid->indexOf(view), &row, &col, &rs, &cs);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    // SLOT() connections look up this signature text at run time, so renaming the slot would still
    // compile and then fail to connect.
    EXPECT_GE(DebugDialog::staticMetaObject.indexOfSlot("getMessage(QString)"), 0);
    EXPECT_TRUE(rows(d).isEmpty());
}

TEST(DebugDialog, KeepsTheNewest99StatusTextsOfTheCore)
{
    coretest::CoreRig rig;
    DebugDialog d(nullptr);
    ASSERT_TRUE(QObject::connect(rig.core.get(), SIGNAL(sendStatusMessage(QString)), &d, SLOT(getMessage(QString))));

    // The device link's texts, relayed by the core, while the dialog is hidden.
    for (int i = 1; i <= 100; ++i)
        emit rig.core->getMidiEngine()->SendStatusMessage(QStringLiteral("message %1").arg(i));
    // The rows are read without running the event loop, so the texts must arrive synchronously.
    // With 100 texts and room for 99, message 1 is gone: row 0 holds message 2 and row 98 holds
    // message 100, hence i + 2 below.
    QStringList r = rows(d);
    ASSERT_EQ(r.size(), 99);
    // No time source is set here, so the check covers the stamp's shape alone: an hour of one or
    // two digits, then two each for minutes and seconds.
    static const QRegularExpression stamped(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2} message (\\d+)$"));
    for (int i = 0; i < r.size(); ++i) {
        const QRegularExpressionMatch m = stamped.match(r[i]);
        ASSERT_TRUE(m.hasMatch()) << r[i].toStdString();
        EXPECT_EQ(m.captured(1).toInt(), i + 2);
    }

    // Shown later, it holds them all; the next text drops the oldest again.
    d.show();
    emit rig.core->getMidiEngine()->SendStatusMessage(QStringLiteral("message 101"));
    r = rows(d);
    ASSERT_EQ(r.size(), 99);
    EXPECT_TRUE(r.first().endsWith(" message 3"));
    EXPECT_TRUE(r.last().endsWith(" message 101"));
}

TEST(DebugDialog, EachTextIsOneStampedRow)
{
    struct Case {
        QTime time;
        QString text;
        QString row;
    };
    const Case cases[] = {
        {QTime(9, 5, 7), "All ready!", "9:05:07 All ready!"},
        {QTime(21, 30, 0), "User bank saved", "21:30:00 User bank saved"},
        {QTime(0, 0, 9), "", "0:00:09 "},
        {QTime(9, 5, 7), "two\nlines", "9:05:07 two\nlines"},
    };
    for (const Case& c : cases) {
        DebugDialog d(nullptr);
        // The lambda holds the loop variable by reference; the dialog that keeps it ends in the
        // same pass. A fresh dialog per case lets the whole list be compared with one row.
        d.setTimeSource([&] { return c.time; });
        d.getMessage(c.text);
        EXPECT_EQ(rows(d), QStringList{c.row});
    }
}

TEST(DebugDialog, Screenshot)
{
    DebugDialog d(nullptr);
    int second = 0;
    // Each call moves the clock on one second from 9:05:07, so the stamps are the same from run to
    // run.
    d.setTimeSource([&] { return QTime(9, 5, 7).addSecs(second++); });
    for (const char* text : {"Scanning for MIDI ports...", "No devices found", "Touch Board found",
                             "Recording sample...", "Rec over after 1500 msecs. Processing...",
                             "New Sample: 1420 msecs. Frequency estimate: 440.1 Hz", "All ready!"})
        d.getMessage(QString::fromLatin1(text));
    d.show();
    EXPECT_TRUE(uitest::saveScreenshot(d, "debug_dialog"));
}
