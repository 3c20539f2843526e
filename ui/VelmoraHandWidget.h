#pragma once
// The hand view: the controller the player wears or plays, drawn in the
// 750 x 1334 design space and scaled to the widget, with one circle per
// sensor node lit, labelled and coloured from the mapping, the played notes,
// the recorded samples and a song's learn notes. A press on a circle plays
// its note.

#include "core/VelmoraMappingTypes.h"
#include "core/VelmoraTouchTypes.h"
#include "learn/LearnTypes.h"
#include "sound/MultitrackPlayer.h"
#include "sound/VelmoraSamplerTypes.h"
#include "ui/VelmoraHandTypes.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class VelmoraHandWidget : public QWidget {
    Q_OBJECT

public:
    explicit VelmoraHandWidget(QWidget* parent = nullptr);
    ~VelmoraHandWidget() override;

    void setViewMode(HandViewMode mode);
    void setSongMode(SongViewMode mode);
    RecNodeData getRecNodes();
    void setRecNodes(RecNodeData data);
    void resetSongNodes();
    void ResizeImage(int w, int h);
    void Edit(VelmoraPoint point, VelmoraTouchInfo info);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

signals:
    void OpenNode(int node);
    void DeleteSample(int note);
    void TrackerPlay();
    void TrackerPause();
    void TouchPlay(int note, bool on);

public slots:
    void setTemporalOffset(int offset);
    void UpdateFromState(VelmoraSensorsState state);
    void SetRecNode(int note);
    void Trigger(int note, bool on, int velocity, bool actionRecording);
    void ResetBandSamples();
    void ResetTriggers();
    void RecallBandTriggers();
    void setDeviceType(int type);
    void recEnded();
    void aniTick();
    void recReady(bool ready);
    void recProgress(int note, float level);
    void endRec();
    void getPlayHeads(SamplerPlayHeads heads);
    void setMidiWindow(MidiWindow window);
    void clearMidiWindow();
    void setCustomTrackInfo(SongTrackTypeInfo info);
    QImage* getImagePointer(SongTrackType type);
    void MetroTick();
    void setMajorScale(bool major);
};

// A second, empty hand widget; nothing constructs it.
class VelmoraMiniHandWidget : public QWidget {
    Q_OBJECT

public:
    explicit VelmoraMiniHandWidget(QWidget* parent = nullptr);
};
