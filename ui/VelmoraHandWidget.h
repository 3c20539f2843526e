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
#include "ui/VelmoraHandFaces.h"
#include "ui/VelmoraHandTypes.h"

#include <QFont>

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

public:
    // Read-only views of the state, for tests and tools.
    HandViewMode viewMode() const { return viewMode_; }
    SongViewMode songMode() const { return songMode_; }
    bool majorScale() const { return majorScale_; }
    const std::vector<HandNode>& nodes() const { return nodes_; }
    int nodeCount() const { return nodeCount_; }
    int deviceType() const { return deviceType_; }
    int key() const { return key_; }
    int temporalOffset() const { return temporalOffset_; }
    int touchedNode() const { return touchedNode_; }
    const std::vector<std::pair<int32_t, int32_t>>& heldTouches() const { return heldTouches_; }
    const std::array<std::pair<int32_t, float>, RecNodeData::kSlots>& playHeads() const { return playHeads_; }
    const std::array<uint8_t, RecNodeData::kSlots>& bandToggles() const { return bandToggles_; }
    bool deleteArmed() const { return deleteArmed_; }
    int recordingNote() const { return recordingNote_; }
    float recordingLevel() const { return recordingLevel_; }
    bool recordReady() const { return recordReady_; }
    float flashLevel() const { return flashLevel_; }
    int animationCount() const { return animationCount_; }
    const QTimer& animationTimer() const { return animationTimer_; }
    const MidiWindow& learnWindow() const { return learnWindow_; }
    const SongTrackTypeInfo& trackInfo() const { return trackInfo_; }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    // The loaded pictures and icons (the icons inverted).
    const QImage& icon(handfaces::HandIcon i) const;
    const QImage& glovePicture() const;
    const QImage& handPicture() const;
    const QSvgRenderer& handRenderer() const { return handRenderer_; }

private:
    void prepareImages();
    void drawNode(int k, const handfaces::HandScene& scene, handfaces::HandScale s);
    void drawIcon(handfaces::HandIcon icon, const QRect& inner);
    void drawLabel(const QString& text, const QRect& outer);
    void drawCircle(const handfaces::HandBrush& fill, const handfaces::HandBrush& innerFill, const QRect& outer,
                    const QRect& inner);
    void setBrushOf(const handfaces::HandBrush& brush, const QRect& outer);
    handfaces::HandNodeMarks marksOf(int k) const;

    bool majorScale_ = true;
    SongViewMode songMode_ = SongViewSet0;
    QTimer animationTimer_;
    HandViewMode viewMode_ = HandViewPlay;
    int touchedNode_ = -1;
    std::vector<HandNode> nodes_;
    std::array<std::vector<std::pair<int32_t, int32_t>>, 5> layouts_;
    QSvgRenderer handRenderer_;
    QImage glovePicture_;
    QImage handPicture_;
    std::array<QImage, handfaces::kIconSlots> icons_;
    // The pictures and icons at the size they are drawn at, made for the
    // size the last resize named before they are next used, so that a paint
    // only copies them into place.
    QSize imageSize_;
    bool imagesReady_ = false;
    QImage gloveScaled_;
    std::array<QImage, handfaces::kIconSlots> iconsScaled_;
    // The emoji come from a bitmap font that is decoded at every draw, so
    // they are drawn once here, each centred in a circle's box.
    std::vector<std::pair<QString, QImage>> funTextImages_;
    QImage circleIdle_;  // an idle circle: gray with its outline
    QImage circleRing_;  // the outline alone
    QPainter painter_;
    QFont font_{QStringLiteral("Arial"), 20};
    float scaleX_ = 0.0f;
    float scaleY_ = 0.0f;
    int width_ = 0;
    int height_ = 0;
    std::array<RecNodeSlot, RecNodeData::kSlots> recSlots_{};
    std::array<std::pair<int32_t, float>, RecNodeData::kSlots> playHeads_{};
    std::array<uint8_t, RecNodeData::kSlots> bandToggles_{};
    int deviceType_ = 0;
    int nodeCount_ = RecNodeData::kSlots;
    std::vector<std::pair<int32_t, int32_t>> heldTouches_;
    int temporalOffset_ = 0;
    bool deleteArmed_ = false;
    int recordingNote_ = -1;
    float recordingLevel_ = 0.0f;
    bool recordReady_ = false;
    float flashLevel_ = 1.0f;
    float flashFull_ = 1.0f;
    int key_ = 0;
    MidiWindow learnWindow_;
    SongTrackTypeInfo trackInfo_;
    int animationCount_ = 0;
};

// A second, empty hand widget; nothing constructs it.
class VelmoraMiniHandWidget : public QWidget {
    Q_OBJECT

public:
    explicit VelmoraMiniHandWidget(QWidget* parent = nullptr);
};
