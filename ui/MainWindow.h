#pragma once
// The program's one window: the mode, instrument, scale, song, bank and
// volume controls around the hand view. It owns the core controller and
// every dialog as Qt children, wires them together at start and reaches the
// device and the sound only through the core.

#include "core/VelmoraCalibration.h"
#include "core/VelmoraCore.h"
#include "core/VelmoraMappingTypes.h"
#include "sound/MultitrackPlayer.h"
#include "sound/VelmoraRecordingTypes.h"
#include "sound/VelmoraSamplerTypes.h"
#include "ui/SamplerPresetPatch.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>

class AboutDialog;
class AnalyzeDialog;
class DebugDialog;
class DrawThread;
class MoreSoundsDialog;
class NameDialog;
class QButtonGroup;
class QCloseEvent;
class QEvent;
class VelmoraNodeView;
class VelmoraPatchView;
class VelmoraSoundEditView;
class VelmoraSoundView;

namespace Ui {
class MainWindow;
}

namespace vplat {
struct AudioBackends;
class MidiBackend;
struct Pacer;
} // namespace vplat

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The platform pieces go on to the core; null ones select the system's
    // MIDI services, audio streams and real sleeps.
    explicit MainWindow(QWidget* parent = nullptr, vplat::MidiBackend* midiBackend = nullptr,
                        vplat::AudioBackends* audioBackends = nullptr, vplat::Pacer* pacer = nullptr);
    ~MainWindow() override;

    void UpdateHandView();
    void UpdateVolSlider();
    void LoadPresetPatch(SamplerPresetPatch patch, bool switchView);
    void SaveUserBank();
    void LoadRecColors();
    void BlePairing(void* handle);
    void refreshScreenAndroid();

    // ---- the file dialogs of the sample, style-sheet and instrument actions ----
    // Each gets the window as parent, a title, a start location and a filter
    // and answers the chosen path(s), empty when cancelled. They start as
    // the platform's dialogs; tests put their own in.
    struct FileDialogs {
        using Ask = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
        std::function<QStringList(QWidget*, const QString&, const QString&, const QString&)> openFiles;
        Ask openFile;
        Ask saveFile;
    };
    static FileDialogs platformFileDialogs();
    FileDialogs fileDialogs = platformFileDialogs();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

public slots:
    void UpdateView();
    void SetAnalyzeData(AnalyzeDataView view);
    void SetRecData(RecordView view);
    void FlushMemorySelected(int row);
    void FlushMemoryAsk();
    void FlushPreviousAsk();
    void OpenFileView();
    void OpenSettingsView();
    void OpenSamplerView();
    void OpenPlayerView();
    void setView(int view);
    void GenerateScale(int kind);
    void ProcessSamplerMode(int mode);
    void ProcessPreviewPlay(int id);
    void ProcessPreviewStop();
    void ProcessSoundSave();
    void ProcessSoundSaveAs();
    void ShowVersionError();
    void CloseFileView();
    void CloseSamplerView();
    void ClosePlayerView();
    void CloseSettingsView();
    void UpdateLayerView();
    void ProcessLayerUpdate(VelmoraLayerView view);
    void UpdateBendUI(VelmoraBendSettings bend);
    void OpenNodeView(int node);
    void UpdateNode(VelmoraSensorNode node, int index);
    void EndRecord();
    void OpenSoundEdit();
    void setReverbParameters(VelmoraSamplerReverb reverb);
    void setEnvelopeParameters(VelmoraEnvelope envelope);
    void setReverbAmount(float amount);
    void getMessage(QString text);
    void ReadyRecSampler();
    void ShowDeviceVersionNumber(int version);
    void EnableMIDIDisconnect();
    void EnableMIDIConnect();
    void scaleGeneration(int kind);
    void LoadComplete();
    void loadMoreSound(int row);
    void setRemoteMapping(int device);
    void reSendMapping();
    void setDevicePixelAmounts(int x, int y);
    void OpenSaveCustom();
    void SaveCustomBank(QString name);
    void DeleteCustomBank(QString path);
    void LoadCustomBank(QString path);
    void ReceiveName(int target, QString name);
    void LoadMoreSongsSong(QString folder);
    void setLearnTrackSelection(SongTrackTypeInfo info);

private slots:
    void UpdateMIDIPlayer();
    void setUnsaved();
    void PassEnvelopeAttack(int attack);
    void PassEnvelopeRelease(int release);
    void on_actionLoad_Sample_triggered();
    void on_transposeUp_clicked();
    void on_transPoseDown_clicked();
    void on_reConButton_clicked();
    void on_actionShow_Analyze_Window_triggered();
    void on_actionImport_CSS_Stylesheet_triggered();
    void on_bleButton_clicked();
    void on_disconButton_clicked();
    void on_actionSave_VLI2_triggered();
    void on_actionLoad_VLI2_triggered();
    void on_actionAbout_Velmora_Control_triggered();
    void on_keyboardButton_clicked();
    void on_guitarButton_clicked();
    void on_bassButton_clicked();
    void on_drumsButton_clicked();
    void on_majorButton_clicked();
    void on_minorButton_clicked();
    void on_fluteButton_clicked();
    void on_funButton_clicked();
    void on_pentaButton_clicked();
    void on_instrumentButton_clicked();
    void on_recorderButton_clicked();
    void on_bandButton_clicked();
    void on_clarinetButton_clicked();
    void on_saxButton_clicked();
    void on_saveButton_clicked();
    void on_loadButton_clicked();
    void on_moreSongsButton_clicked();
    void on_volumeSlider_valueChanged(int value);
    void on_comboBox_currentIndexChanged(int index);
    void on_volumeSliderBand_valueChanged(int value);

private:
    // 4 for pentatonic, else 0 for major and 1 for minor.
    int currentScaleKind() const;
    // Every scale request of the window: `kind` in the transposed key, laid
    // around `scaleOctave`, with the key passed as 0..11.
    void requestScale(int kind, int scaleOctave);
    void applyBuiltinStyleSheet();
    // The same sheet on the window and on the node editor and both browsers.
    void applyStyleSheet(const QString& sheet);

    Ui::MainWindow* ui = nullptr;
    VelmoraCore* core = nullptr;
    VelmoraNodeView* nodeView = nullptr;
    VelmoraSoundView* soundView = nullptr;
    VelmoraPatchView* patchView = nullptr;
    VelmoraSoundEditView* soundEditView = nullptr;
    MoreSoundsDialog* moreSoundsDialog = nullptr;
    DebugDialog* debugDialog = nullptr;
    AboutDialog* aboutDialog = nullptr;
    NameDialog* nameDialog = nullptr;
    AnalyzeDialog* analyzeDialog = nullptr;
    // No Qt parent: the destructor stops it and deletes it.
    DrawThread* drawThread = nullptr;
    QString dataPath;
    QString documentsPath;
    QString lastFilePath;
    QString baseStyleSheet;
    bool firstActivation = true;
    bool userBankLoaded = false;
    SamplerPresetPatch lastPreset = PresetEpiano;
    int songMarker = 2;
    int transpose = 0;
    int octave = 4;
    bool unsaved = false;
    float volume = 0.5f;
    float bandVolume = 0.5f;
    QButtonGroup* modeGroup = nullptr;
    QButtonGroup* instrumentGroup = nullptr;
    QButtonGroup* scaleGroup = nullptr;
    bool majorScale = true;
    bool pentaScale = false;
    int learnTrack = -1;
    bool playMappingLoaded = true;
    int mode = 0;
    SongTrackTypeInfo songInfo;
};
