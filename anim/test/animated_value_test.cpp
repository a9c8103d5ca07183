// anim/test/animated_value_test.cpp
#include "anim/animated_value.h"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "persist/block_store.h"

namespace orv::anim {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low four bytes of v, lowest first. Taking an int64 lets counts like 2^30 and kMaxKey
// through, and the cast to uint64 writes a negative value in two's complement, so -3 becomes FD FF
// FF FF.
void AppendI32(Bytes& out, int64_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(uint64_t(v) >> (8 * i)));
}
// Appends the float's IEEE bit pattern through AppendI32, so it lands in the same byte order as
// the integers.
void AppendF32(Bytes& out, float f) { AppendI32(out, std::bit_cast<uint32_t>(f)); }

// Each component is a fixed multiple of the key, so values at different keys differ and a linear
// mix is easy to predict: key 10 gives (10, 20, -5, 0).
glm::vec4 PositionAt(int key) { return {float(key), 2.0f * float(key), -0.5f * float(key), 0.0f}; }

// Keys are set one by one in the order given, so the caller controls both slot order and the order
// a key listener hears them.
AnimatedValue Positions(const std::vector<int>& keys) {
    AnimatedValue value(ValueKind::Vector3);
    for (int key : keys) value.SetKey(key, PositionAt(key));
    return value;
}

// Compares all four components, w included, each within the tolerance; the message names the
// failing component.
void ExpectNear(const glm::vec4& a, const glm::vec4& b, float tolerance = 1e-4f) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

// A saved value written by hand: maxKey block, then a track block when `track` is not null.
Bytes SavedValue(int32_t maxKey, const Bytes* track) {
    persist::BlockStore store;
    Bytes m;
    AppendI32(m, maxKey);
    // The maxKey block is always written, as four bytes; the track block is written only when a
    // track is given, which lets tests build a saved value with no keys.
    store.Put(kMaxKeyBlockId, m);
    if (track) store.Put(kTrackBlockId, *track);
    return store.Serialize();
}

TEST(AnimatedValue, SavesPositionKeysByteForByte) {
    const AnimatedValue value = Positions({0, 10, 20, 30});

    // Plain block store: two blocks (maxKey under 0, the track under 10), then the track: count,
    // keys, and per key the kind 0, the parameter 0 and x, y, z.
    Bytes expected;
    // After the block count of 2 comes a table of id and length pairs: maxKey under id 0 with 4
    // bytes, then the track under id 10.
    AppendI32(expected, 2);
    AppendI32(expected, 0);
    AppendI32(expected, 4);
    AppendI32(expected, 10);
    // 100 bytes of track: 4 for the count, 4 * 4 for the keys and 4 * 20 for the records, each
    // record being two i32 header fields and three floats.
    AppendI32(expected, 4 + 4 * 4 + 4 * 20);
    // The payloads follow the table in the same order, maxKey first: 30, the highest key.
    AppendI32(expected, 30);
    AppendI32(expected, 4);
    // Slot order equals key order here because the keys were set ascending.
    for (int key : {0, 10, 20, 30}) AppendI32(expected, key);
    for (int key : {0, 10, 20, 30}) {
        AppendI32(expected, 0);
        AppendI32(expected, 0);
        for (int i = 0; i < 3; ++i) AppendF32(expected, PositionAt(key)[i]);
    }
    // Byte-for-byte equality pins the layout, so any change to field order or record size fails
    // here.
    EXPECT_EQ(value.Save(), expected);

    AnimatedValue reloaded(ValueKind::Vector3);
    // Loading and saving again must give the same bytes, so nothing in the format is lost or
    // rebuilt differently on load.
    ASSERT_TRUE(reloaded.Load(expected));
    EXPECT_EQ(reloaded.Save(), expected);
    EXPECT_EQ(reloaded.maxKey(), 30);
    ASSERT_TRUE(reloaded.Evaluate(20));
    ExpectNear(reloaded.value(), PositionAt(20));
}

TEST(AnimatedValue, NeighboursAndValues) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        double kt;
        Neighbours near;
        glm::vec4 value;
    };
    const glm::vec4 p0 = PositionAt(0), p10 = PositionAt(10), p20 = PositionAt(20), p30 = PositionAt(30);
    // Missing neighbours repeat the end key: with keys {0, 10} at 5 the points are 0, 0, 10, 10
    // and s = 0.5, since 5 lies half way from 0 to 10. On a key the spline starts at that key, so
    // the value is its own; outside the keys, negative times included, the nearest end key's value
    // holds.
    const Case cases[] = {
        {"two keys, half way", {0, 10}, 5, {0, 0, 10, 10}, CatmullRom(p0, p0, p10, p10, 0.5f)},
        {"four keys, middle interval", {0, 10, 20, 30}, 15, {0, 10, 20, 30}, CatmullRom(p0, p10, p20, p30, 0.5f)},
        {"on a key", {0, 10, 20, 30}, 20, {10, 20, 30, 30}, p20},
        {"after the last key", {4, 7}, 7.9, {4, 7, 7, 7}, PositionAt(7)},
        {"before the first key", {10, 20}, 3, {10, 10, 10, 10}, p10},
        {"before the clock started", {10, 20}, -6, {10, 10, 10, 10}, p10},
        {"a single key holds everywhere", {10}, 1000, {10, 10, 10, 10}, p10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimatedValue value = Positions(c.keys);
        ASSERT_TRUE(value.Evaluate(c.kt));
        // Right after one Evaluate both neighbour sets are checked, and here they must match the
        // same case.
        EXPECT_EQ(value.neighbours(), c.near);
        EXPECT_EQ(value.shownNeighbours(), c.near);
        ExpectNear(value.value(), c.value);
    }
}

TEST(AnimatedValue, CatmullRomIsTheStandardSpline) {
    const glm::vec4 p0(0), p1(1, 2, 3, 4), p2(3, 1, 0, 2), p3(4, 4, 4, 4);
    // At s = 0 and s = 1 the curve passes through p1 and p2, the two middle points; p0 and p3 only
    // shape the tangents.
    ExpectNear(CatmullRom(p0, p1, p2, p3, 0), p1);
    ExpectNear(CatmullRom(p0, p1, p2, p3, 1), p2);
    // Tangent at p1 is (p2 - p0) / 2: check by a central difference.
    const float h = 1e-3f;
    // With h = 1e-3 in float the difference quotient is noisy, hence the looser tolerance of 2e-3.
    ExpectNear((CatmullRom(p0, p1, p2, p3, h) - CatmullRom(p0, p1, p2, p3, -h)) / (2 * h), (p2 - p0) * 0.5f, 2e-3f);
    // Points on a line stay on it, evenly spaced.
    ExpectNear(CatmullRom(glm::vec4(0), glm::vec4(1), glm::vec4(2), glm::vec4(3), 0.25f), glm::vec4(1.25f));
    // The textbook form, term by term.
    const float s = 0.3f;
    const glm::vec4 textbook = 0.5f * (2.0f * p1 + (p2 - p0) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s * s +
                                       (3.0f * p1 - p0 - 3.0f * p2 + p3) * s * s * s);
    ExpectNear(CatmullRom(p0, p1, p2, p3, s), textbook);
}

TEST(AnimatedValue, ColourIsLinearAndStepYieldsTheRecord) {
    AnimatedValue colour(ValueKind::Color);
    // A colour with no keys reads as all ones, and Evaluate reports no value.
    EXPECT_EQ(colour.value(), glm::vec4(1.0f));
    EXPECT_FALSE(colour.Evaluate(3));
    colour.SetKey(0, glm::vec4(0, 0, 0, 1));
    colour.SetKey(10, glm::vec4(1, 0.5f, 0, 0));
    colour.SetKey(20, glm::vec4(9, 9, 9, 9));
    ASSERT_TRUE(colour.Evaluate(2.5));
    // Colour mixes linearly between the two keys around the position: 2.5 is a quarter of the way
    // from 0 to 10, so (0,0,0,1) + 0.25 * ((1,0.5,0,0) - (0,0,0,1)) = (0.25, 0.125, 0, 0.75). The
    // key at 20 has no pull, as it would as a spline's p3.
    ExpectNear(colour.value(), glm::vec4(0.25f, 0.125f, 0, 0.75f));
    // 24 bytes fits the 8-byte header of the Vector3 layout plus four floats.
    EXPECT_EQ(colour.recordSize(), 24u);

    // A step value with 12-byte records; the record checked below shows an 8-byte header (kind and
    // parameter) followed by a 4-byte payload.
    AnimatedValue online = AnimatedValue::Step(12);
    const uint8_t on[] = {1, 0, 0, 0}, off[] = {0, 0, 0, 0};
    online.SetKey(0, on);
    online.SetKey(6, off, 5, 7);
    // 5.9 lies before key 6, so the step still yields key 0's payload.
    ASSERT_TRUE(online.Evaluate(5.9));
    EXPECT_EQ(Bytes(online.payload().begin(), online.payload().end()), Bytes({1, 0, 0, 0}));
    // Here the record is key 6's: kind 5 and parameter 7 from SetKey, then the zero payload of
    // off.
    ASSERT_TRUE(online.Evaluate(6 - 2e-5));  // within 1e-4 of a key is on it
    EXPECT_EQ(Bytes(online.record().begin(), online.record().end()), Bytes({5, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}));
    // 2e-4 is outside the 1e-4 tolerance, so the position still counts as before key 6.
    ASSERT_TRUE(online.Evaluate(6 - 2e-4));
    EXPECT_EQ(online.payload()[0], 1);
    ASSERT_TRUE(online.Evaluate(6));
    EXPECT_EQ(online.payload()[0], 0);

    // A record supplied whole keeps its payload; only its header is written.
    const uint8_t whole[] = {9, 9, 9, 9, 9, 9, 9, 9, 3, 4, 5, 6};
    // With kWholeRecordKeyKind the 12 bytes are taken as a full record: its payload 3, 4, 5, 6 is
    // kept, while its first eight bytes are replaced by the header written for that kind, with
    // parameter 2.
    online.SetKey(8, whole, kWholeRecordKeyKind, 2);
    ASSERT_TRUE(online.Evaluate(8));
    EXPECT_EQ(Bytes(online.record().begin(), online.record().end()), Bytes({111, 0, 0, 0, 2, 0, 0, 0, 3, 4, 5, 6}));
}

// The cached evaluation must always give what a fresh value gives at the same position.
TEST(AnimatedValue, CachedEvaluationMatchesAFreshSearch) {
    AnimatedValue value = Positions({4, 9, 10, 25});
    // A fresh value loaded from the saved bytes has no cached position, so it gives the reference
    // answer for each kt.
    auto check = [&](double kt) {
        SCOPED_TRACE(kt);
        AnimatedValue fresh(ValueKind::Vector3);
        ASSERT_TRUE(fresh.Load(value.Save()));
        const bool defined = fresh.Evaluate(kt);
        // Both must agree on whether a value exists. Values are compared only when one does, but
        // records always, so an undefined position must yield the same record too.
        ASSERT_EQ(value.Evaluate(kt), defined);
        if (defined) ExpectNear(value.value(), fresh.value());
        // The record at or before the position, as a step value yields it.
        EXPECT_EQ(Bytes(value.record().begin(), value.record().end()),
                  Bytes(fresh.record().begin(), fresh.record().end()));
    };
    // Forward play, a jump back before the first key, scrubbing both ways past the ends.
    for (double kt = -2; kt < 30; kt += 0.35) check(kt);
    // Jumps of every size in both directions, onto keys (4, 9, 10, 25) and just below them (9.99,
    // 24.9).
    for (double kt : {1.0, 2.0, 4.0, 26.0, 24.9, 3.0, 9.5, 40.0, 10.0, 9.99, 9.0, 10.0, 24.0, 25.0}) check(kt);
    // Keys added and removed while the cache holds a position before the first key.
    check(2);
    // The new key 1 lies before the first key while the cache sits at 2, so the cached search has
    // to pick it up.
    value.SetKey(1, PositionAt(1));
    check(2);
    // ClearSelected leaves later keys in place, while DeleteKeys below moves every later key down
    // by the deleted range's length, shifting keys under the cached position.
    value.ClearSelected(1, 4);
    check(3);
    check(0.5);
    value.DeleteKeys(0, 8);
    for (double kt : {0.0, 1.5, 2.0, 17.0, 17.5, 30.0}) check(kt);
    value.ClearAllKeys();
    // With no keys left, no position has a value.
    EXPECT_FALSE(value.Evaluate(5));
}

TEST(AnimatedValue, FreedSlotsDoNotLeakIntoEvaluation) {
    AnimatedValue value = Positions({5, 10});
    value.ClearSelected(10, -1);  // slot 1 is now free and carries key -1
    // Only key 5 is left. The freed slot's -1 must not count as a key at or before -6, so the
    // first key's value holds.
    ASSERT_TRUE(value.Evaluate(-6));
    EXPECT_EQ(value.neighbours(), (Neighbours{5, 5, 5, 5}));
    ExpectNear(value.value(), PositionAt(5));
    // -1 is the marker a free slot carries, so this is where a leaked slot would show.
    ASSERT_TRUE(value.Evaluate(-1));
    ExpectNear(value.value(), PositionAt(5));
}

TEST(AnimatedValue, HostileSavedValuesLoadAtOnce) {
    Bytes track;
    // Two keys in slot order, kMaxKey then 0, the reverse of key order, followed by two zeroed
    // 20-byte records.
    AppendI32(track, 2);
    AppendI32(track, kMaxKey);
    AppendI32(track, 0);
    track.resize(track.size() + 2 * 20);
    AnimatedValue value(ValueKind::Vector3);
    ASSERT_TRUE(value.Load(SavedValue(kMaxKey, &track)));
    // 1e9 lies between 0 and kMaxKey, so the neighbours are 0, 0, kMaxKey, kMaxKey whatever the
    // slot order.
    ASSERT_TRUE(value.Evaluate(1e9));
    EXPECT_EQ(value.neighbours(), (Neighbours{0, 0, kMaxKey, kMaxKey}));
    // Huge, NaN and negative positions must each still find a value.
    for (double kt : {-1e300, 1e300, double(NAN), 3e9, -5.0}) EXPECT_TRUE(value.Evaluate(kt));

    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes count;
    // A count of 2^30 with only 64 bytes behind it is more than the bytes can hold.
    AppendI32(count, int64_t(1) << 30);
    count.resize(64);
    // Dropping the last byte leaves the second record one byte short.
    const Bytes truncated(track.begin(), track.end() - 1);
    const Case cases[] = {
        {"key count of 2^30", SavedValue(5, &count)},
        {"truncated track", SavedValue(0, &truncated)},
        {"not a block store", Bytes{0xff, 0xff, 0xff, 0xff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each value starts with keys, so the test sees a failed Load drop them rather than keep
        // the old ones.
        AnimatedValue loaded = Positions({1, 2});
        EXPECT_FALSE(loaded.Load(c.bytes));
        EXPECT_FALSE(loaded.hasTrack());
        EXPECT_FALSE(loaded.Evaluate(1));
    }

    // A maxKey below the keys held is raised, so no key lies out of the search's reach.
    Bytes low;
    // One key, 40, with a zeroed 20-byte record, saved under a maxKey of -3.
    AppendI32(low, 1);
    AppendI32(low, 40);
    low.resize(low.size() + 20);
    ASSERT_TRUE(value.Load(SavedValue(-3, &low)));
    EXPECT_EQ(value.maxKey(), 40);
}

TEST(AnimatedValue, LoadingWithoutATrackRemovesTheKeys) {
    AnimatedValue value = Positions({1, 2});
    // A saved value without a track block loads successfully but drops the keys already held.
    ASSERT_TRUE(value.Load(SavedValue(7, nullptr)));
    EXPECT_FALSE(value.hasTrack());
    EXPECT_FALSE(value.Evaluate(1));
    // No empty track block is written, so the bytes match the input exactly.
    EXPECT_EQ(value.Save(), SavedValue(7, nullptr));
}

TEST(AnimatedValue, RangeEditsReachTheLinkedValue) {
    AnimatedValue direction = Positions({3, 6, 9, 12});
    AnimatedValue up = Positions({3, 6, 9, 12});
    // Keys 5..7 go from both values: 6 is removed and 9 and 12 move down by the range length 3,
    // giving 3, 6, 9.
    direction.DeleteKeys(5, 7, &up);
    EXPECT_EQ(up.track()->SortedKeys(), (std::vector<int32_t>{3, 6, 9}));
    EXPECT_EQ(direction.track()->SortedKeys(), (std::vector<int32_t>{3, 6, 9}));

    // Key 9 moves to 0: the gap of length 1 at 0 lifts 3 and 6 to 4 and 7, and the copy at 0
    // carries the record first set at key 12, which the delete had shifted to 9.
    ASSERT_TRUE(direction.MoveKeys(0, 9, 9, direction, &up, &up));
    EXPECT_EQ(up.track()->SortedKeys(), (std::vector<int32_t>{0, 4, 7}));
    ASSERT_TRUE(up.Evaluate(0));
    ExpectNear(up.value(), PositionAt(12));

    AnimatedValue colour(ValueKind::Color);
    colour.SetKey(0, glm::vec4(1));
    // A colour record is 24 bytes against 20 here, so the insert is refused and no key changes.
    EXPECT_FALSE(direction.InsertKeys(2, 0, 0, colour, &up));
    EXPECT_EQ(direction.track()->size(), 3);

    AnimatedValue other = Positions({1});
    // The move also reached direction, which now holds 0, 4, 7. Range 0..4 yields 0 and 4, copied
    // to 1 and 5, while other's key 1 moves up by the range length 5 to 6, and maxKey follows to
    // 6.
    ASSERT_TRUE(other.InsertKeys(1, 0, 4, direction));
    EXPECT_EQ(other.track()->SortedKeys(), (std::vector<int32_t>{1, 5, 6}));
    EXPECT_EQ(other.maxKey(), 6);
}

TEST(AnimatedValue, ClearAllKeysReachesEveryKey) {
    AnimatedValue value = Positions({0, 1999, 2000, 2001, 900000});
    // Keys far apart are all removed, but maxKey is not lowered by clearing.
    value.ClearAllKeys();
    EXPECT_TRUE(value.track()->empty());
    EXPECT_EQ(value.maxKey(), 900000);
    EXPECT_FALSE(value.Evaluate(2500));
}

TEST(AnimatedValue, OperationsWithoutKeysDoNothing) {
    AnimatedValue empty(ValueKind::Vector2);
    const AnimatedValue source = [] {
        AnimatedValue v(ValueKind::Vector2);
        v.SetKey(0, glm::vec4(1, 2, 0, 0));
        return v;
    }();
    // Range edits on a value without a track leave it without one.
    empty.ClearSelected(0, 10);
    empty.DeleteKeys(0, 10);
    EXPECT_FALSE(empty.InsertKeys(0, 0, 10, source));
    EXPECT_FALSE(empty.hasTrack());
    // A negative key is refused, so even SetKey creates no track.
    empty.SetKey(-4, glm::vec4(1));
    EXPECT_FALSE(empty.hasTrack());
}

TEST(AnimatedValue, KeyListenerHearsEveryKey) {
    std::vector<int32_t> heard;
    // The listener is set on the class, not on a value, and the lambda holds heard by reference.
    // It is therefore reset before heard goes away, and key 9, set after the reset, is not heard.
    AnimatedValue::SetKeyListener([&](const AnimatedValue&, int32_t key) { heard.push_back(key); });
    AnimatedValue value = Positions({4, 2});
    AnimatedValue::SetKeyListener(nullptr);
    value.SetKey(9, glm::vec4(0));
    EXPECT_EQ(heard, (std::vector<int32_t>{4, 2}));
}

}  // namespace
}  // namespace orv::anim
