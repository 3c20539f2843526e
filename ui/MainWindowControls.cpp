// The play controls of the window: the preset instruments with the mapping
// and hand view that go with each, the instrument and recorder modes, the
// major, minor and pentatonic scales with their transposition, and the
// volume sliders' positions.

#include "ui/MainWindow.h"
#include "ui_MainWindow.h"

#include "core/Scales.h"
#include "ui/MoreSoundsDialog.h"
#include "ui/VelmoraHandWidget.h"

#include <QDebug>

#include <array>

namespace {

// What loading a preset does besides loading its file.
enum class PresetBranch { Play, Drums, Fun, UserBank, InstrumentOnly };

struct PresetInfo {
    const char* file;
    PresetBranch branch;
    bool recorded; // becomes lastPreset
};

// Indexed by SamplerPresetPatch.
const std::array<PresetInfo, 25> kPresets = {{
    {"epiano.vl2", PresetBranch::Play, true},
    {"guitar.vl2", PresetBranch::Play, true},
    {"bass.vl2", PresetBranch::Play, true},
    {"celesta.vl2", PresetBranch::Play, true},
    {"marimba.vl2", PresetBranch::Play, true},
    {"drums.vl2", PresetBranch::Drums, true},
    {"flute.vl2", PresetBranch::Play, true},
    {"clarinet.vl2", PresetBranch::Play, true},
    {"fun.vl2", PresetBranch::Fun, true},
    {"userbank.vl2", PresetBranch::UserBank, false},
    {"chemical_instrument.vl2", PresetBranch::InstrumentOnly, false},
    {"onelast_instrument.vl2", PresetBranch::InstrumentOnly, false},
    {"bell.vl2", PresetBranch::Play, true},
    {"recorder.vl2", PresetBranch::Play, true},
    {"recorder-short.vl2", PresetBranch::Play, true},
    {"vocal-aa.vl2", PresetBranch::Play, true},
    {"vocal-uu.vl2", PresetBranch::Play, true},
    {"vocal-ee.vl2", PresetBranch::Play, true},
    {"vocal-dum.vl2", PresetBranch::Play, true},
    {"vocal-haa.vl2", PresetBranch::Play, true},
    {"ocarina.vl2", PresetBranch::Play, true},
    {"obokano.vl2", PresetBranch::Play, true},
    {"africandrum.vl2", PresetBranch::Play, true},
    {"inthehouse_instrument.vl2", PresetBranch::InstrumentOnly, false},
    {"darkjungle_instrument.vl2", PresetBranch::InstrumentOnly, false},
}};

// Row i of the more-sounds list loads entry i.
const std::array<SamplerPresetPatch, 13> MoreSoundsPresets = {
    PresetFun,     PresetCelesta,  PresetBell,       PresetRecorder,    PresetRecorderShort,
    PresetVocalAa, PresetVocalUu,  PresetVocalEe,    PresetVocalDum,    PresetVocalHaa,
    PresetOcarina, PresetObokano,  PresetAfricanDrum,
};

// The sliders from the stored volumes. Only the play slider is blocked, so
// the band slider's handler runs when its value changes (and the stored band
// volume becomes what the slider shows).
void setVolumeSliders(Ui::MainWindow* ui, float volume, float bandVolume)
{
    ui->volumeSlider->blockSignals(true);
    ui->volumeSliderBand->setValue(int(bandVolume * 99.0f));
    ui->volumeSlider->setValue(int(volume * 99.0f));
    ui->volumeSlider->blockSignals(false);
}

} // namespace

void MainWindow::requestScale(int kind, int scaleOctave)
{
    // The transposition may lie anywhere; the core takes -1 as "keep the
    // key", so the key goes as 0..11 and the octave makes up the rest.
    const KeyAndOctave k = Scales::KeyForTransposition(transpose, scaleOctave);
    core->ScaleRequest(k.key, k.octave, kind);
}

void MainWindow::LoadPresetPatch(SamplerPresetPatch patch, bool switchView)
{
    if (int(patch) < 0 || size_t(patch) >= kPresets.size())
        return;
    const PresetInfo& preset = kPresets[size_t(patch)];

    // Leaving the user bank always stores it first.
    if (userBankLoaded)
        SaveUserBank();
    QString path = dataPath + QStringLiteral("/sounds/");
    userBankLoaded = false;

    VelmoraHandWidget* hand = ui->widget;
    switch (preset.branch) {
    case PresetBranch::Drums:
    case PresetBranch::Fun:
        if (switchView) {
            core->loadDrumsModeMapping();
            hand->setViewMode(preset.branch == PresetBranch::Drums ? HandViewDrums : HandViewFun);
        }
        playMappingLoaded = false;
        break;
    case PresetBranch::UserBank:
        core->loadRecModeMapping();
        if (switchView)
            hand->setViewMode(HandViewRecorder);
        userBankLoaded = true;
        playMappingLoaded = false;
        break;
    case PresetBranch::InstrumentOnly:
        playMappingLoaded = false;
        break;
    case PresetBranch::Play:
        // Between two play presets the device keeps its mapping and scale.
        if (!playMappingLoaded && switchView) {
            core->loadPlayModeMapping();
            requestScale(currentScaleKind(), octave);
            playMappingLoaded = true;
        }
        if (switchView)
            hand->setViewMode(HandViewPlay);
        break;
    }
    UpdateHandView();

    path += QString::fromLatin1(preset.file);
    if (preset.recorded)
        lastPreset = patch;
    core->LoadSoundOpus(path);
}

void MainWindow::on_keyboardButton_clicked()
{
    LoadPresetPatch(PresetEpiano, true);
}

void MainWindow::on_guitarButton_clicked()
{
    LoadPresetPatch(PresetGuitar, true);
}

void MainWindow::on_bassButton_clicked()
{
    LoadPresetPatch(PresetBass, true);
}

void MainWindow::on_drumsButton_clicked()
{
    LoadPresetPatch(PresetDrums, true);
}

void MainWindow::on_fluteButton_clicked()
{
    LoadPresetPatch(PresetFlute, true);
}

void MainWindow::on_clarinetButton_clicked()
{
    LoadPresetPatch(PresetClarinet, true);
}

void MainWindow::on_saxButton_clicked()
{
    LoadPresetPatch(PresetMarimba, true);
}

void MainWindow::on_funButton_clicked()
{
    moreSoundsDialog->show();
}

void MainWindow::loadMoreSound(int row)
{
    qDebug().noquote() << "Loading more sound: " + QString::number(row);
    if (row >= 0 && size_t(row) < MoreSoundsPresets.size())
        LoadPresetPatch(MoreSoundsPresets[size_t(row)], true);
}

void MainWindow::on_instrumentButton_clicked()
{
    mode = 0;
    core->setBandMode(false);
    LoadPresetPatch(lastPreset, true);
    ui->soundSelection->show();
    ui->scaleEditor->show();
    for (QWidget* w : {ui->songSelect, static_cast<QWidget*>(ui->emptyLabel1), static_cast<QWidget*>(ui->emptyLabel2),
                       static_cast<QWidget*>(ui->emptyLabel3), ui->recorderFile, ui->learnPanel, ui->bandVolume})
        w->hide();
    requestScale(currentScaleKind(), octave);
    setVolumeSliders(ui, volume, bandVolume);
    update();
}

void MainWindow::on_recorderButton_clicked()
{
    mode = 1;
    core->setBandMode(false);
    LoadPresetPatch(PresetUserBank, true);
    ui->soundSelection->hide();
    ui->scaleEditor->hide();
    ui->songSelect->hide();
    ui->emptyLabel1->show();
    ui->emptyLabel2->hide();
    ui->emptyLabel3->show();
    ui->recorderFile->show();
    ui->learnPanel->hide();
    ui->bandVolume->hide();
    setVolumeSliders(ui, volume, bandVolume);
    update();
}

void MainWindow::on_majorButton_clicked()
{
    ui->widget->setMajorScale(true);
    requestScale(0, octave);
    majorScale = true;
    pentaScale = false;
}

void MainWindow::on_minorButton_clicked()
{
    ui->widget->setMajorScale(false);
    requestScale(1, octave);
    majorScale = false;
    pentaScale = false;
}

void MainWindow::on_pentaButton_clicked()
{
    pentaScale = true;
    requestScale(4, octave);
}

void MainWindow::on_transposeUp_clicked()
{
    transpose += 1;
    core->TransposeScaleChromatic(1);
    UpdateHandView();
}

void MainWindow::on_transPoseDown_clicked()
{
    transpose -= 1;
    core->TransposeScaleChromatic(-1);
    UpdateHandView();
}

void MainWindow::GenerateScale(int kind)
{
    qDebug() << "generating requested scale";
    requestScale(kind, octave);
}

void MainWindow::scaleGeneration(int kind)
{
    requestScale(kind, octave - 1);
}

void MainWindow::UpdateVolSlider()
{
    setVolumeSliders(ui, volume, bandVolume);
}
