// platform/xfile/test/value_list_test.cpp
#include <gtest/gtest.h>

#include "platform/xfile/value_list.h"

namespace {

using orv::xfile::Value;
using orv::xfile::ValueList;
using Kind = Value::Kind;

// Integers 1, 2; floats 0.5, 1.5, 2.5; a string; the integer 7.
ValueList Mixed() {
    ValueList list;
    list.push_back({1, 0, Kind::Integer});
    list.push_back({2, 0, Kind::Integer});
    double* floats = list.Append(Kind::Float, 3);
    for (int i = 0; i < 3; ++i) floats[i] = 0.5 + i;
    list.push_back({0.0, 4, Kind::String});
    list.Append(Kind::Integer, 1)[0] = 7;
    list.Append(Kind::Integer, 0);  // nothing
    return list;
}

TEST(ValueList, KeepsEveryValueWithItsKindInRunsOfOneKind) {
    const ValueList list = Mixed();
    ASSERT_EQ(list.size(), 7u);
    ASSERT_EQ(list.Runs().size(), 4u);
    EXPECT_EQ(list.Runs()[1].kind, Kind::Float);
    EXPECT_EQ(list.Runs()[1].end, 5u);
    const Kind kinds[] = {Kind::Integer, Kind::Integer, Kind::Float, Kind::Float, Kind::Float, Kind::String, Kind::Integer};
    const double numbers[] = {1, 2, 0.5, 1.5, 2.5, 0, 7};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].kind, kinds[i]) << i;
        EXPECT_EQ(list[i].number, numbers[i]) << i;
    }
    EXPECT_EQ(list[5].text, 4u);
}

TEST(ValueList, CursorFindsKindsAcrossRuns) {
    const ValueList list = Mixed();
    struct Case { size_t first, last; Kind kind; size_t other, same; };
    const Case cases[] = {
        {0, 2, Kind::Integer, 2, 0},  // within one run
        {0, 7, Kind::Integer, 2, 0},
        {1, 5, Kind::Float, 1, 2},
        {2, 5, Kind::Float, 5, 2},
        {3, 7, Kind::String, 3, 5},
        {4, 7, Kind::Float, 5, 4},
        {6, 7, Kind::Integer, 7, 6},
        {6, 6, Kind::Float, 6, 6},  // empty range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        ValueList::KindCursor cursor(list);
        EXPECT_EQ(cursor.FindOther(c.first, c.last, c.kind), c.other);
        EXPECT_EQ(cursor.Find(c.first, c.last, c.kind), c.same);
        if (c.first < c.last) EXPECT_EQ(cursor.At(c.first), list[c.first].kind);
    }
    // One cursor asked about indices in increasing order gives the same answers.
    ValueList::KindCursor cursor(list);
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(cursor.At(i), list[i].kind) << i;
}

TEST(ValueList, UniformListsStopAtTheFirstDifferentLengthOrKind) {
    // Lists of three integers, then one of four, then a float among integers.
    ValueList list;
    for (uint32_t v : {3, 0, 1, 2, 3, 1, 2, 3, 3, 2, 3, 4, 4, 0, 1, 2, 3, 3, 5, 6}) list.push_back({double(v), 0, Kind::Integer});
    list.push_back({7.5, 0, Kind::Float});
    struct Case { size_t first, maxLists, lists; };
    const Case cases[] = {
        {0, 100, 3},  // stops at the list of four
        {0, 2, 2},    // at most what was asked
        {12, 100, 1},
        {17, 100, 0},  // the list would run into the float
        {20, 100, 0},  // starts on a float
        {25, 100, 0},  // past the end
    };
    for (const Case& c : cases) EXPECT_EQ(ValueList::KindCursor(list).EqualIntegerLists(c.first, c.maxLists), c.lists) << c.first;
}

}  // namespace
