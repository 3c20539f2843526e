/*
 * Builds and paints the main page and turns its controls into signals. The elements and sensor
 * nodes are placed in design units of a 750 by 1334 page and scaled by the geometry that Draw
 * receives and Edit reuses. Element changes arrive in Receive and node changes in
 * ReceiveNodeChange; both update the shared state before they signal, so that a listener calling
 * getState sees the new values. In the other direction setState pushes a whole state into the
 * nodes and pop-down lists.
 */
#include "touchui/VelmoraUIMainView.h"

#include "touchui/VelmoraUIElementButton.h"
#include "touchui/VelmoraUIElementPopDown.h"
#include "touchui/VelmoraUIElementSlider.h"
#include "touchui/VelmoraUIPageElements.h"
#include "touchui/VelmoraUIText.h"

#include "resources/VelmoraResources.h"

#include <QPainter>
#include <QTime>

#include <algorithm>

namespace {
// Corners of the twelve nodes for each device mapping: over the hand
// picture, a ring of eight round a square of four, a grid of four by three,
// and rows of two, four, four and two.
constexpr int kLayouts[VelmoraUIMainView::kLayoutCount][VelmoraUIMainView::kNodeCount][2] = {
    {{430, 1174}, {285, 1174}, {126, 821}, {37, 734}, {146, 209}, {365, 85}, {564, 189}, {685, 514}, {190, 371},
     {365, 293}, {522, 377}, {628, 622}},
    {{385, 660}, {235, 585}, {160, 385}, {235, 185}, {385, 110}, {535, 185}, {610, 385}, {535, 585}, {310, 460},
     {310, 310}, {460, 310}, {460, 460}},
    {{120, 250}, {270, 250}, {420, 250}, {570, 250}, {120, 400}, {270, 400}, {420, 400}, {570, 400}, {120, 550},
     {270, 550}, {420, 550}, {570, 550}},
    {{270, 160}, {420, 160}, {120, 310}, {270, 310}, {420, 310}, {570, 310}, {120, 460}, {270, 460}, {420, 460},
     {570, 460}, {270, 610}, {420, 610}},
};

// The position in this table is the value Receive casts to VelmoraPresetScale, so the order must
// match that enumeration. With fewer than 24 strings the rest would be null pointers, which the
// constructor's loop would pass on as names.
const char* const kScaleNames[24] = {
    "Major",        "Natural Minor",      "Harmonic Minor",   "Melodic Minor",
    "Pentatonic Major", "Pentatonic Minor", "Pentatonic Blues Major Blues", "Pentatonic Blues Minor",
    "Pentatonic Egyptian", "Whole Tone",  "Ionian",           "Lydian",
    "Mixolydian",   "Dorian",             "Phrygian",         "Aeolian",
    "Blues",        "Hungarian Gypsy",    "Phrygian Dominant", "Lydian Dominant",
    "Ukrainian Dorian", "Major Locrian",  "Double Harmonic",  "Chromatic",
};

// Built from QStringLiteral, because the flat sign is not in Latin-1, which the other tables are
// read as. The position is the key number kept in state.key.
QStringList keyNames()
{
    return QStringList{QStringLiteral("C"), QStringLiteral("D♭"), QStringLiteral("D"), QStringLiteral("E♭"),
                       QStringLiteral("E"), QStringLiteral("F"),  QStringLiteral("G♭"), QStringLiteral("G"),
                       QStringLiteral("A♭"), QStringLiteral("A"), QStringLiteral("B♭"), QStringLiteral("B")};
}

// All twelve nodes start with this same record, index 0 included; setState later hands each node
// the record at its own place in the state.
VelmoraSensorNode initialNode()
{
    VelmoraSensorNode n;
    n.index = 0;
    n.type = VelmoraNodeNote;
    n.action = 0;
    n.control = 100;
    n.note = 60;
    n.extra = -1;
    return n;
}
} // namespace

VelmoraUIMainView::VelmoraUIMainView(VelmoraUIColors c)
    : colors(std::move(c))
    , statusName(QStringLiteral("Defaults"))
{
    // The function-local static runs initResources once per process, however many pages are built.
    // It has to come before the load below, whose path lies in the resource system; the comma
    // expression just gives the static a value.
    static const bool resourcesReady = (velmora::initResources(), true);
    Q_UNUSED(resourcesReady);
    renderer.load(QStringLiteral(":/images/handrot4.svg"));
    // Needs the loaded renderer, and makes a first picture of 750 by 1200, since 1334 * 0.9 =
    // 1200.6 is truncated.
    Resize(750, 1334);
    displayMode = 0;

    // The name is what Receive dispatches on; the text serves as both the parameter's text and the
    // display name.
    const auto button = [this](int x, int y, int w, int h, const char* name, const char* text) {
        elements.push_back(std::make_unique<VelmoraUIElementButton>(
            this, x, y, w, h, VelmoraParameter(VelmoraUIPage::info(4, 0, 0, 0, 1, name), QString::fromLatin1(text)),
            QString::fromLatin1(text), colors));
    };
    // The range runs over the positions in choices: the twelve keys give a minimum of 0, a maximum
    // of 11 and a length of 12.
    const auto popDown = [this](int x, int y, int w, const char* name, const QStringList& choices, int selection) {
        VelmoraParameter p(VelmoraUIPage::info(4, 1, 0, float(choices.size() - 1), choices.size(), name), choices);
        p.setSelection(selection);
        elements.push_back(std::make_unique<VelmoraUIElementPopDown>(this, x, y, w, 50, p, QString::fromLatin1(name),
                                                                     colors, VelmoraUISelectionList));
    };

    button(600, 1100, 120, 120, "Sampler", "Sampler");
    // Receive knows this slider as Vol, while its display name is the same as that of the Sampler
    // button, so the two must be told apart by parameter name. Its range is 0 to 50 and it starts
    // at the top.
    VelmoraParameter volume(VelmoraUIPage::info(0, 0, 0, 50, 1, "Vol"), QStringLiteral("Vol"));
    volume.setFValue(50.0f);
    elements.push_back(
        std::make_unique<VelmoraUIElementSlider>(this, 5, 80, 80, 500, volume, QStringLiteral("Sampler"), colors));
    popDown(0, 0, 300, "KeySelect", keyNames(), 0);
    // The selection is a position, not the number shown: 4 stands for the choice "5", and
    // state.octave holds the 4.
    popDown(300, 0, 150, "OctSelect", {"1", "2", "3", "4", "5", "6", "7", "8"}, 4);
    button(600, 950, 120, 120, "Settings", "Settings");
    button(20, 950, 120, 120, "Panic", "Panic");
    button(20, 1100, 120, 120, "Reconnect", "Reconnect");
    // The step buttons take 100 units at each end of the bottom strip and leave 100 to 650 for the
    // status band that Draw paints and Edit tests.
    button(0, 1254, 100, 80, "PrevState", "<<");
    button(650, 1254, 100, 80, "NextState", ">>");
    QStringList scales;
    for (const char* s : kScaleNames)
        scales << QString::fromLatin1(s);
    popDown(450, 0, 300, "ScaleSelect", scales, 0);

    for (int i = 0; i < kNodeCount; ++i) {
        const QPoint p = layoutPoint(0, i);
        nodes.push_back(std::make_unique<VelmoraUISensorNode>(this, p.x(), p.y(), colors, initialNode()));
    }
}

// Elements and nodes were all given this page, so they are taken down here while its members still
// exist, the nodes from last to first.
VelmoraUIMainView::~VelmoraUIMainView()
{
    deleteElements(elements);
    while (!nodes.empty())
        nodes.pop_back();
}

// Does no range check: m must be 0 to 3 and i 0 to 11. ResetNodes and setDeviceMapping check m
// before they get here.
QPoint VelmoraUIMainView::layoutPoint(int m, int i) { return QPoint(kLayouts[m][i][0], kLayouts[m][i][1]); }

const VelmoraUIElement* VelmoraUIMainView::element(const QString& name) const
{
    return VelmoraUIPage::find(elements, name);
}

void VelmoraUIMainView::Resize(int w, int h)
{
    QImage image(w, int(float(h) * 0.9f), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the fill is needed even when the picture is drawn
    // over it. If the renderer is not valid, the image simply stays transparent.
    image.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    picture = image;
}

// Paints from back to front: background, picture or frame, nodes, elements, status band, messages.
// Modes 2 and 3 have nothing behind their nodes. The picture is stretched to the whole canvas
// although Resize makes it only nine tenths as high.
void VelmoraUIMainView::Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry g)
{
    const float sx = g.scaleX;
    const float sy = g.scaleY;
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.background);
    painter->drawRect(0, 0, g.width, g.height);
    // Restores a visible pen, without which the frame of mode 1 would not show, as its brush is
    // empty too.
    painter->setPen(Qt::black);
    geometry = g;

    if (displayMode == 0) {
        painter->drawImage(QRect(0, 0, g.width, g.height), picture);
    } else if (displayMode == 1) {
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(int(140.0f * sx), int(90.0f * sy), int(540.0f * sx), int(640.0f * sy));
    }

    for (auto& n : nodes)
        n->Draw(painter, event, g);
    for (auto& e : elements)
        e->Draw(painter, event, g);

    // On a canvas 750 units wide this spans 100 to 650, the same stretch Edit tests for a press.
    const QRect band(int(100.0f * sx), int(1254.0f * sy), int(float(g.width) - 200.0f * sx), int(80.0f * sy));
    painter->setPen(colors.frame);
    painter->setBrush(colors.fill);
    painter->drawRoundedRect(band, 5, 5, Qt::AbsoluteSize);
    VelmoraUIText::drawFitted(*painter, band, statusName);

    painter->save();
    painter->setPen(colors.text);
    // A widget too small for a readable size still gets a valid font.
    painter->setFont(QFont(QStringLiteral("Arial"), std::max(1, int(7.0f * (sx + sy)))));
    // Lines stand 16 units apart, so a full log of sixteen runs from 764 to 764 + 16 * 15 = 1004.
    for (int i = 0; i < statusMessages.size(); ++i)
        painter->drawText(QPoint(int(270.0f * sx), int(float(764 + 16 * i) * sy)), statusMessages.at(i));
    painter->restore();
}

void VelmoraUIMainView::Edit(VelmoraPoint point, VelmoraTouchInfo info)
{
    // A touch on an open list chooses from it and reaches nothing beneath.
    if (auto* list = openListAt(elements, point)) {
        list->Edit(point, info);
        return;
    }
    // Elements do not stop a touch: nodes and the status band get the same point afterwards.
    for (auto& e : elements)
        e->Edit(point, info);
    for (auto& n : nodes)
        n->Edit(point, info);

    // The status band between the two step buttons asks for the state list.
    if (point.phase == 0 && point.y > 1254.0 * double(geometry.scaleY) && point.x > 100.0 * double(geometry.scaleX)
        && point.x < 650.0 * double(geometry.scaleX))
        emit SwitchToLoadView();
}

// Dispatches on the parameter name. The key, octave and scale branches store the choice first,
// then signal in a fixed order: the scale request, Deselect, SendState. In the request, -1 fills
// the two places the choice does not concern, so octave position 4 goes out as (-1, 4, -1).
void VelmoraUIMainView::Receive(VelmoraParameter p)
{
    const QString name = p.getName();
    const int selection = p.getSelection();
    if (name == QLatin1String("KeySelect")) {
        state.key = selection;
        emit SendScaleRequest(selection, -1, -1);
        emit Deselect();
        emit SendState();
    } else if (name == QLatin1String("OctSelect")) {
        state.octave = selection;
        emit SendScaleRequest(-1, selection, -1);
        emit Deselect();
        emit SendState();
    } else if (name == QLatin1String("ScaleSelect")) {
        state.scalePreset = VelmoraPresetScale(selection);
        emit SendScaleRequest(-1, -1, selection);
        emit Deselect();
        emit SendState();
    } else if (name == QLatin1String("SendState")) {
        emit SendState();
    } else if (name == QLatin1String("Reconnect")) {
        emit Reconnect();
    } else if (name == QLatin1String("Settings")) {
        emit SwitchToSettingsView();
    } else if (name == QLatin1String("Sampler")) {
        emit SwitchToSamplerView();
    } else if (name == QLatin1String("Panic")) {
        emit Panic();
    } else if (name == QLatin1String("PrevState")) {
        emit PrevState();
        emit SendState();
    } else if (name == QLatin1String("NextState")) {
        emit NextState();
        emit SendState();
    } else if (name == QLatin1String("Vol")) {
        emit setSamplerVolume(p.getFValue());
    }
}

void VelmoraUIMainView::ReceiveNodeChange(VelmoraSensorNode node)
{
    // The sign is tested first, because a negative index cast to size_t becomes a huge number.
    if (node.index < 0 || size_t(node.index) >= state.nodes.size())
        return;
    state.nodes[size_t(node.index)] = node;
    emit UpdateState(state);
    emit Deselect();
    emit SendState();
}

// Emits nothing itself, unlike a choice made by the player.
void VelmoraUIMainView::setState(VelmoraSensorsState s)
{
    state = std::move(s);
    // A state may hold more or fewer records than the page has nodes; the surplus on either side
    // is left alone.
    const size_t count = std::min(nodes.size(), state.nodes.size());
    for (size_t i = 0; i < count; ++i)
        nodes[i]->setModel(state.nodes[i]);
    VelmoraUIPage::setSelection(elements, QStringLiteral("KeySelect"), state.key);
    VelmoraUIPage::setSelection(elements, QStringLiteral("OctSelect"), state.octave);
    VelmoraUIPage::setSelection(elements, QStringLiteral("ScaleSelect"), state.scalePreset);
}

void VelmoraUIMainView::addStatusMessage(QString text)
{
    // The + binds tighter than <<, so the time and text enter the list as one line.
    statusMessages << QTime::currentTime().toString(QStringLiteral("h:mm:ss")) + QLatin1Char(' ') + text;
    // The seventeenth line pushes out the oldest, which keeps the log at kMaxStatusLines.
    if (statusMessages.size() > kMaxStatusLines)
        statusMessages.removeFirst();
}

void VelmoraUIMainView::ReceiveRecEnd()
{
    VelmoraUIPage::setSelectionByDisplayName(elements, QStringLiteral("Record"), 0);
}

// Nodes that share a note switch together; a note no node holds changes nothing.
void VelmoraUIMainView::setTriggerIndicator(int note, bool on)
{
    for (auto& n : nodes)
        if (n->getNoteNumber() == note)
            n->setTrigger(on);
}

void VelmoraUIMainView::setCurrentStatusName(QString name) { statusName = std::move(name); }

void VelmoraUIMainView::moveNodesTo(int m)
{
    for (int i = 0; i < kNodeCount; ++i) {
        const QPoint p = layoutPoint(m, i);
        nodes[size_t(i)]->SetPosition(p.x(), p.y());
    }
}

void VelmoraUIMainView::ResetNodes(int m)
{
    if (m >= 0 && m < kLayoutCount)
        moveNodesTo(m);
}

// Moves the nodes and changes what Draw puts behind them, so both follow the same mapping. A
// number out of range changes neither.
void VelmoraUIMainView::setDeviceMapping(int m)
{
    if (m < 0 || m >= kLayoutCount)
        return;
    moveNodesTo(m);
    displayMode = m;
}

void VelmoraUIMainView::setSamplesFromLayer(VelmoraLayerView view)
{
    // Stored even when it is not valid, so getLayerView shows the latest view while the nodes keep
    // their earlier samples.
    layerView = std::move(view);
    if (layerView.valid == 0)
        return;
    for (auto& n : nodes) {
        // Each node gets the whole name and identifier lists before one of them is chosen for it.
        // A node whose note has no row is given no new identifier here.
        n->setSampleNames(layerView.names, std::vector<int>(layerView.ids.begin(), layerView.ids.end()));
        // The last row on the node's note wins; rows without an identifier
        // are passed over.
        for (size_t r = 0; r < layerView.entries.size() && r < layerView.ids.size(); ++r)
            if (layerView.entries[r].note == n->getNoteNumber())
                n->setSampleId(layerView.ids[r]);
    }
}
