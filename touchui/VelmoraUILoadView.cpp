/*
 * Draws the list of state names with its scroll bar and buttons, and turns touches into a
 * selection or a scroll position. Draw stores the geometry from which layout derives pixel
 * positions, so Edit maps a touch onto the rows as last painted. The buttons carry the names that
 * Receive compares to choose a signal. The selection is kept both as an index and as a name, so
 * that setFileList can find it again in a new list.
 */
#include "touchui/VelmoraUILoadView.h"

#include "touchui/VelmoraUIElementButton.h"
#include "touchui/VelmoraUIElementPopDown.h"
#include "touchui/VelmoraUIText.h"

#include <QDebug>
#include <QPainter>

#include <cmath>

namespace {
constexpr int kRows = 16;

struct ButtonSpec {
    int x, y, w, h;
    const char* key;
    const char* label;
};
const ButtonSpec kButtons[] = {
    {0, 0, 375, 80, "NameState", "Rename"},  {375, 0, 375, 80, "DelState", "Delete"},
    {0, 1254, 250, 80, "SaveState", "Save"}, {250, 1254, 250, 80, "LoadState", "Load"},
    {500, 1254, 250, 80, "Close", "Close"},
};
} // namespace

VelmoraUILoadView::VelmoraUILoadView(VelmoraUIColors colors)
    : colors(std::move(colors))
{
    for (const ButtonSpec& b : kButtons) {
        VelmoraParameterInfo info;
        info.type = 4;
        info.length = 1;
        info.name = QString::fromLatin1(b.key);
        // In this body colors means the parameter, which the initialiser list has moved from, so
        // the member must be reached through this->.
        elements.push_back(std::make_unique<VelmoraUIElementButton>(
            this, b.x, b.y, b.w, b.h, VelmoraParameter(info, QString::fromLatin1(b.label)), info.name, this->colors));
    }
}

VelmoraUILoadView::~VelmoraUILoadView() { deleteElements(elements); }

void VelmoraUILoadView::Resize(int, int) {}

VelmoraUILoadView::ListLayout VelmoraUILoadView::layout() const
{
    // The list fills the gap between the button strips: 80 + 1174 = 1254 design units, where the
    // lower buttons begin, and 650 + 100 = 750 across. At scaleY 0.5 the top is 40, the height 587
    // and a row 587 / 16 = 36.6875 pixels.
    ListLayout l;
    l.top = int(80 * geometry.scaleY);
    l.height = int(1174 * geometry.scaleY);
    l.rowHeight = float(l.height) / kRows;
    l.right = int(650 * geometry.scaleX);
    l.barWidth = int(100 * geometry.scaleX);
    return l;
}

void VelmoraUILoadView::Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g)
{
    painter->fillRect(0, 0, g.width, g.height, colors.background);
    // Must be stored before layout is called below, which reads it.
    geometry = g;
    for (auto& e : elements)
        e->Draw(painter, event, g);

    const ListLayout l = layout();
    const int count = fileList.size();
    for (int r = 0; r < kRows; ++r) {
        // Each top is computed from the row number in float, so truncation does not add up down
        // the list.
        const QRect row(0, int(float(r) * l.rowHeight + float(l.top)), l.right, int(l.rowHeight));
        const int entry = firstRow + r;
        const QColor outline = entry == selected ? colors.text : colors.listText;
        painter->setPen(outline);
        painter->setBrush(entry == selected ? colors.frame : colors.background);
        painter->drawRect(row);
        if (entry < count)
            VelmoraUIText::drawFitted(*painter, row, fileList.at(entry));
    }

    painter->setPen(colors.frame);
    painter->setBrush(colors.background);
    painter->drawRect(l.right, l.top, l.barWidth, l.height);
    // An empty list keeps the thumb at the top of the track.
    const double travel = count > 0 ? double(l.height - l.barWidth) * firstRow / count : 0.0;
    painter->setBrush(colors.fill);
    // At scale 1 with 100 entries and firstRow 50 the thumb sits 1074 * 50 / 100 = 537 below the
    // track's top, at y 617.
    painter->drawRect(l.right, int(travel + l.top), l.barWidth, l.barWidth);
}

void VelmoraUILoadView::Edit(VelmoraPoint point, VelmoraTouchInfo info)
{
    if (auto* list = openListAt(elements, point)) {
        list->Edit(point, info);
        return;
    }
    for (auto& e : elements)
        e->Edit(point, info);

    const ListLayout l = layout();
    const bool inListBand = point.y > 80 * geometry.scaleY && point.y < 1254 * geometry.scaleY;
    if (point.phase == 0 && inListBand) {
        if (point.x < l.right) {
            const int count = fileList.size();
            if (count == 0) {
                selected = -1;
            } else {
                // The row the press falls in shows the entry firstRow + row.
                const int row = int(kRows * (point.y - l.top) / l.height);
                const int entry = firstRow + row;
                if (entry < count)
                    select(entry);
                else
                    selected = -1;
            }
            logSelection();
        } else {
            // The press itself moves nothing; later moves scroll, even outside the bar, until the
            // release.
            scrolling = true;
        }
    }

    if (point.phase == 1 && scrolling)
        scrollTo(point.y);
    if (point.phase == 2)
        scrolling = false;
}

void VelmoraUILoadView::scrollTo(double y)
{
    const ListLayout l = layout();
    const int travel = l.height - l.barWidth;
    // Keeps the division below from a zero or negative travel, as at scale 0.
    if (travel <= 0) {
        firstRow = 0;
        return;
    }
    // The row that puts the thumb's middle under the finger.
    const double row = std::trunc(fileList.size() * (y - l.top - l.barWidth / 2.0) / travel);
    // Limited while still a double, because converting a double beyond int's range is undefined.
    firstRow = int(std::max(-1.0, std::min(row, double(fileList.size()))));
    clampFirstRow();
}

// The last entry may stand in the top row with blank rows beneath it; an empty list gives 0.
void VelmoraUILoadView::clampFirstRow()
{
    const int count = fileList.size();
    if (firstRow < 0)
        firstRow = 0;
    if (firstRow >= count)
        firstRow = count > 0 ? count - 1 : 0;
}

// The index must lie within fileList; callers check the count first.
void VelmoraUILoadView::select(int index)
{
    selected = index;
    selectedName = fileList.at(index);
}

void VelmoraUILoadView::logSelection() const
{
    qDebug().nospace() << "list selection : " << selected;
}

void VelmoraUILoadView::Receive(VelmoraParameter parameter)
{
    const QString name = parameter.getName();
    const bool hasSelection = selected != -1;
    if (name == QLatin1String("SaveState")) {
        if (hasSelection)
            emit SaveState(selectedName);
        else
            emit NewState();
    }
    if (name == QLatin1String("LoadState") && hasSelection)
        emit LoadState(selectedName);
    if (name == QLatin1String("DelState")) {
        if (hasSelection)
            emit DeleteState(selectedName);
        // Cleared after the signal, so a listener that sets a new list during it cannot leave an
        // entry selected.
        selected = -1;
    }
    if (name == QLatin1String("NameState") && hasSelection)
        emit RenameState(selectedName);
    if (name == QLatin1String("Close"))
        emit Close();
}

void VelmoraUILoadView::setFileList(QStringList list)
{
    fileList = std::move(list);
    // When a name occurs more than once, indexOf picks the first.
    selected = selected != -1 ? fileList.indexOf(selectedName) : -1;
    clampFirstRow();
}

void VelmoraUILoadView::PrevState()
{
    const int count = fileList.size();
    if (count > 0) {
        // Wraps to the last entry from the first one, and also when nothing is selected.
        select(selected > 0 ? selected - 1 : count - 1);
        emit LoadState(selectedName);
    }
    logSelection();
}

void VelmoraUILoadView::NextState()
{
    const int count = fileList.size();
    if (count > 0) {
        // With nothing selected, -1 + 1 starts at entry 0; from the last entry it wraps there too.
        select(selected + 1 >= count ? 0 : selected + 1);
        emit LoadState(selectedName);
    }
    logSelection();
}

// selectedName keeps its old text, which is why its users test selected first.
void VelmoraUILoadView::Deselect() { selected = -1; }
