#pragma once
// The sensor-node editor: one node of the current mapping state (its kind,
// action, controller number or note) and, beside it, the device's bend and
// gyro records. There is no apply step: every change is stored in the
// dialog's copy and emitted at once.

#include "core/VelmoraCalibration.h"
#include "core/VelmoraMappingTypes.h"

#include <QDialog>
#include <QString>

namespace Ui {
class VelmoraNodeView;
}

class VelmoraNodeView : public QDialog {
    Q_OBJECT

public:
    explicit VelmoraNodeView(QWidget* parent = nullptr);
    ~VelmoraNodeView() override;

    // Brings the controls in line with the node and the two records; emits
    // nothing but removeGlobalBend() for a gyro-bend node.
    void UpdateView();
    // Emits the node with its sensor index once a node has been set.
    void SendUpdate();

    // The note as the editor shows it: flat pitch-class name and octave,
    // middle C (60) being "C4" and 0 "C-1".
    static QString noteText(int note);
    // The note a typed name stands for, or -1. Reads what the note field
    // shows as well as plain names: "♭" counts as "b", "♯" as "#", and the
    // octave "-1" gives the bare pitch class ("C-1" is 0, "D♭-1" is 1).
    // Names above 127 give -1.
    static int typedNote(const QString& text);

public slots:
    void setConfiguration(VelmoraSensorNode node, int index);
    void setBendSettings(VelmoraBendSettings settings);
    void setGyroSettings(VelmoraGyroSettings settings);

signals:
    void SendConfiguration(VelmoraSensorNode node, int index);
    void SendBendSettings(VelmoraBendSettings settings);
    void SendGyroSettings(VelmoraGyroSettings settings);
    void ReadyRecSampler();
    void removeGlobalBend();

private slots:
    void on_typeBox_currentIndexChanged(int i);
    void on_actionBox_currentIndexChanged(int i);
    void on_CCSPin_valueChanged(int v);
    void on_gyroComboBOx_currentIndexChanged(int i);
    void on_gyroActioncomboBox_currentIndexChanged(int i);
    void on_halfwayBox_clicked(bool checked);
    void on_bendSpeedspinBox_valueChanged(int v);
    void on_bendDelayspinBox_valueChanged(int v);
    void on_releaseDelayspinBox_valueChanged(int v);
    void on_releaseSpeedspinBox_valueChanged(int v);
    void on_gyroRateSpin_valueChanged(int v);
    void on_gyroTHSpin_valueChanged(int v);
    void on_gyroModeBox_currentIndexChanged(int i);
    void on_noteNameEdit_textEdited(const QString& text);
    void on_noteDownButton_clicked();
    void on_noteUpButton_clicked();

private:
    void setBendRowsVisible(bool visible);
    void setBendByte(int i, int value);
    void setGyroByte(int i, int value);
    // Shows the note's text in the field and emits the node.
    void noteChanged();

    Ui::VelmoraNodeView* ui;
    int sensorIndex = 0;
    VelmoraSensorNode node;
    bool ready = false;
    VelmoraBendSettings bend;                 // 2, 1, 15, 0, 20, 1
    VelmoraGyroSettings gyro{1, 33, 0};      // rate, threshold, mode
};
