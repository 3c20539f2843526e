// The window's side of the sample import, the style-sheet import and the
// instrument files, the confirmations before samples are removed, the
// version boxes, the sensor-node editor and the sound editor's forwards to
// the core, the connection buttons, and the slots kept for views this
// window does not have.

#include "ui/MainWindow.h"
#include "ui_MainWindow.h"

#include "platform/SafeFile.h"
#include "ui/AboutDialog.h"
#include "ui/AnalyzeDialog.h"
#include "ui/VelmoraNodeView.h"
#include "ui/VelmoraPatchView.h"
#include "ui/VelmoraSoundEditView.h"
#include "ui/VelmoraSoundView.h"

#include <QByteArray>
#include <QDebug>
#include <QFileDialog>
#include <QMessageBox>
#include <QTextStream>

#include <optional>
#include <vector>

namespace {

// The built-in sheet is about 12 KB; anything this large is no style sheet.
constexpr qint64 kMaxStyleSheetBytes = qint64(4) << 20;

// Yes or No, No the default; true only for Yes. Parentless, as the sampler's
// questions have always been.
bool confirmed(const QString& text)
{
    QMessageBox box;
    box.setText(text);
    box.setInformativeText(QStringLiteral("Are you sure to proceed?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

MainWindow::FileDialogs MainWindow::platformFileDialogs()
{
    FileDialogs d;
    d.openFiles = [](QWidget* parent, const QString& title, const QString& start, const QString& filter) {
        return QFileDialog::getOpenFileNames(parent, title, start, filter);
    };
    d.openFile = [](QWidget* parent, const QString& title, const QString& start, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, start, filter);
    };
    d.saveFile = [](QWidget* parent, const QString& title, const QString& start, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, start, filter);
    };
    return d;
}

void MainWindow::applyStyleSheet(const QString& sheet)
{
    setStyleSheet(sheet);
    patchView->setStyleSheet(sheet);
    soundView->setStyleSheet(sheet);
    nodeView->setStyleSheet(sheet);
}

// ---- actions without a menu ----

void MainWindow::on_actionLoad_Sample_triggered()
{
    const QStringList paths = fileDialogs.openFiles(this, tr("Load Sample(s)"), documentsPath,
                                                    tr("Audio files (*.wav *.aif *.WAV *.AIF *.aiff *.AIFF) "));
    for (const QString& path : paths) {
        core->LoadExternalSample(path);
        // The next import starts at the last file taken.
        documentsPath = path;
    }
}

void MainWindow::on_actionShow_Analyze_Window_triggered()
{
    analyzeDialog->show();
}

void MainWindow::on_actionImport_CSS_Stylesheet_triggered()
{
    const QString path = fileDialogs.openFile(this, tr("Open Qt QSS Stylesheet"), lastFilePath, tr("QSS file (*.qss) "));
    if (path.isEmpty())
        return;
    // Read whole and bounded: a FIFO or a device is not waited on.
    const std::optional<std::vector<uint8_t>> bytes = vplat::readWholeFile(path, kMaxStyleSheetBytes);
    if (!bytes) {
        qDebug() << "no file found";
        return;
    }
    lastFilePath = path;
    QByteArray text(reinterpret_cast<const char*>(bytes->data()), int(bytes->size()));
    QTextStream in(&text, QIODevice::ReadOnly | QIODevice::Text);
    // Rules broken over lines keep their line ends, so words on either side
    // of one stay apart.
    QStringList lines;
    while (!in.atEnd())
        lines << in.readLine();
    applyStyleSheet(lines.join(QLatin1Char('\n')));
}

void MainWindow::on_actionSave_VLI2_triggered()
{
    const QString path = fileDialogs.saveFile(this, tr("Save compressed patch"), lastFilePath, tr("VLI2 file (*.vl2) "));
    if (path.isEmpty())
        return;
    lastFilePath = path;
    core->SaveSoundOpus(path);
}

void MainWindow::on_actionLoad_VLI2_triggered()
{
    const QString path = fileDialogs.openFile(this, tr("Load compressed patch"), lastFilePath, tr("VLI2 file (*.vl2) "));
    // Cancelled: the instrument stays and nothing failed.
    if (path.isEmpty())
        return;
    core->LoadSoundOpus(path);
}

// ---- confirmations and version boxes ----

void MainWindow::FlushMemoryAsk()
{
    if (!unsaved) {
        core->FlushMemory();
        return;
    }
    if (confirmed(QStringLiteral(
            "Removing all currently loaded samples! The instrument can be reloaded if it's saved.")))
        core->FlushMemory();
}

void MainWindow::FlushPreviousAsk()
{
    if (confirmed(QStringLiteral("Previous sample will be deleted!")))
        core->FlushPrevious();
}

void MainWindow::FlushMemorySelected(int row)
{
    if (confirmed(QStringLiteral("Sample '") + core->getSampleName(row) + QStringLiteral("' will be deleted!")))
        core->FlushSelected(row);
}

void MainWindow::ShowVersionError()
{
    QMessageBox box;
    box.setText(QStringLiteral("Version error"));
    box.setInformativeText(QStringLiteral("Version mismatch"));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void MainWindow::ShowDeviceVersionNumber(int version)
{
    qDebug() << "showing version number";
    aboutDialog->setVersionLabel(QStringLiteral("Version: ") + QString::number(version));
}

// ---- sensor-node editor ----

void MainWindow::OpenNodeView(int node)
{
    // Only the nodes the current state has.
    if (node < 0 || size_t(node) >= core->getState().nodes.size())
        return;
    nodeView->setConfiguration(core->getNodeAt(node), node);
    nodeView->show();
}

void MainWindow::UpdateNode(VelmoraSensorNode node, int index)
{
    core->setNodeAt(node, index);
    UpdateHandView();
    core->SendState();
}

// ---- sampler and sound editor forwards ----

void MainWindow::ProcessSamplerMode(int samplerMode)
{
    core->setSamplerMode(samplerMode);
    core->getLayerView();
}

void MainWindow::ProcessPreviewPlay(int id)
{
    core->PreviewPlay(id);
}

void MainWindow::ProcessPreviewStop()
{
    core->PreviewStop();
}

void MainWindow::UpdateLayerView()
{
    core->getLayerView();
}

void MainWindow::ProcessLayerUpdate(VelmoraLayerView view)
{
    soundEditView->getLayerView(std::move(view));
}

void MainWindow::EndRecord()
{
    core->EndRecord();
}

void MainWindow::ReadyRecSampler()
{
    core->ReadyRecSampler();
}

void MainWindow::setReverbParameters(VelmoraSamplerReverb reverb)
{
    soundEditView->setReverb(reverb.mix);
}

void MainWindow::setEnvelopeParameters(VelmoraEnvelope envelope)
{
    soundEditView->setEnvelope(envelope);
}

void MainWindow::setReverbAmount(float amount)
{
    core->setSamplerReverbAmount(amount);
    unsaved = true;
}

void MainWindow::PassEnvelopeAttack(int attack)
{
    core->setSamplerEnvelopeAttack(attack);
    unsaved = true;
}

void MainWindow::PassEnvelopeRelease(int release)
{
    core->setSamplerEnvelopeRelease(release);
    unsaved = true;
}

void MainWindow::SetAnalyzeData(AnalyzeDataView view)
{
    analyzeDialog->setData(std::move(view));
}

void MainWindow::SetRecData(RecordView view)
{
    analyzeDialog->setRec(std::move(view));
}

// ---- connection buttons ----

void MainWindow::on_bleButton_clicked()
{
    BlePairing(reinterpret_cast<void*>(winId()));
}

void MainWindow::on_disconButton_clicked()
{
    core->DisconnectMIDI();
}

void MainWindow::on_reConButton_clicked()
{
    core->ReconnectMIDI();
}

// ---- kept for the views of other platforms; nothing to do here ----

void MainWindow::BlePairing(void*) {}
void MainWindow::refreshScreenAndroid() {}
void MainWindow::UpdateView() {}
void MainWindow::ProcessSoundSave() {}
void MainWindow::ProcessSoundSaveAs() {}
void MainWindow::UpdateBendUI(VelmoraBendSettings) {}
void MainWindow::OpenSoundEdit() {}
void MainWindow::OpenFileView() {}
void MainWindow::OpenSettingsView() {}
void MainWindow::OpenSamplerView() {}
void MainWindow::OpenPlayerView() {}
void MainWindow::setView(int) {}
void MainWindow::CloseFileView() {}
void MainWindow::CloseSamplerView() {}
void MainWindow::ClosePlayerView() {}
void MainWindow::CloseSettingsView() {}
