// The window's file actions with its file dialogs replaced by scripted
// answers, through the real core on the fakes: samples imported in the
// order chosen, a style sheet read and painted, an instrument saved and
// loaded back, and dialogs cancelled or answered with files that are not
// there.

#include "ControlsTestSupport.h"

#include "ui/VelmoraNodeView.h"
#include "ui/VelmoraPatchView.h"
#include "ui/VelmoraSoundView.h"

#include <QPushButton>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <cstdint>
#include <vector>

using namespace controlstest;

namespace {

// One question the window asked.
struct Asked {
    QString kind; // "files", "open" or "save"
    QString title;
    QString start;
    QString filter;
    // True if the dialog's parent was the main window itself.
    bool fromWindow = false;
};

// Stands in for the platform's dialogs: records each question and answers
// the next scripted reply (nothing, as a cancel, when none is left).
struct ScriptedDialogs {
    // Puts three hooks into the window that capture this object, so it must stay in place and live
    // as long as actions are triggered. The tests create it after the rig and trigger nothing once
    // it is gone.
    explicit ScriptedDialogs(MainWindow& w)
    {
        auto ask = [this, &w](const char* kind, QWidget* parent, const QString& title, const QString& start,
                              const QString& filter) {
            // The question is recorded before the reply is looked up, so a cancelled dialog counts
            // as asked too.
            asked.push_back({kind, title, start, filter, parent == &w});
            return replies.isEmpty() ? QStringList() : replies.takeFirst();
        };
        w.fileDialogs.openFiles = [ask](QWidget* p, const QString& t, const QString& s, const QString& f) {
            return ask("files", p, t, s, f);
        };
        w.fileDialogs.openFile = [ask](QWidget* p, const QString& t, const QString& s, const QString& f) {
            // A single-file dialog takes the first name of its reply. For an empty reply value(0)
            // gives an empty string, which is also what Qt's own dialog returns on a cancel.
            return ask("open", p, t, s, f).value(0);
        };
        w.fileDialogs.saveFile = [ask](QWidget* p, const QString& t, const QString& s, const QString& f) {
            return ask("save", p, t, s, f).value(0);
        };
    }
    // One inner list for each question, in the order asked. It holds several files for an import
    // and one for the other dialogs.
    QList<QStringList> replies;
    std::vector<Asked> asked;
};

const QString kAudioFilter = "Audio files (*.wav *.aif *.WAV *.AIF *.aiff *.AIFF) ";
const QString kQssFilter = "QSS file (*.qss) ";
const QString kVl2Filter = "VLI2 file (*.vl2) ";

// The question asked: its kind, texts and start, from the window.
void expectAsked(const Asked& a, const char* kind, const char* title, const QString& filter, const QString& start)
{
    EXPECT_EQ(a.kind, kind);
    EXPECT_EQ(a.title, title);
    EXPECT_EQ(a.filter, filter);
    EXPECT_EQ(a.start, start);
    EXPECT_TRUE(a.fromWindow);
}

// Calls the window's slot by its name. The connection is direct, so the action and its dialog are
// finished when this returns; an unknown name fails the test.
void trigger(WindowRig& r, const char* action)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(r.window.get(), action, Qt::DirectConnection)) << action;
}

VelmoraAudioEngine& audio(WindowRig& r) { return *r.core().getAudioEngine(); }

// A mono 16-bit WAV of a half-second sine.
QByteArray sineWav(double hz)
{
    const int frames = 22050;
    QByteArray b;
    // Appends the bytes as they lie in memory. WAV fields are little-endian, so this needs a
    // little-endian host.
    auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    b.append("RIFF");
    // The RIFF size leaves out its own eight bytes: 36 bytes of header follow it, then two bytes
    // for each frame, 44136 in all.
    u32(36 + frames * 2);
    b.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1);
    u32(44100);
    // Bytes per second: 44100 frames of two bytes each. The next field is the size of one frame,
    // and then come the bits per sample.
    u32(44100 * 2);
    u16(2);
    u16(16);
    b.append("data");
    u32(frames * 2);
    for (int i = 0; i < frames; ++i)
        u16(uint16_t(int16_t(12000 * std::sin(2 * M_PI * hz * i / 44100.0))));
    return b;
}

// The window, the three dialogs beside it and what they hold now.
QStringList styleSheets(WindowRig& r)
{
    // The order is fixed, so two results can be compared entry by entry.
    return {r.window->styleSheet(), r.dialog<VelmoraPatchView>()->styleSheet(),
            r.dialog<VelmoraSoundView>()->styleSheet(), r.dialog<VelmoraNodeView>()->styleSheet()};
}

} // namespace

TEST(ActionsFiles, SamplesImportInTheChosenOrderAndTheNextImportStartsAtTheLast)
{
    WindowRig r;
    ScriptedDialogs dialogs(*r.window);
    const QString folder = r.home.root() + "/takes";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [name, hz] : {std::pair<const char*, double>{"a.wav", 220}, {"b.wav", 330}, {"c.wav", 440}})
        ASSERT_TRUE(writeFile(folder + "/" + name, sineWav(hz)));
    ASSERT_TRUE(writeFile(folder + "/broken.wav", "RIFF, but not much more"));
    // The window starts with samples already loaded. They are removed so that the numbers in the
    // names below begin at 0.
    r.core().FlushMemory();

    // The dialog's order, an undecodable file among them.
    dialogs.replies = {{folder + "/b.wav", folder + "/broken.wav", folder + "/a.wav", folder + "/c.wav"}};
    trigger(r, "on_actionLoad_Sample_triggered");
    // The undecodable file is left out and uses up no number: a.wav, third in the reply, becomes
    // 1.
    EXPECT_EQ(sampleNames(r), QStringList({"0 b.wav", "1 a.wav", "2 c.wav"}));

    const int first = audio(r).getLayerView().ids.at(0);
    r.core().PreviewPlay(first);
    // 16384 values at 44100 a second are about 0.37 seconds, so the half-second sample is still
    // sounding at the end.
    const std::vector<float> heard = render(r, 16384);
    // The three files lie 110 Hz apart, so a tolerance of 10 tells them from each other.
    EXPECT_NEAR(coretest::zeroCrossingFrequency(heard, 44100.0), 330.0, 10.0) << "b.wav sounds first";
    r.core().PreviewStop();

    // The only scripted reply is used up, so this dialog is answered as a cancel.
    trigger(r, "on_actionLoad_Sample_triggered"); // cancelled
    ASSERT_EQ(dialogs.asked.size(), 2u);
    expectAsked(dialogs.asked[0], "files", "Load Sample(s)", kAudioFilter,
                QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(dialogs.asked[1].start, folder + "/c.wav") << "the next import starts at the last file";
    EXPECT_EQ(audio(r).getSampleAmount(), 3) << "a cancelled import adds nothing";
}

// A value broken over two lines: run together, "#00ff00no-repeat" is no
// colour and the button keeps the built-in grey.
TEST(ActionsFiles, StyleSheetBrokenOverLinesPaintsTheButton)
{
    WindowRig r;
    ScriptedDialogs dialogs(*r.window);
    QPushButton* button = r.get<QPushButton>("keyboardButton");
    // Six pixels in is past the two-pixel border of the sheet below, so the probe reads the
    // background.
    const QPoint probe(6, button->height() / 2); // left of the text
    const QColor before = windowtest::pixelAt(*r.window, *button, probe);
    // If the button were green already, the check after the import would prove nothing.
    ASSERT_NE(before, QColor(0, 255, 0));

    const QString sheet = r.home.root() + "/green.qss";
    ASSERT_TRUE(writeFile(sheet, "QPushButton#keyboardButton { border: 2px solid black; background: #00ff00\r\nno-repeat; }\n"));
    dialogs.replies = {{sheet}};
    trigger(r, "on_actionImport_CSS_Stylesheet_triggered");
    // The new style is seen only after a repaint, so the event loop runs for a moment before the
    // pixel is read.
    windowtest::processEventsFor(50);
    EXPECT_EQ(windowtest::pixelAt(*r.window, *button, probe), QColor(0, 255, 0));
    // The text as applied: the line break inside the value stays, as a plain newline in place of
    // the file's CR LF, and the newline at the end is gone.
    const QString applied = "QPushButton#keyboardButton { border: 2px solid black; background: #00ff00\nno-repeat; }";
    EXPECT_EQ(styleSheets(r), QStringList({applied, applied, applied, applied}));
    uitest::saveScreenshot(*r.window, "actions_window_imported_style");

    trigger(r, "on_actionImport_CSS_Stylesheet_triggered"); // cancelled
    ASSERT_EQ(dialogs.asked.size(), 2u);
    expectAsked(dialogs.asked[0], "open", "Open Qt QSS Stylesheet", kQssFilter, "");
    EXPECT_EQ(dialogs.asked[1].start, sheet);
    EXPECT_EQ(styleSheets(r), QStringList({applied, applied, applied, applied})) << "a cancel keeps the sheet";
}

TEST(ActionsFiles, StyleSheetThatIsNotThereKeepsTheStyles)
{
    WindowRig r;
    ScriptedDialogs dialogs(*r.window);
    const QStringList before = styleSheets(r);
    ASSERT_FALSE(before.at(0).isEmpty()) << "the built-in sheet";
    const QString fifo = r.home.root() + "/pipe.qss";
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // A missing file, a named pipe and a folder. Opening a pipe that has no writer can block, so
    // the action has to turn it down without waiting on it.
    for (const QString& path : {r.home.root() + "/missing.qss", fifo, r.home.root()}) {
        SCOPED_TRACE(path.toStdString());
        uitest::clearLog();
        dialogs.replies = {{path}};
        trigger(r, "on_actionImport_CSS_Stylesheet_triggered");
        EXPECT_TRUE(uitest::hasLine("no file found"));
        EXPECT_EQ(styleSheets(r), before);
    }
    // No reply is left; this question is asked only to see where it starts.
    trigger(r, "on_actionImport_CSS_Stylesheet_triggered");
    EXPECT_EQ(dialogs.asked.back().start, "") << "a file not read is not remembered";
}

TEST(ActionsFiles, SavedInstrumentLoadsBack)
{
    WindowRig r;
    ScriptedDialogs dialogs(*r.window);
    r.core().FlushMemory();
    addSample(r, 220, "low");
    addSample(r, 440, "high");
    const QString path = r.home.root() + "/mine.vl2";
    dialogs.replies = {{path}};
    trigger(r, "on_actionSave_VLI2_triggered");
    ASSERT_TRUE(QFileInfo(path).isFile());
    EXPECT_GT(QFileInfo(path).size(), 100);

    // Emptied again, so the names and the sound checked below can only come from the saved file.
    r.core().FlushMemory();
    ASSERT_EQ(audio(r).getSampleAmount(), 0);
    dialogs.replies = {{path}};
    trigger(r, "on_actionLoad_VLI2_triggered");
    EXPECT_EQ(sampleNames(r), QStringList({"low", "high"}));
    // The second layer is "high", so 440 Hz shows that the sound came back under its own name and
    // place.
    r.core().PreviewPlay(audio(r).getLayerView().ids.at(1));
    EXPECT_NEAR(coretest::zeroCrossingFrequency(render(r, 16384), 44100.0), 440.0, 10.0) << "high sounds again";
    r.core().PreviewStop();

    trigger(r, "on_actionLoad_VLI2_triggered"); // cancelled
    ASSERT_EQ(dialogs.asked.size(), 3u);
    expectAsked(dialogs.asked[0], "save", "Save compressed patch", kVl2Filter, "");
    // The load starts where the save went.
    expectAsked(dialogs.asked[1], "open", "Load compressed patch", kVl2Filter, path);
    EXPECT_EQ(dialogs.asked[2].start, path) << "loading leaves the start where it was";
}

// Every file action cancelled: nothing loaded, saved, styled or logged as
// failed, and the next question starts where the last one did.
TEST(ActionsFiles, CancelledDialogsChangeNothing)
{
    WindowRig r;
    ScriptedDialogs dialogs(*r.window);
    // Lets the window finish its start-up events, so that they do not change the state or the log
    // after the state is recorded.
    windowtest::processEventsFor(100);
    const QStringList samples = sampleNames(r);
    // With no samples at the start, a cancel that cleared them would go unnoticed.
    ASSERT_FALSE(samples.isEmpty());
    const QStringList sheets = styleSheets(r);
    // Taken of the whole home folder, so a file written anywhere in it shows up.
    const QMap<QString, QByteArray> files = snapshot(r.home.root());
    uitest::clearLog();
    for (const char* action : {"on_actionLoad_Sample_triggered", "on_actionImport_CSS_Stylesheet_triggered",
                               "on_actionSave_VLI2_triggered", "on_actionLoad_VLI2_triggered"}) {
        SCOPED_TRACE(action);
        trigger(r, action);
        // Each action runs twice, because the check is that its second question starts where its
        // first did.
        trigger(r, action);
        // The size is unsigned, so taking 2 from a smaller one would wrap round to a huge index.
        ASSERT_GE(dialogs.asked.size(), 2u);
        EXPECT_EQ(dialogs.asked.back().start, dialogs.asked[dialogs.asked.size() - 2].start);
    }
    windowtest::processEventsFor(50);
    EXPECT_EQ(sampleNames(r), samples);
    EXPECT_EQ(styleSheets(r), sheets);
    EXPECT_EQ(snapshot(r.home.root()), files);
    EXPECT_EQ(uitest::countLines("failed to open file"), 0);
    EXPECT_EQ(uitest::countLines("loading"), 0) << uitest::log().join(" | ").toStdString();
    EXPECT_EQ(uitest::countLines("saving"), 0);
}
