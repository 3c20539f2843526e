/*
 * Joins the sample editor, the record buttons and the sound controls into one dialog whose signals
 * a host can connect to. Signals of the child widgets are forwarded unchanged, while the on_ slots
 * translate control changes into the dialog's own signals. The setters fill the same controls, so
 * a value that changes there travels out through those slots too.
 */
#include "ui/VelmoraSoundEditView.h"

#include "ui_VelmoraSoundEditView.h"

#include <QSignalBlocker>

#include <algorithm>

#include <cmath>

VelmoraSoundEditView::VelmoraSoundEditView(QWidget* parent) : QDialog(parent), ui(new Ui_VelmoraSoundEditView)
{
    // Must come first: it creates the widgets used below and connects the on_ slots by their
    // object names, so renaming a control in the form cuts its slot off.
    ui->setupUi(this);
    setFixedSize(400, 657);
    // Strong focus lets the editor see Shift for its fast marker drags.
    ui->samplerwidget->setFocusPolicy(Qt::StrongFocus);

    // These string-based connections are checked at run time, so a changed signature still
    // compiles but no longer connects.
    connect(ui->samplerwidget, SIGNAL(PreviewPlay(int)), this, SIGNAL(PreviewPlay(int)));
    connect(ui->samplerwidget, SIGNAL(PreviewStop()), this, SIGNAL(PreviewStop()));
    connect(ui->samplerwidget, SIGNAL(DeleteSample(int)), this, SIGNAL(DeleteSample(int)));
    connect(ui->samplerwidget, SIGNAL(SendLayerUpdate(VelmoraLayerView)), this,
            SIGNAL(SendLayerUpdate(VelmoraLayerView)));
    connect(ui->samplerwidget, SIGNAL(Edited()), this, SLOT(setEdited()));
    connect(ui->recIndicator, SIGNAL(RecPressed()), this, SIGNAL(startRecord()));
    connect(ui->recIndicator, SIGNAL(StopPressed()), this, SIGNAL(stopRecord()));

    ui->importButton->hide();
}

VelmoraSoundEditView::~VelmoraSoundEditView()
{
    delete ui;
}

void VelmoraSoundEditView::getLayerView(VelmoraLayerView view)
{
    // Read before the view is moved from.
    const int mode = view.mode;
    ui->samplerwidget->setFromLayerView(std::move(view));
    if (mode == VelmoraSamplerModePitched || mode == VelmoraSamplerModeOneShot) {
        // The box index doubles as the mode number; setting the index it already has emits
        // nothing.
        ui->samplerModeBox->setCurrentIndex(mode);
    } else {
        // A mode the choice does not offer shows no entry and asks for none.
        const QSignalBlocker quiet(ui->samplerModeBox);
        ui->samplerModeBox->setCurrentIndex(-1);
    }
}

void VelmoraSoundEditView::resetScrollIndex()
{
    ui->samplerwidget->resetScroll();
}

void VelmoraSoundEditView::RecordEnded()
{
    ui->recIndicator->toggle(false);
}

void VelmoraSoundEditView::setSamplerMessage(QString text)
{
    ui->sampletMSG->setText(text);
}

void VelmoraSoundEditView::setEnvelope(VelmoraEnvelope envelope)
{
    ui->attackSlider->setValue(envelope.attack);
    ui->releaseSlider->setValue(envelope.release);
}

void VelmoraSoundEditView::setReverb(float amount)
{
    // The clamp below would turn NaN into -1, so the slider is left alone instead.
    if (std::isnan(amount))
        return;
    const float mix = std::max(-1.0f, std::min(amount, 1.0f));
    // 0.299 shows as 29 and 1.7 as 100.
    ui->reverbSlider->setValue(int(mix * 100.0f));
}

void VelmoraSoundEditView::setEdited() {}
void VelmoraSoundEditView::setUnEdited() {}
void VelmoraSoundEditView::setScreen() {}

void VelmoraSoundEditView::setLoadSoundName(QString name)
{
    ui->instNameLabel->setText(name);
}

void VelmoraSoundEditView::on_flushMemButton_clicked()
{
    emit flushMemory();
    emit NewSound();
    ui->samplerwidget->resetScroll();
}

void VelmoraSoundEditView::on_attackSlider_valueChanged(int value)
{
    emit SendEnvelopeAttack(value);
}

void VelmoraSoundEditView::on_releaseSlider_valueChanged(int value)
{
    emit SendEnvelopeRelease(value);
}

void VelmoraSoundEditView::on_soundSaveAsButton_clicked()
{
    emit saveAsSound();
}

void VelmoraSoundEditView::on_reverbSlider_valueChanged(int value)
{
    // Reverses the scaling in setReverb: 29 goes out as 0.29.
    emit SendReverbAmount(float(value * 0.01));
}

void VelmoraSoundEditView::on_importButton_clicked()
{
    emit ImportSamples();
}

void VelmoraSoundEditView::on_samplerModeBox_currentIndexChanged(int index)
{
    emit SendSamplerMode(index);
}
