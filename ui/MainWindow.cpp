// The window's start-up and its connections, re-activation, closing and
// destruction, the connection indicator and the small status slots. The
// play, bank, song and other controls have their bodies in the files of
// their own topics.

#include "ui/MainWindow.h"
#include "ui_MainWindow.h"

#include "ui/AboutDialog.h"
#include "ui/AnalyzeDialog.h"
#include "ui/DebugDialog.h"
#include "ui/DrawThread.h"
#include "ui/MoreSoundsDialog.h"
#include "ui/NameDialog.h"
#include "ui/VelmoraHandWidget.h"
#include "ui/VelmoraNodeView.h"
#include "ui/VelmoraPatchView.h"
#include "ui/VelmoraSoundEditView.h"
#include "ui/VelmoraSoundView.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPixmap>
#include <QStandardPaths>

namespace {

const char* const kBuiltinStyleSheet = ":/orangestyle/darkorange-apple2ipad2.qss";
const char* const kIndicatorRed = "QLabel { background-color : red; }";
const char* const kIndicatorBlue = "QLabel { background-color : #2E7FD3; }";

} // namespace

// The order of the steps matters: widgets, then the core and the dialogs, then the connections,
// then Init, and the tick thread near the end. The on_..._... slots have no connect call here,
// because setupUi connects them by object name; renaming a widget or such a slot breaks the link
// without a compile error.
MainWindow::MainWindow(QWidget* parent, vplat::MidiBackend* midiBackend, vplat::AudioBackends* audioBackends,
                       vplat::Pacer* pacer)
    : QMainWindow(parent), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("Ombrel Play"));

    firstActivation = true;
    songMarker = 2;
    // -1 is a valid start: reSendMapping adds 1 before it indexes the map files, so it stands for
    // the first one.
    learnTrack = -1;
    unsaved = false;
    transpose = 0;
    octave = 4;

    dataPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

    resize(450, 800);
    setFixedSize(450, 800);
    ui->widget->setFixedSize(392, 513);

    documentsPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    qDebug().noquote() << "actual datapath: " + dataPath;

    // With its parents: on a fresh account the folders above it are missing.
    if (!QDir(dataPath).exists())
        QDir().mkpath(dataPath);

    ui->widget->setFocusPolicy(Qt::StrongFocus);

    baseStyleSheet = QStringLiteral("QSpinBox { border: 0px inset black; }"
                                    "QTabWidget::pane > QWidget { background-color: #FFFFFF; }"
                                    "QSpinBox::up-button { subcontrol-position: right; width: 30px; height: 30px;}"
                                    "QSpinBox::down-button { subcontrol-position: left; width: 30px; height: 30px;}"
                                    "QDoubleSpinBox { border: 0px inset black; }"
                                    "QDoubleSpinBox::up-button { subcontrol-position: right; width: 30px; height: 30px;}"
                                    "QDoubleSpinBox::down-button { subcontrol-position: left; width: 30px; height: 30px;}"
                                    "QWidget#MainWindow { background-color: #FFFFFF; }");

    modeGroup = new QButtonGroup(this);
    instrumentGroup = new QButtonGroup(this);
    scaleGroup = new QButtonGroup(this);
    new QButtonGroup(this); // a fourth group, kept empty
    for (QAbstractButton* b : {ui->instrumentButton, ui->recorderButton, ui->bandButton})
        modeGroup->addButton(b);
    for (QAbstractButton* b : {ui->keyboardButton, ui->bassButton, ui->fluteButton, ui->guitarButton, ui->drumsButton,
                               ui->saxButton, ui->funButton, ui->clarinetButton})
        instrumentGroup->addButton(b);
    for (QAbstractButton* b : {ui->majorButton, ui->minorButton, ui->pentaButton})
        scaleGroup->addButton(b);
    // Exclusive groups keep at most one button checked per row, and since the three rows are
    // separate groups, a choice in one leaves the others alone.
    modeGroup->setExclusive(true);
    instrumentGroup->setExclusive(true);
    scaleGroup->setExclusive(true);

    majorScale = true;
    pentaScale = false;
    lastPreset = PresetEpiano;
    userBankLoaded = false;
    playMappingLoaded = true;
    mode = 0;

    setStyleSheet(baseStyleSheet);

    // The core must exist before the connections below, which name it as sender or receiver. It is
    // a child of the window and so outlives the destructor's body, where Close is still called on
    // it.
    core = new VelmoraCore(this, midiBackend, audioBackends, pacer);
    nodeView = new VelmoraNodeView(this);
    soundView = new VelmoraSoundView(this);
    patchView = new VelmoraPatchView(this);
    soundEditView = new VelmoraSoundEditView(this);
    moreSoundsDialog = new MoreSoundsDialog(this);
    debugDialog = new DebugDialog(this);

    patchView->setRootPath(dataPath);
    soundView->setRootPath(dataPath);
    nodeView->setStyleSheet(baseStyleSheet);

    VelmoraHandWidget* hand = ui->widget;
    // These string-based connections are matched at run time: a wrong name or argument list
    // compiles and only leaves a warning in the log, so change a signal or slot together with its
    // line here.
    connect(hand, SIGNAL(OpenNode(int)), this, SLOT(OpenNodeView(int)));
    connect(core, SIGNAL(SendNoteTrigger(int,bool,int,bool)), hand, SLOT(Trigger(int,bool,int,bool)));
    connect(core, SIGNAL(EnableMIDIConnect()), this, SLOT(EnableMIDIConnect()));
    connect(core, SIGNAL(EnableMIDIDisconnect()), this, SLOT(EnableMIDIDisconnect()));
    connect(core, SIGNAL(ResetScroll()), soundEditView, SLOT(resetScrollIndex()));
    connect(core, SIGNAL(SendRecNodeReset(int)), hand, SLOT(SetRecNode(int)));

    aboutDialog = new AboutDialog(this);
    nameDialog = new NameDialog(this);

    connect(core, SIGNAL(sendStatusMessage(QString)), debugDialog, SLOT(getMessage(QString)));
    connect(core, SIGNAL(sendStatusMessage(QString)), this, SLOT(getMessage(QString)));
    connect(core, SIGNAL(SendStateUI(VelmoraSensorsState)), hand, SLOT(UpdateFromState(VelmoraSensorsState)));
    connect(core, SIGNAL(RecReady(bool)), hand, SLOT(recReady(bool)));
    connect(core, SIGNAL(MetroTick()), hand, SLOT(MetroTick()));
    connect(core, SIGNAL(RecEnded()), soundEditView, SLOT(RecordEnded()));
    connect(core, SIGNAL(RecEnded()), hand, SLOT(recEnded()));
    connect(core, SIGNAL(setUnsaved()), this, SLOT(setUnsaved()));
    connect(core, SIGNAL(ResetBandSamples()), hand, SLOT(ResetBandSamples()));
    connect(moreSoundsDialog, SIGNAL(LoadSound(int)), this, SLOT(loadMoreSound(int)));
    connect(patchView, SIGNAL(LoadSongFolder(QString)), this, SLOT(LoadMoreSongsSong(QString)));
    connect(soundView, SIGNAL(LoadBank(QString)), this, SLOT(LoadCustomBank(QString)));
    connect(soundView, SIGNAL(DeleteBank(QString)), this, SLOT(DeleteCustomBank(QString)));
    connect(nameDialog, SIGNAL(Send(int,QString)), this, SLOT(ReceiveName(int,QString)));
    connect(core, SIGNAL(LoadCompleted()), this, SLOT(LoadComplete()));
    connect(core, SIGNAL(SendRemoteDevice(int)), this, SLOT(setRemoteMapping(int)));
    connect(core, SIGNAL(SendTemporalOffset(int)), hand, SLOT(setTemporalOffset(int)));
    connect(core, SIGNAL(IOSResendMapping()), this, SLOT(reSendMapping()));

    analyzeDialog = new AnalyzeDialog(this);

    connect(core, SIGNAL(SendAnalyzeData(AnalyzeDataView)), this, SLOT(SetAnalyzeData(AnalyzeDataView)));
    connect(core, SIGNAL(SendRecData(RecordView)), this, SLOT(SetRecData(RecordView)));
    connect(hand, SIGNAL(DeleteSample(int)), core, SLOT(FlushByNote(int)));
    connect(hand, SIGNAL(TrackerPlay()), core, SLOT(MultitrackerPlay()));
    connect(hand, SIGNAL(TrackerPause()), core, SLOT(MultitrackerStop()));
    connect(hand, SIGNAL(TouchPlay(int,bool)), core, SLOT(TouchPlay(int,bool)));
    connect(core, SIGNAL(SendRecNodeIndicator(int,float)), hand, SLOT(recProgress(int,float)));
    // A second slot of the hand view on RecEnded, besides recEnded above; the names differ only in
    // word order and both are called.
    connect(core, SIGNAL(RecEnded()), hand, SLOT(endRec()));
    connect(core, SIGNAL(SendSamplerPlayHeads(SamplerPlayHeads)), hand, SLOT(getPlayHeads(SamplerPlayHeads)));

    ui->connectIndicator->setStyleSheet(kIndicatorRed);

    const QPixmap volumePicture(QStringLiteral(":/vappIcons/volume.png"));
    if (!volumePicture.isNull())
        ui->label_2->setPixmap(
            volumePicture.scaled(ui->label_2->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // Runs after the connections so that what the core emits while it initialises reaches the
    // window, the hand view and the dialogs.
    core->Init();

    hand->setDeviceType(core->getRemoteMap());

    for (QWidget* w : {ui->songSelect, static_cast<QWidget*>(ui->emptyLabel1), static_cast<QWidget*>(ui->emptyLabel2),
                       static_cast<QWidget*>(ui->emptyLabel3), ui->recorderFile, ui->learnPanel, ui->bandVolume})
        w->hide();
    unsaved = false; // the instrument Init loaded has set it
    UpdateHandView();
    ui->bleButton->hide();
    ui->disconButton->hide();

    // Replaces the base sheet set earlier; if the resource can't be opened, the base sheet stays
    // in force.
    applyBuiltinStyleSheet();

    volume = 0.5f;
    bandVolume = 0.5f;

    core->loadPlayModeMapping();
    LoadRecColors();

    qDebug() << "All ready!";
    hand->update();

    core->startGUITimer();

    // Update() is connected before the thread starts, so no tick is lost. The thread emits from
    // run() while the window lives in the GUI thread, so Qt queues the call and UpdateMIDIPlayer
    // runs in the GUI thread, not in the ticking one. The period is 2 ms.
    drawThread = new DrawThread;
    connect(drawThread, SIGNAL(Update()), this, SLOT(UpdateMIDIPlayer()));
    drawThread->Begin(QThread::TimeCriticalPriority, 2);

    // Only the band slider's handler runs: the play volume stays the
    // engine's own until the player moves the slider.
    ui->volumeSlider->blockSignals(true);
    // int(0.5 * 99) is 49. When this changes the slider, its handler passes 49/99, about 0.495, to
    // the core and stores that in bandVolume, while the blocked play slider leaves volume at 0.5.
    ui->volumeSliderBand->setValue(int(bandVolume * 99));
    ui->volumeSlider->setValue(int(volume * 99));
    ui->volumeSlider->blockSignals(false);
}

// The tick thread goes first, so that nothing emits towards a window being torn down. Waiting here
// can't deadlock, as the queued Update() doesn't need the GUI thread to answer. Deleting ui frees
// only the struct of pointers; the widgets, the core and the dialogs go later as Qt children.
MainWindow::~MainWindow()
{
    drawThread->requestInterruption();
    // Deleting a QThread that is still running aborts the program, so the wait has to come before
    // the delete. It lasts about one sleep at most, since run() checks for the request right after
    // waking.
    drawThread->wait();
    delete drawThread;
    drawThread = nullptr;
    core->Close();
    delete ui;
}

void MainWindow::applyBuiltinStyleSheet()
{
    QFile file(QString::fromLatin1(kBuiltinStyleSheet));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QByteArray bytes = file.readAll();
    // The text ends at the first zero byte, if there is one; what follows it never reaches the
    // style sheet parser.
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    applyStyleSheet(QString::fromLatin1(bytes));
    file.close();
}

int MainWindow::currentScaleKind() const
{
    // Tested first, so majorScale has no say while pentaScale is set: both true gives 4.
    if (pentaScale)
        return 4;
    return majorScale ? 0 : 1;
}

void MainWindow::changeEvent(QEvent* event)
{
    // ActivationChange also comes when the window loses the focus, hence the second test.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // The first activation belongs to start-up, where the constructor has already loaded the play
    // mapping; only later ones send it again.
    if (firstActivation) {
        firstActivation = false;
        return;
    }
    reSendMapping();
}

// Reached from a re-activation and from the core's IOSResendMapping. It picks the mapping from the
// window's own mode fields, so these must be up to date before a call; without a MIDI connection
// it does nothing.
void MainWindow::reSendMapping()
{
    if (!core->isMidiConnected())
        return;
    qDebug() << "Active again: Re-Sending mapping...";
    switch (mode) {
    case 0:
        requestScale(currentScaleKind(), octave);
        break;
    case 1:
        core->loadRecModeMapping();
        break;
    case 2:
        // With three map files, learnTrack -1 to 1 picks file 0 to 2, and 2 fails the bound and
        // falls back to the band mapping. The bound must stay, as at() doesn't allow an index past
        // the end.
        if (songMarker == -1 && learnTrack + 1 < songInfo.mapFiles.size()) {
            core->LoadState(songInfo.mapFiles.at(learnTrack + 1));
            // Sends the state that LoadState has just put into the core, so the two calls keep
            // this order.
            core->SendState();
        } else {
            core->loadBandModeMapping();
        }
        break;
    default:
        break;
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Saves without asking, and only when a user bank is loaded. SaveUserBank returns no result,
    // so the window closes whatever comes of it.
    if (userBankLoaded)
        SaveUserBank();
    event->accept();
}

void MainWindow::EnableMIDIConnect()
{
    ui->connectIndicator->setStyleSheet(kIndicatorRed);
}

void MainWindow::EnableMIDIDisconnect()
{
    qDebug() << "midi connect indicotor set";
    ui->connectIndicator->setStyleSheet(kIndicatorBlue);
}

void MainWindow::LoadComplete()
{
    // The signal carries no state, so the hand view gets it from the core here.
    ui->widget->UpdateFromState(core->getState());
    qDebug() << "Updated state to handwidget";
}

void MainWindow::setUnsaved()
{
    // FlushMemoryAsk reads this flag: while it is set, the user must confirm before the samples
    // are removed.
    unsaved = true;
}

void MainWindow::getMessage(QString)
{
    // The debug dialog shows the status texts.
}

void MainWindow::on_actionAbout_Velmora_Control_triggered()
{
    // Set before the request, so that a version reported through ShowDeviceVersionNumber replaces
    // this text and isn't overwritten by it. Without a report the text stays.
    aboutDialog->setVersionLabel(QStringLiteral("No device connected"));
    core->RequestVersionNumber();
    aboutDialog->show();
}

void MainWindow::UpdateHandView()
{
    ui->widget->UpdateFromState(core->getState(0));
}

void MainWindow::on_volumeSlider_valueChanged(int value)
{
    // Scales by 99, the same factor the constructor uses to place the slider: 0 gives 0.0 and 99
    // gives 1.0.
    const float x = float(value * (1.0 / 99.0));
    core->setVolume(x);
    volume = x;
}

void MainWindow::on_volumeSliderBand_valueChanged(int value)
{
    const float x = float(value * (1.0 / 99.0));
    core->setVolumeBand(x);
    bandVolume = x;
}

