// The touch sampler page: its buttons and toggles, the record threshold, the
// rows with their loop, pitch and marker drags, scrolling, the Deselect that
// ends every touch, and an edit written back into the real core's sampler.

#include "TouchTestSupport.h"

#include "touchui/VelmoraUISampleView.h"

#include "core/CoreTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace touchtest;

namespace {

// Rows of `frames` frames (10 frames per design unit of the waveform for
// 6400): loop 1 from 2000 to 5000, start 0, 440 Hz, note 60.
VelmoraLayerView layers(int rows, int mode = 0, int frames = 6400)
{
    VelmoraLayerView v;
    v.valid = 1;
    // The tests pass 0 or 1; 1 is the one-shot mode, in which a pitch drag changes the note
    // instead of the base frequency.
    v.mode = VelmoraSamplerMode(mode);
    for (int i = 0; i < rows; ++i) {
        VelmoraLayerMapRow r;
        r.id = 100 + i;
        r.loop = {1, 2000, 5000};
        r.baseFrequency = 440.0;
        r.note = 60;
        r.start = 0;
        v.entries.push_back(r);
        VelmoraLayerOverview o;
        o.frameCount = frames;
        // The outline repeats every seven points between 0.3 and about 0.73, never 0, so a drawn
        // waveform has visible height everywhere.
        for (int j = 0; j < 300; ++j)
            o.points.push_back(0.3f + 0.5f * float(j % 7) / 7.0f);
        // Overviews, names and ids run parallel to the entries, one of each per row. The test for
        // short lists cuts them down separately.
        v.overviews.push_back(o);
        v.names << QString("sample %1").arg(i);
        v.ids.push_back(100 + i);
    }
    return v;
}

// Every signal of the page in the order it came.
class Recorder {
public:
    explicit Recorder(VelmoraUISampleView& page)
    {
        using V = VelmoraUISampleView;
        // Signals without arguments share one pointer type and can be connected in a loop. Those
        // with an argument are connected one by one below, so that their values can be kept as
        // well.
        const std::pair<void (V::*)(), const char*> plain[] = {
            {&V::StartRecord, "StartRecord"}, {&V::EndRecord, "EndRecord"},   {&V::FlushMemory, "FlushMemory"},
            {&V::FlushPrevious, "FlushPrevious"}, {&V::Deselect, "Deselect"}, {&V::CloseView, "CloseView"},
            {&V::UpdateView, "UpdateView"},
        };
        // The name is copied into each lambda, because the loop variables are gone by the time a
        // signal arrives.
        for (const auto& [signal, name] : plain)
            QObject::connect(&page, signal, &ctx, [this, n = QString(name)] { events << n; });
        QObject::connect(&page, &V::FlushSelected, &ctx, [this](int r) { events << QString("FlushSelected %1").arg(r); });
        QObject::connect(&page, &V::ReCalcSelection, &ctx,
                         [this](int r) { events << QString("ReCalcSelection %1").arg(r); });
        QObject::connect(&page, &V::SendInputThreshold, &ctx, [this](float t) {
            // Values go into their own list and just the signal's name into the events, so the
            // order and the contents can be checked apart.
            thresholds.push_back(t);
            events << "SendInputThreshold";
        });
        QObject::connect(&page, &V::SendLayerUpdate, &ctx, [this](VelmoraLayerView v) {
            sent.push_back(v);
            events << "SendLayerUpdate";
        });
    }
    // The events other than Deselect.
    QStringList requests() const
    {
        // Press, move and release normally add a Deselect each, which would clutter every
        // comparison. Tests that care about it count it in the full list.
        QStringList out = events;
        out.removeAll("Deselect");
        return out;
    }
    // Context object of all the connections: when the recorder is destroyed Qt drops them, so no
    // lambda is left with a dangling pointer to it.
    QObject ctx;
    QStringList events;
    std::vector<float> thresholds;
    std::vector<VelmoraLayerView> sent;
};

// A page with its recorder, loaded with rows and painted once. Painting is what hands the page the
// geometry for the scale, so it comes before the first touch.
struct PageRig {
    explicit PageRig(float s = 1.0f, VelmoraLayerView v = layers(3)) : scale(s), rec(page)
    {
        page.setFromLayerView(std::move(v));
        draw();
    }
    QImage draw() { return paint(page, geometryAt(scale)); }
    // Touches in design units.
    void press(double x, double y) { page.Edit(touch(x * scale, y * scale, 0), {}); }
    // The last number of a touch is its phase: 0 press, 1 move, 2 release.
    void move(double x, double y) { page.Edit(touch(x * scale, y * scale, 1), {}); }
    void release(double x, double y) { page.Edit(touch(x * scale, y * scale, 2), {}); }
    void tap(double x, double y)
    {
        press(x, y);
        release(x, y);
    }
    // Both points are in design units, so the distance shrinks with the scale. Tests of drags
    // measured in screen pixels call Edit() themselves and leave the distance unscaled.
    void drag(QPointF from, QPointF by)
    {
        press(from.x(), from.y());
        move(from.x() + by.x(), from.y() + by.y());
        release(from.x() + by.x(), from.y() + by.y());
    }
    // Reads the page's own copy of the row, which can be compared with the copy it sent out.
    const VelmoraLayerMapRow& row(int r) const { return page.getLayerView().entries[size_t(r)]; }

    float scale;
    // Has to stay above the recorder: members are built in this order, and the recorder connects
    // to the page in its constructor.
    VelmoraUISampleView page{palette()};
    Recorder rec;
};

// With three rows each row is 1000 / 3 units high: row 0 has its name from
// 225, pitch and loop from 308, the waveform from 391 to 558.
constexpr double kPitchY = 350;
constexpr double kWaveY = 470;

TEST(SampleView, ButtonsAndToggles)
{
    struct Case {
        const char* name;
        bool selectFirst;
        QPointF at;
        QStringList requests;
    };
    // Without a selection the two selection buttons differ: flush selected asks for nothing, while
    // recalc still sends its request with row -1.
    const Case cases[] = {
        {"flush memory", false, {100, 175}, {"FlushMemory", "UpdateView"}},
        {"flush previous", false, {280, 175}, {"FlushPrevious", "UpdateView"}},
        {"flush selected without a selection", false, {460, 175}, {}},
        {"flush selected", true, {460, 175}, {"FlushSelected 0", "UpdateView"}},
        {"recalc without a selection", false, {430, 1279}, {"ReCalcSelection -1", "UpdateView"}},
        {"recalc", true, {430, 1279}, {"ReCalcSelection 0", "UpdateView"}},
        {"close", false, {650, 1279}, {"CloseView"}},
        {"record", false, {650, 175}, {"StartRecord"}},
    };
    for (float scale : {1.0f, 0.5f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            // A new page for each case keeps the selection and the record toggle of one case out
            // of the next.
            PageRig rig(scale);
            if (c.selectFirst)
                rig.tap(100, 250);
            // Drops what the selecting tap caused, so the lists below belong to the tested tap
            // alone.
            rig.rec.events.clear();
            rig.tap(c.at.x(), c.at.y());
            EXPECT_EQ(rig.rec.requests(), c.requests);
            // One for the press and one for the release, even when the button had nothing to do.
            EXPECT_EQ(rig.rec.events.count("Deselect"), 2);
        }
    }
}

TEST(SampleView, RecordToggleAndSamplerMode)
{
    PageRig rig;
    // An odd number of taps leaves the toggle on, which the next step needs.
    for (int i = 0; i < 3; ++i)
        rig.tap(650, 175);
    EXPECT_EQ(rig.rec.requests(), QStringList({"StartRecord", "EndRecord", "StartRecord"}));
    // The end of a recording reported from outside resets the toggle without a tap. Otherwise the
    // next tap would send EndRecord for a recording that is already over.
    rig.page.ReceiveRecEnd();
    EXPECT_EQ(rig.page.element("Recorder")->getParameter().getSelection(), 0);
    rig.rec.events.clear();
    rig.tap(650, 175);
    EXPECT_EQ(rig.rec.requests(), QStringList({"StartRecord"}));

    rig.rec.events.clear();
    rig.tap(150, 1279);
    ASSERT_EQ(rig.rec.sent.size(), 1u);
    EXPECT_EQ(rig.rec.sent[0].mode, VelmoraSamplerModeOneShot);
    // Outlines are left out of every view sent for an edit, so a receiver must not take the empty
    // list as a sign that the samples are gone.
    EXPECT_TRUE(rig.rec.sent[0].overviews.empty());
    EXPECT_EQ(rig.rec.sent[0].entries.size(), 3u);
    EXPECT_EQ(rig.page.getLayerView().overviews.size(), 3u) << "the page keeps its outlines";
    // A new view shows its own mode on the toggle.
    rig.page.setFromLayerView(layers(3, 0));
    EXPECT_EQ(rig.page.element("SamplerMode")->getParameter().getSelection(), 0);
    rig.page.setFromLayerView(layers(3, 1));
    EXPECT_EQ(rig.page.element("SamplerMode")->getParameter().getSelection(), 1);
}

TEST(SampleView, ThresholdDragAndMeter)
{
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        PageRig rig(scale);
        // Down to 0 first: 160 px take 0.4 away.
        rig.page.Edit(touch(400 * scale, 90 * scale, 0), {});
        // Drags count in screen pixels at either scale, 400 px for the whole range. These 200 px
        // would take 0.5 away and stop at 0.
        rig.page.Edit(touch(400 * scale - 200, 90 * scale, 1), {});
        rig.page.Edit(touch(400 * scale - 200, 90 * scale, 2), {});
        EXPECT_EQ(rig.page.getThreshold(), 0.0f);
        rig.rec.events.clear();
        rig.rec.thresholds.clear();
        const double x0 = 100 * scale;
        rig.page.Edit(touch(x0, 90 * scale, 0), {});
        // Distances are measured from the press, not from the last move: 100 px give 0.25, 400 px
        // give 1, and 450 px stay at 1.
        for (int dx : {100, 200, 300, 400, 450})
            rig.page.Edit(touch(x0 + dx, 90 * scale, 1), {});
        rig.page.Edit(touch(x0 + 450, 90 * scale, 2), {});
        // One value per move; press and release send none.
        ASSERT_EQ(rig.rec.thresholds.size(), 5u);
        EXPECT_FLOAT_EQ(rig.rec.thresholds[0], 0.25f);
        EXPECT_FLOAT_EQ(rig.rec.thresholds[3], 1.0f);
        EXPECT_FLOAT_EQ(rig.rec.thresholds[4], 1.0f);
        // The press, five moves and the release.
        EXPECT_EQ(rig.rec.events.count("Deselect"), 7);

        // 0.5 is drawn at 20 + 0.25 x 710 = 197.5 units.
        PageRig half(scale);
        half.page.Edit(touch(400 * scale, 90 * scale, 0), {});
        // From the initial 0.4, 40 px add 0.1.
        half.page.Edit(touch(400 * scale + 40, 90 * scale, 1), {});
        half.page.Edit(touch(400 * scale + 40, 90 * scale, 2), {});
        ASSERT_FLOAT_EQ(half.page.getThreshold(), 0.5f);
        const int lineX = int(20 * scale + 0.25f * 710 * scale);
        // A threshold of 0.5 corresponds to a level of 0.25 on the meter. Just below it the bar
        // has the accent colour; exactly on it the bar already changes to the fill colour.
        for (float level : {0.2f, 0.25f}) {
            half.page.setInputMonitor(level);
            const QImage image = half.draw();
            // The threshold line must stay visible whichever colour the bar has.
            EXPECT_EQ(pixel(image, lineX, int(110 * scale)), palette().text) << level;
            EXPECT_EQ(pixel(image, int(40 * scale), int(110 * scale)), level < 0.25f ? palette().accent : palette().fill)
                << level;
        }
    }
}

TEST(SampleView, LoopCyclesOnTheSelectedRow)
{
    PageRig rig;
    rig.tap(500, kPitchY);
    EXPECT_EQ(rig.row(0).loop.loop, 1) << "the first press only selects";
    EXPECT_EQ(rig.page.getSelectedRow(), 0);
    // Starting from 1 the loop kind goes 2, 3, 0 and back to 1, one step per tap.
    const int expected[] = {2, 3, 0, 1};
    for (int loop : expected) {
        rig.tap(500, kPitchY);
        EXPECT_EQ(rig.row(0).loop.loop, loop);
        // Stops the test before back() is called on an empty list, which would be undefined.
        ASSERT_FALSE(rig.rec.sent.empty());
        EXPECT_EQ(rig.rec.sent.back().entries[0].loop.loop, loop);
        EXPECT_TRUE(rig.rec.sent.back().overviews.empty());
    }
    // Four edits, four views: the first tap, which just selected the row, sent nothing.
    EXPECT_EQ(rig.rec.sent.size(), 4u);
    // The loop zone starts 10 units right of its drawn box: 345 is pitch,
    // whose release sends the row unchanged.
    rig.tap(345, kPitchY);
    EXPECT_EQ(rig.row(0).loop.loop, 1);
    ASSERT_EQ(rig.rec.sent.size(), 5u);
    EXPECT_EQ(rig.rec.sent.back().entries[0].loop.loop, 1);
}

TEST(SampleView, PitchDragsAreClamped)
{
    struct Case {
        const char* name;
        int mode;
        // Not scaled, because a pitch drag takes 15 screen pixels per step at either scale.
        double dy; // pixels, upward positive
        double base;
        int note;
    };
    // 1500 px are 100 steps: 440 + 100 = 540 Hz. 75 px are 5 notes: 60 + 5 = 65. Past the ends,
    // 440 - 1000 stops at 1 Hz and 60 + 100 at note 127. Mode 0 moves the base frequency and mode
    // 1 the note, and the other number must stay as it was.
    const Case cases[] = {
        {"base up 100 Hz", 0, 1500, 540, 60},        {"base past 20000 Hz", 0, 15 * 30000, 20000, 60},
        {"base down to 1 Hz", 0, -15 * 1000, 1, 60}, {"note up 5", 1, 75, 440, 65},
        {"note past 127", 1, 15 * 100, 440, 127},    {"note below 0", 1, -15 * 100, 440, 0},
    };
    for (float scale : {1.0f, 0.5f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            PageRig rig(scale, layers(3, c.mode));
            // Selects the row first. As the loop test shows, a press on an unselected row may do
            // no more than select it.
            rig.tap(100, 250);
            rig.page.Edit(touch(100 * scale, kPitchY * scale, 0), {});
            // Screen y grows downward, so an upward drag is subtracted.
            rig.page.Edit(touch(100 * scale, kPitchY * scale - c.dy, 1), {});
            EXPECT_TRUE(rig.rec.sent.empty()) << "nothing is sent during the drag";
            rig.page.Edit(touch(100 * scale, kPitchY * scale - c.dy, 2), {});
            ASSERT_EQ(rig.rec.sent.size(), 1u);
            EXPECT_DOUBLE_EQ(rig.rec.sent[0].entries[0].baseFrequency, c.base);
            EXPECT_EQ(rig.rec.sent[0].entries[0].note, c.note);
        }
    }
}

// The row after a press on its waveform at design x, a drag of `dx` pixels
// and the release; no send when no marker was picked.
std::optional<VelmoraLayerMapRow> markerDrag(float scale, VelmoraLayerMapRow row, double x, double dx)
{
    // Takes just the loop and the start from the given row; everything else comes from the
    // standard rows.
    VelmoraLayerView v = layers(3);
    v.entries[0].loop = row.loop;
    v.entries[0].start = row.start;
    PageRig rig(scale, v);
    rig.tap(100, 250);
    rig.page.Edit(touch(x * scale, kWaveY * scale, 0), {});
    rig.page.Edit(touch(x * scale + dx, kWaveY * scale, 1), {});
    rig.page.Edit(touch(x * scale + dx, kWaveY * scale, 2), {});
    if (rig.rec.sent.empty())
        return std::nullopt;
    // An ASSERT would not compile here, since it returns without a value and this function has a
    // result.
    EXPECT_EQ(rig.rec.sent.size(), 1u);
    return rig.rec.sent[0].entries[0];
}

// Leaves the other fields at their defaults, as the comparison looks at the three positions alone.
VelmoraLayerMapRow markers(int loopStart, int loopEnd, int start)
{
    VelmoraLayerMapRow r;
    r.loop = {1, loopStart, loopEnd};
    r.start = start;
    return r;
}

TEST(SampleView, MarkerPickAndClamps)
{
    // 6400 frames over 640 units: the frame under design x is 10 (x - 20).
    struct Case {
        const char* name;
        VelmoraLayerMapRow row;
        double x;
        double dx; // pixels; 15 px are 500 frames
        // No value means that no marker was picked, so the release sent nothing.
        std::optional<VelmoraLayerMapRow> expected;
    };
    // The nearest marker wins: x 122 is frame 1020, 980 away from A at 2000 and 1020 from the
    // start at 0, so A moves. It moves by the dragged distance, 2000 + 500, and does not jump to
    // the finger. Loop ends keep 100 frames between them: A stops at 5000 - 100 = 4900 and B at
    // 2000 + 100. With the end at 50 that limit would be -50, and 0 takes over.
    const Case cases[] = {
        {"A nearest", markers(2000, 5000, 0), 122, 15, markers(2500, 5000, 0)},
        {"start nearest", markers(2000, 5000, 0), 118, 15, markers(2000, 5000, 500)},
        {"A and start tie: nothing", markers(2000, 5000, 0), 120, 15, std::nullopt},
        {"A and B tie: nothing", markers(2000, 5000, 0), 370, 15, std::nullopt},
        {"B nearest", markers(2000, 5000, 0), 400, 15, markers(2000, 5500, 0)},
        {"A stops below the end", markers(2000, 5000, 0), 122, 1500, markers(4900, 5000, 0)},
        {"A stops at 0", markers(2000, 5000, 6000), 122, -1500, markers(0, 5000, 6000)},
        {"A of a short loop stays at 0", markers(20, 50, 3000), 22, 15, markers(0, 50, 3000)},
        {"B stops at the last frame", markers(2000, 5000, 0), 400, 1500, markers(2000, 6399, 0)},
        {"B stops above the start", markers(2000, 5000, 0), 400, -1500, markers(2000, 2100, 0)},
        {"start stops at the last frame", markers(2000, 5000, 0), 118, 15000, markers(2000, 5000, 6399)},
        {"start stops at 0", markers(2000, 5000, 3000), 320, -15000, markers(2000, 5000, 0)},
    };
    for (float scale : {1.0f, 0.5f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            const auto got = markerDrag(scale, c.row, c.x, c.dx);
            // Must come before the reads below, which need both values to be present.
            ASSERT_EQ(got.has_value(), c.expected.has_value());
            if (!got)
                continue;
            EXPECT_EQ(got->loop.loopStart, c.expected->loop.loopStart);
            EXPECT_EQ(got->loop.loopEnd, c.expected->loop.loopEnd);
            EXPECT_EQ(got->start, c.expected->start);
        }
    }
}

// Whether the slot's waveform band shows a marker line of `colour`.
bool hasColour(const QImage& image, QRect area, QColor colour)
{
    // bottom() and right() of a QRect are the last row and column inside it, so the loops include
    // them.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (pixel(image, x, y) == colour)
                return true;
    return false;
}

TEST(SampleView, EmptySamplesAndShortListsDrawWhatIsThere)
{
    // Three rows stay in the list, but row 1 has no frames, row 2 has neither outline nor name,
    // and just row 0 has an id. Drawing must check each list's own size and not rely on the number
    // of entries.
    VelmoraLayerView v = layers(3);
    v.overviews[1].frameCount = 0;
    v.overviews.resize(2);
    v.names.removeLast();
    v.ids.resize(1);
    PageRig rig(1.0f, v);
    const QImage image = rig.draw();
    const QColor green(Qt::green);
    // Row 0 is intact and does show green marker lines, which gives the missing green in the other
    // two rows its meaning. Rows are about 333 units apart.
    EXPECT_TRUE(hasColour(image, QRect(20, 391, 640, 167), green));
    EXPECT_FALSE(hasColour(image, QRect(20, 391 + 333, 640, 167), green)) << "no frames, no markers";
    EXPECT_FALSE(hasColour(image, QRect(20, 391 + 666, 640, 160), green)) << "no outline";
    EXPECT_FALSE(hasColour(image, QRect(20, 391 + 666, 640, 160), palette().fill)) << "no waveform";

    // Neither the empty sample nor the one without an outline has markers
    // to drag.
    for (int r : {1, 2}) {
        // Top of the row: 558.3 for row 1. Adding 20 lands on its name, which selects it, and
        // adding 250 lands in its waveform.
        const double top = 225 + r * 1000.0 / 3;
        rig.tap(100, top + 20);
        rig.drag(QPointF(122, top + 250), QPointF(15, 0));
        // The left edge is frame 0, where the start marker of a normal row would be.
        rig.drag(QPointF(20, top + 250), QPointF(15, 0));
    }
    EXPECT_TRUE(rig.rec.sent.empty());
}

TEST(SampleView, ScrollingReaches99AndBack)
{
    for (int rows : {3, 10}) {
        for (float scale : {1.0f, 0.5f}) {
            SCOPED_TRACE(std::to_string(rows) + " rows at " + std::to_string(scale));
            PageRig rig(scale, layers(rows));
            rig.press(695, 500);
            // One row per 15 px: 120 rows are asked for and 99 is the last possible first row,
            // however few rows are loaded.
            rig.page.Edit(touch(695 * scale, 500 * scale + 15 * 120, 1), {});
            EXPECT_EQ(rig.page.getFirstRow(), 99);
            QImage image = rig.draw();
            EXPECT_FALSE(hasColour(image, QRect(int(30 * scale), int(235 * scale), int(600 * scale), int(980 * scale)),
                                   palette().accent))
                << "every slot empty";
            // The thumb moves 9 units per row, so at row 99 it begins 891 units below the top of
            // the list.
            EXPECT_EQ(pixel(image, int(695 * scale), int((225 + 9 * 99 + 25) * scale)), palette().accent)
                << "the thumb";
            // The offset counts from the press, so this gives row 3 straight away although the
            // previous move had gone past the end.
            rig.page.Edit(touch(695 * scale, 500 * scale + 15 * 3, 1), {});
            EXPECT_EQ(rig.page.getFirstRow(), 3);
            // 20 rows above the start, held at 0.
            rig.page.Edit(touch(695 * scale, 500 * scale - 300, 1), {});
            rig.release(695, 300);
            EXPECT_EQ(rig.page.getFirstRow(), 0);
            image = rig.draw();
            EXPECT_EQ(pixel(image, int(30 * scale), int(240 * scale)), palette().accent) << "the first row again";
        }
    }
}

TEST(SampleView, OneDeselectPerHandledTouch)
{
    PageRig rig;
    QSignalSpy deselect(&rig.page, &VelmoraUISampleView::Deselect);
    // A move without a press before it still counts as a handled touch.
    rig.move(400, 700);
    EXPECT_EQ(deselect.count(), 1) << "a plain move";
    rig.tap(100, 250);
    EXPECT_EQ(deselect.count(), 3);

    // A pitch drag whose row went away: the move ends early and says
    // nothing; the release still ends the drag.
    rig.press(100, kPitchY);
    EXPECT_EQ(deselect.count(), 4);
    // A valid view without any rows, put in while the finger is still down. The drag's row index
    // now points past the list and must not be used.
    VelmoraLayerView none;
    none.valid = 1;
    rig.page.setFromLayerView(none);
    rig.move(100, kPitchY - 300);
    EXPECT_EQ(deselect.count(), 4);
    EXPECT_TRUE(rig.rec.sent.empty());
    rig.release(100, kPitchY - 300);
    EXPECT_EQ(deselect.count(), 5);
    // The release sends the view even though the row is gone, so receivers have to cope with an
    // empty list.
    EXPECT_EQ(rig.rec.sent.size(), 1u);
    // Drawing must also work with no rows while row 0 is still remembered from before.
    rig.draw();

    // The same for a marker drag.
    rig.page.setFromLayerView(layers(3));
    rig.press(122, kWaveY);
    rig.page.setFromLayerView(none);
    rig.move(300, kWaveY);
    // The press added one, and the move that found no row added none.
    EXPECT_EQ(deselect.count(), 6);
}

TEST(SampleView, TriggersInRange)
{
    VelmoraUISampleView page(palette());
    // Both ends of the valid range 0 to 99 and their neighbours outside. Setting an outside index
    // is ignored, and reading it gives false.
    for (int i : {-1, 0, 99, 100}) {
        page.setTrigger(i, true);
        EXPECT_EQ(page.getTrigger(i), i == 0 || i == 99) << i;
    }
}

TEST(SampleView, NoteEditReachesTheSampler)
{
    coretest::CoreRig core({false, true});
    const QString drums = core.dataPath() + "/sounds/drums.vl2";
    ASSERT_TRUE(QFile::exists(drums)) << drums.toStdString();
    // Clears earlier signals so that the view read below comes from this load.
    core.sig->clear();
    core.core->LoadSoundOpus(drums);
    ASSERT_FALSE(core.sig->layerViews.empty());
    const VelmoraLayerView loaded = core.sig->layerViews.back();
    ASSERT_EQ(loaded.mode, VelmoraSamplerModeOneShot);
    // Five rows fill one page, 200 units each. The touch positions below depend on that row
    // height.
    ASSERT_GE(loaded.entries.size(), 5u);

    PageRig rig(1.0f, loaded);
    rig.page.setSamplerMessage("drums loaded");
    rig.page.setInputMonitor(0.1f);
    // Five rows a page: row 1 has its pitch at 425 + 50 .. 100.
    rig.tap(100, 440);
    ASSERT_EQ(rig.page.getSelectedRow(), 1);
    EXPECT_TRUE(saveScreenshot(rig.draw(), "touch_sampler"));
    // 3000 px up are 200 notes, more than the whole range, so the result is 127 whatever note the
    // file had.
    rig.drag(QPointF(100, 500), QPointF(0, -15 * 200));
    ASSERT_EQ(rig.rec.sent.size(), 1u);
    ASSERT_EQ(rig.rec.sent[0].entries[1].note, 127);

    // The view goes back as the page sent it, without outlines.
    core.core->setLayerView(rig.rec.sent[0]);
    EXPECT_EQ(core.audio().getSampleMemory(1).note, 127);
    // The neighbouring row shows that the edit reached row 1 alone and did not shift or overwrite
    // row 0.
    EXPECT_EQ(core.audio().getSampleMemory(0).note, loaded.entries[0].note);
}

} // namespace
