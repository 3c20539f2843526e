// The sound editor dialog on its own: the form, the relays from its editor
// and indicator, the fill slots and the signals they echo, "New", and the
// layout of its controls.

#include "UiTestSupport.h"
#include "ui/VelmoraRecordIndicator.h"
#include "ui/VelmoraSamplerWidget.h"
#include "ui/VelmoraSoundEditView.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The name and type must both match. A failed lookup is reported with the name and the caller
// receives null.
template <typename T>
T* child(VelmoraSoundEditView& d, const char* name)
{
    T* w = d.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Builds a view with matching rows, overviews, names and ids, so that index i means the same
// sample in all four lists. The cast lets a test pass modes the enum does not name, such as 5 or
// -1.
VelmoraLayerView viewWithMode(int mode, int rows = 1)
{
    VelmoraLayerView v;
    v.valid = 1;
    v.mode = static_cast<VelmoraSamplerMode>(mode);
    for (int i = 0; i < rows; ++i) {
        VelmoraLayerMapRow e;
        e.id = i;
        // Forward loop from frame 100 to 900, inside the 1000 frames given below.
        e.loop = {1, 100, 900};
        v.entries.push_back(e);
        VelmoraLayerOverview o;
        o.points.assign(300, 0.25f);
        o.frameCount = 1000;
        v.overviews.push_back(o);
        v.names << QString("s%1").arg(i);
        v.ids.push_back(i);
    }
    return v;
}

} // namespace

TEST(SoundEditView, FormAndStartingState)
{
    VelmoraSoundEditView d;
    EXPECT_EQ(d.objectName(), "VelmoraSoundEditView");
    EXPECT_EQ(d.windowTitle(), "Sound Editor");
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(d.minimumSize(), QSize(400, 657));
    EXPECT_EQ(d.maximumSize(), QSize(400, 657));
    EXPECT_EQ(child<QLabel>(d, "instNameLabel")->text(), "Instrument: Flute");
    // isHidden tells that the button was hidden on purpose. The dialog is not shown yet, so
    // isVisible would be false for the other controls as well.
    EXPECT_TRUE(child<QPushButton>(d, "importButton")->isHidden());
    // The editor can take the keyboard focus, while the sliders and the three buttons checked
    // below refuse it. Clicking one of those does not take the keys away from the editor.
    EXPECT_EQ(child<VelmoraSamplerWidget>(d, "samplerwidget")->focusPolicy(), Qt::StrongFocus);
    ASSERT_NE(child<VelmoraRecordIndicator>(d, "recIndicator"), nullptr);
    QComboBox* mode = child<QComboBox>(d, "samplerModeBox");
    EXPECT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->itemText(0), "Automatic");
    EXPECT_EQ(mode->itemText(1), "Manual");
    EXPECT_EQ(mode->currentIndex(), 0);
    // The starting values are the lowest for attack and release, and the middle for reverb.
    struct Slider {
        const char* name;
        int min, max, value;
    };
    for (const Slider& s : std::vector<Slider>{
             {"attackSlider", 1, 1024, 1}, {"releaseSlider", 1, 1536, 1}, {"reverbSlider", -100, 100, 0}}) {
        QSlider* sl = child<QSlider>(d, s.name);
        EXPECT_EQ(sl->minimum(), s.min) << s.name;
        EXPECT_EQ(sl->maximum(), s.max) << s.name;
        EXPECT_EQ(sl->value(), s.value) << s.name;
        EXPECT_EQ(sl->focusPolicy(), Qt::NoFocus) << s.name;
    }
    for (const char* b : {"soundSaveAsButton", "importButton", "flushMemButton"})
        EXPECT_EQ(child<QPushButton>(d, b)->focusPolicy(), Qt::NoFocus) << b;
    EXPECT_TRUE(child<QLabel>(d, "sampletMSG")->text().isEmpty());

    // The 17 signals in their order.
    QStringList signalsSeen;
    // methodOffset skips what is inherited, so the list holds the dialog's own signals. They are
    // stored in the order of their declaration, so moving one in the class fails this test.
    const QMetaObject* mo = d.metaObject();
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        if (mo->method(i).methodType() == QMetaMethod::Signal)
            signalsSeen << mo->method(i).methodSignature();
    EXPECT_EQ(signalsSeen, (QStringList{"SendLayerUpdate(VelmoraLayerView)", "PreviewPlay(int)", "PreviewStop()",
                                        "startRecord()", "stopRecord()", "saveSound()", "saveAsSound()",
                                        "SendSamplerMode(int)", "flushMemory()", "flushPrevious()",
                                        "DeleteSample(int)", "LoadSound(QString)", "SendEnvelopeAttack(int)",
                                        "SendEnvelopeRelease(int)", "SendReverbAmount(float)", "NewSound()",
                                        "ImportSamples()"}));

    // Close hides the dialog and keeps its contents.
    d.setSamplerMessage("kept");
    d.show();
    // Close counts as a rejection. The result is checked together with the message, which must
    // survive the hiding.
    QTest::mouseClick(child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Close), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(child<QLabel>(d, "sampletMSG")->text(), "kept");
}

TEST(SoundEditView, RelaysAndButtons)
{
    VelmoraSoundEditView d;
    // One list for the signals of interest, so the order between different signals is checked as
    // well as their number.
    QStringList seen;
    auto note = [&](const QString& s) { seen << s; };
    QObject::connect(&d, &VelmoraSoundEditView::PreviewPlay, [&](int id) { note(QString("PreviewPlay %1").arg(id)); });
    QObject::connect(&d, &VelmoraSoundEditView::PreviewStop, [&] { note("PreviewStop"); });
    QObject::connect(&d, &VelmoraSoundEditView::DeleteSample, [&](int r) { note(QString("DeleteSample %1").arg(r)); });
    // Notes the number of rows, which shows that the view was passed on with its contents.
    QObject::connect(&d, &VelmoraSoundEditView::SendLayerUpdate,
                     [&](VelmoraLayerView v) { note(QString("SendLayerUpdate %1").arg(v.entries.size())); });
    QObject::connect(&d, &VelmoraSoundEditView::startRecord, [&] { note("startRecord"); });
    QObject::connect(&d, &VelmoraSoundEditView::stopRecord, [&] { note("stopRecord"); });
    QObject::connect(&d, &VelmoraSoundEditView::saveAsSound, [&] { note("saveAsSound"); });
    QObject::connect(&d, &VelmoraSoundEditView::ImportSamples, [&] { note("ImportSamples"); });
    QObject::connect(&d, &VelmoraSoundEditView::flushMemory, [&] { note("flushMemory"); });
    QObject::connect(&d, &VelmoraSoundEditView::NewSound, [&] { note("NewSound"); });

    VelmoraSamplerWidget* w = child<VelmoraSamplerWidget>(d, "samplerwidget");
    VelmoraRecordIndicator* rec = child<VelmoraRecordIndicator>(d, "recIndicator");
    // Calling the child's signal by name stands in for the mouse work that would emit it, so this
    // part tests the relay alone.
    QMetaObject::invokeMethod(w, "PreviewPlay", Q_ARG(int, 7));
    QMetaObject::invokeMethod(w, "PreviewStop");
    QMetaObject::invokeMethod(w, "DeleteSample", Q_ARG(int, 2));
    QMetaObject::invokeMethod(w, "SendLayerUpdate", Q_ARG(VelmoraLayerView, viewWithMode(0, 3)));
    QMetaObject::invokeMethod(rec, "RecPressed");
    QMetaObject::invokeMethod(rec, "StopPressed");
    QTest::mouseClick(child<QPushButton>(d, "soundSaveAsButton"), Qt::LeftButton);
    // The button is hidden and cannot be clicked with the mouse, so its signal is called directly.
    QMetaObject::invokeMethod(child<QPushButton>(d, "importButton"), "clicked");
    EXPECT_EQ(seen, (QStringList{"PreviewPlay 7", "PreviewStop", "DeleteSample 2", "SendLayerUpdate 3", "startRecord",
                                 "stopRecord", "saveAsSound", "ImportSamples"}));

    // "New": the flush first, then the new sound, then the first rows.
    d.getLayerView(viewWithMode(0, 10));
    // Ten rows leave room to scroll, so the return to row 0 below is a real change.
    w->setScroll(5);
    seen.clear();
    QTest::mouseClick(child<QPushButton>(d, "flushMemButton"), Qt::LeftButton);
    // The order matters to a host: the memory has to be empty before it sets up the new sound.
    EXPECT_EQ(seen, (QStringList{"flushMemory", "NewSound"}));
    EXPECT_EQ(w->getFirstRow(), 0);

    // RecordEnded turns a recording indicator idle at once.
    rec->resize(200, 50);
    // At 200 by 50 this point falls in the record part of the indicator, as the next check
    // confirms.
    QTest::mouseClick(rec, Qt::LeftButton, {}, QPoint(50, 25));
    ASSERT_TRUE(rec->isRecording());
    d.RecordEnded();
    EXPECT_FALSE(rec->isRecording());

    // The plain setters.
    d.setLoadSoundName("Piano");
    EXPECT_EQ(child<QLabel>(d, "instNameLabel")->text(), "Piano") << "no prefix added";
    d.setSamplerMessage("Recording sample...");
    EXPECT_EQ(child<QLabel>(d, "sampletMSG")->text(), "Recording sample...");
    // The ten rows are still loaded, so the list does move before the reset brings it back.
    w->setScroll(4);
    d.resetScrollIndex();
    EXPECT_EQ(w->getFirstRow(), 0);
}

TEST(SoundEditView, SetReverbTruncatesClampsAndEmitsOnlyOnChange)
{
    VelmoraSoundEditView d;
    QSlider* reverb = child<QSlider>(d, "reverbSlider");
    QSignalSpy amounts(&d, SIGNAL(SendReverbAmount(float)));
    struct Case {
        float value;
        int slider;
        bool emits;
    };
    // The order matters, because a signal depends on where the previous case left the slider.
    // 0.259 becomes 25.9 and is cut to 25; 0.251 gives 25 again and is silent. Negative values are
    // cut towards zero, so -0.259 gives -25. Huge values stop at the ends, and a NaN leaves the
    // slider at the 100 reached before it.
    const std::vector<Case> cases = {
        {-1.0f, -100, true},
        {0.259f, 25, true},
        {0.251f, 25, false},
        {-0.259f, -25, true},
        {1e30f, 100, true},
        {std::numeric_limits<float>::quiet_NaN(), 100, false},
        {-1e30f, -100, true},
        {-std::numeric_limits<float>::infinity(), -100, false},
        {0.0f, 0, true},
    };
    for (const Case& c : cases) {
        const int before = amounts.count();
        d.setReverb(c.value);
        EXPECT_EQ(reverb->value(), c.slider) << c.value;
        // An ASSERT, since the next step reads the last signal and needs one to exist.
        ASSERT_EQ(amounts.count(), before + (c.emits ? 1 : 0)) << c.value;
        if (c.emits) {
            // The signal carries the slider's value and not the one passed in: 0.259 is sent as
            // 0.25.
            EXPECT_FLOAT_EQ(amounts.last().at(0).toFloat(), c.slider * 0.01f) << c.value;
        }
    }
}

TEST(SoundEditView, SetEnvelopeClampsAndEmitsOnlyForSlidersThatMove)
{
    VelmoraSoundEditView d;
    QSlider* attack = child<QSlider>(d, "attackSlider");
    QSlider* release = child<QSlider>(d, "releaseSlider");
    // Both signals write to the same list, so the attack is required to come before the release.
    QStringList seen;
    QObject::connect(&d, &VelmoraSoundEditView::SendEnvelopeAttack, [&](int v) { seen << QString("A %1").arg(v); });
    QObject::connect(&d, &VelmoraSoundEditView::SendEnvelopeRelease, [&](int v) { seen << QString("R %1").arg(v); });
    struct Case {
        int attack, release;
        int attackShown, releaseShown;
        QStringList emitted;
    };
    // The sliders begin at 1 and keep their positions from case to case. In the second case the
    // release is cut to 1536, where it already stands, so only the attack is sent.
    const std::vector<Case> cases = {
        {0, 2000, 1, 1536, {"R 1536"}},      // attack stays at 1: nothing for it
        {500, 2000, 500, 1536, {"A 500"}},
        {0, 20, 1, 20, {"A 1", "R 20"}},     // 0 shows and sends 1
        {1, 20, 1, 20, {}},
    };
    for (const Case& c : cases) {
        seen.clear();
        VelmoraEnvelope e;
        e.attack = c.attack;
        e.release = c.release;
        d.setEnvelope(e);
        EXPECT_EQ(attack->value(), c.attackShown) << c.attack;
        EXPECT_EQ(release->value(), c.releaseShown) << c.release;
        EXPECT_EQ(seen, c.emitted) << c.attack << " " << c.release;
    }
}

TEST(SoundEditView, GetLayerViewSetsTheModeChoice)
{
    VelmoraSoundEditView d;
    QComboBox* mode = child<QComboBox>(d, "samplerModeBox");
    VelmoraSamplerWidget* w = child<VelmoraSamplerWidget>(d, "samplerwidget");
    // Counts the mode signals, since setting the choice from a view may emit one too.
    QSignalSpy modes(&d, SIGNAL(SendSamplerMode(int)));
    struct Case {
        int viewMode;
        int shown;
        std::vector<int> emitted;
    };
    // Each result depends on the choice before it. The first 0 finds Automatic already shown and
    // is silent, while the last 0 comes after an unknown mode with no entry shown and is therefore
    // sent.
    const std::vector<Case> cases = {
        {0, 0, {}},   // the same mode: nothing
        {1, 1, {1}},  // a new one is echoed
        {1, 1, {}},
        {5, -1, {}},  // unknown: no entry shown, nothing asked
        {-1, -1, {}},
        {0, 0, {0}},
    };
    for (const Case& c : cases) {
        modes.clear();
        d.getLayerView(viewWithMode(c.viewMode, 2));
        // The editor keeps the mode as it was received, including the unknown ones the box cannot
        // show.
        EXPECT_EQ(w->currentView().mode, c.viewMode);
        EXPECT_EQ(w->currentView().entries.size(), 2u);
        EXPECT_EQ(mode->currentIndex(), c.shown) << c.viewMode;
        std::vector<int> got;
        for (const QList<QVariant>& args : modes)
            got.push_back(args.at(0).toInt());
        EXPECT_EQ(got, c.emitted) << c.viewMode;
    }
    // The player's own choice is sent as it is.
    modes.clear();
    // The last view left the box at 0, so choosing 1 is a change and must be sent exactly once.
    mode->setCurrentIndex(1);
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.at(0).at(0).toInt(), 1);
}

TEST(SoundEditView, NamedControlsLieInsideTheDialogWithoutOverlapping)
{
    VelmoraSoundEditView d;
    // A long message, so that the label is measured with text in it.
    d.setSamplerMessage("New Sample: 2000 msecs. Frequency estimate: 441 Hz");
    d.show();
    // Lets the layout settle; before that the positions would not be final.
    QApplication::processEvents();
    const QRect dialog(0, 0, 400, 657);
    // The import button is left out because it is hidden, and these controls must be visible.
    const char* names[] = {"instNameLabel", "soundSaveAsButton", "flushMemButton", "samplerwidget", "label_4",
                           "recIndicator",  "label_5",           "samplerModeBox", "label",         "attackSlider",
                           "label_2",       "releaseSlider",     "label_3",        "reverbSlider",  "sampletMSG",
                           "buttonBox"};
    std::vector<std::pair<const char*, QRect>> boxes;
    for (const char* n : names) {
        QWidget* w = d.findChild<QWidget*>(n);
        // The widget is used straight away, so a missing one ends the test here.
        ASSERT_NE(w, nullptr) << n;
        EXPECT_TRUE(w->isVisible()) << n;
        // A control's own position is relative to its parent, so it is mapped to the dialog before
        // rectangles are compared.
        const QRect r(w->mapTo(&d, QPoint(0, 0)), w->size());
        EXPECT_TRUE(dialog.contains(r)) << n << " " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_FALSE(r.isEmpty()) << n;
        boxes.emplace_back(n, r);
    }
    // Starting j after i compares each pair once and no control with itself: 120 pairs for 16
    // controls.
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].second.intersects(boxes[j].second)) << boxes[i].first << " / " << boxes[j].first;
    // The editor takes the room that is left; the indicator stays within
    // its 25..60 px height.
    VelmoraSamplerWidget* w = d.findChild<VelmoraSamplerWidget*>("samplerwidget");
    // A lower bound only, since the height follows from what the other controls need.
    EXPECT_GT(w->height(), 250);
    const int ih = d.findChild<QWidget*>("recIndicator")->height();
    EXPECT_GE(ih, 25);
    EXPECT_LE(ih, 60);
}
