// The touch parameter record: entries per constructor, defaults outside the
// entries, the clamp of the setters, the value transforms and the selection.

#include "TouchTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using touchtest::info;

namespace {

// One construction to check and what the finished record must report. The constructor call sits in
// a function, so it runs inside the loop under its own trace label. Entry count and length are
// separate expectations because they can differ: the list of five strings is built with length 1
// and still has five entries.
struct Built {
    const char* what;
    std::function<VelmoraParameter()> make;
    size_t entries;
    int length;
    // What getFValue() and getSValue() return for entry 0. A record without entries answers with
    // the defaults, -1 and "novalue", so these also tell an empty record from one holding zeros.
    float firstNumber;
    QString firstText;
};

TEST(Parameter, EachConstructorMakesItsEntries)
{
    // The "array" case captures this by reference, so it has to live until the loop below has
    // called every factory.
    const float values[] = {1.5f, 2.5f, 3.5f};
    // A length of 0 or -2 makes no entries, yet getLength() still returns the number as given. A
    // null array also makes none, even with length 3.
    const std::vector<Built> cases = {
        {"default", [] { return VelmoraParameter(); }, 0, 0, -1.0f, "novalue"},
        {"value, length 3", [] { return VelmoraParameter(info(0, 0, 1, 3), 0.5f); }, 3, 3, 0.5f, ""},
        {"value, length 0", [] { return VelmoraParameter(info(0, 0, 1, 0), 0.5f); }, 0, 0, -1.0f, "novalue"},
        {"value, length -2", [] { return VelmoraParameter(info(0, 0, 1, -2), 0.5f); }, 0, -2, -1.0f, "novalue"},
        {"array", [&] { return VelmoraParameter(info(0, 0, 10, 3), values); }, 3, 3, 1.5f, ""},
        {"null array", [] { return VelmoraParameter(info(0, 0, 10, 3), static_cast<const float*>(nullptr)); },
         0, 3, -1.0f, "novalue"},
        {"text", [] { return VelmoraParameter(info(4, 0, 0, 2), QStringLiteral("Save")); }, 2, 2, 0.0f, "Save"},
        {"list of five, length 1",
         [] { return VelmoraParameter(info(4, 0, 0, 1), QStringList{"a", "b", "c", "d", "e"}); }, 5, 1, 0.0f, "a"},
        {"vector", [] {
             // The vector decides the number of entries here: one entry, although the length says
             // 7.
             return VelmoraParameter(info(0, 0, 10, 7), std::vector<VelmoraParameterData>{{4.0f, 9.0f, "x"}});
         }, 1, 7, 4.0f, "x"},
    };
    for (const Built& c : cases) {
        SCOPED_TRACE(c.what);
        const VelmoraParameter p = c.make();
        EXPECT_EQ(p.getData().size(), c.entries);
        EXPECT_EQ(p.getLength(), c.length);
        EXPECT_EQ(p.getSelection(), 0);
        EXPECT_FLOAT_EQ(p.getFValue(), c.firstNumber);
        EXPECT_EQ(p.getSValue(), c.firstText);
    }
}

TEST(Parameter, DefaultRecordIsZeroedAndNamedEmpty)
{
    const VelmoraParameter p;
    EXPECT_TRUE(p.getName().isEmpty());
    EXPECT_EQ(p.getParameterType(), 0u);
    EXPECT_EQ(p.getParameterMode(), 0u);
    EXPECT_EQ(p.getLength(), 0);
    EXPECT_EQ(p.getSelection(), 0);
    // With no entries there is no value to normalise, so this is the out-of-range default -1 and
    // not a zeroed field.
    EXPECT_FLOAT_EQ(p.getNormal(), -1.0f);
    EXPECT_EQ(p.getIValue(), -1);
}

TEST(Parameter, VectorEntriesKeepBothNumbers)
{
    // The two numbers differ on purpose: reading 4 and 9 shows that getFValue() and getIValue()
    // use separate fields, and 9.7 read as 9 shows the fraction being cut off, not rounded.
    const VelmoraParameter p(info(0, 0, 10, 1), std::vector<VelmoraParameterData>{{4.0f, 9.7f, "x"}});
    EXPECT_FLOAT_EQ(p.getFValue(), 4.0f);
    EXPECT_EQ(p.getIValue(), 9);
}

TEST(Parameter, AccessAtTheEntryCountGivesDefaultsAndChangesNothing)
{
    VelmoraParameter p(info(0, 0, 127, 3), 5.0f);
    // Index 3 is the first one past the three entries and -1 the first one below them.
    for (int i : {3, -1}) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(p.getFValue(i), -1.0f);
        EXPECT_EQ(p.getIValue(i), -1);
        EXPECT_EQ(p.getSValue(i), "novalue");
        EXPECT_FLOAT_EQ(p.getNormal(i), -1.0f);
        // 50 and 60 are within the limits 0 to 127 and differ from the stored 5, so a write that
        // landed on some entry would show in the check below instead of being hidden by the clamp.
        p.setFValue(50.0f, i);
        p.setIValue(60, i);
        p.setSValue("changed", i);
    }
    for (const VelmoraParameterData& d : p.getData()) {
        EXPECT_FLOAT_EQ(d.fValue, 5.0f);
        EXPECT_FLOAT_EQ(d.iValue, 5.0f);
        EXPECT_TRUE(d.sValue.isEmpty());
    }

    VelmoraParameter empty;
    // Without an index the setters aim at entry 0, which an empty record does not have. They must
    // not create it.
    empty.setFValue(3.0f);
    empty.setIValue(3);
    empty.setSValue("x");
    EXPECT_TRUE(empty.getData().empty());
}

// One setter call on a fresh record with the given limits. The stored number is expected in both
// fields of the entry, and the whole number is what getIValue() makes of it.
struct Clamp {
    float min, max;
    std::function<void(VelmoraParameter&)> set;
    float stored;
    int whole;
    int index = 0;
};

TEST(Parameter, SettersClampToTheLimitsAndWriteBothNumbers)
{
    // Whole numbers are cut towards zero: 2.7 reads as 2 and -2.7 as -2, where rounding down would
    // give -3. The stored value keeps its fraction.
    const std::vector<Clamp> cases = {
        {0, 127, [](VelmoraParameter& p) { p.setFValue(200.0f); }, 127.0f, 127},
        {0, 127, [](VelmoraParameter& p) { p.setFValue(-5.0f); }, 0.0f, 0},
        {0, 127, [](VelmoraParameter& p) { p.setIValue(7); }, 7.0f, 7},
        {0, 127, [](VelmoraParameter& p) { p.setIValue(300, 1); }, 127.0f, 127, 1},
        {50, 10, [](VelmoraParameter& p) { p.setFValue(30.0f); }, 10.0f, 10},  // min above max gives max
        {-10, 10, [](VelmoraParameter& p) { p.setFValue(2.7f); }, 2.7f, 2},
        {-10, 10, [](VelmoraParameter& p) { p.setFValue(-2.7f); }, -2.7f, -2},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        const Clamp& c = cases[k];
        // Two entries give the case with index 1 something to write to, and the starting 1.0
        // differs from every expected result, so a setter that did nothing is noticed.
        VelmoraParameter p(info(0, c.min, c.max, 2), 1.0f);
        c.set(p);
        const int i = c.index;
        const VelmoraParameterData d = p.getData()[size_t(i)];
        EXPECT_FLOAT_EQ(d.fValue, c.stored);
        EXPECT_FLOAT_EQ(d.iValue, c.stored);
        EXPECT_EQ(p.getIValue(i), c.whole);
        EXPECT_FLOAT_EQ(p.getFValue(i), c.stored);
    }
}

// A raw number, the value read back for its type, and its normal.
struct Transform {
    uint32_t type;
    float raw;
    float value;
    float normal;
};

TEST(Parameter, TypeTransformsAndNormals)
{
    // The range is 0 to 128, so type 0 gives 32 / 128 = 0.25. Type 2 is exponential, 21.533203125
    // x 1024^raw: 0.5 multiplies by 32 and gives 689.0625. Type 3 squares, so -3 reads as 9. Types
    // 4 and 9 return the raw number. Types from 2 up have normal 0.
    const std::vector<Transform> cases = {
        {0, 32.0f, 32.0f, 0.25f},
        {1, 0.5f, 0.5f, 0.5f / 128.0f},
        {2, 0.0f, 21.533203125f, 0.0f},
        {2, 0.5f, 689.0625f, 0.0f},
        {2, 1.0f, 22050.0f, 0.0f},
        {3, 0.5f, 0.25f, 0.0f},
        {3, -3.0f, 9.0f, 0.0f},
        {4, 6.0f, 6.0f, 0.0f},
        {9, 6.0f, 6.0f, 0.0f},
    };
    for (const Transform& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " raw " << c.raw);
        const VelmoraParameter p(info(c.type, 0, 128, 1), c.raw);
        // The tolerance grows with the expected value, since a fixed one would be too tight for
        // 22050 or too loose for 0.25.
        EXPECT_NEAR(p.getFValue(), c.value, std::abs(c.value) * 1e-6f);
        EXPECT_FLOAT_EQ(p.getNormal(), c.normal);
        // The transform happens on reading; the entry keeps the raw number, even -3, which is
        // below the minimum.
        EXPECT_FLOAT_EQ(p.getData()[0].fValue, c.raw);
    }
}

TEST(Parameter, NormalOfARecordWithoutRangeIsZero)
{
    for (uint32_t type : {0u, 1u}) {
        SCOPED_TRACE(type);
        // Both limits are 5, so the range is 0 and a plain division by it would give infinity or
        // NaN.
        VelmoraParameter p(info(type, 5, 5, 3), 5.0f);
        p.setData({{7.0f, 7.0f, {}}, {5.0f, 5.0f, {}}});
        EXPECT_EQ(p.getNormal(), 0.0f);
        EXPECT_EQ(p.getNormal(1), 0.0f);
        EXPECT_TRUE(std::isfinite(p.getNormal()));
    }
}

TEST(Parameter, IncrementValueCyclesOverTheEntries)
{
    // Length is 1 but there are five entries, so the cycle must follow the entries.
    VelmoraParameter five(info(4, 0, 0, 1), QStringList{"a", "b", "c", "d", "e"});
    std::vector<int> seen;
    for (int k = 0; k < 6; ++k) {
        five.IncrementValue();
        seen.push_back(five.getSelection());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 0, 1}));

    struct Start {
        int entries;
        int selection;
        int next;
    };
    // Every start here ends at 0: no entries, one entry, and selections outside the entries on
    // either side. 2147483647 is the largest int, so adding 1 before checking the range would
    // overflow.
    for (const Start& s : {Start{1, 0, 0}, Start{0, 0, 0}, Start{3, 7, 0}, Start{3, -5, 0}, Start{3, -1, 0},
                           Start{3, 2147483647, 0}}) {
        SCOPED_TRACE(testing::Message() << s.entries << " entries from " << s.selection);
        VelmoraParameter p(info(0, 0, 1, s.entries), 0.0f);
        p.setSelection(s.selection);
        p.IncrementValue();
        EXPECT_EQ(p.getSelection(), s.next);
    }
}

TEST(Parameter, SetKeepsTheSelectionAndIgnoresTheThreeArgumentForm)
{
    VelmoraParameter p(info(0, 0, 10, 5, "Old"), 1.0f);
    p.setSelection(3);
    // The new record has two entries, yet the selection stays at 3, beyond them. Callers cannot
    // take the selection as a valid index after set().
    p.set(info(1, 0, 2, 2, "New"), 0.75f);
    EXPECT_EQ(p.getSelection(), 3);
    EXPECT_EQ(p.getName(), "New");
    EXPECT_EQ(p.getParameterType(), 1u);
    ASSERT_EQ(p.getData().size(), 2u);
    EXPECT_FLOAT_EQ(p.getFValue(1), 0.75f);

    // The form with two numbers leaves the name and the entries as the previous set() made them.
    p.set(info(0, 0, 99, 9, "Other"), 1.0f, 2.0f);
    EXPECT_EQ(p.getName(), "New");
    EXPECT_EQ(p.getData().size(), 2u);
}

TEST(Parameter, SetDataReplacesOnlyTheEntries)
{
    VelmoraParameter p(info(0, 0, 10, 1, "Keep"), 1.0f);
    p.setSelection(2);
    // Three entries now stand beside a length of 1. setData() does not bring the two into line, so
    // loops should go by the entries.
    p.setData({{1, 1, "a"}, {2, 2, "b"}, {3, 3, "c"}});
    EXPECT_EQ(p.getName(), "Keep");
    EXPECT_EQ(p.getLength(), 1);
    EXPECT_EQ(p.getSelection(), 2);
    EXPECT_EQ(p.getSValue(2), "c");
}

} // namespace

namespace {

TEST(Parameter, TravelsInQueuedSignals)
{
    touchtest::RecordingView page;  // a page registers the record
    // A queued call stores a copy of its arguments until it is delivered, and Qt can copy the
    // record only once its type is registered.
    EXPECT_NE(QMetaType::type("VelmoraParameter"), int(QMetaType::UnknownType));
    VelmoraParameter p(info(4, 0, 0, 1, "KeySelect"), QStringList{"C", "D", "E"});
    p.setSelection(2);
    // The slot is looked up by name at run time, so a renamed slot or argument type makes this
    // return false instead of failing to compile.
    ASSERT_TRUE(QMetaObject::invokeMethod(&page, "Receive", Qt::QueuedConnection, Q_ARG(VelmoraParameter, p)));
    // Nothing may arrive before the event loop runs; a record here would mean a direct call.
    EXPECT_TRUE(page.received.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(page.received.size(), 1u);
    EXPECT_EQ(page.received[0].getName(), "KeySelect");
    EXPECT_EQ(page.received[0].getSelection(), 2);
    EXPECT_EQ(page.received[0].getSValue(2), "E");
}

} // namespace
