#pragma once
// The layout check of the fixed window: every control a player sees lies
// inside the central widget, overlaps no other, keeps at least its minimum
// size and shows its whole text. The geometry is printed.

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace windowtest {

// The controls a player sees: buttons, sliders, labels with text or a
// picture, the combo box, the indicator and the hand.
inline std::vector<QWidget*> visibleControls(QWidget& central)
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

inline QRect rectIn(QWidget& central, QWidget& w)
{
    return QRect(w.mapTo(&central, QPoint(0, 0)), w.size());
}

// The room a push button leaves for its text, as its style draws it.
inline QRect buttonTextRoom(QPushButton& b)
{
    QStyleOptionButton opt;
    opt.initFrom(&b);
    opt.text = b.text();
    opt.features = QStyleOptionButton::None;
    return b.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &b);
}

// Checks the visible controls of `central` (the caller has laid it out) and
// returns them.
inline std::vector<QWidget*> checkControlsFit(QWidget& central, const char* setName)
{
    const std::vector<QWidget*> controls = visibleControls(central);
    EXPECT_GE(controls.size(), 8u);
    std::printf("panel set %s: central widget %d x %d at y %d\n", setName, central.width(), central.height(),
                central.y());
    for (QWidget* c : controls) {
        const QRect g = rectIn(central, *c);
        const std::string name = c->objectName().toStdString();
        std::printf("  %-18s x %3d y %3d w %3d h %3d (minimum hint %d x %d)\n", name.c_str(), g.x(), g.y(), g.width(),
                    g.height(), c->minimumSizeHint().width(), c->minimumSizeHint().height());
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
                << controls[i]->objectName().toStdString() << " overlaps " << controls[j]->objectName().toStdString();
    return controls;
}

} // namespace windowtest
