// The fixed window fits its controls: in instrument mode and with the panels
// the recorder and band modes show, every visible control lies inside the
// central widget, overlaps no other, keeps at least its minimum size and
// shows its whole text. Each set is saved as a screenshot and its geometry
// printed.

#include "WindowTestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSlider>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <cstdio>

using namespace windowtest;

namespace {

struct PanelSet {
    const char* name;
    QStringList shown;
    QStringList hidden;
};

// The panels each mode shows and hides (instrument mode is the start).
const std::vector<PanelSet>& panelSets()
{
    static const std::vector<PanelSet> sets = {
        {"instrument", {}, {}},
        {"recorder",
         {"emptyLabel1", "emptyLabel3", "recorderFile"},
         {"soundSelection", "scaleEditor", "songSelect", "emptyLabel2", "learnPanel", "bandVolume"}},
        {"band",
         {"songSelect", "emptyLabel1", "emptyLabel3", "bandVolume", "learnPanel"},
         {"soundSelection", "scaleEditor", "emptyLabel2", "recorderFile"}},
    };
    return sets;
}

// The controls a player sees: buttons, sliders, labels with text or a
// picture, the combo box, the indicator and the hand.
std::vector<QWidget*> visibleControls(QWidget& central)
{
    std::vector<QWidget*> out;
    for (QWidget* w : central.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->objectName().isEmpty())
            continue;
        auto* label = qobject_cast<QLabel*>(w);
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QSlider*>(w) ||
                             qobject_cast<QComboBox*>(w) || w->objectName() == "widget" ||
                             w->objectName() == "connectIndicator" ||
                             (label && (!label->text().isEmpty() || label->objectName() == "label_2"));
        if (control)
            out.push_back(w);
    }
    return out;
}

QRect rectIn(QWidget& central, QWidget& w)
{
    return QRect(w.mapTo(&central, QPoint(0, 0)), w.size());
}

// The room a push button leaves for its text, as its style draws it.
QRect buttonTextRoom(QPushButton& b)
{
    QStyleOptionButton opt;
    opt.initFrom(&b);
    opt.text = b.text();
    opt.features = QStyleOptionButton::None;
    return b.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &b);
}

} // namespace

TEST(WindowLayout, EveryControlFitsInEachPanelSet)
{
    WindowRig r({false});
    MainWindow& w = *r.window;
    QWidget& central = *w.centralWidget();

    // The learn selector with the longest track names a song can give.
    auto* combo = r.get<QComboBox>("comboBox");
    combo->setModel(new QStringListModel({"Off", "Percussion", "Contrabass", "Harmonica", "Xylophone", "Accordion"},
                                         combo));

    for (const PanelSet& set : panelSets()) {
        SCOPED_TRACE(set.name);
        for (const QString& name : set.hidden)
            r.get<QWidget>(name.toLatin1().constData())->hide();
        for (const QString& name : set.shown)
            r.get<QWidget>(name.toLatin1().constData())->show();
        central.layout()->activate();
        processEventsFor(30);

        const std::vector<QWidget*> controls = visibleControls(central);
        EXPECT_GE(controls.size(), 8u);
        std::printf("panel set %s: central widget %d x %d at y %d\n", set.name, central.width(), central.height(),
                    central.y());
        for (QWidget* c : controls) {
            const QRect g = rectIn(central, *c);
            const std::string name = c->objectName().toStdString();
            std::printf("  %-18s x %3d y %3d w %3d h %3d (minimum hint %d x %d)\n", name.c_str(), g.x(), g.y(),
                        g.width(), g.height(), c->minimumSizeHint().width(), c->minimumSizeHint().height());
            EXPECT_TRUE(central.rect().contains(g)) << name << " leaves the central widget";
            const QSize least = c->minimumSizeHint().expandedTo(c->minimumSize());
            EXPECT_GE(g.width(), least.width()) << name;
            EXPECT_GE(g.height(), least.height()) << name;
            if (auto* b = qobject_cast<QPushButton*>(c)) {
                const QRect room = buttonTextRoom(*b);
                const QFontMetrics fm(b->font());
                EXPECT_LE(fm.horizontalAdvance(b->text()), room.width()) << name << " clips its text";
                EXPECT_LE(fm.height(), room.height()) << name << " clips its text";
            }
            if (auto* l = qobject_cast<QLabel*>(c); l && !l->text().isEmpty()) {
                EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), g.width()) << name;
            }
        }
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(rectIn(central, *controls[i]).intersects(rectIn(central, *controls[j])))
                    << controls[i]->objectName().toStdString() << " overlaps "
                    << controls[j]->objectName().toStdString();
        if (std::string(set.name) == "band") {
            EXPECT_GE(combo->width(), combo->sizeHint().width()) << "the longest track name fits";
            EXPECT_LT(rectIn(central, *r.get<QWidget>("bandVolume")).bottom(),
                      rectIn(central, *r.get<QSlider>("volumeSlider")).top())
                << "the band slider sits above the play slider";
        }
        // The indicator is the last row, the hand above the volumes.
        EXPECT_LT(rectIn(central, r.hand()).bottom(), rectIn(central, *r.get<QSlider>("volumeSlider")).top());
        EXPECT_LT(rectIn(central, *r.get<QSlider>("volumeSlider")).bottom(),
                  rectIn(central, *r.get<QLabel>("connectIndicator")).top());
        EXPECT_TRUE(uitest::saveScreenshot(w, QString("window-") + set.name));
    }
}
