#pragma once
// The sample-layer editor of the sound editor: one row per sample of its
// copy of the sampler's layer view, four to a page, each with a preview
// button, the name, the volume, the pitch, the loop mode and the waveform
// with the loop (A, B) and start markers. A press selects a row; further
// presses and drags on the selected row change it in place, and every
// completed edit sends the whole view. The drag arithmetic is
// VelmoraLayerEdit's, with its desktop parameters.

#include "core/VelmoraTouchTypes.h"
#include "sound/VelmoraLayerDrags.h"
#include "sound/VelmoraLayerEdit.h"
#include "sound/VelmoraSamplerTypes.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <array>

class QWheelEvent;

// The zones of one slot of the page, in widget pixels.
struct SamplerSlotZones {
    QRect row;
    QRect preview;
    QRect name;
    QRect volume;
    QRect remove;
    QRect pitch;
    QRect loop;
    QRect waveform;
    int waveCentre = 0;     // y of the waveform's centre line
    double waveHalf = 0.0;  // its half height
    double rowHeight = 0.0;
};

class VelmoraSamplerWidget : public QWidget {
    Q_OBJECT

public:
    explicit VelmoraSamplerWidget(QWidget* parent = nullptr);
    ~VelmoraSamplerWidget() override;

    // All pointer handling; the second argument is not read.
    void Edit(VelmoraPoint point, VelmoraTouchInfo info);
    // Emits the layer view without its overviews, then Edited().
    void Send();
    // Shows `row` in the first slot (0 for a negative row) and repaints.
    void setScroll(int row);
    void UpdateGUI();

    // The editor area's width, 0.9 of the widget's.
    static float editorWidth(int widgetWidth);
    // Slots a page of `rowCount` rows shows, and the zones of one of them.
    static int slotCount(int rowCount);
    static SamplerSlotZones slotZones(int widgetWidth, int widgetHeight, int rowCount, int slot);

    const VelmoraLayerView& currentView() const { return layerView; }
    int getFirstRow() const { return firstRow; }
    int getSelectedRow() const { return selectedRow; }
    bool isShiftHeld() const { return shiftHeld; }

signals:
    void SendLayerUpdate(VelmoraLayerView view);
    void PreviewPlay(int id);
    void PreviewStop();
    void DeleteSample(int row);
    void Edited();
    void passMouseWheelEvent(QWheelEvent* event);

public slots:
    // Replaces the copy; the scroll position and the selection stay.
    void setFromLayerView(VelmoraLayerView view);
    // Back to the first row, without repainting.
    void resetScroll();
    void setTrigger(int index, bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void press(const VelmoraPoint& point);
    // A press on the slot showing row r; false when it hit none of its zones.
    bool pressRow(int r, const SamplerSlotZones& z, int px, int py, double x);
    // None starts nothing.
    void startMarkerDrag(VelmoraLayerEdit::Marker marker, const VelmoraLayerMapRow& row);
    void move(const VelmoraPoint& point);
    void release();
    void paintRow(int r, const SamplerSlotZones& z, float W);
    // Whether row r has its name, overview and id.
    bool rowComplete(int r) const;
    bool validRow(int r) const;
    // The slots from the first that show a row (rows firstRow onwards).
    int shownSlots() const;
    VelmoraPoint pointFrom(QMouseEvent* event, int phase) const;

    QPainter painter;
    bool shiftHeld = false;
    QColor background{220, 220, 230};
    QColor text{190, 200, 210};
    QColor outline{10, 10, 10};
    QColor rowFill{77, 106, 133};
    QColor selectedFill{17, 56, 83};
    VelmoraUIGeometry geometry;
    VelmoraLayerView layerView;
    std::array<bool, 100> triggers{};
    VelmoraPoint pressPoint;
    int selectedRow = -1;
    bool scrollDragging = false;
    int firstRow = 0;
    bool volumeDragging = false;
    int savedVolume = 0;
    VelmoraLayerDrags drags;
};
