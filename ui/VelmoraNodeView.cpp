/*
 * Keeps a copy of one sensor node and two byte records, shows them in the form's controls, and
 * emits whichever of the three a control changes. New data comes in through the three setters,
 * which store it and call UpdateView. Edits arrive in the on_ slots, which write to the copy first
 * and emit afterwards. Node edits pass through SendUpdate, which stays silent while ready is
 * false; bend and gyro edits skip that gate and send their whole record. The refresh blocks the
 * controls' signals, so that values set by code do not come back as edits.
 */
#include "ui/VelmoraNodeView.h"

#include "ui_VelmoraNodeView.h"

#include "core/Scales.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace {

// Which rows each node kind shows, kinds 0..6.
struct KindRows {
    // Each flag stands for one group of widgets that UpdateView shows or hides together; gyro
    // covers the rate, threshold and mode rows at once.
    bool note, control, action, bendType, gyroAction, gyro;
};
// The node's type is the index here, so the rows must stay in the order of the type's numbers. A
// type outside the table leaves the rows as they were.
constexpr KindRows kKindRows[] = {
    {true, false, false, false, false, false},  // note on/off
    {false, true, false, false, false, false},  // control change
    {false, false, true, false, false, false},  // action
    {false, true, false, false, false, true},   // gyro control change
    {false, false, false, true, false, true},   // gyro bend
    {false, false, false, false, true, true},   // gyro action
    {false, false, false, false, false, false}, // the further kind
};

void setShown(std::initializer_list<QWidget*> widgets, bool visible)
{
    for (QWidget* w : widgets)
        w->setVisible(visible);
}

bool isBendAction(int action)
{
    return action == VelmoraActionBendUp || action == VelmoraActionBendDown;
}

} // namespace

VelmoraNodeView::VelmoraNodeView(QWidget* parent) : QDialog(parent), ui(new Ui::VelmoraNodeView)
{
    velmora::registerMetaTypes();
    // setupUi also connects the on_<object>_<signal> slots by name. Renaming a widget in the form
    // or a slot here still compiles, but the control then no longer reaches its slot.
    ui->setupUi(this);
    setFixedSize(300, 525);
}

VelmoraNodeView::~VelmoraNodeView()
{
    delete ui;
}

QString VelmoraNodeView::noteText(int note)
{
    // Integer division gives the octave: 61 / 12 - 1 is 4, and 127 / 12 - 1 is 9.
    return Scales::NoteToName(note) + QString::number(note / 12 - 1);
}

int VelmoraNodeView::typedNote(const QString& text)
{
    QString t = text;
    t.replace(QChar(0x266D), QLatin1Char('b')); // ♭
    t.replace(QChar(0x266F), QLatin1Char('#')); // ♯
    // Octave -1 takes its own route: "C-1" is looked up as "C0", which gives 12, and is then
    // lowered an octave to 0. A failed lookup is left negative rather than shifted.
    static const QRegularExpression lowestOctave(QStringLiteral("^([A-Ha-h][#b]?)-1$"));
    int note;
    const QRegularExpressionMatch m = lowestOctave.match(t);
    if (m.hasMatch()) {
        note = Scales::TextToNote(m.captured(1) + QLatin1Char('0'));
        if (note >= 0)
            note -= 12;
    } else {
        note = Scales::TextToNote(t);
    }
    // Both routes end in this range test, so a caller needs to check only for a negative result.
    return (note >= 0 && note <= 127) ? note : -1;
}

void VelmoraNodeView::setConfiguration(VelmoraSensorNode n, int index)
{
    qDebug() << "Setting ui node view config";
    node = n;
    sensorIndex = index;
    ui->Sensorlabel->setText(QStringLiteral("Sensor ") + QString::number(index));
    // While ready is down, a SendUpdate reached during the refresh returns without emitting, so
    // loading a node does not send it straight back.
    ready = false;
    UpdateView();
    ready = true;
}

// UpdateView redraws the node's rows too, so with a gyro-bend node loaded, new bend settings also
// emit removeGlobalBend(). The same holds for setGyroSettings.
void VelmoraNodeView::setBendSettings(VelmoraBendSettings settings)
{
    qDebug() << "got bend settings.. updating view..";
    bend = settings;
    UpdateView();
}

void VelmoraNodeView::setGyroSettings(VelmoraGyroSettings settings)
{
    qDebug() << "got gyro settings.. updating view..";
    gyro = settings;
    UpdateView();
}

void VelmoraNodeView::setBendRowsVisible(bool visible)
{
    setShown({ui->halfwayBox, ui->bendDelayLabel, ui->bendDelayspinBox, ui->bendSpeedLabel, ui->bendSpeedspinBox,
          ui->releaseDelayLabel, ui->releaseDelayspinBox, ui->releaseSpeedLabel, ui->releaseSpeedspinBox},
         visible);
}

void VelmoraNodeView::UpdateView()
{
    qDebug() << "Updating node view";
    {
        // Blocked because the box's slot clears node.action and calls UpdateView again, which
        // would wipe the action of a node that is just being shown.
        const QSignalBlocker block(ui->typeBox);
        ui->typeBox->setCurrentIndex(node.type);
    }

    const int type = node.type;
    if (type >= 0 && type < int(std::size(kKindRows))) {
        const KindRows& r = kKindRows[type];
        setShown({ui->noteLabel, ui->noteNameEdit, ui->noteDownButton, ui->noteUpButton}, r.note);
        setShown({ui->CCLabel, ui->CCSPin}, r.control);
        setShown({ui->actionLabel, ui->actionBox}, r.action);
        setShown({ui->gyroBendLabel, ui->gyroComboBOx}, r.bendType);
        setShown({ui->gyroActionLabel, ui->gyroActioncomboBox}, r.gyroAction);
        setShown({ui->gyroRateLabel, ui->gyroRateSpin, ui->gyroTHLabel, ui->gyroTHSpin, ui->gyroModeLa, ui->gyroModeBox},
             r.gyro);
        if (type == VelmoraNodeGyroBend)
            emit removeGlobalBend();
    }
    // Decided outside the table, since these rows depend on the action as well as on the kind.
    setBendRowsVisible(type == VelmoraNodeAction && isBendAction(node.action));

    qDebug().noquote().nospace() << "note number: " << node.note;

    // The refresh writes nothing back into the node or the records.
    const QSignalBlocker b1(ui->CCSPin), b2(ui->noteNameEdit), b3(ui->bendDelayspinBox), b4(ui->bendSpeedspinBox),
        b5(ui->releaseDelayspinBox), b6(ui->releaseSpeedspinBox), b7(ui->gyroRateSpin), b8(ui->gyroTHSpin),
        b9(ui->gyroModeBox), b10(ui->actionBox), b11(ui->gyroComboBOx), b12(ui->halfwayBox),
        b13(ui->gyroActioncomboBox);
    ui->CCSPin->setValue(node.control);
    ui->noteNameEdit->setText(noteText(node.note));
    // These indices must match the ones the slots pass to setBendByte. Speed comes before delay
    // for the bend (2, 3) but after it for the release (5, 4).
    ui->bendDelayspinBox->setValue(bend[3]);
    ui->bendSpeedspinBox->setValue(bend[2]);
    ui->releaseDelayspinBox->setValue(bend[4]);
    ui->releaseSpeedspinBox->setValue(bend[5]);
    ui->halfwayBox->setChecked(bend[1] != 0);
    ui->gyroRateSpin->setValue(gyro.byte(0));
    ui->gyroTHSpin->setValue(gyro.byte(1));
    ui->gyroModeBox->setCurrentIndex(gyro.byte(2));
    // One field feeds two boxes: action holds the choice of either actionBox or gyroComboBOx, and
    // control holds either the controller number or the gyro action. The node's type tells which
    // reading applies, and the table shows just the matching box.
    ui->actionBox->setCurrentIndex(node.action);
    ui->gyroComboBOx->setCurrentIndex(node.action);
    ui->gyroActioncomboBox->setCurrentIndex(node.control);
}

void VelmoraNodeView::SendUpdate()
{
    if (!ready)
        return;
    qDebug() << "Sending sysex update from node edit";
    emit SendConfiguration(node, sensorIndex);
}

void VelmoraNodeView::on_typeBox_currentIndexChanged(int i)
{
    node.type = VelmoraSensorNodeType(i);
    // An action index means something different in each kind's box, so the old one is dropped. The
    // rows are refreshed before the node goes out.
    node.action = 0;
    UpdateView();
    SendUpdate();
}

void VelmoraNodeView::on_actionBox_currentIndexChanged(int i)
{
    node.action = i;
    // The node is sent first, so listeners have the new action before ReadyRecSampler() or
    // removeGlobalBend() follows.
    SendUpdate();
    if (i == VelmoraActionRecordSample)
        emit ReadyRecSampler();
    if (isBendAction(i)) {
        // This slot does not run UpdateView, so it has to switch the bend rows itself.
        setBendRowsVisible(true);
        emit removeGlobalBend();
    } else {
        setBendRowsVisible(false);
    }
}

void VelmoraNodeView::on_CCSPin_valueChanged(int v)
{
    qDebug() << "CC SPIN VALUE CHANGED!";
    node.control = v;
    // A receiver that sets the spin box during the emit cannot re-enter this slot.
    const QSignalBlocker block(ui->CCSPin);
    SendUpdate();
}

void VelmoraNodeView::on_gyroComboBOx_currentIndexChanged(int i)
{
    node.action = i;
    SendUpdate();
}

void VelmoraNodeView::on_gyroActioncomboBox_currentIndexChanged(int i)
{
    node.control = i;
    SendUpdate();
}

// Stores one byte and emits the whole record, the other bytes as last stored. The cast keeps the
// low 8 bits, so 256 would become 0.
void VelmoraNodeView::setBendByte(int i, int value)
{
    bend[i] = uint8_t(value);
    emit SendBendSettings(bend);
}

void VelmoraNodeView::setGyroByte(int i, int value)
{
    gyro.setByte(i, uint8_t(value));
    emit SendGyroSettings(gyro);
}

void VelmoraNodeView::on_halfwayBox_clicked(bool checked) { setBendByte(1, checked ? 1 : 0); }
void VelmoraNodeView::on_bendSpeedspinBox_valueChanged(int v) { setBendByte(2, v); }
void VelmoraNodeView::on_bendDelayspinBox_valueChanged(int v) { setBendByte(3, v); }
void VelmoraNodeView::on_releaseDelayspinBox_valueChanged(int v) { setBendByte(4, v); }
void VelmoraNodeView::on_releaseSpeedspinBox_valueChanged(int v) { setBendByte(5, v); }
void VelmoraNodeView::on_gyroRateSpin_valueChanged(int v) { setGyroByte(0, v); }
void VelmoraNodeView::on_gyroTHSpin_valueChanged(int v) { setGyroByte(1, v); }
void VelmoraNodeView::on_gyroModeBox_currentIndexChanged(int i) { setGyroByte(2, i); }

void VelmoraNodeView::noteChanged()
{
    ready = false;
    {
        const QSignalBlocker block(ui->noteNameEdit);
        // Rewrites the field in the editor's own spelling, so a typed sharp comes back under its
        // flat name.
        ui->noteNameEdit->setText(noteText(node.note));
    }
    ready = true;
    SendUpdate();
}

void VelmoraNodeView::on_noteNameEdit_textEdited(const QString& text)
{
    const int note = typedNote(text);
    if (note < 0)
        return; // not a note (yet): the text stays as typed
    node.note = note;
    noteChanged();
}

void VelmoraNodeView::on_noteDownButton_clicked()
{
    // At 0 the note stays put but is still emitted; the up button does the same at 127.
    node.note = node.note > 0 ? node.note - 1 : 0;
    noteChanged();
}

void VelmoraNodeView::on_noteUpButton_clicked()
{
    node.note = node.note < 127 ? node.note + 1 : 127;
    noteChanged();
}
