#pragma once
// The sampler page: the sampler's message line, the input meter with its
// record threshold, buttons to flush all samples, the last one or the
// selected one, the record toggle, the sample rows (five to a page) with
// their pitch, loop mode and waveform with loop and start markers, the
// sampler-mode toggle, re-analysis of the selected sample and closing. It
// edits its own copy of the layer view and sends the whole view after each
// completed edit.

#include "sound/VelmoraLayerDrags.h"
#include "touchui/VelmoraUIColors.h"
#include "touchui/VelmoraUIView.h"

#include "sound/VelmoraSamplerTypes.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <array>

class VelmoraUIElement;

class VelmoraUISampleView : public VelmoraUIView {
    Q_OBJECT
public:
    static constexpr int kTriggerCount = 100;

    explicit VelmoraUISampleView(VelmoraUIColors colors);
    ~VelmoraUISampleView() override;

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry) override;
    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override;
    void Resize(int width, int height);

    // Emits the layer view without its overviews.
    void Send();
    // Shows the layer view's sampler mode on its toggle.
    void UpdateGUI();

    const VelmoraLayerView& getLayerView() const { return layerView; }
    int getSelectedRow() const { return selectedRow; }
    int getFirstRow() const { return firstRow; }
    float getThreshold() const { return threshold; }
    bool getTrigger(int index) const;
    // The first element with this parameter name; null when none has it.
    const VelmoraUIElement* element(const QString& name) const;

signals:
    void StartRecord();
    void EndRecord();
    void FlushMemory();
    void FlushPrevious();
    void FlushSelected(int row);
    void ReCalcSelection(int row);
    void Deselect();
    void CloseView();
    void UpdateView();
    void SendInputThreshold(float threshold);
    void SendLayerUpdate(VelmoraLayerView view);

public slots:
    void Receive(VelmoraParameter parameter) override;
    void setInputMonitor(float level);
    void setFromLayerView(VelmoraLayerView view);
    void setTrigger(int index, bool on);
    void resetTriggers();
    void setSamplerMessage(QString message);
    void ReceiveRecEnd();

private:
    // One slot of the sample area in pixels under the latest geometry.
    struct Slot {
        int row;       // the row it shows
        double top;    // pixels
        double height; // pixels
    };
    std::vector<Slot> visibleSlots() const;
    QRect designRect(double x, double y, double w, double h) const;
    // x and width in design units, y and height in pixels.
    QRect slotRect(double x, double y, double w, double h) const;
    bool validRow(int r) const { return r >= 0 && size_t(r) < layerView.entries.size(); }
    int frameCount(int r) const;
    void pressSampleArea(const VelmoraPoint& point);
    // False when the event must end here: a drag is on without a valid row.
    bool applyDrags(const VelmoraPoint& point);
    void drawRows(QPainter* painter) const;

    VelmoraUIColors colors;
    VelmoraUIGeometry geometry;
    ElementList elements;
    VelmoraLayerView layerView;
    std::array<bool, kTriggerCount> triggers{};
    QStringList infoLines;
    QString samplerMessage;
    float inputLevel = 0.0f;
    float threshold = 0.4f;
    bool thresholdDragging = false;
    double pressX = 0.0;
    double pressY = 0.0;
    float savedThreshold = 0.0f;
    int32_t selectedRow = -1;
    bool scrollDragging = false;
    int32_t savedFirstRow = 0;
    int32_t firstRow = 0;
    VelmoraLayerDrags drags;
};
