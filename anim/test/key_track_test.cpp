// anim/test/key_track_test.cpp
#include "anim/key_track.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace orv::anim {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 32 bits of `v` least significant byte first, so an int64 count such as -1 or 2^31
// - 1 is stored as its 4-byte two's complement form.
void AppendI32(Bytes& out, int64_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(uint64_t(v) >> (8 * i)));
}

// A serialized track written by hand: count, keys, then the records as given.
Bytes TrackBytes(int64_t count, const std::vector<int32_t>& keys, const Bytes& records) {
    Bytes out;
    AppendI32(out, count);
    for (int32_t key : keys) AppendI32(out, key);
    // The records are appended raw, so a caller can give fewer or more bytes than count times
    // record size and build malformed input on purpose.
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

// A track of 1-byte records whose byte tells which key the record was first written under.
KeyTrack Tagged(const std::vector<int32_t>& keys) {
    KeyTrack track(1);
    for (int32_t key : keys) {
        // Only the low byte of the key is kept, so a tag names its key only for keys 0..255; every
        // test that reads tags stays in that range.
        const uint8_t tag = static_cast<uint8_t>(key);
        track.Set(key, {&tag, 1});
    }
    return track;
}

// key -> tag, in key order.
std::map<int32_t, int> Contents(const KeyTrack& track) {
    std::map<int32_t, int> out;
    // Walks the keys in ascending order and reads the first byte of each record; it expects every
    // listed key to have a record.
    for (int32_t key : track.SortedKeys()) out[key] = (*track.Get(key))[0];
    return out;
}

// Set returns the slot it used: after Remove(5) frees slot 1, key 7 takes it, and setting key 20
// again overwrites slot 0 rather than adding a slot.
TEST(KeyTrack, SerializesInSlotOrderAndReloadsByteForByte) {
    KeyTrack track(1);
    const uint8_t a = 0xaa, b = 0xbb, c = 0xcc, d = 0xdd;
    track.Set(20, {&a, 1});
    track.Set(5, {&b, 1});
    track.Set(10, {&c, 1});
    EXPECT_TRUE(track.Remove(5));
    EXPECT_EQ(track.Set(7, {&d, 1}), 1);  // reuses the freed slot
    EXPECT_EQ(track.Set(20, {&b, 1}), 0); // replaces in place

    // Traced slot by slot: slot 0 holds key 20 with 0xbb (replaced), slot 1 holds key 7 with 0xdd,
    // and slot 2 holds key 10 with 0xcc.
    const Bytes expected = TrackBytes(3, {20, 7, 10}, {0xbb, 0xdd, 0xcc});
    EXPECT_EQ(track.Serialize(), expected);
    EXPECT_EQ(track.Keys(), (std::vector<int32_t>{20, 7, 10}));
    EXPECT_EQ(track.SortedKeys(), (std::vector<int32_t>{7, 10, 20}));

    KeyTrack again(1);
    ASSERT_TRUE(again.Deserialize(expected));
    EXPECT_EQ(again.Serialize(), expected);

    // An empty track serializes to a zero count alone, whatever its record size.
    KeyTrack empty(12);
    EXPECT_EQ(empty.Serialize(), TrackBytes(0, {}, {}));
}

TEST(KeyTrack, FreeSlotsAndNegativeKeysNeverMatch) {
    KeyTrack track(4);
    EXPECT_FALSE(track.Get(-1));  // a new track's single slot is free
    // A negative key is refused, and Set reports this as -1 instead of a slot.
    EXPECT_EQ(track.Set(-1, Bytes(4, 1)), -1);
    track.Set(3, Bytes(4, 2));
    track.Remove(3);
    EXPECT_FALSE(track.Get(-1));
    EXPECT_FALSE(track.Get(3));
    EXPECT_FALSE(track.Remove(-1));
    EXPECT_FALSE(track.AtOrAfter(-5));
    EXPECT_TRUE(track.empty());

    // A file whose directory holds free slots and repeated keys.
    KeyTrack loaded(1);
    // Directory traced: slot 0 key -1, slot 1 key 8, slot 2 key -7, slot 3 key 8, with records 1
    // to 4; only slot 1 becomes a live key.
    ASSERT_TRUE(loaded.Deserialize(TrackBytes(4, {-1, 8, -7, 8}, {1, 2, 3, 4})));
    EXPECT_FALSE(loaded.Get(-1));
    EXPECT_FALSE(loaded.Get(-7));
    EXPECT_EQ((*loaded.Get(8))[0], 2);  // the first record of a repeated key
    EXPECT_EQ(loaded.size(), 1);
    const uint8_t tag = 9;
    // Slot 0 (key -1) is the first free slot, so the new key takes it rather than slot 2 or 3.
    EXPECT_EQ(loaded.Set(1, {&tag, 1}), 0);  // free slots are reused in slot order
    // Free slots and the ignored duplicate are left out of the output, so the count drops from 4
    // to 2.
    EXPECT_EQ(loaded.Serialize(), TrackBytes(2, {1, 8}, {9, 2}));
}

TEST(KeyTrack, NeighbourQueries) {
    // The keys are inserted out of order; the queries go by key value. NextAfter and PrevBefore
    // are strict, AtOrBefore and AtOrAfter include the key itself, and 15 and 19 fall between
    // keys.
    const KeyTrack track = Tagged({30, 0, 20, 10});
    EXPECT_EQ(track.NextAfter(10), 20);
    EXPECT_EQ(track.NextAfter(15), 20);
    EXPECT_EQ(track.NextAfter(30), std::nullopt);
    EXPECT_EQ(track.PrevBefore(10), 0);
    EXPECT_EQ(track.PrevBefore(0), std::nullopt);
    EXPECT_EQ(track.AtOrBefore(19), 10);
    EXPECT_EQ(track.AtOrAfter(-3), 0);
    EXPECT_EQ(track.Highest(), 30);
}

// Each case starts with a track that already holds key 4, so a failed load is shown to empty the
// track and not keep the old contents.
TEST(KeyTrack, MalformedFormsLoadNoKeys) {
    struct Case {
        const char* what;
        uint32_t recordSize;
        Bytes bytes;
    };
    const Case cases[] = {
        {"shorter than the count", 20, {1, 0}},
        {"negative count", 20, TrackBytes(-1, {}, {})},
        {"count of 2^30 with one key present", 20, TrackBytes(int64_t(1) << 30, {1}, Bytes(20))},
        {"count of 2^31 - 1", 1, TrackBytes(2147483647, {0, 1}, Bytes(2))},
        {"records cut short", 24, TrackBytes(2, {0, 1}, Bytes(47))},
        {"keys cut short", 16, TrackBytes(3, {0, 1}, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyTrack track(c.recordSize);
        track.Set(4, Bytes(c.recordSize, 7));
        // Every case is refused, and the checks below show that no part of the bad input and none
        // of the old key 4 remain.
        EXPECT_FALSE(track.Deserialize(c.bytes));
        EXPECT_TRUE(track.empty());
        EXPECT_EQ(track.Serialize(), TrackBytes(0, {}, {}));
    }

    // Exactly enough bytes loads, and bytes after the end are ignored.
    KeyTrack track(24);
    // 4 count bytes + 2 keys * 4 + 2 records * 24 = 60 bytes, which is exactly the required
    // length.
    Bytes bytes = TrackBytes(2, {0, 1}, Bytes(48, 5));
    EXPECT_TRUE(track.Deserialize(bytes));
    // One trailing byte past the last record does not make the load fail.
    bytes.push_back(0xff);
    EXPECT_TRUE(track.Deserialize(bytes));
    EXPECT_EQ(track.size(), 2);
}

TEST(KeyTrack, LargeForeignTrackLoads) {
    // 100,000 entries: every key from -10 to 49,989 twice, scattered.
    std::vector<int32_t> keys;
    // 7919 has no factor in common with 50000, so i * 7919 % 50000 visits every residue once for i
    // below 50000 and repeats the same order for the second 50000; subtracting 10 gives keys -10
    // to 49989.
    for (int64_t i = 0; i < 100000; ++i) keys.push_back(int32_t(i * 7919 % 50000 - 10));
    Bytes records(keys.size(), 1);  // the second occurrence of each key is tagged 2
    // Entries 50000 and later are the repeats, so tag 2 marks the second occurrence; since the
    // first occurrence wins, Get returns 1.
    std::fill(records.begin() + 50000, records.end(), 2);
    KeyTrack track(1);
    ASSERT_TRUE(track.Deserialize(TrackBytes(int64_t(keys.size()), keys, records)));
    // 50000 distinct keys minus the ten negative ones (-10 to -1) leaves 49990 live keys.
    EXPECT_EQ(track.size(), 49990);
    EXPECT_EQ(track.Highest(), 49989);
    for (int32_t key : {0, 17, 25000, 49989}) EXPECT_EQ((*track.Get(key))[0], 1) << key;
    // i = 0 gives key 0 * 7919 - 10 = -10 in slot 0; a negative key leaves its slot free, so the
    // new key reuses it.
    EXPECT_EQ(track.Set(60000, Bytes(1, 4)), 0);  // slot 0 held key -10, so it is free
    // A 4-byte count, then 49990 loaded keys plus key 60000, each written as a 4-byte key and a
    // 1-byte record; free and duplicate slots are not written.
    EXPECT_EQ(track.Serialize().size(), 4 + 49991 * 5u);
}

TEST(KeyTrack, HugeKeysCostNothing) {
    KeyTrack track(20);
    // Key kMaxKey sits beside key 0. The queries below step across the gap between them, and
    // ClearRange, which includes both ends, removes both keys.
    ASSERT_TRUE(track.Deserialize(TrackBytes(2, {kMaxKey, 0}, Bytes(40, 1))));
    EXPECT_EQ(track.NextAfter(0), kMaxKey);
    EXPECT_EQ(track.AtOrBefore(kMaxKey - 1), 0);
    track.ClearRange({0, kMaxKey});
    EXPECT_TRUE(track.empty());
}

// RangeOfKeys orders its two ends and drops the fractions (7.8 and 5.2 give 5..7), and it raises a
// negative low end to 0. When both ends are negative or one is NaN it gives no range, and a huge
// high end is clamped to kMaxKey.
TEST(KeyTrack, RangeOfKeysOrdersAndTruncates) {
    struct Case {
        double a, b;
        std::optional<std::pair<int32_t, int32_t>> range;
    };
    const Case cases[] = {
        {5, 7, std::pair{5, 7}},
        {7.8, 5.2, std::pair{5, 7}},  // reversed and fractional
        {6, -1, std::pair{6, 6}},     // a negative end names the first key alone
        {-4, 3, std::pair{0, 3}},
        {-4, -1, std::nullopt},
        {NAN, 3, std::nullopt},
        {0, 1e12, std::pair{0, kMaxKey}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ".." + std::to_string(c.b));
        const std::optional<KeyRange> range = RangeOfKeys(c.a, c.b);
        ASSERT_EQ(range.has_value(), c.range.has_value());
        if (range) {
            EXPECT_EQ(range->first, c.range->first);
            EXPECT_EQ(range->last, c.range->second);
        }
    }
}

// key -> tag of the key it was copied from.
using Result = std::map<int32_t, int>;

// Each case starts from keys 3, 6, 9 and 12, each tagged with its own key. Delete 5..7 shifts
// later keys down by 3, so 9 becomes 6. Move 3..6 to 10 first closes the gap (9 to 5, 12 to 8) and
// then inserts at 10 - 4 = 6, which pushes 8 back up to 12.
TEST(KeyTrack, RangeEditsWithinOneTrack) {
    struct Case {
        const char* what;
        void (*edit)(KeyTrack&);
        Result expected;
    };
    const Case cases[] = {
        {"delete 5..7 closes the gap", [](KeyTrack& t) { t.DeleteRange({5, 7}); }, {{3, 3}, {6, 9}, {9, 12}}},
        {"clear 5..7 keeps later keys", [](KeyTrack& t) { t.ClearRange({5, 7}); }, {{3, 3}, {9, 9}, {12, 12}}},
        {"insert 2..3 at 10", [](KeyTrack& t) { EXPECT_TRUE(t.InsertCopy(10, {2, 3})); },
         {{3, 3}, {6, 6}, {9, 9}, {11, 3}, {14, 12}}},
        {"insert 3..6 at 3 copies the range before it moves", [](KeyTrack& t) { EXPECT_TRUE(t.InsertCopy(3, {3, 6})); },
         {{3, 3}, {6, 6}, {7, 3}, {10, 6}, {13, 9}, {16, 12}}},
        {"insert at the last key of its own range", [](KeyTrack& t) { EXPECT_TRUE(t.InsertCopy(6, {3, 6})); },
         {{3, 3}, {6, 3}, {9, 6}, {10, 6}, {13, 9}, {16, 12}}},
        {"insert into the middle of its own range", [](KeyTrack& t) { EXPECT_FALSE(t.InsertCopy(5, {3, 6})); },
         {{3, 3}, {6, 6}, {9, 9}, {12, 12}}},
        {"move 3..6 to 10", [](KeyTrack& t) { EXPECT_TRUE(t.Move(10, {3, 6})); },
         {{5, 9}, {6, 3}, {9, 6}, {12, 12}}},
        {"move 9..12 to 0", [](KeyTrack& t) { EXPECT_TRUE(t.Move(0, {9, 12})); },
         {{0, 9}, {3, 12}, {7, 3}, {10, 6}}},
        {"move a range onto itself", [](KeyTrack& t) { EXPECT_TRUE(t.Move(6, {6, 9})); },
         {{3, 3}, {6, 6}, {9, 9}, {12, 12}}},
        {"move into the middle of its own range", [](KeyTrack& t) { EXPECT_FALSE(t.Move(9, {6, 9})); },
         {{3, 3}, {6, 6}, {9, 9}, {12, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyTrack track = Tagged({3, 6, 9, 12});
        c.edit(track);
        // Insert 2..3 at 10 traced: keys from 10 up shift by the range length 2 (12 to 14), and
        // the copy of key 3 lands at 10 + (3 - 2) = 11.
        EXPECT_EQ(Contents(track), c.expected);
        // The index and the slots agree after every edit.
        KeyTrack reloaded(1);
        // A round trip through Serialize shows that the slot directory and the key lookup still
        // agree after the edit.
        ASSERT_TRUE(reloaded.Deserialize(track.Serialize()));
        EXPECT_EQ(Contents(reloaded), c.expected);
    }
}

TEST(KeyTrack, InsertThenMoveBackLosesNoKey) {
    KeyTrack track = Tagged({3, 6, 9, 12});
    ASSERT_TRUE(track.InsertCopy(10, {2, 3}));
    ASSERT_TRUE(track.Move(2, {10, 11}));
    // InsertCopy gives 3, 6, 9, 11:3 and 14:12. Moving 10..11 to 2 then removes key 11 and shifts
    // 14 down to 12, shifts every key from 2 up by 2, and puts the copy at 2 + (11 - 10) = 3.
    EXPECT_EQ(Contents(track), (Result{{3, 3}, {5, 3}, {8, 6}, {11, 9}, {14, 12}}));
}

TEST(KeyTrack, EditsBetweenTracks) {
    KeyTrack source = Tagged({1, 2, 40});
    KeyTrack target = Tagged({3, 6});
    // A copy from another track leaves the source as it was. The target keys from 4 up shift by
    // the length 2 (6 to 8), and source keys 1 and 2 land at 4 and 5.
    ASSERT_TRUE(target.InsertCopy(4, {1, 2}, &source));
    EXPECT_EQ(Contents(target), (Result{{3, 3}, {4, 1}, {5, 2}, {8, 6}}));
    EXPECT_EQ(Contents(source), (Result{{1, 1}, {2, 2}, {40, 40}}));

    // Move takes the keys out of the source and shifts its later keys down by 3 (40 to 37). Target
    // keys from 0 up shift by 3, and 1 and 2 land unchanged.
    ASSERT_TRUE(target.Move(0, {0, 2}, &source));
    EXPECT_EQ(Contents(target), (Result{{1, 1}, {2, 2}, {6, 3}, {7, 1}, {8, 2}, {11, 6}}));
    EXPECT_EQ(Contents(source), (Result{{37, 40}}));

    KeyTrack wide(12);
    // The two tracks have different record sizes (1 against 12), so the copy is refused and the
    // target keeps its 6 keys.
    EXPECT_FALSE(target.InsertCopy(0, {0, 50}, &wide));
    EXPECT_EQ(target.size(), 6);
}

TEST(KeyTrack, ShiftsThatWouldPassTheLastKeyAreRefused) {
    KeyTrack track = Tagged({1, kMaxKey - 2});
    // A range of length 5 inserted at 0 would push kMaxKey - 2 to kMaxKey + 3. Inserted at kMaxKey
    // - 1 it would end at kMaxKey + 3. Both are refused and leave the keys as they were.
    EXPECT_FALSE(track.InsertCopy(0, {0, 4}));
    EXPECT_FALSE(track.InsertCopy(kMaxKey - 1, {0, 4}));
    EXPECT_EQ(track.SortedKeys(), (std::vector<int32_t>{1, kMaxKey - 2}));
    // A length of 2 moves 1 to 3 and kMaxKey - 2 exactly to kMaxKey, and the copy of key 1 lands
    // at 1.
    EXPECT_TRUE(track.InsertCopy(0, {0, 1}));
    EXPECT_EQ(track.SortedKeys(), (std::vector<int32_t>{1, 3, kMaxKey}));
}

TEST(KeyTrack, PutTrackStoresOnlyAnExistingTrack) {
    persist::BlockStore store;
    // A null track is refused and leaves nothing under id 10.
    EXPECT_FALSE(PutTrack(10, store, nullptr));
    EXPECT_FALSE(store.Get(10));
    const KeyTrack track = Tagged({2});
    EXPECT_TRUE(PutTrack(10, store, &track));
    EXPECT_EQ(Bytes(store.Get(10)->begin(), store.Get(10)->end()), track.Serialize());
}

}  // namespace
}  // namespace orv::anim
