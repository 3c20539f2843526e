// The sensor-node editor: its form, which rows each node kind shows, what
// each control writes and emits, note entry by text and buttons, the spin
// boxes that step once per press, and its bend and gyro records reaching
// the device through the real core.

#include "UiTestSupport.h"
#include "core/CoreTestSupport.h"

#include "ui/FixedSpinBox.h"
#include "ui/VelmoraNodeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

// Drives the node editor through its named child widgets and checks what it shows and what it
// emits. child finds a widget by object name and records a failure if there is none, but still
// returns the null pointer. makeNode supplies the node to edit, Events records the signals, and
// the row tables with expectRow check which rows are hidden. Where signals matter, Events is
// attached before setConfiguration, so that anything emitted while a node is being opened is
// caught too. The last test puts a real core and its device in the place of the recorder.
template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* w = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The index 5 and extra 9 are marks: the type-change test expects both to come back unchanged. The
// type is a plain int that gets cast, so a test can also pass a kind outside the known range, such
// as 42.
VelmoraSensorNode makeNode(int type, int action = 0, int control = 1, int note = 60)
{
    VelmoraSensorNode n;
    n.index = 5;
    n.type = VelmoraSensorNodeType(type);
    n.action = action;
    n.control = control;
    n.note = note;
    n.extra = 9;
    return n;
}

// Every signal of the editor, in emission order, as short texts.
struct Events {
    // The list keeps the order across all five signals, while the vectors keep what each one
    // carried. nodes[i] and indices[i] belong to the same emission.
    explicit Events(VelmoraNodeView& v)
    {
        QObject::connect(&v, &VelmoraNodeView::SendConfiguration, [this](VelmoraSensorNode n, int i) {
            nodes.push_back(n);
            indices.push_back(i);
            list << "node";
        });
        QObject::connect(&v, &VelmoraNodeView::SendBendSettings, [this](VelmoraBendSettings b) {
            bends.push_back(b);
            list << "bend";
        });
        QObject::connect(&v, &VelmoraNodeView::SendGyroSettings, [this](VelmoraGyroSettings g) {
            gyros.push_back(g);
            list << "gyro";
        });
        QObject::connect(&v, &VelmoraNodeView::ReadyRecSampler, [this] { list << "ReadyRecSampler"; });
        QObject::connect(&v, &VelmoraNodeView::removeGlobalBend, [this] { list << "removeGlobalBend"; });
    }
    // Empties the list and the vectors together, so that after a clear index 0 again means the
    // first emission of the next step.
    void clear()
    {
        list.clear();
        nodes.clear();
        indices.clear();
        bends.clear();
        gyros.clear();
    }
    QStringList list;
    std::vector<VelmoraSensorNode> nodes;
    std::vector<int> indices;
    std::vector<VelmoraBendSettings> bends;
    std::vector<VelmoraGyroSettings> gyros;
};

// Types the text into the widget one key click per character, characters
// outside Latin-1 included.
void typeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        // The key code comes from the upper-case character, so "g" and "G" both give Qt::Key_G. A
        // flat sign lies above 0x80, has no such key, and reaches the field through the event's
        // text alone.
        const ushort u = c.toUpper().unicode();
        const Qt::Key key = u < 0x80 ? Qt::Key(u) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, w, key, QString(c), Qt::NoModifier);
    }
}

// The grid row that holds the widget, directly or inside a row layout.
int gridRow(QGridLayout* grid, QWidget* w)
{
    // A std::function rather than auto, because the lambda calls itself to search nested layouts.
    // The note row needs this: its two buttons and its field share one row of a grid with a single
    // column.
    std::function<bool(QLayout*)> holds = [&](QLayout* l) {
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem* it = l->itemAt(i);
            if (it->widget() == w || (it->layout() && holds(it->layout())))
                return true;
        }
        return false;
    };
    // Takes the row of the grid item that holds the widget at whatever depth. The -1 below matches
    // no expected row, so a widget outside the grid fails the comparison.
    for (int i = 0; i < grid->count(); ++i) {
        int row, col, rs, cs;
        grid->getItemPosition(i, &row, &col, &rs, &cs);
        QLayoutItem* it = grid->itemAt(i);
        if (it->widget() == w || (it->layout() && holds(it->layout())))
            return row;
    }
    return -1;
}

// Object names of the widgets that are shown and hidden together. findChild compares names
// exactly, including case, so a name changed in the form has to be changed here as well.
const char* const kNoteRow[] = {"noteLabel", "noteNameEdit", "noteDownButton", "noteUpButton"};
const char* const kControlRow[] = {"CCLabel", "CCSPin"};
const char* const kActionRow[] = {"actionLabel", "actionBox"};
const char* const kBendTypeRow[] = {"gyroBendLabel", "gyroComboBOx"};
const char* const kGyroActionRow[] = {"gyroActionLabel", "gyroActioncomboBox"};
const char* const kGyroRows[] = {"gyroRateLabel", "gyroRateSpin", "gyroTHLabel", "gyroTHSpin", "gyroModeLa",
                                 "gyroModeBox"};
const char* const kBendRows[] = {"halfwayBox",        "bendDelayLabel",      "bendDelayspinBox",
                                 "bendSpeedLabel",    "bendSpeedspinBox",    "releaseDelayLabel",
                                 "releaseDelayspinBox", "releaseSpeedLabel", "releaseSpeedspinBox"};

// Taking the array by reference lets the compiler deduce N, so the row tables need no separate
// length. The result follows the order of the names, which allows a plain comparison of a before
// and an after.
template <size_t N>
std::vector<bool> hiddenStates(VelmoraNodeView& v, const char* const (&names)[N])
{
    std::vector<bool> out;
    for (const char* n : names)
        out.push_back(child<QWidget>(v, n)->isHidden());
    return out;
}

// Asks isHidden and not isVisible because most tests never show the dialog. Children of an unshown
// parent all count as not visible, whereas isHidden still tells which ones the editor has hidden
// itself.
template <size_t N>
void expectRow(VelmoraNodeView& v, const char* const (&names)[N], bool shown, const std::string& what)
{
    for (const char* n : names)
        EXPECT_EQ(!child<QWidget>(v, n)->isHidden(), shown) << what << ": " << n;
}

} // namespace

TEST(NodeView, FormHoldsEveryControlWithItsClassRangeAndText)
{
    VelmoraNodeView v(nullptr);
    EXPECT_EQ(v.objectName(), "VelmoraNodeView");
    EXPECT_EQ(v.windowTitle(), "Sensor Edit");
    EXPECT_TRUE(v.isModal());
    // Equal minimum and maximum sizes fix the dialog at 300 x 525, the area the overlap test below
    // measures against.
    EXPECT_EQ(v.minimumSize(), QSize(300, 525));
    EXPECT_EQ(v.maximumSize(), QSize(300, 525));

    // The expected values are those of a freshly built form with no node set. The records in
    // EachSettingsControlEmitsItsWholeRecord start from the same numbers, so a changed default has
    // to be changed in both places.
    struct Spin {
        const char* name;
        int min, max, value;
    };
    // CC numbers run 1..127: 128 is no controller number and no data byte.
    for (const Spin& s : {Spin{"CCSPin", 1, 127, 1}, Spin{"bendSpeedspinBox", 1, 200, 15},
                          Spin{"bendDelayspinBox", 0, 200, 0}, Spin{"releaseDelayspinBox", 0, 200, 20},
                          Spin{"releaseSpeedspinBox", 1, 200, 1}, Spin{"gyroRateSpin", 1, 100, 1},
                          Spin{"gyroTHSpin", 5, 100, 33}}) {
        QSpinBox* b = child<QSpinBox>(v, s.name);
        ASSERT_NE(b, nullptr);
        // The class matters as well as the range: a plain QSpinBox keeps stepping while an arrow
        // is held, as HeldArrowsStepOnce shows.
        EXPECT_NE(dynamic_cast<FixedSpinBox*>(b), nullptr) << s.name;
        EXPECT_EQ(b->minimum(), s.min) << s.name;
        EXPECT_EQ(b->maximum(), s.max) << s.name;
        EXPECT_EQ(b->value(), s.value) << s.name;
    }

    // A missing combo box gives an empty list, because the loop tests c first. The comparison then
    // fails instead of the test crashing.
    auto items = [&](const char* name) {
        QStringList out;
        QComboBox* c = child<QComboBox>(v, name);
        for (int i = 0; c && i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    EXPECT_EQ(items("typeBox"), velmora::nodeTypeLabels());
    // value(3) gives an empty string when the list is too short, where operator[] would be out of
    // bounds.
    EXPECT_EQ(items("typeBox").value(3), "Gyro Conrol Change");
    EXPECT_EQ(items("actionBox"), velmora::actionLabels());
    // Fourteen entries mean indices 0 to 13, so action 13 in the tests below is the last one.
    EXPECT_EQ(items("actionBox").size(), 14);
    EXPECT_EQ(items("gyroComboBOx"), QStringList({"Temporal", "Absolute"}));
    EXPECT_EQ(items("gyroActioncomboBox"), QStringList({"Transpose", "Octave", "Sound", "Scratch"}));
    EXPECT_EQ(items("gyroModeBox"), QStringList({"A", "B"}));

    // Object name, text and grid row of every label and button.
    struct Text {
        const char* name;
        const char* text;
        int row;
    };
    QGridLayout* grid = child<QGridLayout>(v, "gridLayout");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columnCount(), 1);
    // Row 6 has no entry here because the halfway check box carries its own text. It appears among
    // the controls further down.
    for (const Text& t : {Text{"Sensorlabel", "Sensor #", 0}, Text{"typeLabel", "Sensor type:", 1},
                          Text{"actionLabel", "Action type:", 2}, Text{"noteLabel", "Note:", 3},
                          Text{"CCLabel", "CC number:", 4}, Text{"bendDelayLabel", "Bend delay:", 7},
                          Text{"bendSpeedLabel", "Bend speed:", 8}, Text{"releaseDelayLabel", "Release delay:", 9},
                          Text{"releaseSpeedLabel", "Release speed:", 10}, Text{"gyroBendLabel", "Bend type:", 11},
                          Text{"gyroActionLabel", "Gyro action type:", 12},
                          Text{"gyroTHLabel", "Gyro threshold:", 13}, Text{"gyroRateLabel", "Gyro  rate:", 14},
                          Text{"gyroModeLa", "Gyro mode:", 15}}) {
        QLabel* l = child<QLabel>(v, t.name);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text(), QString::fromUtf8(t.text)) << t.name;
        EXPECT_EQ(gridRow(grid, l), t.row) << t.name;
        // The heading in row 0 is left out, as it is centred and checked on its own below.
        if (t.row > 0) {
            EXPECT_EQ(l->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter) << t.name;
        }
    }
    EXPECT_EQ(child<QLabel>(v, "Sensorlabel")->alignment(), Qt::AlignCenter);
    struct Control {
        const char* name;
        int row;
    };
    for (const Control& c : {Control{"typeBox", 1}, Control{"actionBox", 2}, Control{"noteDownButton", 3},
                             Control{"noteNameEdit", 3}, Control{"noteUpButton", 3}, Control{"CCSPin", 4},
                             Control{"halfwayBox", 6}, Control{"bendDelayspinBox", 7},
                             Control{"bendSpeedspinBox", 8}, Control{"releaseDelayspinBox", 9},
                             Control{"releaseSpeedspinBox", 10}, Control{"gyroComboBOx", 11},
                             Control{"gyroActioncomboBox", 12}, Control{"gyroTHSpin", 13},
                             Control{"gyroRateSpin", 14}, Control{"gyroModeBox", 15}, Control{"buttonBOx", 17}})
        EXPECT_EQ(gridRow(grid, child<QWidget>(v, c.name)), c.row) << c.name;

    EXPECT_EQ(child<QToolButton>(v, "noteDownButton")->text(), "-");
    EXPECT_EQ(child<QToolButton>(v, "noteUpButton")->text(), "+");
    QLineEdit* edit = child<QLineEdit>(v, "noteNameEdit");
    EXPECT_EQ(edit->minimumWidth(), 100);
    EXPECT_EQ(edit->maximumWidth(), 400);
    EXPECT_EQ(child<QLabel>(v, "CCLabel")->minimumWidth(), 30);
    EXPECT_EQ(child<QSpinBox>(v, "CCSPin")->minimumWidth(), 100);
    QCheckBox* halfway = child<QCheckBox>(v, "halfwayBox");
    EXPECT_EQ(halfway->text(), "Bend halfway:");
    // Right-to-left layout puts the text to the left of the box, so the row reads like the others
    // with their label in front.
    EXPECT_EQ(halfway->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(halfway->isChecked());
    QDialogButtonBox* box = child<QDialogButtonBox>(v, "buttonBOx");
    EXPECT_EQ(box->orientation(), Qt::Horizontal);
    // There is no OK or Cancel to wait for: the tests below see each change emitted as soon as it
    // is made.
    EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Close);
}

TEST(NodeView, KeepsTheSignaturesItsCallersConnectBy)
{
    // Connections made with SIGNAL and SLOT compare these texts at run time. A renamed parameter
    // type would still compile and merely fail to connect, so the signatures are looked up here;
    // an unknown one gives -1.
    const QMetaObject& m = VelmoraNodeView::staticMetaObject;
    for (const char* s : {"SendConfiguration(VelmoraSensorNode,int)", "SendBendSettings(VelmoraBendSettings)",
                          "SendGyroSettings(VelmoraGyroSettings)", "ReadyRecSampler()", "removeGlobalBend()"})
        EXPECT_GE(m.indexOfSignal(s), 0) << s;
    for (const char* s : {"setConfiguration(VelmoraSensorNode,int)", "setBendSettings(VelmoraBendSettings)",
                          "setGyroSettings(VelmoraGyroSettings)"})
        EXPECT_GE(m.indexOfSlot(s), 0) << s;
}

TEST(NodeView, EachKindShowsItsRows)
{
    struct Case {
        int type;
        // The flags stand in the order of the expectRow calls below. Type 3, for example, shows
        // the controller number and the gyro rows, and type 6 shows none of these groups.
        bool note, control, action, bendType, gyroAction, gyro;
    };
    const Case cases[] = {
        {0, true, false, false, false, false, false},  {1, false, true, false, false, false, false},
        {2, false, false, true, false, false, false},  {3, false, true, false, false, false, true},
        {4, false, false, false, true, false, true},   {5, false, false, false, false, true, true},
        {6, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // A new view for each kind, so that rows left over from the previous kind cannot make a
        // case pass.
        VelmoraNodeView v(nullptr);
        v.setConfiguration(makeNode(c.type), 0);
        const std::string what = "type " + std::to_string(c.type);
        expectRow(v, kNoteRow, c.note, what);
        expectRow(v, kControlRow, c.control, what);
        expectRow(v, kActionRow, c.action, what);
        expectRow(v, kBendTypeRow, c.bendType, what);
        expectRow(v, kGyroActionRow, c.gyroAction, what);
        expectRow(v, kGyroRows, c.gyro, what);
        // These nodes all have action 0, so the bend rows stay hidden even for type 2. The cases
        // that show them follow.
        expectRow(v, kBendRows, false, what);
    }

    // The bend rows belong to the two bend actions of an action node.
    struct Bend {
        int type, action;
        bool shown;
    };
    // Action 5 sits just below the pair and 13 is the end of the list. The last case gives action
    // 6 to a type 4 node, which shows that the action number alone does not bring up the rows.
    for (const Bend& b : {Bend{2, 6, true}, Bend{2, 7, true}, Bend{2, 5, false}, Bend{2, 13, false},
                          Bend{4, 6, false}}) {
        VelmoraNodeView v(nullptr);
        v.setConfiguration(makeNode(b.type, b.action), 0);
        expectRow(v, kBendRows, b.shown, "type " + std::to_string(b.type) + " action " + std::to_string(b.action));
    }

    // A kind the editor does not know leaves the rows as they were.
    VelmoraNodeView v(nullptr);
    // Type 3 goes first because it shows two groups of rows. If the editor hid everything before
    // looking at the kind, the change to 42 would be noticed.
    v.setConfiguration(makeNode(3), 0);
    const auto before = hiddenStates(v, kGyroRows);
    v.setConfiguration(makeNode(42), 0);
    EXPECT_EQ(hiddenStates(v, kGyroRows), before);
    expectRow(v, kControlRow, true, "type 42 after 3");
}

TEST(NodeView, ShownControlsFitTheDialogWithoutOverlapping)
{
    struct Case {
        int type, action;
        const char* shot;
    };
    for (const Case& c : {Case{0, 0, "node_view_note"}, Case{1, 0, "node_view_control"},
                          Case{2, 0, "node_view_action"}, Case{2, 6, "node_view_action_bend"},
                          Case{3, 0, "node_view_gyro_control"}, Case{4, 0, "node_view_gyro_bend"},
                          Case{5, 0, "node_view_gyro_action"}, Case{6, 0, "node_view_further"}}) {
        VelmoraNodeView v(nullptr);
        // For type 5 the control value picks the entry in the gyro action list, which has four
        // entries. It gets 1, since 20 would lie beyond the list and leave the box without a
        // choice in the picture.
        v.setConfiguration(makeNode(c.type, c.action, c.type == 5 ? 1 : 20, 61), 3);
        v.show();
        // The layout has to run before positions and sizes mean anything, so the pending events
        // are handled first.
        QApplication::processEvents();
        const std::string what = "type " + std::to_string(c.type) + " action " + std::to_string(c.action);
        EXPECT_EQ(v.size(), QSize(300, 525)) << what;

        std::vector<std::pair<QString, QRect>> shown;
        // Direct children are enough, as widgets in nested row layouts still have the dialog as
        // their parent. A deeper search would also find parts such as the line edit inside a spin
        // box, which necessarily overlaps its owner.
        for (QWidget* w : v.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isHidden() || w->objectName().isEmpty())
                continue;
            shown.emplace_back(w->objectName(), QRect(w->mapTo(&v, QPoint(0, 0)), w->size()));
        }
        // Keeps the loops below from passing on an empty list.
        EXPECT_GE(shown.size(), 3u) << what;
        for (size_t i = 0; i < shown.size(); ++i) {
            const QRect& r = shown[i].second;
            EXPECT_TRUE(QRect(0, 0, 300, 525).contains(r)) << what << ": " << shown[i].first.toStdString();
            EXPECT_GT(r.height(), 10) << what << ": " << shown[i].first.toStdString();
            // Starting at i + 1 compares each pair once and never a widget with itself. Rectangles
            // that merely touch do not intersect, so neighbours may sit edge to edge.
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(r.intersects(shown[j].second))
                    << what << ": " << shown[i].first.toStdString() << " / " << shown[j].first.toStdString();
        }
        EXPECT_TRUE(uitest::saveScreenshot(v, c.shot));
    }
}

TEST(NodeView, OpeningANodeEmitsOnlyTheGyroBendNotice)
{
    for (int type = 0; type <= 6; ++type) {
        VelmoraNodeView v(nullptr);
        // Opening a node fills the widgets, and that must not look like a change by the user.
        // Connecting first makes a stray signal from the filling show up in the list.
        Events e(v);
        v.setConfiguration(makeNode(type, 1, 2, 64), 7);
        EXPECT_EQ(e.list, type == 4 ? QStringList{"removeGlobalBend"} : QStringList{}) << "type " << type;
        EXPECT_EQ(child<QLabel>(v, "Sensorlabel")->text(), "Sensor 7");
        // Type 6 leaves the type list without a selection, which must not emit a node either.
        EXPECT_EQ(child<QComboBox>(v, "typeBox")->currentIndex(), type == 6 ? -1 : type);
    }
}

TEST(NodeView, RefreshShowsTheNodeAndBothRecords)
{
    VelmoraNodeView v(nullptr);
    Events e(v);
    VelmoraBendSettings bend;
    // Bytes 1 to 5 are halfway, bend speed, bend delay, release delay and release speed. The four
    // spin box values differ from each other, so two boxes that were swapped would be noticed.
    bend.bytes = {2, 0, 99, 5, 6, 7};
    v.setBendSettings(bend);
    // The arguments are rate, threshold and mode, in the order of the record's bytes.
    v.setGyroSettings(VelmoraGyroSettings(50, 60, 1));
    // One node fills fields of several kinds, hidden rows included: action 5, control 2 as the
    // gyro action index, and note 61 as D♭4.
    v.setConfiguration(makeNode(2, 5, 2, 61), 1);
    EXPECT_TRUE(e.list.isEmpty()) << e.list.join(",").toStdString();

    EXPECT_EQ(child<QComboBox>(v, "actionBox")->currentText(), "Octave Down");
    EXPECT_EQ(child<QComboBox>(v, "gyroComboBOx")->currentIndex(), -1); // no fifth bend type
    EXPECT_EQ(child<QComboBox>(v, "gyroActioncomboBox")->currentIndex(), 2);
    EXPECT_EQ(child<QLineEdit>(v, "noteNameEdit")->text(), QString::fromUtf8("D♭4"));
    EXPECT_FALSE(child<QCheckBox>(v, "halfwayBox")->isChecked());
    EXPECT_EQ(child<QSpinBox>(v, "bendSpeedspinBox")->value(), 99);
    EXPECT_EQ(child<QSpinBox>(v, "bendDelayspinBox")->value(), 5);
    EXPECT_EQ(child<QSpinBox>(v, "releaseDelayspinBox")->value(), 6);
    EXPECT_EQ(child<QSpinBox>(v, "releaseSpeedspinBox")->value(), 7);
    EXPECT_EQ(child<QSpinBox>(v, "gyroRateSpin")->value(), 50);
    EXPECT_EQ(child<QSpinBox>(v, "gyroTHSpin")->value(), 60);
    EXPECT_EQ(child<QComboBox>(v, "gyroModeBox")->currentIndex(), 1);

    // The node keeps action 5 while the bend-type list shows none.
    child<QSpinBox>(v, "CCSPin")->setValue(9);
    // The controller row is hidden for an action node, but its spin box still writes to the node.
    // That makes it a way to read back the action the editor holds.
    ASSERT_EQ(e.nodes.size(), 1u);
    EXPECT_EQ(e.nodes[0].action, 5);
    EXPECT_EQ(e.nodes[0].control, 9);

    // A set record is what the next change emits, with its own byte changed.
    child<QSpinBox>(v, "releaseSpeedspinBox")->setValue(8);
    ASSERT_EQ(e.bends.size(), 1u);
    EXPECT_EQ(e.bends[0].bytes, (std::array<uint8_t, 6>{2, 0, 99, 5, 6, 8}));
    // Another node's refresh shows its own gyro action, not the last choice.
    v.setConfiguration(makeNode(5, 0, 3), 2);
    // Control 3 selects index 3, where the node before it had selected 2.
    EXPECT_EQ(child<QComboBox>(v, "gyroActioncomboBox")->currentIndex(), 3);
}

TEST(NodeView, TypeChangeEmitsTheNodeOnceWithActionZero)
{
    VelmoraNodeView v(nullptr);
    Events e(v);
    v.setConfiguration(makeNode(2, 5, 20, 61), 3);
    child<QComboBox>(v, "typeBox")->setCurrentIndex(1);
    // Comparing the whole list also proves that resetting the action and switching the rows sends
    // no second node.
    ASSERT_EQ(e.list, QStringList{"node"});
    const VelmoraSensorNode& n = e.nodes[0];
    EXPECT_EQ(e.indices[0], 3);
    EXPECT_EQ(n.type, VelmoraNodeControl);
    EXPECT_EQ(n.action, 0);
    // Control and note survive the change of kind, although the action is reset. Control 20 and
    // note 61 differ from makeNode's defaults, so a node built anew would not pass.
    EXPECT_EQ(n.control, 20);
    EXPECT_EQ(n.note, 61);
    EXPECT_EQ(n.index, 5); // carried unchanged
    EXPECT_EQ(n.extra, 9);
    expectRow(v, kControlRow, true, "after the change");
    expectRow(v, kActionRow, false, "after the change");
}

TEST(NodeView, ActionsEmitTheNodeFirstThenTheirNotice)
{
    VelmoraNodeView v(nullptr);
    Events e(v);
    v.setConfiguration(makeNode(2, 0), 4);
    QComboBox* actions = child<QComboBox>(v, "actionBox");

    struct Case {
        int action;
        QStringList events;
        bool bendRows;
    };
    // The cases run on one view, and their order counts. Each action differs from the one before,
    // because a combo box reports no change when its index stays the same; action 0 could not come
    // first, as the node starts with it. Action 8 between 6 and 7 makes the bend rows hide and
    // appear again.
    const Case cases[] = {
        {13, {"node", "ReadyRecSampler"}, false},
        {6, {"node", "removeGlobalBend"}, true},
        {8, {"node"}, false},
        {7, {"node", "removeGlobalBend"}, true},
        {0, {"node"}, false},
    };
    for (const Case& c : cases) {
        e.clear();
        actions->setCurrentIndex(c.action);
        EXPECT_EQ(e.list, c.events) << "action " << c.action;
        ASSERT_FALSE(e.nodes.empty());
        EXPECT_EQ(e.nodes[0].action, c.action);
        expectRow(v, kBendRows, c.bendRows, "action " + std::to_string(c.action));
    }
}

TEST(NodeView, TypedNamesSetTheNote)
{
    struct Case {
        const char* typed;
        int note;           // -1: nothing emitted
        const char* shown;  // the field afterwards
    };
    // The octave number plus one, times twelve, gives the C of that octave: G#4 is 5 * 12 + 8 =
    // 68, and the field then rewrites it as A♭4. B#9 would be 10 * 12 + 12 = 132, above 127, so
    // the text stays as typed and nothing is sent.
    const Case cases[] = {
        {"G", -1, "G"},
        {"G#", -1, "G#"},
        {"G#4", 68, "A♭4"},
        {"B#9", -1, "B#9"},   // 132 is no MIDI note
        {"D♭5", 73, "D♭5"},   // the field's own spelling reads back
        {"A♯4", 70, "B♭4"},
        {"C-1", 0, "C-1"},    // the lowest octave as the field shows it
        {"x4", -1, "x4"},
    };
    for (const Case& c : cases) {
        VelmoraNodeView v(nullptr);
        Events e(v);
        v.setConfiguration(makeNode(0, 0, 1, 60), 2);
        QLineEdit* edit = child<QLineEdit>(v, "noteNameEdit");
        // The recorder is already connected, so emptying the field must not emit a node either.
        edit->clear();
        typeText(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown)) << c.typed;
        if (c.note < 0) {
            EXPECT_TRUE(e.list.isEmpty()) << c.typed;
        } else {
            // Exactly one emission for the whole text: "G" and "G#" on the way to "G#4" stay
            // silent, and rewriting the field to its own spelling does not send the node again.
            ASSERT_EQ(e.list, QStringList{"node"}) << c.typed;
            EXPECT_EQ(e.nodes[0].note, c.note) << c.typed;
            EXPECT_EQ(e.indices[0], 2);
        }
    }
}

TEST(NodeView, NoteButtonsStepWithinTheMidiRangeAndAlwaysEmit)
{
    struct Case {
        int note;
        const char* button;
        int result;
        const char* shown;
    };
    // At 0 and 127 the note stays where it is, yet the node is still sent. Going from 12 to 11
    // crosses an octave, from C0 to B-1.
    const Case cases[] = {
        {60, "noteUpButton", 61, "D♭4"},  {60, "noteDownButton", 59, "B3"},
        {0, "noteDownButton", 0, "C-1"},  {127, "noteUpButton", 127, "G9"},
        {12, "noteDownButton", 11, "B-1"},
    };
    for (const Case& c : cases) {
        VelmoraNodeView v(nullptr);
        Events e(v);
        v.setConfiguration(makeNode(0, 0, 1, c.note), 0);
        v.show();
        QTest::mouseClick(child<QToolButton>(v, c.button), Qt::LeftButton);
        // One press gives one emission, so updating the name field after the step must not count
        // as typing.
        ASSERT_EQ(e.list, QStringList{"node"}) << c.note << " " << c.button;
        EXPECT_EQ(e.nodes[0].note, c.result);
        EXPECT_EQ(child<QLineEdit>(v, "noteNameEdit")->text(), QString::fromUtf8(c.shown));
    }
}

TEST(NodeView, ControllerNumberField)
{
    // Controller 0 shows as 1 and stays 0 until the field is changed.
    {
        VelmoraNodeView v(nullptr);
        Events e(v);
        v.setConfiguration(makeNode(1, 0, 0), 0);
        QSpinBox* cc = child<QSpinBox>(v, "CCSPin");
        // The spin box starts at 1 and raises the 0 to its minimum, for display alone.
        EXPECT_EQ(cc->value(), 1);
        // Changing the type sends the node without touching the controller field, which reveals
        // that the node still holds 0.
        child<QComboBox>(v, "typeBox")->setCurrentIndex(3);
        ASSERT_EQ(e.nodes.size(), 1u);
        EXPECT_EQ(e.nodes[0].control, 0);
        // The box limits 200 to 127 and reports that value, so the node never receives the 200.
        cc->setValue(200);
        EXPECT_EQ(cc->value(), 127);
        cc->setValue(126);
        // Three nodes in all: one from the type change, then 127 and 126 from the field.
        ASSERT_EQ(e.nodes.size(), 3u);
        EXPECT_EQ(e.nodes[1].control, 127);
        EXPECT_EQ(e.nodes[2].control, 126);
        // Signals left blocked after an update would silence the field for all later changes.
        EXPECT_FALSE(cc->signalsBlocked());
    }
    // A change before any node is set emits nothing and leaves the field
    // answering.
    {
        VelmoraNodeView v(nullptr);
        Events e(v);
        QSpinBox* cc = child<QSpinBox>(v, "CCSPin");
        // Empties the log so that the count below covers just the two changes made here.
        uitest::clearLog();
        cc->setValue(5);
        cc->setValue(6);
        // With no node set there is no signal to observe, so the log line is the evidence that the
        // handler ran for both changes.
        EXPECT_EQ(uitest::countLines("CC SPIN VALUE CHANGED!"), 2);
        EXPECT_TRUE(e.list.isEmpty());
        EXPECT_FALSE(cc->signalsBlocked());
        // The node's control equals the 6 already in the box, so the next value has to differ from
        // it to be reported.
        v.setConfiguration(makeNode(1, 0, 6), 1);
        cc->setValue(7);
        ASSERT_EQ(e.nodes.size(), 1u);
        EXPECT_EQ(e.nodes[0].control, 7);
    }
}

TEST(NodeView, EachSettingsControlEmitsItsWholeRecord)
{
    using Bytes6 = std::array<uint8_t, 6>;
    using Bytes3 = std::array<uint8_t, 3>;
    // bendRecord tells which of the two arrays is compared; the other one is left empty in the
    // table.
    struct Case {
        const char* name;
        std::function<void(VelmoraNodeView&)> change;
        bool bendRecord;
        Bytes6 bend;
        Bytes3 gyro;
    };
    // Builds a change function for one spin box. The inner lambda copies name and v, since it is
    // called long after this one has returned.
    auto spin = [](const char* name, int v) {
        return [=](VelmoraNodeView& view) { child<QSpinBox>(view, name)->setValue(v); };
    };
    // The untouched records are {2, 1, 15, 0, 20, 1} for bend and {1, 33, 0} for gyro, and each
    // case differs from its record in a single byte. The halfway box starts checked, so a click
    // turns byte 1 from 1 to 0.
    const Case cases[] = {
        {"halfwayBox", [](VelmoraNodeView& view) { child<QCheckBox>(view, "halfwayBox")->click(); }, true,
         {2, 0, 15, 0, 20, 1}, {}},
        {"bendSpeedspinBox", spin("bendSpeedspinBox", 40), true, {2, 1, 40, 0, 20, 1}, {}},
        {"bendDelayspinBox", spin("bendDelayspinBox", 7), true, {2, 1, 15, 7, 20, 1}, {}},
        {"releaseDelayspinBox", spin("releaseDelayspinBox", 200), true, {2, 1, 15, 0, 200, 1}, {}},
        {"releaseSpeedspinBox", spin("releaseSpeedspinBox", 9), true, {2, 1, 15, 0, 20, 9}, {}},
        {"gyroRateSpin", spin("gyroRateSpin", 50), false, {}, {50, 33, 0}},
        {"gyroTHSpin", spin("gyroTHSpin", 5), false, {}, {1, 5, 0}},
        {"gyroModeBox", [](VelmoraNodeView& view) { child<QComboBox>(view, "gyroModeBox")->setCurrentIndex(1); },
         false, {}, {1, 33, 1}},
    };
    for (const Case& c : cases) {
        // No node set: the records are emitted all the same.
        VelmoraNodeView v(nullptr);
        Events e(v);
        c.change(v);
        // One change sends one record, and never the other kind along with it.
        ASSERT_EQ(e.list, QStringList{c.bendRecord ? "bend" : "gyro"}) << c.name;
        if (c.bendRecord)
            EXPECT_EQ(e.bends[0].bytes, c.bend) << c.name;
        else
            EXPECT_EQ((Bytes3{e.gyros[0].byte(0), e.gyros[0].byte(1), e.gyros[0].byte(2)}), c.gyro) << c.name;
    }
}

namespace {

// Asks the style where the up arrow lies, so the test does not depend on the look of the platform.
// The option is filled by hand because the spin box's own initStyleOption is protected, and the
// flags have to name the parts for the style to lay them out.
QRect upArrow(QSpinBox* spin)
{
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown |
                      QStyle::SC_SpinBoxEditField;
    opt.buttonSymbols = spin->buttonSymbols();
    opt.frame = spin->hasFrame();
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    return spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, spin);
}

// Steps made by holding the up arrow with the mouse for 1.2 s.
int stepsOfMouseHold(QSpinBox* spin)
{
    const int before = spin->value();
    const QPoint at = upArrow(spin).center();
    QTest::mousePress(spin, Qt::LeftButton, Qt::NoModifier, at);
    // qWait keeps the event loop running, so a repeat timer gets its chance to fire. A plain sleep
    // would hold it back, and even an ordinary spin box would step once.
    QTest::qWait(1200);
    QTest::mouseRelease(spin, Qt::LeftButton, Qt::NoModifier, at);
    return spin->value() - before;
}

// Steps made by a key press followed by five auto-repeated presses.
int stepsOfKeyHold(QSpinBox* spin, Qt::Key key)
{
    const int before = spin->value();
    for (int i = 0; i < 6; ++i) {
        // The last argument marks the event as an auto-repeat: false for the first press, true for
        // the five after it.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(spin, &press);
    }
    // The release ends the hold, so the next key in the test starts with a fresh press.
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(spin, &release);
    QApplication::processEvents();
    return spin->value() - before;
}

} // namespace

TEST(NodeView, HeldArrowsStepOnce)
{
    VelmoraNodeView v(nullptr);
    v.show();
    QApplication::processEvents();
    QSpinBox* speed = child<QSpinBox>(v, "gyroTHSpin");
    // Starts well inside the range of 5 to 100. The value goes 51 after the mouse, then 52, 51, 61
    // and 51 with the keys, so a limit never cuts a step short.
    speed->setValue(50);
    // A plain spin box repeats, so the hold below is long enough to show it.
    QSpinBox plain;
    // Wide enough for six page steps of 10 in either direction from 500.
    plain.setRange(0, 1000);
    plain.setValue(500);
    plain.resize(100, 30);
    plain.show();
    QApplication::processEvents();

    EXPECT_EQ(stepsOfMouseHold(speed), 1);
    // The plain box gets the same treatment as a cross-check. If it did not repeat, the single
    // step above would prove nothing.
    EXPECT_GT(stepsOfMouseHold(&plain), 1);

    struct Case {
        Qt::Key key;
        int step;
    };
    for (const Case& c : {Case{Qt::Key_Up, 1}, Case{Qt::Key_Down, -1}, Case{Qt::Key_PageUp, 10},
                          Case{Qt::Key_PageDown, -10}}) {
        EXPECT_EQ(stepsOfKeyHold(speed, c.key), c.step) << c.key;
        // Compares sizes without the sign, as the down keys give negative steps. Six presses of
        // Page Down move the plain box by -60, against -10 for the fixed one.
        EXPECT_GT(std::abs(stepsOfKeyHold(&plain, c.key)), std::abs(c.step)) << c.key;
    }
}

TEST(NodeView, BendAndGyroRecordsReachTheDevice)
{
    coretest::CoreRig rig;
    VelmoraNodeView v(nullptr);
    // Connects by signature text. A mismatch shows up at run time as a connection that tests
    // false, so the result is asserted before anything is sent.
    ASSERT_TRUE(QObject::connect(&v, SIGNAL(SendBendSettings(VelmoraBendSettings)), rig.core.get(),
                                 SLOT(SendBendSettings(VelmoraBendSettings))));
    ASSERT_TRUE(QObject::connect(&v, SIGNAL(SendGyroSettings(VelmoraGyroSettings)), rig.core.get(),
                                 SLOT(SendGyroSettings(VelmoraGyroSettings))));
    v.setConfiguration(makeNode(2, 6), 0);

    child<QSpinBox>(v, "bendSpeedspinBox")->setValue(42);
    // The record is the form's default with the speed byte changed to 42. Reading it at the device
    // shows that the bytes pass through the core unaltered and in order.
    EXPECT_EQ(rig.device.bend, (std::array<uint8_t, 6>{2, 1, 42, 0, 20, 1}));
    child<QComboBox>(v, "gyroModeBox")->setCurrentIndex(1);
    EXPECT_EQ(rig.device.gyro, (std::array<uint8_t, 3>{1, 33, 1}));
    EXPECT_EQ(rig.device.formFaults, 0);
    EXPECT_EQ(rig.device.spacingFaults, 0);
}
