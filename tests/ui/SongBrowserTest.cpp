// The song browser on a data folder of its own: the folders it lists and in
// which order, the path a click on a row emits, the song information it
// shows, and which links "Visit" hands to the desktop.

#include "UiTestSupport.h"
#include "UrlRecorder.h"
#include "ui/VelmoraPatchView.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The lookup goes by object name and type through the whole widget tree. A missing widget is
// recorded as a failure under its name and null comes back, since gtest's ASSERT macros cannot be
// used in a function that returns a value.
template <typename W>
W* child(QObject& o, const char* name)
{
    W* w = o.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The songs folder is filled before setRootPath, because the browser lists what it finds at that
// moment. The temporary folder is declared ahead of the view, so it exists first and is removed
// after the view is gone.
struct Browser {
    Browser()
    {
        QDir root(data.path());
        root.mkpath("songs");
        for (const QString& song : VelmoraCore::builtinSongNames())
            root.mkpath("songs/" + song);
        root.mkpath("songs/Alpha");
        root.mkpath("songs/beta");
        // A plain file beside the folders, which must not turn up in the list.
        QFile plain(data.path() + "/songs/readme.txt");
        plain.open(QIODevice::WriteOnly);
        plain.write("not a song");
        plain.close();
        view.setRootPath(data.path());
    }
    QTemporaryDir data;
    VelmoraPatchView view;
};

TEST(SongBrowser, ListsTheSongFoldersInNameOrderWithoutRegardToCase)
{
    // Cleared before the browser is built, so the folder count found in the log further down comes
    // from this browser.
    uitest::clearLog();
    Browser b;
    QStringList expected = VelmoraCore::builtinSongNames();
    expected << "Alpha"
             << "beta";
    // The expected order is worked out with a comparison that ignores case, so the test does not
    // depend on how the built-in names are capitalised.
    std::sort(expected.begin(), expected.end(),
              [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(b.view.folders(), expected) << "a plain file in songs/ is no song";
    EXPECT_EQ(b.view.listModel()->stringList(), expected);
    EXPECT_EQ(child<QListView>(b.view, "listView")->model(), b.view.listModel());
    // Ten stands for the built-in songs plus Alpha and beta; readme.txt is not counted.
    EXPECT_TRUE(uitest::hasLine("folders in songs dir " + b.data.path() + "/songs/ : 10"));

    // The browser shows what was there at the start; a refresh replaces the
    // model and frees the old one.
    QDir(b.data.path()).mkpath("songs/Zeta");
    EXPECT_EQ(b.view.folders().size(), 10);
    // A QPointer turns null once its object is destroyed. The test does not run the event loop
    // between the refresh and the check, so a deletion put off until later would be noticed.
    QPointer<QStringListModel> old = b.view.listModel();
    b.view.UpdateDirectory();
    EXPECT_EQ(b.view.folders().size(), 11);
    EXPECT_TRUE(old.isNull());
    // The list view has to be given the new model as well, or it would be left without one when
    // the old model is freed.
    EXPECT_EQ(child<QListView>(b.view, "listView")->model(), b.view.listModel());
}

TEST(SongBrowser, AClickOnARowEmitsThatFoldersPathEachTime)
{
    Browser b;
    // The dialog is shown before the row is measured, because visualRect depends on a laid-out
    // list.
    b.view.show();
    QSignalSpy spy(&b.view, &VelmoraPatchView::LoadSongFolder);
    QListView* list = child<QListView>(b.view, "listView");
    // The row is looked up by name, as its position follows from the sorting. indexOf gives -1 for
    // a missing song, which the next check stops on.
    const int row = b.view.folders().indexOf("darkjungle");
    ASSERT_GE(row, 0);
    const QRect rect = list->visualRect(b.view.listModel()->index(row, 0));
    ASSERT_FALSE(rect.isEmpty());
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the list
    // itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    // The second click lands on a row that is already current, so a signal tied to a change of
    // selection would be counted once and fail here.
    ASSERT_EQ(spy.count(), 2) << "a song clicked twice opens twice";
    EXPECT_EQ(spy.at(0).at(0).toString(), b.data.path() + "/songs/darkjungle");
    EXPECT_TRUE(b.view.isVisible()) << "the browser stays open";
    child<QPushButton>(b.view, "closeButton")->click();
    EXPECT_FALSE(b.view.isVisible());
}

TEST(SongBrowser, ShowsTheSongInformationAndClearsIt)
{
    Browser b;
    SongTextInfo info;
    info.found = true;
    info.title = "Ode to Joy";
    info.artist = "L. van Beethoven";
    // Year, genre and link are still unset here, and their labels must stay empty instead of
    // showing some filler text.
    b.view.setSongInfo(info);
    auto label = [&](const char* n) { return child<QLabel>(b.view, n); };
    EXPECT_EQ(label("titleLabel")->text(), "Ode to Joy");
    EXPECT_EQ(label("artistLabel")->text(), "L. van Beethoven");
    EXPECT_TRUE(label("yearLabel")->text().isEmpty());
    EXPECT_TRUE(label("genreLabel")->text().isEmpty());
    EXPECT_TRUE(label("linkLabel")->text().isEmpty());
    info.year = "1824";
    info.genre = "Classical";
    info.link = "https://example.org/ode";
    b.view.setSongInfo(info);
    EXPECT_EQ(label("linkLabel")->text(), "https://example.org/ode");
    b.view.show();
    uitest::saveScreenshot(b.view, "song-browser");
    b.view.clearSongInfo();
    // These five labels were filled by the second setSongInfo, so an empty text shows that
    // clearing reached them.
    for (const char* n : {"titleLabel", "artistLabel", "yearLabel", "genreLabel", "linkLabel"})
        EXPECT_TRUE(label(n)->text().isEmpty()) << n;
}

// The link comes from a file in the song folder: only web pages reach the
// desktop; every other link is logged and not opened.
TEST(SongBrowser, VisitOpensOnlyWebLinks)
{
    Browser b;
    // The recorder is also given the schemes that must be refused, so that a link opened by
    // mistake shows up in its list.
    UrlRecorder recorder({"http", "https", "file", "foo", "mailto", "ftp"});
    // The refused links cover other schemes, a link with no scheme, an https link with an empty
    // host and an empty text. The upper-case link shows that the scheme is matched without regard
    // to case.
    struct Case {
        const char* link;
        bool opens;
    } cases[] = {
        {"https://en.wikipedia.org/wiki/Greensleeves", true},
        {"http://example.org/song", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"file:///etc/passwd", false},
        {"foo:bar", false},
        {"mailto:someone@example.org", false},
        {"ftp://example.org/song", false},
        {"example.org/song", false},
        {"https:///no-host", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Recorder and log are emptied for each case, so the counts below belong to one click.
        recorder.opened.clear();
        uitest::clearLog();
        SongTextInfo info;
        info.link = QString::fromUtf8(c.link);
        b.view.setSongInfo(info);
        child<QPushButton>(b.view, "visitButton")->click();
        EXPECT_EQ(recorder.opened.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(recorder.opened.value(0), QUrl(info.link, QUrl::TolerantMode));
        } else if (!info.link.isEmpty()) {
            EXPECT_TRUE(uitest::hasLine("link not opened: " + info.link));
        } else {
            EXPECT_EQ(uitest::countLines("link not opened"), 0) << "an empty link opens nothing, silently";
        }
    }
}

TEST(SongBrowser, FormAsBuilt)
{
    Browser b;
    auto label = [&](const char* n) { return child<QLabel>(b.view, n); };
    auto button = [&](const char* n) { return child<QPushButton>(b.view, n); };
    QListView* list = child<QListView>(b.view, "listView");
    EXPECT_EQ(b.view.windowTitle(), "Songs");
    EXPECT_TRUE(b.view.isModal());
    // Equal minimum and maximum sizes make the dialog a fixed 400 by 622.
    EXPECT_EQ(b.view.minimumSize(), QSize(400, 622));
    EXPECT_EQ(b.view.maximumSize(), QSize(400, 622));
    EXPECT_EQ(label("label")->text(), "Songs");
    EXPECT_EQ(label("label")->font().pointSize(), 17);
    EXPECT_EQ(label("titleLabel")->font().pointSize(), 20);
    EXPECT_TRUE(label("titleLabel")->font().bold());
    EXPECT_TRUE(label("artistLabel")->font().italic());
    EXPECT_EQ(button("visitButton")->text(), "Visit");
    EXPECT_EQ(button("visitButton")->maximumWidth(), 70);
    EXPECT_EQ(button("closeButton")->text(), "Close");
    // Neither the button nor the list takes the keyboard focus when clicked.
    EXPECT_EQ(button("closeButton")->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(list->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(list->wordWrap());
    EXPECT_FALSE(list->isSelectionRectVisible());
}

} // namespace

