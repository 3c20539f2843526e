/*
 * Draws one sensor box and turns a press, drag and release on it into a changed kind, note,
 * controller or action. Draw has to run first, because it stores the geometry by which Inside and
 * Edit relate design units to pixels. A press saves the box centre, kind and value, and later
 * moves work from those saved figures, so steps don't pile up from event to event. The model
 * changes in place during the drag, and the release emits it through Update.
 */
#include "touchui/VelmoraUISensorNode.h"

#include "touchui/VelmoraUIText.h"
#include "touchui/VelmoraUIView.h"

#include "core/Scales.h"

#include <QPainter>

#include <cmath>

namespace {
// Corner radii in pixels, whatever the scale.
constexpr qreal kNoteRadius = 5;
constexpr qreal kControlRadius = 33;
constexpr qreal kActionRadius = 10;
// How far the enlarged box reaches past the node on every side.
constexpr int kGrow = 30;

// |(value + delta) rem modulus|: below 0 mirrors, at or above the modulus
// wraps. Worked in double so no drag length can overflow an int.
int32_t wrapMirrored(int32_t value, double delta, int modulus)
{
    // The sign of fmod follows its first argument, so fabs keeps the result within 0 to modulus -
    // 1. With modulus 128, 120 + 10 gives 2, while 3 - 10 gives -7 and then 7.
    return int32_t(std::fabs(std::fmod(double(value) + delta, double(modulus))));
}

qreal radiusOf(int kind)
{
    switch (kind) {
    case VelmoraNodeNote: return kNoteRadius;
    case VelmoraNodeControl: return kControlRadius;
    default: return kActionRadius;
    }
}

QString noteLabel(int note) { return Scales::NoteToName(note) + QString::number(note / 12); }

QString longActionLabel(int action)
{
    switch (action) {
    case 0: return QStringLiteral("Bend Up");
    case 1: return QStringLiteral("Bend Down");
    case 4: return QStringLiteral("Oct Up");
    case 5: return QStringLiteral("Oct Down");
    default: return QString();
    }
}

QString shortActionLabel(int action)
{
    switch (action) {
    case 0: return QStringLiteral("PBU");
    case 1: return QStringLiteral("PBD");
    case 4: return QStringLiteral("OU");
    case 5: return QStringLiteral("OD");
    default: return QString();
    }
}

// The gyro control kind isn't among these, so both draw methods return early for it and paint
// nothing.
bool drawnKind(int kind) { return kind == VelmoraNodeNote || kind == VelmoraNodeControl || kind == VelmoraNodeAction; }
} // namespace

VelmoraUISensorNode::VelmoraUISensorNode() = default;

VelmoraUISensorNode::VelmoraUISensorNode(VelmoraUIView* view, int x, int y, VelmoraUIColors colors,
                                         VelmoraSensorNode model)
    : view(view)
    , x(x)
    , y(y)
    , colors(std::move(colors))
    , model(model)
{
    // The string form looks the slot up by name at run time, so a renamed slot or changed
    // signature still compiles and shows up as a warning when the node is built.
    connect(this, SIGNAL(Update(VelmoraSensorNode)), view, SLOT(ReceiveNodeChange(VelmoraSensorNode)));
}

QString VelmoraUISensorNode::shortLabel(const VelmoraSensorNode& node)
{
    switch (node.type) {
    case VelmoraNodeNote: return noteLabel(node.note);
    case VelmoraNodeControl: return QString::number(node.control);
    case VelmoraNodeAction: return shortActionLabel(node.action);
    default: return QString();
    }
}

void VelmoraUISensorNode::Draw(QPainter* painter, QPaintEvent*, VelmoraUIGeometry g)
{
    geometry = g;
    if (status == Normal)
        drawNormal(painter);
    else if (status == Enlarged || status == Editing)
        drawEnlarged(painter);
}

void VelmoraUISensorNode::drawNormal(QPainter* painter) const
{
    if (!drawnKind(model.type))
        return;
    const float sx = geometry.scaleX;
    const float sy = geometry.scaleY;
    const QRect box(int(float(x) * sx), int(float(y) * sy), int(float(size) * sx), int(float(size) * sy));
    const qreal radius = radiusOf(model.type);
    painter->setPen(QPen(colors.frame, 1));
    painter->setBrush(trigger ? QColor(Qt::green) : colors.fill);
    painter->drawRoundedRect(box, radius, radius, Qt::AbsoluteSize);
    VelmoraUIText::drawFitted(*painter, box, shortLabel(model));
}

void VelmoraUISensorNode::drawEnlarged(QPainter* painter) const
{
    if (!drawnKind(model.type))
        return;
    const float sx = geometry.scaleX;
    const float sy = geometry.scaleY;
    const QRect box(int(float(x - kGrow) * sx), int(float(y - kGrow) * sy), int(float(size + 2 * kGrow) * sx),
                    int(float(size + 2 * kGrow) * sy));
    // Title and value each get a strip 80 units high, one from the top of the enlarged box and one
    // down to its bottom. With y at 100 the box spans 70 to 180, the title 70 to 150 and the value
    // 100 to 180, so the strips overlap.
    const int textHeight = int(float(size + kGrow) * sy);
    const QRect upper(box.x(), box.y(), box.width(), textHeight);
    const QRect lower(box.x(), int(float(y) * sy), box.width(), textHeight);

    QString title;
    QString value;
    switch (model.type) {
    case VelmoraNodeNote:
        title = QStringLiteral("Note");
        value = noteLabel(model.note);
        break;
    case VelmoraNodeControl:
        title = QStringLiteral("Control");
        value = QString::number(model.control);
        break;
    default:
        title = QStringLiteral("Action");
        value = longActionLabel(model.action);
        break;
    }
    const qreal radius = radiusOf(model.type);
    painter->setPen(QPen(colors.frame, 3));
    painter->setBrush(colors.fill);
    painter->drawRoundedRect(box, radius, radius, Qt::AbsoluteSize);
    VelmoraUIText::drawFitted(*painter, upper, title);
    VelmoraUIText::drawFitted(*painter, lower, value);
}

bool VelmoraUISensorNode::Inside(QPointF p) const
{
    const float sx = geometry.scaleX;
    const float sy = geometry.scaleY;
    const int xi = int(p.x());
    const int yi = int(p.y());
    // Left and top edges count as inside, right and bottom edges don't, so a point on the border
    // of two touching nodes hits just one. At scale 1 a node at x 100 takes pixels 100 to 149.
    return float(x) * sx <= float(xi) && float(xi) < float(x + w) * sx && float(y) * sy <= float(yi)
           && float(yi) < float(y + h) * sy;
}

int32_t* VelmoraUISensorNode::valueField(int kind)
{
    switch (kind) {
    case VelmoraNodeNote: return &model.note;
    case VelmoraNodeControl:
    case VelmoraNodeGyroControl: return &model.control;
    case VelmoraNodeAction: return &model.action;
    default: return nullptr;
    }
}

void VelmoraUISensorNode::Edit(VelmoraPoint point, VelmoraTouchInfo)
{
    const float sx = geometry.scaleX;
    const float sy = geometry.scaleY;

    // Requiring the normal status stops a second touch from restarting a drag in progress and
    // keeps a hidden node from being picked up.
    if (point.phase == 0 && status == Normal && Inside(QPointF(point.x, point.y))) {
        status = Editing;
        activeTouch = point.touchId;
        // Distances are measured from the node's centre, not the touched spot, so a press near an
        // edge already has an offset at its first move.
        pressCentreX = (double(x) + double(w) * 0.5) * double(sx);
        pressCentreY = (double(y) + double(h) * 0.5) * double(sy);
        vertical = false;
        kindAtPress = model.type;
        if (const int32_t* field = valueField(kindAtPress))
            valueAtPress = *field;
        return;
    }

    if (point.phase == 2) {
        if (status == Editing)
            emit Update(model);
        activeTouch = -1;
        status = Normal;
        return;
    }

    // A widget without size gives no steps to count in.
    if (point.phase != 1 || status != Editing || point.touchId != activeTouch || geometry.width <= 0
        || geometry.height <= 0)
        return;

    const float dy = float(point.y - pressCentreY);
    const float dx = float(point.x - pressCentreX);

    // Every eighth of the widget's width is one kind further, in both
    // directions.
    if (std::fabs(dy) < float(w + 30) * sx) {
        if (dx != 0.0f) {
            // At a width of 800 pixels, a dx of 250 gives 2.5 and so 2 steps. From kind 3 that
            // makes 5, which wraps to 1.
            const double k = std::trunc(4.0f * std::fabs(dx) / (float(geometry.width) / 2.0f));
            model.type = VelmoraSensorNodeType(wrapMirrored(kindAtPress, k, 4));
        } else {
            model.type = VelmoraSensorNodeType(kindAtPress);
        }
    }

    // Past the dead band around the centre, two thirds of the widget's
    // height span the whole range of the value; above the centre counts up.
    const float band = (float(h) * 0.5f + 30.0f) * sy;
    // At scale 1 the band is 55 pixels, while the kind follows dx until dy reaches 80, so between
    // the two a slanting drag can change kind and value in one move.
    const float distance = std::fabs(dy);
    if (distance > band) {
        vertical = true;
        // With a height of 1200, a distance 400 past the band gives f = 0.5, or 31 note steps:
        // note 60 becomes 91 above the centre and 29 below it.
        const float f = (distance - band) / (float(geometry.height) * 2.0f / 3.0f);
        const double sign = dy < 0.0f ? 1.0 : -1.0;
        switch (model.type) {
        case VelmoraNodeNote:
            model.note = wrapMirrored(valueAtPress, sign * std::trunc(double(f) * 63.5), 128);
            break;
        case VelmoraNodeControl:
            model.control = wrapMirrored(valueAtPress, sign * std::trunc(f * 127.0f), 128);
            break;
        case VelmoraNodeAction:
            model.action = wrapMirrored(valueAtPress, sign * std::trunc(double(f) * 12.0), 4);
            break;
        default: break;
        }
    } else if (vertical) {
        // Back inside the band, the saved value returns. The vertical flag limits this to drags
        // that had left the band; without it, a purely sideways step from note 60 to the control
        // kind would set the controller to 60.
        switch (model.type) {
        case VelmoraNodeNote: model.note = valueAtPress; break;
        case VelmoraNodeControl: model.control = valueAtPress; break;
        case VelmoraNodeAction: model.action = valueAtPress; break;
        default: break;
        }
    }
}

void VelmoraUISensorNode::Resize(int, int) {}

void VelmoraUISensorNode::setColors(VelmoraUIColors c) { colors = std::move(c); }

void VelmoraUISensorNode::setStatus(VelmoraUISensorStatus s) { status = s; }

void VelmoraUISensorNode::setModel(VelmoraSensorNode m) { model = m; }

// Inside uses the new place at once, but a drag in progress keeps the centre saved at its press.
void VelmoraUISensorNode::SetPosition(int px, int py)
{
    x = px;
    y = py;
}

void VelmoraUISensorNode::setSampleNames(QStringList names, std::vector<int> ids)
{
    sampleNames = std::move(names);
    sampleIds = std::move(ids);
}
