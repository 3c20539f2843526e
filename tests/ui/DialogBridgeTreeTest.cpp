// The mobile bridge (its one instance, the file hand-over and the
// re-activation signal) and the tree view whose clicks on empty space or on
// the selected row select the root.

#include "UiTestSupport.h"

#include "core/VelmoraCore.h"
#include "ui/IOSLinker.h"
#include "ui/VelmoraTreeView.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

// A string connection between these classes would be checked at run time alone. The test looks up
// both signatures in the meta-objects and compares their arguments, so a changed parameter on
// either side shows up here without a live connection.
TEST(IOSLinker, SignalsMatchTheSlotsTheyWouldReach)
{
    struct Pair {
        const char* signal;
        const QMetaObject* receiver;
        const char* slot;
    };
    const QMetaObject& linker = IOSLinker::staticMetaObject;
    for (const Pair& p : {Pair{"LoadExternalSample(QString)", &VelmoraCore::staticMetaObject,
                               "LoadExternalSample(QString)"}}) {
        // Both lookups give -1 for an unknown signature; the assertions stop there because
        // method() needs a valid index.
        const int s = linker.indexOfSignal(p.signal);
        const int r = p.receiver->indexOfSlot(p.slot);
        ASSERT_GE(s, 0) << p.signal;
        ASSERT_GE(r, 0) << p.slot;
        EXPECT_TRUE(QMetaObject::checkConnectArgs(linker.method(s), p.receiver->method(r)));
    }
    EXPECT_GE(linker.indexOfSignal("ReSendMappings()"), 0);
}

TEST(IOSLinker, ImportDropsTheHostPrefix)
{
    struct Case {
        const char* what;
        const char* path;
        QString emitted;
    };
    const Case cases[] = {
        {"host file address", "file:///private/var/a b.wav", "/var/a b.wav"},
        {"15 characters", "file:///private", ""},
        {"shorter", "file:///", ""},
        {"null", nullptr, ""},
        {"characters, not bytes", "file:///private/var/\xc3\xa4\xc3\xa4ni.wav", QString::fromUtf8("/var/ääni.wav")},
    };
    IOSLinker* linker = IOSLinker::getInstance();
    QStringList paths;
    // This connection has no receiver object and captures a local list by reference. It lasts as
    // long as the linker, so destroyInstance at the end must run before the list goes out of
    // scope.
    QObject::connect(linker, &IOSLinker::LoadExternalSample, [&](const QString& p) { paths << p; });
    for (const Case& c : cases) {
        paths.clear();
        linker->importAudioFile(c.path);
        EXPECT_EQ(paths, QStringList{c.emitted}) << c.what;
    }
    IOSLinker::destroyInstance();
}

TEST(IOSLinker, OnlyBecomingActiveAsksForTheMapping)
{
    IOSLinker* linker = IOSLinker::getInstance();
    int resends = 0, imports = 0;
    QObject::connect(linker, &IOSLinker::ReSendMappings, [&] { ++resends; });
    QObject::connect(linker, &IOSLinker::LoadExternalSample, [&] { ++imports; });
    linker->applicationDidEnterBackGround();
    linker->applicationDidEnterForeGround();
    EXPECT_EQ(resends, 0);
    // Becoming active is the one call of the three that emits ReSendMappings; entering the
    // foreground alone leaves the count at 0.
    linker->applicationDidBecomeActive();
    EXPECT_EQ(resends, 1);
    EXPECT_EQ(imports, 0);
    IOSLinker::destroyInstance();
}

TEST(IOSLinker, OneInstanceUntilDestroyed)
{
    IOSLinker* first = IOSLinker::getInstance();
    EXPECT_EQ(IOSLinker::getInstance(), first);
    EXPECT_EQ(first->parent(), nullptr);
    int destroyed = 0;
    QObject::connect(first, &QObject::destroyed, [&] { ++destroyed; });
    // The second call finds no instance and must do nothing. The count is read without running the
    // event loop, so the object has to be deleted at once, not by deleteLater.
    IOSLinker::destroyInstance();
    IOSLinker::destroyInstance();
    EXPECT_EQ(destroyed, 1);

    IOSLinker* second = IOSLinker::getInstance();
    ASSERT_NE(second, nullptr);
    // The first connection ended with the first object, so the new instance needs its own. The
    // count then goes from 1 to 2.
    QObject::connect(second, &QObject::destroyed, [&] { ++destroyed; });
    IOSLinker::destroyInstance();
    EXPECT_EQ(destroyed, 2);
}

namespace {

struct Tree {
    Tree()
    {
        for (const char* name : {"Drums", "Bass", "Keys"})
            model.appendRow(new QStandardItem(QString::fromLatin1(name)));
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        // Lets the show and resize take effect before a click is aimed at a row's rectangle.
        QApplication::processEvents();
        QObject::connect(&view, &VelmoraTreeView::RootSelected, [this] { ++roots; });
    }
    // visualRect gives viewport coordinates and the view takes its mouse input through the
    // viewport, so clicks go there and not to the view itself.
    void click(const QPoint& p) { QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, p); }
    void clickRow(int row) { click(view.visualRect(model.index(row, 0)).center()); }
    QList<int> selectedRows() const
    {
        QList<int> out;
        for (const QModelIndex& i : view.selectionModel()->selectedIndexes())
            out << i.row();
        return out;
    }

    // The model is declared before the view so that it is destroyed after it; setModel does not
    // take ownership.
    QStandardItemModel model;
    VelmoraTreeView view;
    int roots = 0;
};

} // namespace

TEST(VelmoraTreeView, ClicksOnTheSelectedRowOrEmptySpaceSelectTheRoot)
{
    Tree t;
    struct Step {
        int row; // -1: empty space below the rows
        QList<int> selected;
        int roots;
    };
    // Clicking row 1 twice selects it, then clears it and counts one root selection. Rows 2 and 0
    // just move the selection. Empty space clears row 0 for the second count, and counts again
    // even with nothing selected.
    const Step steps[] = {
        {1, {1}, 0}, {1, {}, 1}, {2, {2}, 1}, {0, {0}, 1}, {-1, {}, 2}, {-1, {}, 3},
    };
    for (const Step& s : steps) {
        if (s.row >= 0)
            t.clickRow(s.row);
        else
            t.click(QPoint(150, t.view.viewport()->height() - 5));
        EXPECT_EQ(t.selectedRows(), s.selected) << "row " << s.row;
        EXPECT_EQ(t.roots, s.roots) << "row " << s.row;
        // Selecting the root must clear the current index as well as the selection, or the view
        // would still point at the old row.
        if (s.selected.isEmpty()) {
            EXPECT_FALSE(t.view.selectionModel()->currentIndex().isValid());
        }
    }
}

TEST(VelmoraTreeView, WithoutAModelAClickDoesNothing)
{
    VelmoraTreeView view;
    int roots = 0;
    QObject::connect(&view, &VelmoraTreeView::RootSelected, [&] { ++roots; });
    view.resize(200, 100);
    view.show();
    QApplication::processEvents();
    // A view without a model has no selection model either, so the click handler has to cope with
    // a null pointer here.
    ASSERT_EQ(view.selectionModel(), nullptr);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
    EXPECT_EQ(roots, 0);
}
