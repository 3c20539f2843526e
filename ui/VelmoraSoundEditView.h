#pragma once
// The sound editor: the sample-layer editor over a row for recording a new
// sample, the choice between automatic and manual sample mapping, the
// envelope's attack and release and the reverb amount, the sampler's
// message line and the instrument's name. It turns its controls into
// signals at once (no apply step) and is filled through its slots.

#include "sound/VelmoraSamplerTypes.h"

#include <QDialog>
#include <QString>

class Ui_VelmoraSoundEditView;

class VelmoraSoundEditView : public QDialog {
    Q_OBJECT

public:
    explicit VelmoraSoundEditView(QWidget* parent = nullptr);
    ~VelmoraSoundEditView() override;

signals:
    void SendLayerUpdate(VelmoraLayerView view);
    void PreviewPlay(int id);
    void PreviewStop();
    void startRecord();
    void stopRecord();
    void saveSound();
    void saveAsSound();
    void SendSamplerMode(int mode);
    void flushMemory();
    void flushPrevious();
    void DeleteSample(int row);
    void LoadSound(QString path);
    void SendEnvelopeAttack(int attack);
    void SendEnvelopeRelease(int release);
    void SendReverbAmount(float mix);
    void NewSound();
    void ImportSamples();

public slots:
    // Filling a control that changes emits its signal, as a player's edit
    // would: a host that writes these back to the sampler gets the
    // sliders' clamped values.
    void getLayerView(VelmoraLayerView view);
    void resetScrollIndex();
    void RecordEnded();
    void setSamplerMessage(QString text);
    void setEnvelope(VelmoraEnvelope envelope);
    // The mix, -1 dry to 1 wet, shown in hundredths truncated toward zero.
    void setReverb(float amount);
    void setEdited();
    void setUnEdited();
    void setScreen();
    void setLoadSoundName(QString name);

private slots:
    void on_flushMemButton_clicked();
    void on_attackSlider_valueChanged(int value);
    void on_releaseSlider_valueChanged(int value);
    void on_soundSaveAsButton_clicked();
    void on_reverbSlider_valueChanged(int value);
    void on_importButton_clicked();
    void on_samplerModeBox_currentIndexChanged(int index);

private:
    Ui_VelmoraSoundEditView* ui = nullptr;
};
