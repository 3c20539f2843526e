#pragma once
// A pop-down choice. A press on its box opens the list of choices downward
// from the box (item 0 lies on the box itself). Dragging to an item and
// lifting chooses it; lifting without dragging leaves the list open for a
// tap on an item. Choosing closes the list and reports the parameter, whose
// selection is the chosen item.

#include "touchui/VelmoraUIElement.h"
#include "touchui/VelmoraUISelectionType.h"

class VelmoraUIElementPopDown : public VelmoraUIElement {
    Q_OBJECT
public:
    VelmoraUIElementPopDown(VelmoraUIView* view, int x, int y, int w, int h, VelmoraParameter parameter,
                            QString displayName, VelmoraUIColors colors, VelmoraUISelectionType selectionType);

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry) override;
    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override;

    // Whether the point lies in the open list's whole area.
    bool InsideSelection(QPointF p) const;
    bool isOpen() const { return state == Open; }

private:
    enum { Closed = 0, Open = 7 };
    // Stages of an open list: just opened by the press, dragged onto another
    // item, waiting for a tap.
    enum { Opened = 0, Dragged = 1, WaitingForTap = 2 };

    // The item under the point, within 0 .. itemCount - 1.
    int itemAt(const VelmoraPoint& point) const;
    void choose(int item);
    void close();
    QString entryText(int i) const;

    int32_t highlighted = 0;
    VelmoraUISelectionType selectionType = VelmoraUISelectionList;
    int32_t openStage = Opened;
    int32_t listHeight = 0;
    int32_t itemCount = 0;
};
