/*
 * Paints the sensor nodes as circles over a glove or hand picture and turns mouse input into note
 * and sample-deletion signals. Setters and slots mostly store state and call update();
 * paintEvent() gathers that state into a HandScene, asks the handfaces functions what each node
 * shows, and draws it through the shared member painter_. Mouse events become a VelmoraPoint and
 * meet in Edit(), which tests hits with the scale left by the last paint. Pictures are decoded
 * once per process on worker threads, then prepareImages() fits them to the widget size the first
 * time they are needed after a resize.
 */
#include "ui/VelmoraHandWidget.h"

#include "resources/VelmoraResources.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QResizeEvent>

#include <algorithm>
#include <future>
#include <system_error>

using namespace handfaces;

namespace {

// Length of the per-node arrays. The nodes in use are the first nodeCount_ of them, which can be
// fewer.
constexpr int kNodes = RecNodeData::kSlots;
constexpr int kLayouts = 5;
// Nodes of type 2 with this action are the ones lit by recReady() and SetRecNode() and cleared by
// recEnded().
constexpr int kRecordAction = 13;
constexpr int kBandTransposeNote = 21;
constexpr int kFastTick = 33;  // ms: deletion pulse and recording progress
constexpr int kSlowTick = 200; // ms: the REC nodes blink while armed

using Layout = std::vector<std::pair<int32_t, int32_t>>;

// Node centres per device type, in design units, node 0 first.
std::array<Layout, kLayouts> makeLayouts()
{
    // The length of a layout becomes nodeCount_: 18, 18, 16, 12 and 12 nodes here. No layout may
    // exceed kNodes, as setDeviceType() writes nodes_ without a check, and layout 0 must have
    // exactly kNodes entries because the constructor reads that many.
    return {{
        {{166, 377}, {341, 986}, {223, 873}, {128, 743}, {277, 434}, {415, 405}, {552, 413}, {676, 460}, {323, 596},
         {440, 566}, {566, 574}, {677, 626}, {329, 806}, {443, 738}, {560, 743}, {674, 808}, {604, 988}, {482, 1034}},
        {{135, 299}, {119, 1119}, {70, 665}, {70, 465}, {296, 86}, {475, 110}, {614, 243}, {699, 480}, {269, 260},
         {433, 289}, {559, 400}, {656, 583}, {246, 443}, {391, 460}, {509, 545}, {609, 694}, {351, 1198}, {553, 844}},
        {{650, 1100}, {375, 1000}, {550, 900}, {475, 775}, {650, 675}, {475, 575}, {550, 450}, {650, 250},
         {375, 350}, {100, 250}, {200, 450}, {275, 575}, {100, 675}, {275, 775}, {200, 900}, {100, 1100}},
        {{120, 400}, {295, 400}, {470, 400}, {645, 400}, {120, 575}, {295, 575}, {470, 575}, {645, 575},
         {120, 750}, {295, 750}, {470, 750}, {645, 750}},
        {{295, 300}, {470, 300}, {120, 475}, {295, 475}, {470, 475}, {645, 475}, {120, 650}, {295, 650},
         {470, 650}, {645, 650}, {295, 825}, {470, 825}},
    }};
}

// The built-in resources live in a static library and must be registered
// before the first picture is loaded.
void ensureResources()
{
    // A static local is initialised once even with several threads calling; the comma expression
    // turns the registration call into a value for it.
    static const bool ready = (velmora::initResources(), true);
    (void)ready;
}

const char* kHandPicture = ":/images/hand3.svg";
const char* kGlovePicture = ":/images/kynsikas5.png";

// The icons (inverted) and the glove picture are the same at every size and
// for every view, so the process decodes them once, on worker threads that
// start with the first view and run while the rest of the program starts.
struct HandArt {
    // Indexed by HandIcon. loadArt() stops at kLoadedIcons, so slot 28 (Shaker) keeps a null
    // image.
    std::array<QImage, kIconSlots> icons;
    QImage glove;
};

QImage loadGlove() { return QImage(QString::fromLatin1(kGlovePicture)); }

// Decodes the glove on a second thread while this one works through the icons, then joins the two
// at glove.get().
HandArt loadArt()
{
    HandArt art;
    std::future<QImage> glove;
    try {
        glove = std::async(std::launch::async, loadGlove);
    } catch (const std::system_error&) {
        // std::async throws when no thread can be started. A deferred job runs inside glove.get()
        // instead, so the result is the same, just later.
        glove = std::async(std::launch::deferred, loadGlove);
    }
    for (int i = 0; i < kLoadedIcons; ++i) {
        QImage image(QString::fromLatin1(iconResource(HandIcon(i))));
        // The default mode inverts the colour channels and leaves alpha alone, so transparent
        // areas stay transparent.
        image.invertPixels();
        art.icons[size_t(i)] = image;
    }
    art.glove = glove.get();
    return art;
}

// The first call starts the loading; get() waits for it.
const std::shared_future<HandArt>& handArt()
{
    // The shared state lives as long as the process, so every view can hold references into the
    // same decoded art.
    static const std::shared_future<HandArt> art = [] {
        // Must come before the worker starts, since the pictures are read from resource paths.
        ensureResources();
        try {
            return std::async(std::launch::async, loadArt).share();
        } catch (const std::system_error&) {
            // Without a thread, the decoding happens in the first get() or wait() on the future,
            // on the calling thread.
            return std::async(std::launch::deferred, loadArt).share();
        }
    }();
    return art;
}

// Premultiplied ARGB is the format Qt's raster painter blends fastest. A null image stays null,
// which the drawing code tests for.
QImage premultiplied(const QImage& image)
{
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A circle's outline in black, filled or not, as the paint draws it into a
// box of this size.
QImage circleImage(const QSize& box, const QColor* fill)
{
    // A painter cannot begin on an image without pixels, so a view with no area gets a null
    // sprite.
    if (box.isEmpty())
        return QImage();
    QImage image(box, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRect r(QPoint(0, 0), box);
    // Fill and outline are separate passes, as in drawCircle(), where the outline also goes over
    // the fill.
    if (fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(*fill);
        p.drawEllipse(r);
    }
    p.setPen(QColor(0, 0, 0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
    return image;
}

// Phases are 0 for press, 1 for move and 2 for release. Qt reports no button for a move event, so
// rightButton is 0 during moves.
VelmoraPoint pointOf(const QMouseEvent* event, int phase)
{
    VelmoraPoint p;
    p.x = double(qRound(event->localPos().x()));
    p.y = double(qRound(event->localPos().y()));
    p.rightButton = event->button() == Qt::RightButton ? 1 : 0;
    p.phase = phase;
    return p;
}

} // namespace

// The comma expression in the initialiser registers the resources before the renderer opens the
// hand picture; doing it in the body would be too late.
VelmoraHandWidget::VelmoraHandWidget(QWidget* parent)
    : QWidget(parent), animationTimer_(this), handRenderer_((ensureResources(), QString(kHandPicture)))
{
    handArt(); // starts loading the pictures
    setAutoFillBackground(true);
    // Records the design size first; the call at the end of the constructor replaces it with the
    // real one. Neither makes any image.
    ResizeImage(750, 1334);
    majorScale_ = true;
    viewMode_ = HandViewPlay;
    touchedNode_ = -1;
    songMode_ = SongViewSet0;
    animationCount_ = 0;
    deleteArmed_ = false;
    recordReady_ = false;
    recordingNote_ = -1;
    layouts_ = makeLayouts();
    nodes_.resize(kNodes);
    // Starting values until setDeviceType() and UpdateFromState() supply real ones: node 0 gets
    // note 68, node 17 gets note 85, and every play head is silent at -1.
    for (int k = 0; k < kNodes; ++k) {
        HandNode& n = nodes_[size_t(k)];
        n.x = layouts_[0][size_t(k)].first;
        n.y = layouts_[0][size_t(k)].second;
        n.type = 0;
        n.note = 68 + k;
        n.pressed = false;
        recSlots_[size_t(k)] = RecNodeSlot{};
        playHeads_[size_t(k)] = {0, -1.0f};
        bandToggles_[size_t(k)] = 0;
    }
    deviceType_ = 0;
    nodeCount_ = kNodes;
    flashLevel_ = flashFull_ = 1.0f;
    temporalOffset_ = 0;
    qDebug() << "handwidget ready";
    connect(&animationTimer_, SIGNAL(timeout()), this, SLOT(aniTick()));
    ResizeImage(width(), height());
}

// The pictures' loading never outlives the views: a program that closes
// before its first paint would otherwise tear down under it.
VelmoraHandWidget::~VelmoraHandWidget() { handArt().wait(); }

// An index out of range, IconNone included, gives a null image. The const_cast allows the cached
// images to be made on first use from a const method.
const QImage& VelmoraHandWidget::icon(HandIcon i) const
{
    static const QImage none;
    if (i < 0 || i >= kIconSlots)
        return none;
    const_cast<VelmoraHandWidget*>(this)->prepareImages();
    return icons_[size_t(i)];
}

// The play, drums, fun and recorder views start with no node lit, while the song and band views
// keep the marks. update() merely schedules a paint, so the offset reset at the end is already in
// place when it runs.
void VelmoraHandWidget::setViewMode(HandViewMode mode)
{
    viewMode_ = mode;
    if (mode >= HandViewPlay && mode <= HandViewRecorder) {
        for (HandNode& n : nodes_)
            n.pressed = false;
        update();
    }
    qDebug().nospace() << "handwidget viewMode set to: " << int(mode);
    temporalOffset_ = 0;
}

void VelmoraHandWidget::setSongMode(SongViewMode mode)
{
    songMode_ = mode;
}

RecNodeData VelmoraHandWidget::getRecNodes()
{
    RecNodeData data;
    data.entries = recSlots_;
    return data;
}

// Replaces the marks of all 18 nodes, including those the current layout does not show.
void VelmoraHandWidget::setRecNodes(RecNodeData data)
{
    recSlots_ = data.entries;
    repaint();
    update();
}

void VelmoraHandWidget::resetSongNodes()
{
    bandToggles_.fill(0);
    repaint();
    update();
}

void VelmoraHandWidget::ResizeImage(int w, int h)
{
    qDebug().nospace() << "Width: " << w << "  Height: " << h;
    // The images of this size are made before they are next drawn or read,
    // so sizes the view passes through on its way to the screen cost nothing.
    imageSize_ = QSize(w, h);
    imagesReady_ = false;
}

namespace {

// The future of an asynchronous std::async job waits for it in its destructor. Callers must
// therefore keep the result: dropping it would block at once and lose the parallel work.
template <typename F>
auto besideThisThread(F job) -> std::future<decltype(job())>
{
    try {
        return std::async(std::launch::async, std::move(job));
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(job));
    }
}

} // namespace

// Runs once per recorded size, from a paint or from an accessor. The first run also waits for the
// process-wide decoding to finish.
void VelmoraHandWidget::prepareImages()
{
    if (imagesReady_)
        return;
    imagesReady_ = true;
    const int w = imageSize_.width();
    const int h = imageSize_.height();

    const HandArt& art = handArt().get();
    // QImage shares its pixels until one copy is written to, so these assignments are cheap.
    icons_ = art.icons;
    glovePicture_ = art.glove;

    // Drawn at this size the pictures and icons are only copied by a paint.
    // The hand picture and the glove are made on workers beside the rest.
    std::future<QImage> hand = besideThisThread([this, w, h] {
        if (w <= 0 || h <= 0)
            return QImage();
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // While this job runs, nothing else in prepareImages() touches handRenderer_, and
        // hand.get() below waits for it before the function returns.
        handRenderer_.render(&p);
        return image;
    });
    const QImage glove = glovePicture_;
    // Aspect ratio is ignored because node positions scale separately in x and y; a picture that
    // kept its ratio would drift away from the circles.
    std::future<QImage> gloveScaled = besideThisThread([glove, w, h] {
        return glove.isNull() || w <= 0 || h <= 0
            ? QImage()
            : premultiplied(glove.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    });

    const HandScale s = scaleFor(w, h);
    // Measured on a default node. drawIcon() compares this with the real rectangle and falls back
    // to scaling if they differ.
    const QSize iconSize = innerRect(HandNode{}, s).size();
    for (int i = 0; i < kIconSlots; ++i) {
        const QImage& image = icons_[size_t(i)];
        iconsScaled_[size_t(i)] = image.isNull() || iconSize.isEmpty()
            ? QImage()
            : premultiplied(image.scaled(iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    const QSize box = outerRect(HandNode{}, s).size();
    circleIdle_ = circleImage(box, &colours::idle);
    circleRing_ = circleImage(box, nullptr);
    // Cleared before the size test, so texts from an earlier size do not linger when the new box
    // is empty.
    funTextImages_.clear();
    if (!box.isEmpty()) {
        for (const QString& text : funTexts()) {
            QImage image(box, QImage::Format_ARGB32_Premultiplied);
            // Gives the image the widget's resolution, so a font sized in points comes out as
            // large as on screen: 96 dpi / 0.0254 rounds to 3780 dots per metre.
            image.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
            image.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setFont(font_);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QColor(0, 0, 0));
            p.drawText(image.rect(), Qt::AlignCenter, text);
            // A QImage copied while a painter is active on it is copied in full; ending the
            // painter first lets the list share the pixels.
            p.end();
            funTextImages_.emplace_back(text, image);
        }
    }
    // Both waits come last, so the icons and sprites above are made while the workers run.
    handPicture_ = hand.get();
    gloveScaled_ = gloveScaled.get();
}

const QImage& VelmoraHandWidget::glovePicture() const
{
    const_cast<VelmoraHandWidget*>(this)->prepareImages();
    return glovePicture_;
}

// Returns the picture rendered at the recorded widget size, whereas glovePicture() returns the
// glove at its decoded size.
const QImage& VelmoraHandWidget::handPicture() const
{
    const_cast<VelmoraHandWidget*>(this)->prepareImages();
    return handPicture_;
}

// Takes every phase of a touch. A press may play a note, delete a sample or toggle deletion; a
// move updates touchedNode_ and nothing more; a release ends the notes its touch started.
void VelmoraHandWidget::Edit(VelmoraPoint point, VelmoraTouchInfo)
{
    if (point.phase > 2)
        return;

    const HandScale s{scaleX_, scaleY_};
    touchedNode_ = -1;
    // No early exit: where circles overlap the highest index wins, which is also the one painted
    // on top.
    for (int k = 0; k < nodeCount_; ++k)
        if (hits(nodes_[size_t(k)], point.x, point.y, s))
            touchedNode_ = k;

    const HandNode* hit = touchedNode_ >= 0 ? &nodes_[size_t(touchedNode_)] : nullptr;
    // Type 0 nodes carry notes. While deletion is armed a press picks a sample to delete and must
    // not play it. The note is remembered by touch id, so the release ends the same note even if
    // the pointer has left the circle or the mapping has changed.
    if (hit && !deleteArmed_ && hit->type == 0 && point.phase == 0) {
        emit TouchPlay(hit->note, true);
        heldTouches_.emplace_back(point.touchId, hit->note);
    }

    if (point.phase == 2) {
        // A release ends every note its touch started, armed or not: one
        // press can both play and arm deletion.
        for (auto it = heldTouches_.begin(); it != heldTouches_.end();) {
            if (it->first == point.touchId) {
                emit TouchPlay(it->second, false);
                it = heldTouches_.erase(it);
            } else {
                ++it;
            }
        }
        return;
    }
    if (point.phase == 1)
        return;

    // Tested before the delete area below, so the press that arms deletion cannot also delete a
    // sample in the same call.
    if (hit && hit->type == 0 && viewMode_ == HandViewRecorder && deleteArmed_) {
        emit DeleteSample(hit->note);
        recSlots_[size_t(touchedNode_)].hasSample = false;
        deleteArmed_ = false;
        animationTimer_.stop();
    }

    if (viewMode_ == HandViewRecorder && deleteArea(s).contains(int(point.x), int(point.y))) {
        deleteArmed_ = !deleteArmed_;
        if (deleteArmed_)
            animationTimer_.start(kFastTick);
        else
            animationTimer_.stop();
    }
}

void VelmoraHandWidget::mousePressEvent(QMouseEvent* event)
{
    Edit(pointOf(event, 0), VelmoraTouchInfo{});
    update();
}

void VelmoraHandWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Edit(pointOf(event, 2), VelmoraTouchInfo{});
    update();
}

// Qt sends this event in place of the second press, so it goes through as phase 0 and a quick
// second tap still plays.
void VelmoraHandWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    VelmoraPoint p = pointOf(event, 0);
    p.doubleClick = true;
    Edit(p, VelmoraTouchInfo{});
}

void VelmoraHandWidget::mouseMoveEvent(QMouseEvent* event)
{
    Edit(pointOf(event, 1), VelmoraTouchInfo{});
    update();
}

// QWidget's own handlers would ignore the key and pass it to the parent; these empty ones leave it
// accepted, so it stops here.
void VelmoraHandWidget::keyPressEvent(QKeyEvent*) {}
void VelmoraHandWidget::keyReleaseEvent(QKeyEvent*) {}

HandNodeMarks VelmoraHandWidget::marksOf(int k) const
{
    HandNodeMarks m;
    m.bandToggle = bandToggles_[size_t(k)] != 0;
    m.playHead = playHeads_[size_t(k)].second;
    m.slot = recSlots_[size_t(k)];
    return m;
}

void VelmoraHandWidget::setBrushOf(const HandBrush& brush, const QRect& outer)
{
    if (brush.kind == HandBrush::Gradient)
        painter_.setBrush(QBrush(brushGradient(outer, brush)));
    else
        painter_.setBrush(brush.colour);
}

void VelmoraHandWidget::drawIcon(HandIcon icon, const QRect& inner)
{
    if (icon < 0 || icon >= kIconSlots)
        return;
    // Plain copy when the prepared size matches the circle; otherwise the decoded icon is scaled
    // during the paint.
    const QImage& scaled = iconsScaled_[size_t(icon)];
    if (!scaled.isNull() && scaled.size() == inner.size())
        painter_.drawImage(inner.topLeft(), scaled);
    else if (!icons_[size_t(icon)].isNull())
        painter_.drawImage(inner, icons_[size_t(icon)]);
}

void VelmoraHandWidget::drawLabel(const QString& text, const QRect& outer)
{
    // The fun view's texts are prepared as images. A text or size without a match falls through to
    // ordinary text drawing.
    if (viewMode_ == HandViewFun) {
        for (const auto& drawn : funTextImages_) {
            if (drawn.first == text && drawn.second.size() == outer.size()) {
                painter_.drawImage(outer.topLeft(), drawn.second);
                return;
            }
        }
    }
    painter_.drawText(outer, Qt::AlignCenter, text);
}

void VelmoraHandWidget::drawCircle(const HandBrush& fill, const HandBrush& innerFill, const QRect& outer,
                                   const QRect& inner)
{
    // The sprites fit one size of box; for any other size the circle is drawn directly.
    const bool sprites = circleIdle_.size() == outer.size();
    // The common idle circle is a single image copy. This path leaves the pen as it was, so
    // drawNode() sets black again after the call.
    if (sprites && innerFill.kind == HandBrush::None && fill.kind == HandBrush::Solid && fill.colour == colours::idle) {
        painter_.drawImage(outer.topLeft(), circleIdle_);
        return;
    }
    painter_.setPen(Qt::NoPen);
    if (fill.kind != HandBrush::None) {
        setBrushOf(fill, outer);
        painter_.drawEllipse(outer);
    }
    if (innerFill.kind != HandBrush::None) {
        // The gradient spans the outer circle even for the inner fill, so a given level lies at
        // the same height in both.
        setBrushOf(innerFill, outer);
        painter_.drawEllipse(inner);
    }
    painter_.setBrush(Qt::NoBrush);
    // The outline is black, and so is whatever is written on the circle next.
    painter_.setPen(QColor(0, 0, 0));
    if (sprites)
        painter_.drawImage(outer.topLeft(), circleRing_);
    else
        painter_.drawEllipse(outer);
}

void VelmoraHandWidget::drawNode(int k, const HandScene& scene, HandScale s)
{
    const HandNode& node = nodes_[size_t(k)];
    const HandNodeMarks marks = marksOf(k);
    const QPen black(QColor(0, 0, 0));
    painter_.setPen(black);
    const QRect outer = outerRect(node, s);
    const QRect inner = innerRect(node, s);

    const HandFill fill = handFill(node, marks, scene);
    if (fill.recordReadyDraw)
        qDebug() << "rec ready draw";
    drawCircle(fill.outer, fill.inner, outer, inner);
    painter_.setPen(black);

    const HandFace face = handFace(node, scene);
    drawIcon(face.icon, inner);
    if (!face.text.isEmpty())
        drawLabel(face.text, outer);
    if (!face.grid.isEmpty())
        painter_.drawText(outer, Qt::AlignCenter, face.grid);

    // The mark goes over the finished face: its fill covers what was drawn before, then comes the
    // ring, then the number.
    const HandRecorderMark mark = recorderMark(node, marks, scene);
    if (!mark.shown)
        return;
    if (mark.fill.kind != HandBrush::None)
        drawCircle(mark.fill, HandBrush{}, outer, inner);
    if (mark.pulseDiameter > 0.0f) {
        painter_.setPen(QColor(255, 0, 0));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawEllipse(pulseRect(node, mark.pulseDiameter, s));
    }
    // Uses the pen in force, so the number is red when the pulsing ring has just been drawn and
    // black otherwise.
    painter_.drawText(outer, Qt::AlignCenter, QString::number(mark.number));
}

void VelmoraHandWidget::paintEvent(QPaintEvent*)
{
    prepareImages();
    width_ = width();
    height_ = height();
    const HandScale s = scaleFor(width_, height_);
    // Kept for Edit(), so hits are tested against the circles as last painted.
    scaleX_ = s.x;
    scaleY_ = s.y;

    // The helpers draw through this member, so they work only between begin() and end(). An early
    // return in between would leave the painter active on the widget.
    painter_.begin(this);
    painter_.setFont(font_);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.fillRect(rect(), colours::background);

    // Type 0 shows the glove and type 1 the hand; other types have just the background.
    if (deviceType_ == 0) {
        if (!gloveScaled_.isNull() && gloveScaled_.size() == size())
            painter_.drawImage(0, 0, gloveScaled_);
        else if (!glovePicture_.isNull())
            painter_.drawImage(rect(), glovePicture_);
    } else if (deviceType_ == 1 && !handPicture_.isNull()) {
        painter_.drawImage(rect(), handPicture_);
    }

    const bool songViews = viewMode_ == HandViewSong || viewMode_ == HandViewBand;
    // The fade advances by 0.05 per paint, not by time: from 1.0 the bar lasts about 20 paints.
    // Extra repaints therefore shorten it.
    if (songViews && flashLevel_ > 0.0f) {
        painter_.setBrush(colours::metronome);
        painter_.drawRect(metronomeBar(flashLevel_, s));
        flashLevel_ = std::max(0.0f, flashLevel_ - 0.05f);
    }

    HandScene scene;
    scene.view = viewMode_;
    scene.songMode = songMode_;
    scene.offset = temporalOffset_;
    scene.key = key_;
    scene.major = majorScale_;
    for (size_t i = 0; i < scene.tracks.size(); ++i)
        scene.tracks[i] = trackInfo_.trackType[i];
    // Points into a member rather than copying the notes; the scene must not outlive this paint.
    scene.learnNotes = &learnWindow_.notes;
    scene.recordReady = recordReady_;
    scene.animation = animationCount_;
    scene.deleteArmed = deleteArmed_;
    scene.recordingNote = recordingNote_;
    scene.recordingLevel = recordingLevel_;

    painter_.setBrush(Qt::NoBrush);
    for (int k = 0; k < nodeCount_; ++k)
        drawNode(k, scene, s);

    if (viewMode_ == HandViewRecorder) {
        const QRect area = deleteArea(s);
        painter_.setBrush(colours::deleteArea);
        painter_.drawRect(area);
        if (deleteArmed_) {
            painter_.setBrush(QColor(255, 0, 0));
            painter_.drawRect(area);
        }
        painter_.setPen(QColor(0, 0, 0));
        painter_.drawText(area, Qt::AlignCenter, QStringLiteral("Delete"));
    }
    painter_.end();
}

void VelmoraHandWidget::resizeEvent(QResizeEvent* event)
{
    ResizeImage(event->size().width(), event->size().height());
}

// Pressed marks were matched with the old offset, so they are cleared. In the band view the
// transpose node's toggle then shows whether any offset is set: -2 turns it on, 0 turns it off.
void VelmoraHandWidget::setTemporalOffset(int offset)
{
    temporalOffset_ = offset;
    for (HandNode& n : nodes_)
        n.pressed = false;
    update();
    if (viewMode_ == HandViewBand)
        for (int k = 0; k < kNodes; ++k)
            if (nodes_[size_t(k)].note == kBandTransposeNote)
                bandToggles_[size_t(k)] = offset != 0 ? 1 : 0;
}

void VelmoraHandWidget::UpdateFromState(VelmoraSensorsState state)
{
    // A device answer may leave the core with any number of nodes.
    const int count = std::min(nodeCount_, int(state.nodes.size()));
    // Copies the mapping only. Positions belong to setDeviceType(), and pressed and velocity to
    // the triggers. With 12 nodes shown and 18 in the state, the first 12 are taken.
    for (int k = 0; k < count; ++k) {
        const VelmoraSensorNode& from = state.nodes[size_t(k)];
        HandNode& to = nodes_[size_t(k)];
        to.type = int32_t(from.type);
        to.action = from.action;
        to.control = from.control;
        to.note = from.note;
        to.extra = from.extra;
    }
    update();
    key_ = state.key;
    qDebug().nospace() << "key transposition: " << key_;
}

void VelmoraHandWidget::SetRecNode(int note)
{
    qDebug().nospace() << "setting rec node, note: " << note;
    QRandomGenerator* random = QRandomGenerator::global();
    for (int k = 0; k < nodeCount_; ++k) {
        HandNode& n = nodes_[size_t(k)];
        // The incoming note includes the offset: with an offset of 2, note 62 marks the node
        // mapped to 60.
        if (n.type == 0 && n.note + temporalOffset_ == note) {
            RecNodeSlot& slot = recSlots_[size_t(k)];
            slot.hasSample = true;
            // bounded(200) yields 0 to 199, so each channel lies in 55 to 254 and the black
            // outline stays visible on the fill.
            slot.r = int32_t(random->bounded(200)) + 55;
            slot.g = int32_t(random->bounded(200)) + 55;
            slot.b = int32_t(random->bounded(200)) + 55;
        } else if (n.type == 2 && n.action == kRecordAction) {
            n.pressed = true;
        }
    }
    recordReady_ = false;
    update();
}

void VelmoraHandWidget::Trigger(int note, bool on, int velocity, bool)
{
    const bool songViews = viewMode_ == HandViewSong || viewMode_ == HandViewBand;
    const bool otherViews = viewMode_ >= HandViewPlay && viewMode_ <= HandViewRecorder;
    if (songViews || otherViews) {
        for (int k = 0; k < nodeCount_; ++k) {
            HandNode& n = nodes_[size_t(k)];
            if (n.type != 0)
                continue;
            // Band toggles compare the untransposed note and flip on note-on alone, so a second
            // note-on switches the stem back. The lit mark below follows both on and off and does
            // count the offset.
            if (songViews && on && n.note == note && isBandNote(note))
                bandToggles_[size_t(k)] = bandToggles_[size_t(k)] ? 0 : 1;
            if (n.note + temporalOffset_ == note) {
                n.pressed = on;
                n.velocity = velocity;
            }
        }
    }
    update();
}

void VelmoraHandWidget::ResetBandSamples()
{
    // The band's control notes end at 21, so their nodes keep their marks.
    for (HandNode& n : nodes_)
        if (n.note >= 22)
            n.pressed = false;
    update();
}

void VelmoraHandWidget::ResetTriggers()
{
    for (HandNode& n : nodes_)
        n.pressed = false;
    update();
}

void VelmoraHandWidget::RecallBandTriggers() {}

// An unknown type is stored but keeps the previous positions and node count. When the count grows
// again, say from 12 to 18, nodes 12 to 17 return with the mapping they last had until
// UpdateFromState() refreshes them.
void VelmoraHandWidget::setDeviceType(int type)
{
    deviceType_ = type;
    if (type >= 0 && type < kLayouts) {
        const Layout& layout = layouts_[size_t(type)];
        nodeCount_ = int(layout.size());
        for (size_t k = 0; k < layout.size(); ++k) {
            nodes_[k].x = layout[k].first;
            nodes_[k].y = layout[k].second;
        }
    }
    update();
}

void VelmoraHandWidget::recEnded()
{
    qDebug() << "resetting rec button";
    for (HandNode& n : nodes_)
        if (n.type == 2 && n.action == kRecordAction)
            n.pressed = false;
    recordingNote_ = -1;
    animationTimer_.stop();
    update();
}

// One timer drives the deletion pulse, the armed REC blink and the recording progress. The counter
// holds no time, so the interval sets the speed: about 30 steps a second at 33 ms, 5 at 200 ms.
void VelmoraHandWidget::aniTick()
{
    ++animationCount_;
    update();
}

void VelmoraHandWidget::recReady(bool ready)
{
    qDebug() << "got rec ready";
    recordReady_ = ready;
    for (HandNode& n : nodes_)
        if (n.type == 2 && n.action == kRecordAction)
            n.pressed = ready;
    if (ready)
        animationTimer_.start(kSlowTick);
    else
        animationTimer_.stop();
    update();
}

void VelmoraHandWidget::recProgress(int note, float level)
{
    recordReady_ = false;
    recordingNote_ = note;
    recordingLevel_ = level;
    // Restarting a running timer on every call would push its next tick back, and frequent
    // progress reports could hold off the repaint they rely on.
    if (!animationTimer_.isActive())
        animationTimer_.start(kFastTick);
}

void VelmoraHandWidget::endRec() {}

void VelmoraHandWidget::getPlayHeads(SamplerPlayHeads heads)
{
    // Silences all nodes first, so a note missing from the new list loses its play head. Nodes
    // sharing a note all get its position, and for a repeated note the last entry wins.
    for (auto& head : playHeads_)
        head.second = -1.0f;
    for (const SamplerPlayHead& head : heads.heads)
        for (int k = 0; k < nodeCount_; ++k)
            if (nodes_[size_t(k)].note == head.note)
                playHeads_[size_t(k)] = {head.note, head.position};
    update();
}

void VelmoraHandWidget::setMidiWindow(MidiWindow window)
{
    learnWindow_ = std::move(window);
    // Learn notes appear in these two views alone, so the others need no repaint.
    if (viewMode_ == HandViewSong || viewMode_ == HandViewBand)
        update();
}

void VelmoraHandWidget::clearMidiWindow()
{
    learnWindow_.notes.clear();
    if (viewMode_ == HandViewSong || viewMode_ == HandViewBand)
        update();
}

void VelmoraHandWidget::setCustomTrackInfo(SongTrackTypeInfo info)
{
    trackInfo_ = info;
    update();
}

QImage* VelmoraHandWidget::getImagePointer(SongTrackType type)
{
    prepareImages();
    return &icons_[size_t(trackIcon(type))];
}

void VelmoraHandWidget::MetroTick()
{
    // Back to full height even in mid-fade; the following paints lower it again.
    flashLevel_ = flashFull_;
    update();
}

// Takes effect at the next paint, which this does not request.
void VelmoraHandWidget::setMajorScale(bool major)
{
    majorScale_ = major;
}

VelmoraMiniHandWidget::VelmoraMiniHandWidget(QWidget* parent) : QWidget(parent) {}
