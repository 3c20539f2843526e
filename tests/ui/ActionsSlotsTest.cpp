// The window's slots that no control reaches, called by name as the meta-
// object offers them, through the real core on the fakes: the sampler
// forwards heard in the rendered output, the questions before samples go
// (answered from a timer, never left waiting), the version boxes, the
// sensor-node editor and the node it sends, the editors' forwards, the
// reconnect button, and the slots that must do nothing.

#include "ControlsTestSupport.h"

#include "ui/AboutDialog.h"
#include "ui/AnalyzeDialog.h"
#include "ui/AnalyzeWidget.h"
#include "ui/VelmoraNodeView.h"
#include "ui/VelmoraSamplerWidget.h"
#include "ui/VelmoraSoundEditView.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QSlider>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace controlstest;

namespace {

// What a message box showed when it was answered.
struct SeenBox {
    // Filled by BoxAnswerer just before it clicks, so a test can check the box after the slot has
    // returned and the box has closed.
    QString text;
    QString informative;
    QMessageBox::StandardButtons buttons;
    // Stays NoButton when the box names no default, so a missing default differs from a default of
    // No.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool parentless = false;
    bool modal = false;
};

// Answers every message box that comes up while it lives, from a zero-delay
// timer that runs inside the box's own event loop; the first box is saved
// as a screenshot when a name is given.
class BoxAnswerer {
public:
    // Build it before calling the slot that asks. A modal box keeps the slot from returning until
    // it is answered, so nothing after the call could do it.
    explicit BoxAnswerer(QMessageBox::StandardButton answer, QString shot = {})
        : answer_(answer), shot_(std::move(shot))
    {
        // With interval 0 the timer fires on each turn of whichever event loop is running, the
        // box's nested one included.
        timer_.setInterval(0);
        // The lambda uses the raw this pointer. That holds because timer_ is a member: the
        // connection ends with the timer, and so with this object.
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    // One entry for each answered box, in order. Tests read its size as the number of questions
    // asked, and an empty vector means that none came up.
    std::vector<SeenBox> seen;

private:
    void poll()
    {
        // Searching the top-level widgets also finds boxes without a parent, which a search below
        // the main window would miss.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            // Its picture once it is on screen (the offscreen platform
            // exposes it within a few turns).
            if (!(box->windowHandle() && box->windowHandle()->isExposed()) && ++waits_ < 200)
                continue;
            // Reached when the box is exposed, or at the 200th poll that found it unexposed: 199
            // polls skip it, the next goes on. A box that never gets exposed is therefore still
            // answered and the test does not hang.
            SeenBox s;
            s.text = box->text();
            s.informative = box->informativeText();
            s.buttons = box->standardButtons();
            // defaultButton() gives a button pointer that can be null; standardButton() turns it
            // back into the enum value that the tests compare.
            s.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
            s.parentless = box->parentWidget() == nullptr;
            s.modal = box->isModal();
            // The picture has to be taken before the click, which closes the box. The test for an
            // empty list comes before the push below, or the first box would never count as the
            // first.
            if (!shot_.isEmpty() && seen.empty())
                uitest::saveScreenshot(*box, shot_);
            seen.push_back(s);
            // A box without the wanted button gives null here. Its first button is clicked
            // instead, so the box still closes and the test fails on its checks rather than
            // waiting forever.
            QAbstractButton* b = box->button(answer_);
            if (!b)
                b = box->buttons().value(0);
            b->click();
        }
    }

    QMessageBox::StandardButton answer_;
    QString shot_;
    QTimer timer_;
    // Counts unexposed polls over the whole life of the answerer and is not reset between boxes.
    int waits_ = 0;
};

// Calls a slot of the window by name, as the meta-object does.
template <class... Args>
void call(WindowRig& r, const char* slot, Args... args)
{
    // The lookup goes by name and argument types, so each Q_ARG type must match the slot's
    // signature; a mismatch gives false and the slot's name is printed. The direct connection runs
    // the slot before returning, so callers can check its effects at once. A failed assertion
    // leaves this helper, not the test that called it.
    ASSERT_TRUE(QMetaObject::invokeMethod(r.window.get(), slot, Qt::DirectConnection, args...)) << slot;
}

VelmoraAudioEngine& audio(WindowRig& r) { return *r.core().getAudioEngine(); }

// An empty bank, then looped sines named "low" (220 Hz) and "high" (440 Hz).
void twoSamples(WindowRig& r)
{
    // Empties the bank through the core, not through the window's asking slot, so no box has to be
    // answered. "low" then takes row 0 and "high" row 1, which the tests below rely on.
    r.core().FlushMemory();
    addSample(r, 220, "low");
    addSample(r, 440, "high");
}

const QString kProceed = "Are you sure to proceed?";

// A record's array, kept alive by the record's copies.
std::shared_ptr<const double[]> sharedArray(const std::vector<double>& values)
{
    // The array form of shared_ptr frees with delete[]. Views keep a raw pointer from get() next
    // to this owner, and that pointer stays valid as long as one copy of the owner lives.
    std::shared_ptr<double[]> a(new double[values.size()]);
    for (size_t i = 0; i < values.size(); ++i)
        a[i] = values[i];
    return a;
}

} // namespace

TEST(ActionsSampler, ModeLayerViewPreviewAndRecordForwards)
{
    WindowRig r;
    twoSamples(r);
    std::vector<VelmoraLayerView> views;
    int recEnded = 0;
    // Each view is kept, so the tests below can check both how many were sent and what the latest
    // one holds.
    QObject::connect(&r.core(), &VelmoraCore::SendLayerView, [&](VelmoraLayerView v) { views.push_back(v); });
    QObject::connect(&r.core(), &VelmoraCore::RecEnded, [&] { ++recEnded; });

    call(r, "ProcessSamplerMode", Q_ARG(int, 1));
    EXPECT_EQ(audio(r).getSamplerMode(), VelmoraSamplerModeOneShot);
    ASSERT_EQ(views.size(), 1u) << "the mode change shows the layer view";
    EXPECT_EQ(views.back().mode, VelmoraSamplerModeOneShot);
    call(r, "ProcessSamplerMode", Q_ARG(int, 0));
    EXPECT_EQ(audio(r).getSamplerMode(), VelmoraSamplerModePitched);
    call(r, "UpdateLayerView");
    // Two mode changes and the explicit update have sent one view each, which makes three.
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views.back().names, QStringList({"low", "high"}));

    // This block is dropped; the silence is measured on the one after it.
    render(r, 4096);
    EXPECT_LT(coretest::rms(render(r, 4096)), 1e-6) << "silent before the preview";
    // The preview takes a sample's id, not its row, so the id comes from the view. Index 1 is
    // "high" in the names checked above.
    const int highId = views.back().ids.at(1);
    call(r, "ProcessPreviewPlay", Q_ARG(int, highId));
    const std::vector<float> heard = render(r, 16384);
    EXPECT_GT(coretest::rms(heard, 2048), 0.01) << "the preview sounds";
    // The tolerance of 10 Hz shuts out the 220 Hz of "low", so a preview of the wrong sample fails
    // here.
    EXPECT_NEAR(coretest::zeroCrossingFrequency(heard, 44100.0), 440.0, 10.0) << "the chosen sample";
    call(r, "ProcessPreviewStop");
    // The output right after the stop may still carry the end of the sound, so it is dropped and
    // the next block is the one that must be silent.
    render(r, 8192);
    EXPECT_LT(coretest::rms(render(r, 4096)), 1e-6) << "and stops";

    // No take was started in this test: the slot alone has to bring the end signal and, after the
    // three views so far, a fourth.
    call(r, "EndRecord");
    EXPECT_EQ(recEnded, 1);
    EXPECT_EQ(views.size(), 4u) << "a take's end shows the layer view";

    call(r, "ReadyRecSampler");
    EXPECT_EQ(audio(r).getSampleAmount(), 0) << "ready to record empties the bank";
    EXPECT_EQ(audio(r).getSamplerMode(), VelmoraSamplerModeOneShot);
    // The emptied bank must also have been announced: the last view sent has no entries left.
    EXPECT_TRUE(views.back().entries.empty());
}

// Each sampler setting is passed on and marks the bank unsaved, so
// removing every sample asks first: No keeps the bank, Yes empties it.
TEST(ActionsSampler, SettingsReachTheEngineAndFlushingThenAsks)
{
    // The name serves the failure trace, change calls the slot, and reached reads the setting back
    // from the engine. Both functions take the rig because each row gets a new one.
    struct Row {
        const char* slot;
        std::function<void(WindowRig&)> change;
        std::function<bool(WindowRig&)> reached;
    };
    const Row rows[] = {
        // The sampler steers its running mix itself and takes this amount
        // only until its next frame: what shows is the question it causes.
        {"setReverbAmount", [](WindowRig& r) { call(r, "setReverbAmount", Q_ARG(float, 0.25f)); },
         [](WindowRig&) { return true; }},
        {"PassEnvelopeAttack", [](WindowRig& r) { call(r, "PassEnvelopeAttack", Q_ARG(int, 333)); },
         [](WindowRig& r) { return audio(r).getEnvelopeParameters().attack == 333; }},
        {"PassEnvelopeRelease", [](WindowRig& r) { call(r, "PassEnvelopeRelease", Q_ARG(int, 444)); },
         [](WindowRig& r) { return audio(r).getEnvelopeParameters().release == 444; }},
    };
    // Set after the first question, so the screenshot is taken for the first row and later rows
    // pass an empty name.
    bool shot = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slot);
        // A new window for each row, so no setting or answer from an earlier row can be behind the
        // question.
        WindowRig r;
        twoSamples(r);
        row.change(r);
        EXPECT_TRUE(row.reached(r));
        {
            // The inner scope ends this answerer before the next one starts. Were both alive,
            // either timer could reach the box first and give the wrong answer.
            BoxAnswerer no(QMessageBox::No, shot ? QString() : QStringLiteral("actions_box_flush_memory"));
            shot = true;
            call(r, "FlushMemoryAsk");
            ASSERT_EQ(no.seen.size(), 1u);
            const SeenBox& b = no.seen.front();
            EXPECT_EQ(b.text, "Removing all currently loaded samples! The instrument can be reloaded if it's saved.");
            EXPECT_EQ(b.informative, kProceed);
            EXPECT_EQ(b.buttons, QMessageBox::Yes | QMessageBox::No);
            // With No as the default, pressing Enter without reading removes nothing.
            EXPECT_EQ(b.defaultButton, QMessageBox::No);
            EXPECT_TRUE(b.parentless);
            EXPECT_TRUE(b.modal);
        }
        EXPECT_EQ(sampleNames(r), QStringList({"low", "high"})) << "No keeps the bank";
        {
            BoxAnswerer yes(QMessageBox::Yes);
            call(r, "FlushMemoryAsk");
            EXPECT_EQ(yes.seen.size(), 1u) << "still unsaved: it asks again";
        }
        EXPECT_EQ(audio(r).getSampleAmount(), 0) << "Yes empties it";
    }
}

TEST(ActionsSampler, FlushingAnUnchangedBankAsksNothing)
{
    WindowRig r;
    // Without samples to begin with, the count of 0 after the flush would prove nothing.
    ASSERT_GT(audio(r).getSampleAmount(), 0) << "the instrument of the start";
    // Should a question come up after all, it gets answered and recorded, so the test fails on the
    // check below and does not hang.
    BoxAnswerer yes(QMessageBox::Yes);
    call(r, "FlushMemoryAsk");
    EXPECT_TRUE(yes.seen.empty());
    EXPECT_EQ(audio(r).getSampleAmount(), 0);
    render(r, 1024);
    // A count of 0 alone would not show whether a removed sample can still sound, so a note is
    // played and the output must stay silent.
    r.core().MidiPlay(0, 60, 127);
    EXPECT_LT(coretest::rms(render(r, 8192)), 1e-6) << "a note finds nothing to play";
}

TEST(ActionsSampler, RemovingOneSampleAsksWithItsName)
{
    struct Row {
        const char* slot;
        int row; // -1: the slot takes no argument
        const char* text;
        QMessageBox::StandardButton answer;
        // The names expected in the bank after the answer, in bank order.
        QStringList left;
        // Null for rows that need no picture; the others name the screenshot file.
        const char* shot;
    };
    const Row rows[] = {
        {"FlushPreviousAsk", -1, "Previous sample will be deleted!", QMessageBox::No, {"low", "high"},
         "actions_box_flush_previous"},
        {"FlushPreviousAsk", -1, "Previous sample will be deleted!", QMessageBox::Yes, {"low"}, nullptr},
        {"FlushMemorySelected", 0, "Sample 'low' will be deleted!", QMessageBox::No, {"low", "high"},
         "actions_box_flush_selected"},
        {"FlushMemorySelected", 0, "Sample 'low' will be deleted!", QMessageBox::Yes, {"high"}, nullptr},
        {"FlushMemorySelected", 1, "Sample 'high' will be deleted!", QMessageBox::Yes, {"low"}, nullptr},
        // A row the bank does not have: asked about, and nothing removed.
        {"FlushMemorySelected", 7, "Sample 'untitled' will be deleted!", QMessageBox::Yes, {"low", "high"},
         nullptr},
    };
    // One window serves all rows; twoSamples at the top of the loop refills the bank, so a
    // deletion in one row does not reach the next.
    WindowRig r;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.slot) + " " + std::to_string(row.row) + " " +
                     (row.answer == QMessageBox::Yes ? "Yes" : "No"));
        twoSamples(r);
        BoxAnswerer answerer(row.answer, row.shot ? QString::fromLatin1(row.shot) : QString());
        // The two slots take different arguments, and a call by name must pass exactly what the
        // slot declares, so -1 picks the call without one.
        if (row.row < 0)
            call(r, row.slot);
        else
            call(r, row.slot, Q_ARG(int, row.row));
        ASSERT_EQ(answerer.seen.size(), 1u);
        const SeenBox& b = answerer.seen.front();
        EXPECT_EQ(b.text, row.text);
        EXPECT_EQ(b.informative, kProceed);
        EXPECT_EQ(b.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(b.defaultButton, QMessageBox::No);
        EXPECT_TRUE(b.parentless && b.modal);
        // For row 7 the answer is Yes and both names must still be there, since the bank ends at
        // row 1.
        EXPECT_EQ(sampleNames(r), row.left);
    }
}

TEST(ActionsBoxes, VersionErrorAndVersionNumber)
{
    WindowRig r;
    {
        BoxAnswerer ok(QMessageBox::Ok, "actions_box_version_error");
        call(r, "ShowVersionError");
        ASSERT_EQ(ok.seen.size(), 1u);
        const SeenBox& b = ok.seen.front();
        EXPECT_EQ(b.text, "Version error");
        EXPECT_EQ(b.informative, "Version mismatch");
        EXPECT_EQ(b.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_TRUE(b.parentless && b.modal);
    }

    // The log is emptied first, so the line found below must come from this call.
    uitest::clearLog();
    call(r, "ShowDeviceVersionNumber", Q_ARG(int, 7));
    auto* about = r.dialog<AboutDialog>();
    // The texts of all labels are gathered, so the check does not depend on a label's object name,
    // and a failure prints everything the dialog showed.
    QStringList labels;
    for (QLabel* l : about->findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains("Version: 7")) << labels.join(" | ").toStdString();
    EXPECT_TRUE(uitest::hasLine("showing version number"));
    EXPECT_FALSE(about->isVisible()) << "the number alone does not open the dialog";
}

TEST(ActionsEditors, ForwardsFillTheSoundEditorAndTheAnalysis)
{
    WindowRig r;
    twoSamples(r);
    auto* editor = r.dialog<VelmoraSoundEditView>();
    VelmoraLayerView view = audio(r).getLayerView();
    // Set on the copy of the view alone. The box index 1 checked below must then come from the
    // view that was passed on, not from a question to the engine.
    view.mode = VelmoraSamplerModeOneShot;
    call(r, "ProcessLayerUpdate", Q_ARG(VelmoraLayerView, view));
    auto* samples = editor->findChild<VelmoraSamplerWidget*>("samplerwidget");
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->currentView().names, QStringList({"low", "high"}));
    EXPECT_EQ(editor->findChild<QComboBox*>("samplerModeBox")->currentIndex(), 1);

    VelmoraSamplerReverb reverb;
    reverb.mix = 0.5f; // the only field the editor shows
    // Differs from the mix on purpose: a slider fed from the wrong field would show 90, not 50.
    reverb.roomSize = 0.9f;
    call(r, "setReverbParameters", Q_ARG(VelmoraSamplerReverb, reverb));
    EXPECT_EQ(editor->findChild<QSlider*>("reverbSlider")->value(), 50);
    VelmoraEnvelope envelope;
    // Attack and release get different values, so a mix-up of the two sliders would show.
    envelope.attack = 300;
    envelope.release = 700;
    call(r, "setEnvelopeParameters", Q_ARG(VelmoraEnvelope, envelope));
    EXPECT_EQ(editor->findChild<QSlider*>("attackSlider")->value(), 300);
    EXPECT_EQ(editor->findChild<QSlider*>("releaseSlider")->value(), 700);

    // The analysis: each record fills its half of the plot, black before.
    auto* analysis = r.dialog<AnalyzeDialog>();
    auto* plot = analysis->findChild<AnalyzeWidget*>();
    ASSERT_TRUE(plot);
    // A fixed height of 400 puts the boundary between the halves at row 200, the row that the
    // pixel counts below use.
    plot->resize(500, 400);
    auto litPixels = [&](int top, int bottom) {
        // grab() renders the plot without showing its window, which has to stay closed until the
        // action below opens it.
        const QImage img = plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int lit = 0;
        // The bottom row is excluded, so (0, 200) and (200, 400) cover the picture without
        // overlap.
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < img.width(); ++x)
                lit += img.pixelColor(x, y) != Qt::black;
        return lit;
    };
    ASSERT_EQ(litPixels(0, 400), 0) << "nothing drawn before the records";

    // The magnitudes repeat 1, 2, 3. None is zero, so each drawn bin has some height, and the
    // largest, 3.0, matches the field set below.
    std::vector<double> bins(50);
    for (int i = 0; i < 50; ++i)
        bins[size_t(i)] = 1.0 + i % 3;
    AnalyzeDataView spectrum;
    spectrum.owner = sharedArray(bins);
    // The raw pointer leads into the array that owner holds. The two must travel together, or the
    // plot would read freed memory once this view is gone.
    spectrum.magnitudes = spectrum.owner.get();
    spectrum.count = 50;
    spectrum.peakBin = 4;
    spectrum.largest = 3.0;
    call(r, "SetAnalyzeData", Q_ARG(AnalyzeDataView, spectrum));
    EXPECT_GT(litPixels(200, 400), 0) << "the spectrum in the lower half";
    EXPECT_EQ(litPixels(0, 200), 0);

    RecordView take;
    take.owner = sharedArray({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0});
    take.values = take.owner.get();
    take.count = 10;
    take.onset = 3;
    // An index, not a count: the last of ten levels is 9.
    take.last = 9;
    call(r, "SetRecData", Q_ARG(RecordView, take));
    EXPECT_GT(litPixels(0, 200), 0) << "the take in the upper half";
    EXPECT_FALSE(analysis->isVisible()) << "the records alone do not open the window";

    call(r, "on_actionShow_Analyze_Window_triggered");
    EXPECT_TRUE(analysis->isVisible());
    // The window has to be exposed before the screenshot is taken.
    windowtest::showAndExpose(*analysis);
    uitest::saveScreenshot(*analysis, "actions_analysis_window");
}

TEST(ActionsNodeEditor, OpensOnlyForANodeOfTheState)
{
    WindowRig r;
    auto* editor = r.dialog<VelmoraNodeView>();
    // The outside numbers come first, while the editor is still hidden. Once node 5 has opened it,
    // isVisible() could no longer tell whether a wrong number was refused.
    for (int outside : {99, 24, -1}) {
        call(r, "OpenNodeView", Q_ARG(int, outside));
        EXPECT_FALSE(editor->isVisible()) << outside;
    }
    call(r, "OpenNodeView", Q_ARG(int, 5));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->findChild<QLabel*>("Sensorlabel")->text(), "Sensor 5");
    windowtest::showAndExpose(*editor);
    uitest::saveScreenshot(*editor, "actions_node_editor");
}

TEST(ActionsNodeEditor, UpdateNodeSendsTheChangedNode)
{
    WindowRig r;
    VelmoraSensorNode node = r.core().getNodeAt(2);
    // The slot expected at the end is written with type 0, so the test needs a note node to start
    // from.
    ASSERT_EQ(node.type, 0) << "a note node in the play mapping";
    // Picks a note that surely differs from the present one: 77, or 78 if it is 77 already. An
    // unchanged note would let the checks pass without any update.
    node.note = node.note == 77 ? 78 : 77;
    // Forgets what the window sent while starting, so the one mapping counted at the end belongs
    // to this update.
    r.clearDevice();
    call(r, "UpdateNode", Q_ARG(VelmoraSensorNode, node), Q_ARG(int, 2));
    EXPECT_EQ(r.core().getNodeAt(2).note, node.note);
    EXPECT_EQ(r.hand().nodes().at(2).note, node.note) << "the hand shows it";
    // Built from the core's state after the update, so this compares the device with the core over
    // the whole mapping.
    const std::vector<vplat::SimulatedDevice::Slot> expected = windowtest::gloveSlotsOf(r.core().getState());
    EXPECT_EQ(r.device.mapping, expected) << "the whole state reaches the device";
    // Checks slot 2 against the chosen note directly, without the helper that built the expected
    // mapping.
    EXPECT_EQ(r.device.mapping.at(2), (vplat::SimulatedDevice::Slot{0, uint8_t(node.note)}));
    EXPECT_EQ(mappingSends(r.device), 1);
}

TEST(ActionsConnection, ReconnectSearchesThePortsAgain)
{
    windowtest::WindowOptions o;
    // The window starts with no device, so the connection found later has to come from the search.
    o.device = false;
    WindowRig r(o);
    ASSERT_FALSE(r.core().isMidiConnected());
    r.plugDevice();
    // Drops the lines of the start, so an open found below was logged after the button's slot was
    // called.
    r.midi.clearLog();
    // At once, before the core's own once-a-second check could find it.
    call(r, "on_reConButton_clicked");
    EXPECT_TRUE(r.core().isMidiConnected()) << "the search finds the device plugged in since";
    bool opened = false;
    for (const std::string& line : r.midi.log())
        opened = opened || (line.find(" open ") != std::string::npos && line.find("Touch Board") != std::string::npos);
    EXPECT_TRUE(opened);
}

// The hidden connection buttons and the slots kept for views of other
// platforms send nothing, write nothing, show nothing and keep the bank.
TEST(ActionsConnection, SlotsWithoutEffectDoNothing)
{
    WindowRig r;
    twoSamples(r);
    // Lets timers and queued work of the start run out before the records are cleared; late sends
    // would otherwise look like effects of the slots.
    windowtest::processEventsFor(100);
    r.clearDevice();
    r.midi.clearSent();
    // Maps names to contents for what lies under the home folder, so a changed file fails the
    // comparison as well as a new or missing one.
    const QMap<QString, QByteArray> before = snapshot(r.home.root());
    auto shown = [] {
        QStringList out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                out << w->metaObject()->className();
        // Sorted because the order of the top-level widgets carries no meaning. Duplicates stay in
        // the list, so a second window of the same class is noticed.
        out.sort();
        return out;
    };
    const QStringList shownBefore = shown();

    // No box is expected. If one came up, it would be answered with No and counted, so the test
    // would fail instead of blocking.
    BoxAnswerer watcher(QMessageBox::No);
    for (const char* slot : {"on_bleButton_clicked", "on_disconButton_clicked", "UpdateView", "ProcessSoundSave",
                             "ProcessSoundSaveAs", "OpenSoundEdit", "OpenFileView", "OpenSettingsView",
                             "OpenSamplerView", "OpenPlayerView", "CloseFileView", "CloseSamplerView",
                             "ClosePlayerView", "CloseSettingsView"})
        call(r, slot);
    call(r, "setView", Q_ARG(int, 2));
    call(r, "UpdateBendUI", Q_ARG(VelmoraBendSettings, VelmoraBendSettings{}));
    r.window->BlePairing(nullptr);
    r.window->refreshScreenAndroid();
    // Gives queued or delayed effects the time to appear before the checks.
    windowtest::processEventsFor(100);

    EXPECT_TRUE(watcher.seen.empty());
    EXPECT_TRUE(r.device.received.empty());
    EXPECT_TRUE(r.midi.sent().empty());
    EXPECT_EQ(snapshot(r.home.root()), before);
    EXPECT_EQ(shown(), shownBefore);
    EXPECT_EQ(sampleNames(r), QStringList({"low", "high"}));
    EXPECT_TRUE(r.core().isMidiConnected()) << "the disconnect button leaves the device connected";
}
