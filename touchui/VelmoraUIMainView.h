#pragma once
// The main touch page: the picture of the hand with its twelve sensor nodes
// in the middle, the key, octave and scale choices across the top, the
// sampler volume down the left edge, the panic, reconnect, settings and
// sampler buttons in the lower corners, the two buttons that step through
// the mapping states with the status band between them, and a short log of
// status messages. Every action of the player becomes one of its signals.

#include "touchui/VelmoraUIColors.h"
#include "touchui/VelmoraUISensorNode.h"
#include "touchui/VelmoraUIView.h"

#include "sound/VelmoraSamplerTypes.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QSvgRenderer>

#include <memory>
#include <vector>

class VelmoraUIElement;

class VelmoraUIMainView : public VelmoraUIView {
    Q_OBJECT
public:
    static constexpr int kNodeCount = 12;
    static constexpr int kLayoutCount = 4;
    static constexpr int kMaxStatusLines = 16;

    explicit VelmoraUIMainView(VelmoraUIColors colors);
    ~VelmoraUIMainView() override;

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry) override;
    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override;
    // Renders the hand picture into a transparent image of w x 0.9 h.
    void Resize(int w, int h);

    VelmoraSensorsState getState() const { return state; }
    // Moves the nodes to layout m (0..3) and leaves the display mode alone.
    void ResetNodes(int m);

    // The corner of node i in layout m, in design units.
    static QPoint layoutPoint(int m, int i);

    const QImage& getPicture() const { return picture; }
    int getDisplayMode() const { return displayMode; }
    const QStringList& getStatusMessages() const { return statusMessages; }
    const QString& getStatusName() const { return statusName; }
    const VelmoraLayerView& getLayerView() const { return layerView; }
    const VelmoraUISensorNode& node(int i) const { return *nodes[size_t(i)]; }
    // The first element with this parameter name; null when none has it.
    const VelmoraUIElement* element(const QString& name) const;

signals:
    void UpdateState(VelmoraSensorsState state);
    void SendScaleRequest(int key, int octave, int scale);
    void SendState();
    void Reconnect();
    void TriggerTest();
    void Panic();
    void setSamplerVolume(float volume);
    void SwitchToLoadView();
    void SwitchToSettingsView();
    void SwitchToSamplerView();
    void SwitchToPlayerView();
    void NextState();
    void PrevState();
    void Deselect();
    void ChangeSampleMap(int sample, int note);

public slots:
    void Receive(VelmoraParameter parameter) override;
    // Writes the record into the state at its index and sends the state on;
    // a record for a node the state lacks changes and sends nothing.
    void ReceiveNodeChange(VelmoraSensorNode node) override;
    void setState(VelmoraSensorsState s);
    void addStatusMessage(QString text);
    void ReceiveRecEnd();
    void setTriggerIndicator(int note, bool on);
    void setCurrentStatusName(QString name);
    void setDeviceMapping(int m);
    void setSamplesFromLayer(VelmoraLayerView view);

private:
    void moveNodesTo(int m);

    VelmoraUIColors colors;
    VelmoraUIGeometry geometry;
    std::vector<std::unique_ptr<VelmoraUISensorNode>> nodes;
    ElementList elements;
    QSvgRenderer renderer;
    QImage picture;
    VelmoraSensorsState state;
    QStringList statusMessages;
    QString statusName;
    int32_t displayMode = 0;
    VelmoraLayerView layerView;
};
