#pragma once
// One sensor of the current mapping state on the main touch page: a small
// box at the sensor's place on the hand, labelled with what the sensor does
// and lit green while its note sounds. A press picks it up and shows it
// enlarged; dragging sideways steps its kind (note, control change, action,
// gyro control change), dragging up or down its note, controller or action;
// the release hands the changed record to the page through Update.

#include "touchui/VelmoraUIColors.h"

#include "core/VelmoraMappingTypes.h"
#include "core/VelmoraTouchTypes.h"

#include <QObject>
#include <QPointF>
#include <QStringList>

#include <vector>

class QPainter;
class QPaintEvent;
class VelmoraUIView;

// 0 normal, 1 hidden, 2 enlarged, 3 being edited; other values draw nothing.
using VelmoraUISensorStatus = int32_t;

class VelmoraUISensorNode : public QObject {
    Q_OBJECT
public:
    enum : int32_t { Normal = 0, Hidden = 1, Enlarged = 2, Editing = 3 };

    VelmoraUISensorNode();
    // Connects Update to the view's ReceiveNodeChange.
    VelmoraUISensorNode(VelmoraUIView* view, int x, int y, VelmoraUIColors colors, VelmoraSensorNode model);

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry);
    void Edit(VelmoraPoint point, VelmoraTouchInfo info);
    // Whether the point, truncated to whole pixels, lies on the node.
    bool Inside(QPointF p) const;
    void Resize(int width, int height);

    void setColors(VelmoraUIColors colors);
    void setStatus(VelmoraUISensorStatus status);
    VelmoraUISensorStatus getStatus() const { return status; }
    void setModel(VelmoraSensorNode model);
    VelmoraSensorNode getModel() const { return model; }
    void SetPosition(int x, int y);
    int getX() const { return x; }
    int getY() const { return y; }
    int getNoteNumber() const { return model.note; }

    void setTrigger(bool on) { trigger = on; }
    bool isTriggered() const { return trigger; }
    void setSampleId(int id) { sampleId = id; }
    int getSampleId() const { return sampleId; }
    const QStringList& getSampleNames() const { return sampleNames; }
    const std::vector<int>& getSampleIds() const { return sampleIds; }

    // The short label of the normal status: "C5" for note 60, the
    // controller number, or the action's abbreviation.
    static QString shortLabel(const VelmoraSensorNode& node);

public slots:
    void setSampleNames(QStringList names, std::vector<int> ids);

signals:
    void Update(VelmoraSensorNode node);

private:
    void drawNormal(QPainter* painter) const;
    void drawEnlarged(QPainter* painter) const;
    // The field the kind edits by a vertical drag; null for other kinds.
    int32_t* valueField(int kind);

    VelmoraUIView* view = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 50;
    int32_t h = 50;
    int32_t activeTouch = -1;
    VelmoraUIGeometry geometry;
    VelmoraUIColors colors;
    double pressCentreX = 0.0;
    double pressCentreY = 0.0;
    int32_t size = 50;
    VelmoraUISensorStatus status = Normal;
    int32_t kindAtPress = 0;
    int32_t valueAtPress = 0;
    bool vertical = false;
    bool trigger = false;
    VelmoraSensorNode model;
    QStringList sampleNames;
    std::vector<int> sampleIds;
    int32_t sampleId = 0;
};
