// The window's start: its state and form, the connections and the start
// order in the log, what reaches the device, the volumes, the connection
// indicator, the About action, re-activation and the style sheet.

#include "WindowTestSupport.h"

#include "sound/MultitrackPlayer.h"
#include "sound/VelmoraAudioEngine.h"
#include "ui/AboutDialog.h"
#include "ui/DebugDialog.h"
#include "ui/MoreSoundsDialog.h"
#include "ui/NameDialog.h"
#include "ui/VelmoraSoundEditView.h"
#include "ui/VelmoraNodeView.h"
#include "ui/VelmoraPatchView.h"
#include "ui/VelmoraSoundView.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

using namespace windowtest;

namespace {

// The sheet the window and the node view carry when the built-in one cannot be read. It is
// compared as one exact string, so the order of the rules and each space in them count.
const QString kBaseRules = QStringLiteral(
    "QSpinBox { border: 0px inset black; }"
    "QTabWidget::pane > QWidget { background-color: #FFFFFF; }"
    "QSpinBox::up-button { subcontrol-position: right; width: 30px; height: 30px;}"
    "QSpinBox::down-button { subcontrol-position: left; width: 30px; height: 30px;}"
    "QDoubleSpinBox { border: 0px inset black; }"
    "QDoubleSpinBox::up-button { subcontrol-position: right; width: 30px; height: 30px;}"
    "QDoubleSpinBox::down-button { subcontrol-position: left; width: 30px; height: 30px;}"
    "QWidget#MainWindow { background-color: #FFFFFF; }");

// Reads the built-in sheet from the Qt resources, and gives an empty string when it is not
// registered. A caller must check the length before comparing, or two unset sheets would pass as
// equal.
QString builtinSheet()
{
    QFile f(":/orangestyle/darkorange-apple2ipad2.qss");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll());
}

// Index of the first line at or after `from` that starts with the prefix, or -1. As -1 is less
// than every real index, an order check needs its first index proved to be found.
int indexOfLine(const QStringList& log, const QString& prefix, int from = 0)
{
    for (int i = from; i < log.size(); ++i)
        if (log[i].startsWith(prefix))
            return i;
    return -1;
}

// Samples the middle of the indicator label in the window, so the test sees the colour that is
// drawn and not a stored state.
QColor indicatorColour(WindowRig& r)
{
    QLabel* indicator = r.get<QLabel>("connectIndicator");
    return pixelAt(*r.window, *indicator, indicator->rect().center());
}

// Makes the window the active one, as the window system does when the
// player comes back to it.
void activate(QWidget& w)
{
    // The active window is dropped first, because naming the window that is already active changes
    // nothing and would send it no activation event.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();
}

} // namespace

// Follows one start with a device from the outside in: the form and its buttons, then the order of
// the log, then what the device was sent, and last the pixels of the window.
TEST(WindowStart, WithTheDevice)
{
    // Cleared before the rig is built, since the start writes its lines while the window is being
    // constructed. Clearing later would lose the lines compared below.
    uitest::clearLog();
    WindowRig r;
    MainWindow& w = *r.window;
    const QString data = r.dataPath();

    EXPECT_EQ(w.windowTitle(), "Ombrel Play");
    // Equal minimum and maximum sizes are what keep the window from being resized; the size alone
    // would not show that.
    EXPECT_EQ(w.minimumSize(), QSize(450, 800));
    EXPECT_EQ(w.maximumSize(), QSize(450, 800));
    EXPECT_EQ(w.size(), QSize(450, 800));
    EXPECT_EQ(r.hand().size(), QSize(392, 513));
    EXPECT_EQ(r.hand().focusPolicy(), Qt::StrongFocus);

    // isHidden() is true only for a widget that is itself hidden, not for one that merely sits in
    // a hidden parent. The visible list below uses isVisible(), which also needs all the parents
    // shown.
    for (const char* name : {"songSelect", "emptyLabel1", "emptyLabel2", "emptyLabel3", "recorderFile", "learnPanel",
                             "bandVolume", "bleButton", "disconButton"})
        EXPECT_TRUE(r.get<QWidget>(name)->isHidden()) << name;
    for (const char* name : {"mainButtons", "soundSelection", "widget", "scaleEditor", "volumeSlider", "label_2",
                             "connectIndicator"})
        EXPECT_TRUE(r.get<QWidget>(name)->isVisible()) << name;
    for (const char* name : {"instrumentButton", "keyboardButton", "majorButton"})
        EXPECT_TRUE(r.get<QPushButton>(name)->isChecked()) << name;

    // The three groups of exclusive buttons and the fourth, empty one.
    const QList<QButtonGroup*> groups = w.findChildren<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly);
    // The loop below indexes the groups by number, so a wrong count has to end the test here. Only
    // direct children of the window are searched.
    ASSERT_EQ(groups.size(), 4);
    const std::vector<QStringList> members = {
        {"instrumentButton", "recorderButton", "bandButton"},
        {"keyboardButton", "bassButton", "fluteButton", "guitarButton", "drumsButton", "saxButton", "funButton",
         "clarinetButton"},
        {"majorButton", "minorButton", "pentaButton"},
        {}};
    for (int g = 0; g < 4; ++g) {
        QStringList names;
        for (QAbstractButton* b : groups[g]->buttons())
            names << b->objectName();
        // The names are compared in the order the buttons joined their group, which is not the
        // order on screen: the bass and the flute come before the guitar.
        EXPECT_EQ(names, members[size_t(g)]) << g;
        if (!members[size_t(g)].isEmpty()) {
            EXPECT_TRUE(groups[g]->exclusive()) << g;
        }
    }
    // Clicking the checked button keeps it checked.
    r.get<QPushButton>("majorButton")->click();
    EXPECT_TRUE(r.get<QPushButton>("majorButton")->isChecked());

    // Every connection was made; the one slot without an object is reported.
    const QStringList log = uitest::log();
    EXPECT_EQ(uitest::countLines("QObject::connect:"), 0);
    // This prefix is not among the faults that main installs, so the handler lets it pass and the
    // test counts it. Qt writes such a line for an on_object_signal slot whose object it cannot
    // find, so a renamed widget would show up as a second line.
    int byName = 0;
    for (const QString& l : log) {
        if (l.startsWith("QMetaObject::connectSlotsByName:")) {
            ++byName;
            EXPECT_TRUE(l.contains("on_reConButton_clicked()")) << l.toStdString();
        }
    }
    EXPECT_EQ(byName, 1);

    // The start's order: the data folder, the core's extraction, ready.
    const int datapath = indexOfLine(log, "actual datapath: " + data);
    const int extract = indexOfLine(log, "Resource extract succeeded: " + data);
    const int ready = indexOfLine(log, "All ready!");
    // The first index must be proved, as a missing line gives -1 and would pass the next
    // comparison. The two checks after it then prove the other lines too: each must have a greater
    // index than one already found.
    ASSERT_GE(datapath, 0);
    EXPECT_LT(datapath, extract);
    EXPECT_LT(extract, ready);
    EXPECT_LT(indexOfLine(log, "midi connect indicotor set"), ready);
    // The search begins at the ready line, so the extraction lines of the start itself are not
    // found and -1 means that none followed.
    EXPECT_EQ(indexOfLine(log, "Resource extract", ready), -1) << "nothing extracted after the start";

    // The play-mode map is what the device holds at the end of the start.
    const VelmoraSensorsState play = MappingFile::LoadStateTemp(data + "/maps/playMode.vls");
    ASSERT_EQ(play.nodes.size(), 24u);
    EXPECT_EQ(r.device.announcedNodes, 24);
    EXPECT_EQ(r.device.mapping, gloveSlotsOf(play));
    EXPECT_EQ(r.device.formFaults, 0);
    EXPECT_EQ(r.device.spacingFaults, 0);
    EXPECT_EQ(r.core().getCurrentStateName(), "playMode.vls");

    // The pixel shows that the signal for the found device had a slot to reach. Were the
    // connection made only after the core's start, the signal would be lost and the label would
    // keep its other colour.
    EXPECT_EQ(indicatorColour(r), QColor("#2E7FD3")) << "connection 4 comes before Init";

    // The volume picture, scaled into its 30 x 30 label.
    const QPixmap volume = r.get<QLabel>("label_2")->pixmap(Qt::ReturnByValue);
    ASSERT_FALSE(volume.isNull());
    // A picture of exactly the label's size shows that it was scaled, not cut off by the label.
    EXPECT_EQ(volume.size(), QSize(30, 30));
    EXPECT_EQ(r.get<QLabel>("label_2")->size(), QSize(30, 30));
}

// Starts with no device, checks what is written to disk and loaded all the same, then lets the
// device come and go to see the indicator follow.
TEST(WindowStart, WithoutTheDeviceInAFreshHome)
{
    uitest::clearLog();
    WindowRig r({false});
    const QString data = r.dataPath();
    // The data folder lies below folders the fresh home did not have.
    EXPECT_TRUE(data.startsWith(r.home.root())) << data.toStdString();
    // Each preset in the resources must have a copy under its bare file name: one from
    // :/sounds/presets/ lands directly in sounds, without the presets folder.
    for (const QString& preset : coretest::resourceFiles(":/sounds/presets/")) {
        const QString copy = data + "/sounds/" + QFileInfo(preset).fileName();
        EXPECT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(data + "/maps/playMode.vls"));
    // This file is looked for in the working directory, while the map above lies in the data
    // folder.
    EXPECT_TRUE(QFileInfo::exists(r.home.cwd() + "/Defaults.vls"));

    EXPECT_TRUE(r.device.received.empty());
    EXPECT_EQ(uitest::countLines("QObject::connect:"), 0);
    EXPECT_EQ(uitest::countLines("QMetaObject::connectSlotsByName:"), 1);
    // No such line may exist yet. That makes the check for it further down meaningful: it can only
    // come from the CheckMIDI() call after the device is plugged in.
    EXPECT_EQ(uitest::countLines("midi connect indicotor set"), 0);
    EXPECT_TRUE(uitest::hasLine("All ready!"));
    EXPECT_EQ(r.core().getCurrentStateName(), "playMode.vls") << "the map is loaded even without a device";
    EXPECT_TRUE(r.get<QPushButton>("instrumentButton")->isChecked());
    EXPECT_EQ(r.window->windowTitle(), "Ombrel Play");

    EXPECT_EQ(indicatorColour(r), QColor(Qt::red));
    // The device appears; the core's next check turns the indicator blue.
    r.plugDevice();
    // The check is called by hand, so the test does not depend on when the core would next look
    // for a device.
    r.core().CheckMIDI();
    EXPECT_EQ(indicatorColour(r), QColor("#2E7FD3"));
    EXPECT_TRUE(uitest::hasLine("midi connect indicotor set"));
    // And a check that finds none turns it red again.
    r.core().Close();
    r.unplugDevice();
    r.core().CheckMIDI();
    EXPECT_EQ(indicatorColour(r), QColor(Qt::red));
}

// Proves the exact set of connections by taking it apart: each listed one must be there to remove,
// and afterwards nothing may be left between the objects searched.
TEST(WindowStart, TheConnectionTable)
{
    WindowRig r({false, false});
    QObject* w = r.window.get();
    QObject* core = &r.core();
    QObject* hand = &r.hand();
    QObject* edit = r.dialog<VelmoraSoundEditView>();
    struct Link {
        QObject* sender;
        const char* signal;
        QObject* receiver;
        const char* slot;
    };
    // One row for each connection. A signal may stand in several rows as long as the receiver or
    // the slot differs: RecEnded() goes once to the sound edit view and twice to the hand view, to
    // recEnded() and to endRec().
    const std::vector<Link> table = {
        {hand, SIGNAL(OpenNode(int)), w, SLOT(OpenNodeView(int))},
        {core, SIGNAL(SendNoteTrigger(int,bool,int,bool)), hand, SLOT(Trigger(int,bool,int,bool))},
        {core, SIGNAL(EnableMIDIConnect()), w, SLOT(EnableMIDIConnect())},
        {core, SIGNAL(EnableMIDIDisconnect()), w, SLOT(EnableMIDIDisconnect())},
        {core, SIGNAL(ResetScroll()), edit, SLOT(resetScrollIndex())},
        {core, SIGNAL(SendRecNodeReset(int)), hand, SLOT(SetRecNode(int))},
        {core, SIGNAL(sendStatusMessage(QString)), r.dialog<DebugDialog>(), SLOT(getMessage(QString))},
        {core, SIGNAL(sendStatusMessage(QString)), w, SLOT(getMessage(QString))},
        {core, SIGNAL(SendStateUI(VelmoraSensorsState)), hand, SLOT(UpdateFromState(VelmoraSensorsState))},
        {core, SIGNAL(RecReady(bool)), hand, SLOT(recReady(bool))},
        {core, SIGNAL(MetroTick()), hand, SLOT(MetroTick())},
        {core, SIGNAL(RecEnded()), edit, SLOT(RecordEnded())},
        {core, SIGNAL(RecEnded()), hand, SLOT(recEnded())},
        {core, SIGNAL(setUnsaved()), w, SLOT(setUnsaved())},
        {core, SIGNAL(ResetBandSamples()), hand, SLOT(ResetBandSamples())},
        {r.dialog<MoreSoundsDialog>(), SIGNAL(LoadSound(int)), w, SLOT(loadMoreSound(int))},
        {r.dialog<VelmoraPatchView>(), SIGNAL(LoadSongFolder(QString)), w, SLOT(LoadMoreSongsSong(QString))},
        {r.dialog<VelmoraSoundView>(), SIGNAL(LoadBank(QString)), w, SLOT(LoadCustomBank(QString))},
        {r.dialog<VelmoraSoundView>(), SIGNAL(DeleteBank(QString)), w, SLOT(DeleteCustomBank(QString))},
        {r.dialog<NameDialog>(), SIGNAL(Send(int,QString)), w, SLOT(ReceiveName(int,QString))},
        {core, SIGNAL(LoadCompleted()), w, SLOT(LoadComplete())},
        {core, SIGNAL(SendRemoteDevice(int)), w, SLOT(setRemoteMapping(int))},
        {core, SIGNAL(SendTemporalOffset(int)), hand, SLOT(setTemporalOffset(int))},
        {core, SIGNAL(IOSResendMapping()), w, SLOT(reSendMapping())},
        {core, SIGNAL(SendAnalyzeData(AnalyzeDataView)), w, SLOT(SetAnalyzeData(AnalyzeDataView))},
        {core, SIGNAL(SendRecData(RecordView)), w, SLOT(SetRecData(RecordView))},
        {hand, SIGNAL(DeleteSample(int)), core, SLOT(FlushByNote(int))},
        {hand, SIGNAL(TrackerPlay()), core, SLOT(MultitrackerPlay())},
        {hand, SIGNAL(TrackerPause()), core, SLOT(MultitrackerStop())},
        {hand, SIGNAL(TouchPlay(int,bool)), core, SLOT(TouchPlay(int,bool))},
        {core, SIGNAL(SendRecNodeIndicator(int,float)), hand, SLOT(recProgress(int,float))},
        {core, SIGNAL(RecEnded()), hand, SLOT(endRec())},
        {core, SIGNAL(SendSamplerPlayHeads(SamplerPlayHeads)), hand, SLOT(getPlayHeads(SamplerPlayHeads))},
    };
    // Guards the table itself, so that a row dropped by accident does not quietly shrink the test.
    ASSERT_EQ(table.size(), 33u);
    // A connection that exists can be taken apart once, and only once.
    for (size_t i = 0; i < table.size(); ++i) {
        const Link& l = table[i];
        // disconnect() returns true only when it removed something, so it serves as the test of
        // existence. It also changes the objects: the rig has lost these connections from here on
        // and is of no use for testing behaviour.
        EXPECT_TRUE(QObject::disconnect(l.sender, l.signal, l.receiver, l.slot)) << "connection " << i + 1;
        EXPECT_FALSE(QObject::disconnect(l.sender, l.signal, l.receiver, l.slot)) << "connection " << i + 1 << " twice";
    }
    // Nothing else joins the core and the hand view to the window or its dialogs.
    for (QObject* sender : {core, hand}) {
        // This must come after the table has been removed, because the listed connections would be
        // found here as well.
        for (QObject* receiver : std::initializer_list<QObject*>{w, hand, core, edit, r.dialog<DebugDialog>()}) {
            if (sender != receiver) {
                // A null signal and a null slot match everything, so true means a connection
                // between the two objects that the table does not list.
                EXPECT_FALSE(QObject::disconnect(sender, nullptr, receiver, nullptr))
                    << sender->metaObject()->className() << " -> " << receiver->metaObject()->className();
            }
        }
    }
}

// Looks up each object of the form by name and compares its class and text, then its properties.
// The slots named on_object_signal are joined by these same names, so a rename breaks more than
// this table.
TEST(WindowForm, ObjectsByNameClassAndText)
{
    WindowRig r({false, false});
    MainWindow& w = *r.window;
    EXPECT_EQ(w.objectName(), "MainWindow");
    EXPECT_EQ(w.font().pointSize(), 13);
    struct Row {
        const char* name;
        const char* cls;
        const char* text; // nullptr: no text property to compare
    };
    const std::vector<Row> rows = {
        {"actionLoad_Sample", "QAction", "Load Sample(s)"},
        {"actionShow_Analyze_Window", "QAction", "Show Analyze Window"},
        {"actionImport_CSS_Stylesheet", "QAction", "Import QSS Stylesheet"},
        {"actionOpen_Debug_Console", "QAction", "Open Debug Console"},
        {"actionImport_Instruments_vli", "QAction", "Import Instruments (.vli)"},
        {"actionSave_VLI2", "QAction", "Save VLI2"},
        {"actionLoad_VLI2", "QAction", "Load VLI2"},
        {"actionAbout_Velmora_Control", "QAction", "About Ombrel Play"},
        {"menuBar", "QMenuBar", nullptr},
        {"menuAbout", "QMenu", nullptr},
        {"centralWidget", "QWidget", nullptr},
        {"horizontalLayout_6", "QHBoxLayout", nullptr},
        {"verticalLayout_2", "QVBoxLayout", nullptr},
        {"mainButtons", "QWidget", nullptr},
        {"horizontalLayout_2", "QHBoxLayout", nullptr},
        {"instrumentButton", "QPushButton", "Instr "},
        {"recorderButton", "QPushButton", "Recorder "},
        {"bandButton", "QPushButton", "Band"},
        {"soundSelection", "QWidget", nullptr},
        {"verticalLayout", "QVBoxLayout", nullptr},
        {"horizontalLayout_3", "QHBoxLayout", nullptr},
        {"keyboardButton", "QPushButton", "E-Piano"},
        {"guitarButton", "QPushButton", "Ac. Guitar"},
        {"bassButton", "QPushButton", "Bass"},
        {"drumsButton", "QPushButton", "Drums"},
        {"horizontalLayout_4", "QHBoxLayout", nullptr},
        {"fluteButton", "QPushButton", "Flute"},
        {"clarinetButton", "QPushButton", "Clarinet"},
        {"saxButton", "QPushButton", "Marimba"},
        {"funButton", "QPushButton", "More"},
        {"emptyLabel1", "QLabel", ""},
        {"emptyLabel2", "QLabel", ""},
        {"songSelect", "QWidget", nullptr},
        {"verticalLayout_3", "QVBoxLayout", nullptr},
        {"horizontalLayout_7", "QHBoxLayout", nullptr},
        {"moreSongsButton", "QPushButton", "Select Song"},
        {"recorderFile", "QWidget", nullptr},
        {"fileOperations", "QHBoxLayout", nullptr},
        {"saveButton", "QPushButton", "Save Bank"},
        {"loadButton", "QPushButton", "Load Bank"},
        {"gridLayout_2", "QGridLayout", nullptr},
        {"widget", "VelmoraHandWidget", nullptr},
        {"scaleEditor", "QWidget", nullptr},
        {"horizontalLayout", "QHBoxLayout", nullptr},
        {"transposeUp", "QPushButton", "\u266F \u2191"},
        {"majorButton", "QPushButton", "Major"},
        {"minorButton", "QPushButton", "Minor"},
        {"pentaButton", "QPushButton", "Penta"},
        {"transPoseDown", "QPushButton", "\u266D \u2193"},
        {"emptyLabel3", "QLabel", ""},
        {"horizontalLayout_11", "QHBoxLayout", nullptr},
        {"label_2", "QLabel", ""},
        {"verticalLayout_5", "QVBoxLayout", nullptr},
        {"bandVolume", "QWidget", nullptr},
        {"horizontalLayout_9", "QHBoxLayout", nullptr},
        {"label_3", "QLabel", "Band:"},
        {"volumeSliderBand", "QSlider", nullptr},
        {"horizontalLayout_8", "QHBoxLayout", nullptr},
        {"label", "QLabel", "Play:"},
        {"volumeSlider", "QSlider", nullptr},
        {"horizontalLayout_19", "QHBoxLayout", nullptr},
        {"connectIndicator", "QLabel", ""},
        {"learnPanel", "QWidget", nullptr},
        {"horizontalLayout_5", "QHBoxLayout", nullptr},
        {"learnLabel", "QLabel", "Learn Track"},
        {"comboBox", "QComboBox", nullptr},
        {"bleButton", "QPushButton", "Connect via BLE"},
        {"disconButton", "QPushButton", "Disconnect"},
    };
    for (const Row& row : rows) {
        // The search goes through all levels and asks for plain QObject, since the table mixes
        // actions, layouts and widgets. It does not tell where in the form an object sits.
        QObject* o = w.findChild<QObject*>(row.name);
        // Fatal, because the lines below follow the pointer.
        ASSERT_NE(o, nullptr) << row.name;
        // The class name comes from the object's own meta-object, so a promoted widget shows its
        // real class: the hand must be a VelmoraHandWidget, and a plain QWidget under that name
        // fails.
        EXPECT_STREQ(o->metaObject()->className(), row.cls) << row.name;
        if (row.text) {
            // The texts are decoded as UTF-8 because the transpose buttons carry a sharp or flat
            // sign and an arrow, which Latin-1 cannot hold.
            EXPECT_EQ(o->property("text").toString(), QString::fromUtf8(row.text)) << row.name;
        }
    }
    EXPECT_EQ(r.get<QAction>("actionImport_CSS_Stylesheet")->toolTip(), "Import QSS Stylesheet");
    EXPECT_EQ(r.get<QMenu>("menuAbout")->title(), "About");
    EXPECT_EQ(w.centralWidget()->objectName(), "centralWidget");
    EXPECT_EQ(w.menuBar()->objectName(), "menuBar");

    // Checkable buttons, the ones without focus, the fixed sizes.
    for (const char* name : {"instrumentButton", "recorderButton", "bandButton", "keyboardButton", "guitarButton",
                             "bassButton", "drumsButton", "fluteButton", "clarinetButton", "saxButton", "funButton",
                             "majorButton", "minorButton", "pentaButton"})
        EXPECT_TRUE(r.get<QPushButton>(name)->isCheckable()) << name;
    for (const char* name : {"moreSongsButton", "saveButton", "loadButton", "transposeUp", "transPoseDown"})
        EXPECT_FALSE(r.get<QPushButton>(name)->isCheckable()) << name;
    // Without a focus policy these buttons take no keyboard focus, neither by a click nor by the
    // Tab key.
    for (const char* name : {"transposeUp", "transPoseDown", "bleButton"})
        EXPECT_EQ(r.get<QPushButton>(name)->focusPolicy(), Qt::NoFocus) << name;
    // The fixed vertical policy keeps the three mode buttons at the height of their size hint when
    // the layout has room to spare.
    for (const char* name : {"instrumentButton", "recorderButton", "bandButton"}) {
        EXPECT_EQ(r.get<QPushButton>(name)->minimumSize(), QSize(90, 50)) << name;
        EXPECT_EQ(r.get<QPushButton>(name)->sizePolicy().verticalPolicy(), QSizePolicy::Fixed) << name;
    }
    EXPECT_EQ(r.get<QLabel>("connectIndicator")->minimumSize(), QSize(25, 25));
    // With the same minimum and maximum the layout cannot stretch the indicator, so it stays a
    // square of 25 by 25.
    EXPECT_EQ(r.get<QLabel>("connectIndicator")->maximumSize(), QSize(25, 25));
    EXPECT_EQ(r.get<QLabel>("label_2")->minimumSize(), QSize(30, 30));
    EXPECT_EQ(r.get<QComboBox>("comboBox")->sizeAdjustPolicy(), QComboBox::AdjustToContentsOnFirstShow);
    EXPECT_FALSE(r.get<QComboBox>("comboBox")->isEditable());
    EXPECT_EQ(r.get<QLabel>("label")->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    EXPECT_EQ(r.get<QLabel>("label_3")->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);

    // Only About is in a menu; the menu bar holds that one menu.
    for (QAction* a : w.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (a->objectName().isEmpty())
            continue; // the menu's own action
        const bool about = a->objectName() == "actionAbout_Velmora_Control";
        // Counts the widgets an action was added to. About has one, its menu; the others have
        // none, so no menu or tool bar offers them.
        EXPECT_EQ(a->associatedWidgets().size(), about ? 1 : 0) << a->objectName().toStdString();
        // Together with the count above this leaves an unlisted action no key to start it either.
        EXPECT_TRUE(a->shortcut().isEmpty());
    }
    EXPECT_EQ(r.get<QMenu>("menuAbout")->actions(), QList<QAction*>{r.get<QAction>("actionAbout_Velmora_Control")});
    ASSERT_EQ(w.menuBar()->actions().size(), 1);
    EXPECT_EQ(w.menuBar()->actions().first(), r.get<QMenu>("menuAbout")->menuAction());

    for (const char* name : {"volumeSlider", "volumeSliderBand"}) {
        QSlider* s = r.get<QSlider>(name);
        EXPECT_EQ(s->minimum(), 0) << name;
        // The volume is the slider value divided by 99, so this maximum stands for a full volume
        // of 1.0. Another range would have to change that factor as well.
        EXPECT_EQ(s->maximum(), 99) << name;
        EXPECT_EQ(s->orientation(), Qt::Horizontal) << name;
    }
}

// Reads the slots from the window's meta-object and compares their names, parameters, access and
// order with two fixed lists.
TEST(WindowForm, TheSlotTable)
{
    // The 85 slots in their order, the private ones after the public ones.
    const QStringList publicSlots = {
        "UpdateView()", "SetAnalyzeData(AnalyzeDataView)", "SetRecData(RecordView)", "FlushMemorySelected(int)",
        "FlushMemoryAsk()", "FlushPreviousAsk()", "OpenFileView()", "OpenSettingsView()", "OpenSamplerView()",
        "OpenPlayerView()", "setView(int)", "GenerateScale(int)", "ProcessSamplerMode(int)", "ProcessPreviewPlay(int)",
        "ProcessPreviewStop()", "ProcessSoundSave()", "ProcessSoundSaveAs()", "ShowVersionError()", "CloseFileView()",
        "CloseSamplerView()", "ClosePlayerView()", "CloseSettingsView()", "UpdateLayerView()",
        "ProcessLayerUpdate(VelmoraLayerView)", "UpdateBendUI(VelmoraBendSettings)", "OpenNodeView(int)",
        "UpdateNode(VelmoraSensorNode,int)", "EndRecord()", "OpenSoundEdit()",
        "setReverbParameters(VelmoraSamplerReverb)", "setEnvelopeParameters(VelmoraEnvelope)", "setReverbAmount(float)",
        "getMessage(QString)", "ReadyRecSampler()", "ShowDeviceVersionNumber(int)", "EnableMIDIDisconnect()",
        "EnableMIDIConnect()", "scaleGeneration(int)", "LoadComplete()", "loadMoreSound(int)", "setRemoteMapping(int)",
        "reSendMapping()", "setDevicePixelAmounts(int,int)", "OpenSaveCustom()", "SaveCustomBank(QString)",
        "DeleteCustomBank(QString)", "LoadCustomBank(QString)", "ReceiveName(int,QString)",
        "LoadMoreSongsSong(QString)", "setLearnTrackSelection(SongTrackTypeInfo)"};
    const QStringList privateSlots = {
        "UpdateMIDIPlayer()", "setUnsaved()", "PassEnvelopeAttack(int)", "PassEnvelopeRelease(int)",
        "on_actionLoad_Sample_triggered()", "on_transposeUp_clicked()", "on_transPoseDown_clicked()",
        "on_reConButton_clicked()", "on_actionShow_Analyze_Window_triggered()",
        "on_actionImport_CSS_Stylesheet_triggered()", "on_bleButton_clicked()", "on_disconButton_clicked()",
        "on_actionSave_VLI2_triggered()", "on_actionLoad_VLI2_triggered()",
        "on_actionAbout_Velmora_Control_triggered()", "on_keyboardButton_clicked()", "on_guitarButton_clicked()",
        "on_bassButton_clicked()", "on_drumsButton_clicked()", "on_majorButton_clicked()", "on_minorButton_clicked()",
        "on_fluteButton_clicked()", "on_funButton_clicked()", "on_pentaButton_clicked()",
        "on_instrumentButton_clicked()", "on_recorderButton_clicked()", "on_bandButton_clicked()",
        "on_clarinetButton_clicked()", "on_saxButton_clicked()", "on_saveButton_clicked()", "on_loadButton_clicked()",
        "on_moreSongsButton_clicked()", "on_volumeSlider_valueChanged(int)", "on_comboBox_currentIndexChanged(int)",
        "on_volumeSliderBand_valueChanged(int)"};
    // 50 public and 35 private slots; the sum checks the lists before they are held against the
    // class.
    ASSERT_EQ(publicSlots.size() + privateSlots.size(), 85);

    const QMetaObject& mo = MainWindow::staticMetaObject;
    QStringList seenPublic, seenPrivate;
    int signalCount = 0;
    // Starting at methodOffset() leaves out what the base classes declare, so only the window's
    // own methods are counted.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        // Signatures come in Qt's normalised form, without spaces and without const references.
        // The lists above have to be written in the same way.
        const QMetaMethod m = mo.method(i);
        if (m.methodType() == QMetaMethod::Signal)
            ++signalCount;
        // Signals have been counted already, and other invokable methods belong in neither list.
        if (m.methodType() != QMetaMethod::Slot)
            continue;
        (m.access() == QMetaMethod::Public ? seenPublic : seenPrivate) << QString::fromLatin1(m.methodSignature());
        // The line above files every slot that is not public as private, so a protected one has to
        // be caught separately.
        EXPECT_NE(m.access(), QMetaMethod::Protected) << m.methodSignature().constData();
    }
    // Comparing whole lists also finds a slot that was added or moved, not just one that is
    // missing.
    EXPECT_EQ(seenPublic, publicSlots);
    EXPECT_EQ(seenPrivate, privateSlots);
    EXPECT_EQ(signalCount, 0);
}

// Both sliders stand at 49, but only one of them has passed its value on, and the player's volume
// shows which.
TEST(WindowStart, VolumesAtStart)
{
    WindowRig r({false, false});
    EXPECT_EQ(r.get<QSlider>("volumeSlider")->value(), 49);
    EXPECT_EQ(r.get<QSlider>("volumeSliderBand")->value(), 49);
    // Only the band slider's handler ran.
    EXPECT_EQ(r.core().getAudioEngine()->getPlayer()->getMainVol(), float(49 * (1.0 / 99.0)));
}

// Triggers the action as the menu would, and checks that opening the dialog causes no traffic to
// the device.
TEST(WindowStart, AboutShowsTheDialogAndSendsNothing)
{
    WindowRig r;
    auto* about = r.dialog<AboutDialog>();
    EXPECT_FALSE(about->isVisible());
    // The start has already sent the mapping, so the record is emptied to leave only what the
    // action causes.
    r.clearDevice();
    r.get<QAction>("actionAbout_Velmora_Control")->trigger();
    // The test gets here while the dialog is open, so the action has to show it without blocking;
    // a modal exec() would hold the test at trigger().
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(r.device.received.empty());
    about->hide();
}

// The first activation belongs to the start and is used up before anything is measured. Each later
// one must send the mapping again, but only when there is a device.
TEST(WindowStart, ActivationResendsTheScaleFromTheSecondOnWithADevice)
{
    for (bool withDevice : {true, false}) {
        SCOPED_TRACE(withDevice ? "device" : "no device");
        WindowRig r({withDevice});
        MainWindow& w = *r.window;
        // Showing the window may have activated it already: that was the first.
        if (QApplication::activeWindow() != &w)
            activate(w);
        // The test rests on the first activation being over. If the window is not active here, the
        // next one would be taken for the second and the counts below would mean nothing.
        ASSERT_EQ(QApplication::activeWindow(), &w);
        // Drops what the start and the first activation sent, so that the next checks see only the
        // events that follow.
        r.clearDevice();
        // Other events, and losing the activation, do nothing.
        QApplication::setActiveWindow(nullptr);
        QCoreApplication::processEvents();
        // Losing the activation is a change event too, and it must not set off a sending of its
        // own.
        EXPECT_TRUE(r.device.received.empty());

        // Emptied so that the line looked for below can only come from this activation.
        uitest::clearLog();
        activate(w);
        if (!withDevice) {
            // Without a device neither the messages nor the log line may appear, so the sending is
            // not even begun.
            EXPECT_TRUE(r.device.received.empty());
            EXPECT_FALSE(uitest::hasLine("Active again: Re-Sending mapping..."));
            continue;
        }
        EXPECT_TRUE(uitest::hasLine("Active again: Re-Sending mapping..."));
        // The major scale in the current key, laid over the play-mode map.
        EXPECT_EQ(r.device.received.size(), 25u);
        // The device is compared with the core's present state and not with the map file, because
        // the scale laid over the map changes that state.
        EXPECT_EQ(r.device.mapping, gloveSlotsOf(r.core().getState()));
        // Preset 0 goes with the major button, which is checked from the start, and key 0 is the
        // key before any transposing.
        EXPECT_EQ(r.core().getState().scalePreset, 0);
        EXPECT_EQ(r.core().getState().key, 0);

        // Without emptying the record the second sending would add to the first and give 50
        // messages instead of 25.
        r.clearDevice();
        activate(w);
        EXPECT_EQ(r.device.received.size(), 25u) << "every later activation sends again";
    }
}

// Checks first that the sheet's text reaches the four widgets, then by pixels and style metrics
// that it also takes effect when they are drawn.
TEST(WindowStyle, TheBuiltinSheetOnTheWindowAndThreeDialogs)
{
    WindowRig r;
    const QString sheet = builtinSheet();
    // An unreadable sheet would come back empty and match a widget that has none, so the length is
    // checked before the comparisons.
    ASSERT_GT(sheet.size(), 4000);
    EXPECT_EQ(r.window->styleSheet(), sheet);
    EXPECT_EQ(r.dialog<VelmoraPatchView>()->styleSheet(), sheet);
    EXPECT_EQ(r.dialog<VelmoraSoundView>()->styleSheet(), sheet);
    EXPECT_EQ(r.dialog<VelmoraNodeView>()->styleSheet(), sheet);

    QWidget* central = r.window->centralWidget();
    // The point lies 4 pixels from the left edge, where the background is seen and no control.
    EXPECT_EQ(pixelAt(*r.window, *central, QPoint(4, 400)), QColor("#323232"));
    QPushButton* guitar = r.get<QPushButton>("guitarButton");
    // A checked button is drawn in a darker colour, so the colour below holds only while the
    // guitar is not the chosen sound.
    ASSERT_FALSE(guitar->isChecked());
    // Taken near the left edge at half height, to hit the button's face and not its centred text.
    EXPECT_EQ(pixelAt(*r.window, *guitar, QPoint(5, guitar->height() / 2)), QColor("#565656"));
    // The sliders' thin black groove and large handle.
    for (const char* name : {"volumeSlider", "volumeSliderBand"}) {
        QSlider* slider = r.get<QSlider>(name);
        QStyleOptionSlider opt;
        // The option is filled by hand because QSlider keeps its own initStyleOption() protected.
        // initFrom() sets only the general part, such as the rectangle and the state; the range
        // and the value have to follow.
        opt.initFrom(slider);
        opt.orientation = slider->orientation();
        opt.minimum = slider->minimum();
        opt.maximum = slider->maximum();
        opt.sliderPosition = opt.sliderValue = slider->value();
        opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        QStyle* style = slider->style();
        // Only the size of the handle is compared, so its place along the groove does not matter.
        EXPECT_EQ(style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider).size(),
                  QSize(28, 28)) << name;
    }
    QSlider* play = r.get<QSlider>("volumeSlider");
    const QImage sliderImage = play->grab().toImage();
    // Counts the black pixels down one column, which gives the thickness of the groove. At the
    // start value of 49 out of 99 the handle is near the middle, clear of column 30.
    int groove = 0;
    for (int y = 0; y < sliderImage.height(); ++y)
        groove += sliderImage.pixelColor(30, y) == QColor(Qt::black);
    EXPECT_EQ(groove, 10) << "the groove, away from the handle";

    QPushButton* piano = r.get<QPushButton>("keyboardButton");
    const QColor checked = pixelAt(*r.window, *piano, QPoint(5, piano->height() / 2));
    // The red part may lie between 37 and 45. An unchecked button has 86 (0x56), so the two states
    // cannot be taken for each other.
    EXPECT_GE(checked.red(), 0x25);
    EXPECT_LE(checked.red(), 0x2d) << "checked buttons are dark";
}

// Takes the built-in sheet away from the whole process, starts a window without it and puts it
// back.
TEST(WindowStyle, WithoutTheSheetTheBaseRulesStay)
{
    // The first core registers the built-in resources once for the process.
    { WindowRig first({false, false}); }
    // This has to follow the first rig. If the rig below built the first core of the process, that
    // core would register the sheet again and the test would see the normal style.
    Q_CLEANUP_RESOURCE(orangestyle);
    // Fatal, since with the sheet still present the checks below would test the wrong case.
    ASSERT_FALSE(QFile::exists(":/orangestyle/darkorange-apple2ipad2.qss"));
    {
        uitest::clearLog();
        WindowRig r({false});
        EXPECT_EQ(r.window->styleSheet(), kBaseRules);
        EXPECT_EQ(r.dialog<VelmoraNodeView>()->styleSheet(), kBaseRules);
        // These two views have no base rules to fall back on, unlike the window and the node view,
        // so they stay without a sheet.
        EXPECT_TRUE(r.dialog<VelmoraPatchView>()->styleSheet().isEmpty());
        EXPECT_TRUE(r.dialog<VelmoraSoundView>()->styleSheet().isEmpty());
        EXPECT_TRUE(uitest::hasLine("All ready!")) << "the window starts all the same";
        // The same point is #323232 under the built-in sheet; here the last base rule paints the
        // window white.
        EXPECT_EQ(pixelAt(*r.window, *r.window->centralWidget(), QPoint(4, 400)), QColor(Qt::white));
    }
    // The resources belong to the process, so tests that run later would miss the sheet without
    // this. The inner block has destroyed its window by now.
    Q_INIT_RESOURCE(orangestyle);
    EXPECT_TRUE(QFile::exists(":/orangestyle/darkorange-apple2ipad2.qss"));
}
