// The sound editor wired to the real core on the fakes, as a host would wire
// it, and played with the mouse and the keyboard: what the edits do to the
// sampler's bank and to the rendered sound, the preview and delete buttons,
// a take recorded through the indicator, and the screenshots of the dialog.

#include "UiTestSupport.h"
#include "core/CoreTestSupport.h"
#include "sound/VelmoraLayerEdit.h"
#include "ui/VelmoraRecordIndicator.h"
#include "ui/VelmoraSamplerWidget.h"
#include "ui/VelmoraSoundEditView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace coretest;

namespace {

// Frames per second, used to turn seconds into frame counts and to measure the frequency of
// rendered notes.
constexpr double kRate = 44100.0;
// The colour outlinePixels looks for in the waveform area.
const QColor kRowFill(77, 106, 133);
// The colour expected in the middle of the editor once the bank is empty.
const QColor kBackground(220, 220, 230);

// A plucked-looking sine for the pictures: decaying over its two seconds,
// looped over its middle half, starting an eighth in.
VelmoraSampleMemory pluck(double frequency, const QString& name)
{
    VelmoraSampleMemory m = sineSample(frequency);
    const int frames = int(m.frames.size());
    for (int i = 0; i < frames; ++i) {
        // The gain falls from 1 at the first frame to about 0.37 halfway and 0.14 at the end. The
        // factor -2.0 makes the division a floating-point one; with integers the exponent would be
        // 0 for most frames.
        const float g = float(std::exp(-2.0 * i / frames));
        m.frames[size_t(i)].first *= g;
        m.frames[size_t(i)].second *= g;
    }
    // The first number is the loop mode, 1 being Forward. With 88200 frames the loop runs from
    // 22050 to 66150 and the start is at 11025.
    m.loop = {1, frames / 4, frames * 3 / 4};
    m.start = frames / 8;
    m.name = name;
    return m;
}

// The dialog and the core, wired as a host would: by string where the core
// has a slot of the signal's name or shape, by lambda for its plain setters.
struct EditorRig {
    EditorRig()
    {
        VelmoraCore* c = r.core.get();
        // String connections are matched at run time, so a misspelt signature compiles and fails
        // here. The check reports both names, where otherwise a later test would just see nothing
        // happen.
        auto wire = [](const QObject* s, const char* sig, const QObject* d, const char* slot) {
            EXPECT_TRUE(QObject::connect(s, sig, d, slot)) << sig << " -> " << slot;
        };
        // This line and the next form the edit loop: the editor's change goes to the core's bank,
        // and the core's view of the bank comes back to be drawn.
        wire(&dlg, SIGNAL(SendLayerUpdate(VelmoraLayerView)), c, SLOT(setLayerView(VelmoraLayerView)));
        wire(c, SIGNAL(SendLayerView(VelmoraLayerView)), &dlg, SLOT(getLayerView(VelmoraLayerView)));
        wire(&dlg, SIGNAL(PreviewPlay(int)), c, SLOT(PreviewPlay(int)));
        wire(&dlg, SIGNAL(PreviewStop()), c, SLOT(PreviewStop()));
        wire(&dlg, SIGNAL(DeleteSample(int)), c, SLOT(FlushSelected(int)));
        wire(&dlg, SIGNAL(startRecord()), c, SLOT(StartRecord()));
        wire(&dlg, SIGNAL(stopRecord()), c, SLOT(EndRecord()));
        wire(&dlg, SIGNAL(flushMemory()), c, SLOT(FlushMemory()));
        wire(c, SIGNAL(ResetScroll()), &dlg, SLOT(resetScrollIndex()));
        wire(c, SIGNAL(RecEnded()), &dlg, SLOT(RecordEnded()));
        wire(c, SIGNAL(sendSamplerMessage(QString)), &dlg, SLOT(setSamplerMessage(QString)));
        // After the mode is set, the core is asked for its view, so that the editor shows the rows
        // in the new mode.
        QObject::connect(&dlg, &VelmoraSoundEditView::SendSamplerMode, c, [c](int m) {
            c->setSamplerMode(m);
            c->getLayerView();
        });
        QObject::connect(&dlg, &VelmoraSoundEditView::SendEnvelopeAttack, c,
                         [c](int a) { c->setSamplerEnvelopeAttack(a); });
        QObject::connect(&dlg, &VelmoraSoundEditView::SendEnvelopeRelease, c,
                         [c](int v) { c->setSamplerEnvelopeRelease(v); });
        QObject::connect(&dlg, &VelmoraSoundEditView::SendReverbAmount, c,
                         [c](float m) { c->setSamplerReverbAmount(m); });
        // Connected after the core's own slot. Direct connections run in the order they were made,
        // so the core has taken an edit by the time it is recorded here.
        QObject::connect(&dlg, &VelmoraSoundEditView::SendLayerUpdate, &dlg,
                         [this](VelmoraLayerView v) { updates.push_back(v); });
        QObject::connect(c, &VelmoraCore::sendSamplerMessage, &dlg, [this](QString t) { messages << t; });

        w = dlg.findChild<VelmoraSamplerWidget*>("samplerwidget");
        indicator = dlg.findChild<VelmoraRecordIndicator*>("recIndicator");
        message = dlg.findChild<QLabel*>("sampletMSG");
        modeBox = dlg.findChild<QComboBox*>("samplerModeBox");
        // Shown and laid out before a test asks for zones, because those are computed from the
        // widget's current width and height.
        dlg.show();
        QApplication::processEvents();
    }

    // A pitched bank of these samples, shown in the editor.
    void loadBank(const std::vector<VelmoraSampleMemory>& samples)
    {
        // The old samples go first and the mode is set before the new ones are added. The view is
        // fetched after the additions, so its rows match the bank that the tests then edit.
        r.core->FlushMemory();
        r.core->setSamplerMode(VelmoraSamplerModePitched);
        for (const VelmoraSampleMemory& s : samples)
            r.audio().AddSampleMemory(s, true);
        r.render(256);
        r.core->getLayerView();
        // Grabbing paints the widget at once, without waiting for a paint event.
        w->grab();
        // Emptied last, so the tests count the sends of their own edits from zero.
        updates.clear();
    }
    void loadSine()
    {
        VelmoraSampleMemory s = sineSample(440.0);
        // MIDI note 69 is the A at 440 Hz, the pitch of the sine, so playing note 69 should sound
        // the sample at its own frequency.
        s.note = 69;
        loadBank({s});
    }

    // Counts the rows the editor shows, not the samples in the bank, so a test can tell whether
    // the view has followed the core.
    int rows() const { return int(w->currentView().entries.size()); }
    // The positions come from the widget's own layout function, which spares the tests fixed pixel
    // values. A slot is a visible position: with the list scrolled by 1, slot 1 holds row 2.
    SamplerSlotZones zones(int slot) const { return VelmoraSamplerWidget::slotZones(w->width(), w->height(), rows(), slot); }
    double editorWidth() const { return VelmoraSamplerWidget::editorWidth(w->width()); }

    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(w, b, {}, p); }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(w, b, {}, p); }
    // Moves arrive while the button is held (no mouse tracking).
    void moveTo(QPoint p)
    {
        // A move has no button of its own, so the first button argument is empty and the held left
        // button goes into the second.
        QMouseEvent e(QEvent::MouseMove, QPointF(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // The pointer passes through the halfway point, so a drag contains two moves. Tests that
    // expect one send per drag thereby check that the moves alone send nothing.
    void drag(QPoint from, QPoint to)
    {
        press(from);
        moveTo((from + to) / 2);
        moveTo(to);
        release(to);
    }
    void click(QPoint p) { QTest::mouseClick(w, Qt::LeftButton, {}, p); }
    void select(int slot) { click(zones(slot).name.center() + QPoint(0, 3)); }
    // The height is that of the first slot's waveform. The x may lie far outside the widget, which
    // the tests use to drag markers against their limits.
    QPoint onWave(int x) const { return QPoint(x, zones(0).waveCentre); }

    // Returned by value, so the caller holds a snapshot; call it again after an edit to see the
    // new state.
    VelmoraSampleMemory sample(int i = 0) { return r.audio().getSampleMemory(i); }

    // Holds a note for `frames` frames and returns the output; then releases
    // it and lets the release die away.
    std::vector<float> holdNote(int note, unsigned frames)
    {
        // Only the held part is returned. The second rendered after the release keeps the tail of
        // this note out of the next measurement.
        r.core->MidiPlay(0, note, 100);
        const std::vector<float> out = r.render(frames);
        r.core->MidiStop(0, note, 0);
        r.render(unsigned(kRate));
        return out;
    }
    double noteFrequency(int note) { return zeroCrossingFrequency(holdNote(note, 32768), kRate); }
    // The level is taken from index 4096 on, which leaves out the start of the note.
    double noteLevel(int note) { return rms(holdNote(note, 16384), 4096); }

    // Pixels of the selected row's outline colour in slot `slot`'s waveform.
    int outlinePixels(int slot)
    {
        // The colour must match exactly, so pixels blended at the edge of a line do not count. The
        // tests therefore ask for more than some number of pixels, not for an exact count.
        const QImage img = w->grab().toImage();
        const QRect a = zones(slot).waveform;
        int n = 0;
        for (int y = a.top(); y <= a.bottom(); ++y)
            for (int x = a.left(); x <= a.right(); ++x)
                n += img.pixelColor(x, y) == kRowFill ? 1 : 0;
        return n;
    }

    // Declared before the dialog, so the core is built first and outlives the dialog wired to it.
    CoreRig r;
    VelmoraSoundEditView dlg;
    VelmoraSamplerWidget* w = nullptr;
    VelmoraRecordIndicator* indicator = nullptr;
    QLabel* message = nullptr;
    QComboBox* modeBox = nullptr;
    // The views sent by the editor since the last loadBank, in order.
    std::vector<VelmoraLayerView> updates;
    QStringList messages;
};

// Interleaved 16-bit frames: `silence` seconds of nothing, then a sine.
std::vector<int16_t> tone(double silence, double seconds, double frequency)
{
    // For 0.3 s of silence and 1 s of sound, quiet is 13230 and n is 57330 frames.
    const size_t quiet = size_t(silence * kRate);
    const size_t n = quiet + size_t(seconds * kRate);
    // Two values per frame, set to zero at once, so the loop can begin after the silence. The peak
    // of 12000 stays well inside the 16-bit range.
    std::vector<int16_t> v(n * 2, 0);
    for (size_t i = quiet; i < n; ++i) {
        const int16_t s = int16_t(std::lrint(12000.0 * std::sin(2.0 * M_PI * frequency * double(i) / kRate)));
        v[2 * i] = s;
        v[2 * i + 1] = s;
    }
    return v;
}

// Delivers the take in buffers of 512 stereo frames, as an input device would. 57330 frames make
// 111 full buffers and one of 498. Both the buffer size and the length are even numbers of values,
// so a left and right pair is not split.
void pushAll(vplat::FakeAudioInput& in, const std::vector<int16_t>& frames)
{
    const size_t perBuffer = 512 * 2;
    for (size_t at = 0; at < frames.size(); at += perBuffer) {
        const size_t n = std::min(perBuffer, frames.size() - at);
        // push takes bytes, not values. A failed ASSERT leaves this helper but not the test that
        // called it.
        ASSERT_TRUE(in.push(frames.data() + at, unsigned(n * sizeof(int16_t))));
    }
}

} // namespace

TEST(SoundEditCore, PitchDragRetunesTheHeldNote)
{
    EditorRig e;
    e.loadSine();
    ASSERT_EQ(e.rows(), 1);
    // Read before the edit; the expected pitch is derived from this value, not from a fixed
    // number.
    const double base = e.sample().baseFrequency;
    const double before = e.noteFrequency(69);
    EXPECT_NEAR(before, 440.0, 1.0);

    e.select(0);
    EXPECT_TRUE(e.updates.empty()) << "selecting sends nothing";
    const QPoint p = e.zones(0).pitch.center();
    // Up raises the value: 150 px add 10 Hz, or 1 Hz for 15 px.
    e.drag(p, p - QPoint(0, 150));
    ASSERT_EQ(e.updates.size(), 1u) << "one send per completed drag";
    // The edit travels without its waveform overviews, so the picture checked at the end must come
    // from what the editor kept or was sent back.
    EXPECT_TRUE(e.updates[0].overviews.empty());
    EXPECT_DOUBLE_EQ(e.sample().baseFrequency, base + 10.0);
    // A higher base frequency makes the same note sound lower, as the sample is taken to be higher
    // than before. From a base of 440 to 450 the note falls to 440/450, about 0.978 of its old
    // frequency.
    EXPECT_NEAR(e.noteFrequency(69) / before, base / (base + 10.0), 0.002);
    EXPECT_GT(e.outlinePixels(0), 200) << "the waveform is still drawn";
}

TEST(SoundEditCore, ManualModeNoteDraggedUpSoundsAndTheOldOneIsSilent)
{
    EditorRig e;
    e.loadSine();
    // Index 1 is Manual. The change runs through SendSamplerMode to the core, and the view the
    // core sends back is checked below.
    e.modeBox->setCurrentIndex(1);
    EXPECT_EQ(e.r.audio().getSamplerMode(), VelmoraSamplerModeOneShot);
    EXPECT_EQ(e.w->currentView().mode, VelmoraSamplerModeOneShot) << "the view came back in the new mode";
    EXPECT_GT(e.noteLevel(69), 0.01);
    // In this mode the sample answers to its own note, so 71 is silent while the sample sits on
    // 69.
    EXPECT_LT(e.noteLevel(71), 1e-5);

    e.select(0);
    const QPoint p = e.zones(0).pitch.center();
    // 30 px up raise the note by two, from 69 to 71, which is 15 px for each semitone.
    e.drag(p, p - QPoint(0, 30));
    EXPECT_EQ(e.sample().note, 71);
    EXPECT_EQ(e.updates.size(), 1u);
    EXPECT_GT(e.noteLevel(71), 0.01);
    EXPECT_LT(e.noteLevel(69), 1e-5);
}

TEST(SoundEditCore, VolumeDraggedToZeroSilencesTheSample)
{
    EditorRig e;
    e.loadSine();
    EXPECT_GT(e.noteLevel(69), 0.01);
    e.select(0);
    const QPoint p = e.zones(0).volume.center();
    // Far more than the way to zero, so this also checks that the volume stops at exactly 0 and
    // does not go negative.
    e.drag(p, p + QPoint(0, 1000));
    EXPECT_EQ(e.sample().volume, 0.0f);
    EXPECT_EQ(e.updates.size(), 1u);
    EXPECT_LT(e.noteLevel(69), 1e-6);

    // Back up past the top stops at full volume.
    e.drag(p, p - QPoint(0, 5000));
    EXPECT_EQ(e.sample().volume, 1.0f);
    EXPECT_GT(e.noteLevel(69), 0.01);
}

TEST(SoundEditCore, LoopNoneEndsWithTheSampleAndForwardSoundsOn)
{
    EditorRig e;
    e.loadSine();
    e.select(0);
    const QPoint loop = e.zones(0).loop.center();
    // The loop starts as Forward. Three presses lead to None and a fourth returns to Forward, so
    // the button runs through a cycle of four.
    ASSERT_EQ(e.sample().loop.loop, 1);
    for (int k = 0; k < 3; ++k)
        e.click(loop);
    EXPECT_EQ(e.sample().loop.loop, 0);
    EXPECT_EQ(e.updates.size(), 3u) << "one send per loop press";
    for (const VelmoraLayerView& v : e.updates)
        EXPECT_TRUE(v.overviews.empty());

    // The two-second sample, held for 2.5 s.
    const unsigned held = unsigned(2.5 * kRate);
    // The level is measured from 2.2 s, after the two-second sample has ended and while the note
    // is still held. Sound found there can only come from the loop.
    const size_t late = size_t(2.2 * kRate);
    EXPECT_LT(rms(e.holdNote(69, held), late), 1e-5) << "None: over with the sample";
    e.click(loop);
    EXPECT_EQ(e.sample().loop.loop, 1);
    EXPECT_GT(rms(e.holdNote(69, held), late), 0.01) << "Forward: sounds on";
    EXPECT_GT(e.outlinePixels(0), 200);
}

TEST(SoundEditCore, MarkersMoveEightTimesAsFarWithShiftAndStayInTheSample)
{
    EditorRig e;
    e.loadSine();
    const int frames = int(e.sample().frames.size());
    // A fresh loop ends one past the last frame, whereas a dragged end stops at the last frame
    // itself, which is why last is kept apart.
    ASSERT_EQ(e.sample().loop.loopEnd, frames);
    const int last = frames - 1;
    e.select(0);
    // The drag distances and marker positions below are relative to this width.
    const int W = int(e.editorWidth());
    auto loop = [&] { return e.sample().loop; };

    // At the left end A and Start tie, and A takes it.
    uitest::clearLog();
    e.drag(e.onWave(1), e.onWave(31));
    EXPECT_TRUE(uitest::hasLine("setting loopA"));
    EXPECT_EQ(loop().loopStart, 1000) << "500 frames per 15 px";
    // The editor follows Shift through its key events, and the mouse events sent here carry no
    // modifiers. The key must therefore go down before the drag and come up after it.
    QTest::keyPress(e.w, Qt::Key_Shift);
    EXPECT_TRUE(e.w->isShiftHeld());
    // A now lies at frame 1000 while Start is still at 0, so this press finds A. 30 px with Shift
    // add 8000 frames, giving 9000.
    e.drag(e.onWave(4), e.onWave(34));
    QTest::keyRelease(e.w, Qt::Key_Shift);
    EXPECT_FALSE(e.w->isShiftHeld());
    EXPECT_EQ(loop().loopStart, 9000) << "4000 frames per 15 px with Shift";
    EXPECT_EQ(e.updates.size(), 2u);

    // A press and target position, the marker the log should name, and the three marker positions
    // expected after the drag.
    struct Case {
        const char* what;
        int pressX, toX;
        bool shift;
        const char* log;
        int loopStart, loopEnd, start;
    };
    // The cases build on each other: each starts from the positions the one before left, so they
    // cannot be reordered. The first moves B by 300 px, or 20 steps of 500, which makes 10000
    // frames. With B at 9100, A dragged far right may go no further than 9000, where it already
    // is.
    const std::vector<Case> cases = {
        {"B left by 300 px", W - 1, W - 301, false, "setting loopB", 9000, frames - 10000, 0},
        {"B far right, stops at the last frame", W * (frames - 10000) / frames, W + 1000, true, "setting loopB", 9000,
         last, 0},
        {"B far left, stops 100 after A", W - 1, -1000, true, "setting loopB", 9000, 9100, 0},
        {"Start right by 15 px", 0, 15, false, "setting start", 9000, 9100, 500},
        {"Start far right, stops at the last frame", 1, W + 1000, true, "setting start", 9000, 9100, last},
        {"Start far left, stops at 0", W - 1, -1000, true, "setting start", 9000, 9100, 0},
        {"A far right, stops 100 before B", W * 9000 / frames + 1, W + 1000, true, "setting loopA", 9000, 9100, 0},
        {"A far left, stops at 0", W * 9000 / frames + 1, -1000, true, "setting loopA", 0, 9100, 0},
    };
    for (const Case& c : cases) {
        uitest::clearLog();
        const size_t sent = e.updates.size();
        if (c.shift)
            QTest::keyPress(e.w, Qt::Key_Shift);
        e.drag(e.onWave(c.pressX), e.onWave(c.toX));
        if (c.shift)
            QTest::keyRelease(e.w, Qt::Key_Shift);
        EXPECT_TRUE(uitest::hasLine(c.log)) << c.what;
        // One send is expected even when a limit kept the marker where it was.
        EXPECT_EQ(e.updates.size(), sent + 1) << c.what;
        EXPECT_EQ(loop().loopStart, c.loopStart) << c.what;
        EXPECT_EQ(loop().loopEnd, c.loopEnd) << c.what;
        // Start is checked on each case too, to show that moving A or B leaves it alone.
        EXPECT_EQ(e.sample().start, c.start) << c.what;
    }
    EXPECT_GT(e.outlinePixels(0), 200);
}

TEST(SoundEditCore, PreviewSoundsUntilTheReleaseAndDeleteEmptiesTheBank)
{
    EditorRig e;
    e.loadSine();
    const QPoint preview = e.zones(0).preview.center();
    // Pressed and held without a release, so the rendered sound is that of the held button.
    e.press(preview);
    EXPECT_GT(rms(e.r.render(8192), 1024), 0.01) << "the preview sounds while held";
    EXPECT_EQ(e.w->getSelectedRow(), -1) << "the button does not select";
    e.release(preview);
    // Gives the sound time to die away before silence is measured.
    e.r.render(4096);
    EXPECT_LT(rms(e.r.render(4096)), 1e-6) << "and stops at the release";

    e.click(e.zones(0).remove.center());
    EXPECT_EQ(e.r.audio().getSampleAmount(), 0);
    EXPECT_EQ(e.rows(), 0);
    const QImage img = e.w->grab().toImage();
    // The middle of the widget shows plain background, so no row is left on the picture.
    EXPECT_EQ(img.pixelColor(e.w->width() / 2, e.w->height() / 2), kBackground) << "no rows drawn";
}

TEST(SoundEditCore, TakesRecordedThroughTheIndicator)
{
    EditorRig e;
    // Without a running input the takes pushed below would go nowhere.
    ASSERT_TRUE(e.r.in->isStarted());
    QPushButton* fresh = e.dlg.findChild<QPushButton*>("flushMemButton");
    // The "New" button empties the bank, so the take recorded next is the single row.
    QTest::mouseClick(fresh, Qt::LeftButton);
    EXPECT_EQ(e.r.audio().getSampleAmount(), 0);
    EXPECT_EQ(e.rows(), 0);

    const int iw = e.indicator->width();
    const int ih = e.indicator->height();
    // The zones are computed from the indicator's current size, as the layout decides its height.
    const QPoint record = VelmoraRecordIndicator::recordZone(iw, ih).center();
    const QPoint stop = VelmoraRecordIndicator::stopZone(iw, ih).center();
    QTest::mouseClick(e.indicator, Qt::LeftButton, {}, record);
    EXPECT_TRUE(e.indicator->isRecording());
    EXPECT_EQ(e.message->text(), "Recording sample...");
    // The audio goes in between the two clicks, because the core records from the first and builds
    // the sample at the second.
    pushAll(*e.r.in, tone(0.3, 1.0, 440.0));
    QTest::mouseClick(e.indicator, Qt::LeftButton, {}, stop);
    EXPECT_FALSE(e.indicator->isRecording());
    ASSERT_EQ(e.rows(), 1) << "the take is a new row";
    EXPECT_EQ(e.r.audio().getSampleAmount(), 1);
    // last() below needs at least one entry, so the test stops here if no message came.
    ASSERT_FALSE(e.messages.isEmpty());
    EXPECT_EQ(e.message->text(), e.messages.last());
    EXPECT_TRUE(e.message->text().startsWith("New Sample: ")) << e.message->text().toStdString();

    // A recording that reaches the limit ends in the core, and the indicator
    // turns idle through RecEnded; its blink timer keeps ticking.
    QTest::mouseClick(e.indicator, Qt::LeftButton, {}, record);
    ASSERT_TRUE(e.indicator->isRecording());
    // The signal record is cleared after the start, so that the count belongs to this recording.
    e.r.sig->clear();
    // 12.5 s run past the limit. The buffers left over after the end must not bring a second
    // RecEnded.
    pushAll(*e.r.in, tone(0.0, 12.5, 330.0));
    EXPECT_EQ(e.r.sig->count("RecEnded"), 1);
    // Stop was not clicked this time, so the idle state can only have come through the core's
    // signal.
    EXPECT_FALSE(e.indicator->isRecording());
    EXPECT_TRUE(e.indicator->findChild<QTimer*>()->isActive());
}

TEST(SoundEditCore, DialogScreenshotsWithOneAndSixSamples)
{
    EditorRig e;
    e.dlg.setLoadSoundName("Instrument: Plucks");
    e.dlg.setSamplerMessage("New Sample: 2000 msecs. Frequency estimate: 441 Hz");
    e.loadBank({pluck(220.0, "1 Pluck A3")});
    e.select(0);
    QApplication::processEvents();
    EXPECT_TRUE(uitest::saveScreenshot(e.dlg, "sound-editor-1-sample"));

    std::vector<VelmoraSampleMemory> six;
    // Names and frequencies are paired by index, so both lists must keep the same order and
    // length.
    const char* names[] = {"1 Pluck A2", "2 Pluck E3", "3 Pluck A3", "4 Pluck C#4", "5 Pluck E4", "6 Pluck A4"};
    const double hz[] = {110.0, 164.8, 220.0, 277.2, 329.6, 440.0};
    for (int i = 0; i < 6; ++i)
        six.push_back(pluck(hz[i], names[i]));
    e.loadBank(six);
    // Scrolled by one row, the second slot shows row 2, and that row, not the slot number, is what
    // the selection reports.
    e.w->setScroll(1);
    e.select(1);
    EXPECT_EQ(e.w->getSelectedRow(), 2);
    QApplication::processEvents();
    EXPECT_TRUE(uitest::saveScreenshot(e.dlg, "sound-editor-6-samples"));
}
