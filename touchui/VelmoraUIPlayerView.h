#pragma once
// The frame of the player page: a background band over the middle nine
// tenths of the canvas and whatever elements it holds, drawn and touched in
// order. It answers no parameter and emits nothing.

#include "touchui/VelmoraUIColors.h"
#include "touchui/VelmoraUIView.h"

class VelmoraUIPlayerView : public VelmoraUIView {
    Q_OBJECT
public:
    explicit VelmoraUIPlayerView(VelmoraUIColors colors);
    ~VelmoraUIPlayerView() override;

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry) override;
    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override;
    void Resize(int width, int height);

public slots:
    void Receive(VelmoraParameter parameter) override;
    void ReceiveNodeChange(VelmoraSensorNode node) override;

private:
    VelmoraUIColors colors;
    VelmoraUIGeometry geometry;
    ElementList elements;
};
