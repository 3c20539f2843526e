// The window's end: building and destroying windows leaves no thread
// behind, and closing in instrument mode writes no file.

#include "WindowTestSupport.h"

#include <QDateTime>
#include <QEvent>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <gtest/gtest.h>

using namespace windowtest;

namespace {

int threadCount()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// Every file below `root` with its size and modification time.
QMap<QString, QString> filesBelow(const QString& root)
{
    QMap<QString, QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        files.insert(f.filePath(),
                     QString::number(f.size()) + " " + QString::number(f.lastModified().toMSecsSinceEpoch()));
    }
    return files;
}

} // namespace

TEST(WindowLifecycle, WindowsBuiltAndDestroyedLeaveNoThread)
{
    { WindowRig warmUp; }
    const int before = threadCount();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 10; ++i) {
        WindowRig r({i % 2 == 0, i % 3 == 0});
        EXPECT_GT(threadCount(), before) << "the draw thread runs";
    }
    EXPECT_EQ(threadCount(), before);
}

// Counts the queued slot calls the window receives.
class QueuedCalls : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
    int count = 0;
};

TEST(WindowLifecycle, TheLearnTickReachesTheWindowQueued)
{
    WindowRig r({false});
    QueuedCalls calls;
    r.window->installEventFilter(&calls);
    processEventsFor(300);
    r.window->removeEventFilter(&calls);
    // About one every 2 ms; well over 30 even on a loaded machine.
    EXPECT_GT(calls.count, 30);
    EXPECT_LT(calls.count, 300);
}

TEST(WindowLifecycle, ClosingInInstrumentModeWritesNothing)
{
    auto r = std::make_unique<WindowRig>();
    const QString home = r->home.root();
    processEventsFor(20);
    const QMap<QString, QString> before = filesBelow(home);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_TRUE(r->window->close());
    EXPECT_FALSE(r->window->isVisible());
    processEventsFor(20);
    EXPECT_EQ(filesBelow(home), before) << "close";
    r->window.reset();
    EXPECT_EQ(filesBelow(home), before) << "destruction";
}
