#pragma once
// Helpers of the play-control and bank tests: the window's buttons and
// panels, what the device received, a second start on the same home, clicks
// on list rows, a file-size limit that makes writes fail, and a snapshot of
// every file below the temporary home.

#include "WindowTestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMap>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace controlstest {

using windowtest::WindowRig;

// Mapping sends the device received (each begins with its header).
inline int mappingSends(const vplat::SimulatedDevice& d)
{
    int n = 0;
    for (const auto& m : d.received)
        if (m.size() > 2 && m[0] == 0xF0 && m[2] == 0x02)
            ++n;
    return n;
}

// Clicks a button of the window by its form name: with the mouse when it
// is on screen, else through its click().
inline void press(WindowRig& r, const char* name)
{
    QAbstractButton* b = r.get<QAbstractButton>(name);
    if (b->isVisible())
        QTest::mouseClick(b, Qt::LeftButton);
    else
        b->click();
}

// The names of the mode-dependent panels that are not hidden, in form order.
inline QStringList panelsShown(WindowRig& r)
{
    QStringList out;
    for (const char* name : {"soundSelection", "scaleEditor", "emptyLabel1", "emptyLabel2", "songSelect",
                             "recorderFile", "emptyLabel3", "bandVolume", "learnPanel"}) {
        if (!r.get<QWidget>(name)->isHidden())
            out << QString::fromLatin1(name);
    }
    return out;
}

inline const QStringList kInstrumentPanels = {"soundSelection", "scaleEditor"};
inline const QStringList kRecorderPanels = {"emptyLabel1", "recorderFile", "emptyLabel3"};

// Clicks row `row` of a list view as the player does.
inline void clickRow(QListView& view, int row)
{
    const QModelIndex index = view.model()->index(row, 0);
    const QRect rect = view.visualRect(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// Closes the window and starts the program again on the same home and
// device.
inline void restart(WindowRig& r, bool show = true)
{
    r.window->close();
    r.window.reset();
    vplat::AudioBackends backends;
    r.out = new vplat::ManualAudioOutput;
    r.in = new vplat::FakeAudioInput;
    backends.out.reset(r.out);
    backends.in.reset(r.in);
    r.window = std::make_unique<MainWindow>(nullptr, &r.midi, &backends, &r.pacer);
    if (show)
        windowtest::showAndExpose(*r.window);
}

// While it lives, a file cannot grow past `bytes` (the write fails as on a
// full disk; the signal that would end the process is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = saved_;
        limited.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit saved_ {};
    void (*oldHandler_)(int) = nullptr;
};

using coretest::readFile;
using coretest::writeFile;

// Every file and folder below `root` with its content ("<dir>" for folders).
inline QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        out.insert(path.mid(root.size()), info.isDir() ? QByteArray("<dir>") : readFile(path));
    }
    return out;
}

// Adds a looped sine to the sampler, so the user bank has something to
// store and grows with each one; named "sine" unless a name is given.
inline void addSample(WindowRig& r, double hz, const QString& name = {})
{
    VelmoraSampleMemory m = coretest::sineSample(hz);
    if (!name.isEmpty())
        m.name = name;
    r.core().getAudioEngine()->AddSampleMemory(std::move(m), true);
}

// The names of the sampler's samples, in bank order.
inline QStringList sampleNames(WindowRig& r)
{
    VelmoraAudioEngine& audio = *r.core().getAudioEngine();
    QStringList out;
    for (int i = 0; i < audio.getSampleAmount(); ++i)
        out << audio.getSampleName(i);
    return out;
}

// Renders `frames` frames of the window's output; its left channel.
inline std::vector<float> render(WindowRig& r, unsigned frames)
{
    r.out->clear();
    r.out->pull(frames, 256);
    return r.out->left();
}

} // namespace controlstest
