// persist/test/block_store_test.cpp
#include "persist/block_store.h"

#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

namespace orv::persist {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes from hex digits; spaces are ignored.
Bytes Hex(std::string_view hex) {
    Bytes out;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    // Digits are taken in pairs as base-16 bytes; a lone trailing digit is dropped.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

void AppendI32(Bytes& out, int64_t v) {
    // Writes the low 32 bits, least significant byte first; going through uint64_t makes negative
    // values come out in two's complement.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(uint64_t(v) >> (8 * i)));
}

// A plain form written by hand: count, directory, data, with no checks.
Bytes Plain(int64_t count, const std::vector<std::pair<int32_t, Bytes>>& blocks, Bytes data = {}) {
    Bytes out;
    // The count is written as given, not taken from `blocks`, so tests can make count and
    // directory disagree.
    AppendI32(out, count);
    for (const auto& [id, bytes] : blocks) {
        AppendI32(out, id);
        AppendI32(out, int64_t(bytes.size()));
    }
    // All directory entries precede all block data, and `data` lands after the blocks as trailing
    // bytes.
    for (const auto& [id, bytes] : blocks) out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A packed record written straight from the file layout with zlib's compress: L, S, then the
// stream without its last 8 bytes (or with them, for `wholeStream`). The filler is random, as a
// writer that leaves it uninitialised would produce.
Bytes PackIndependently(const Bytes& plain, bool wholeStream = false) {
    Bytes input = plain;
    // The fixed seed makes the filler the same on every run, so the cases built from it stay
    // repeatable.
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) input.push_back(static_cast<uint8_t>(random()));
    // compressBound sizes the buffer; compress then lowers `length` to the stream's real size.
    uLongf length = compressBound(uLong(input.size()));
    Bytes stream(length);
    EXPECT_EQ(compress(stream.data(), &length, input.data(), uLong(input.size())), Z_OK);
    Bytes record;
    AppendI32(record, int64_t(length));
    // The room field counts the plain form without the filler, e.g. 50 plain bytes give 16 + 50 *
    // 11 / 10 = 71.
    AppendI32(record, 16 + int64_t(plain.size()) * 11 / 10);
    // The 8 header bytes plus the stream minus its last 8 bytes leave the record exactly `length`
    // bytes long, the size its first field names.
    record.insert(record.end(), stream.begin(), stream.begin() + long(length) - (wholeStream ? 0 : 8));
    return record;
}

BlockStore StoreOf(const std::vector<std::pair<int32_t, Bytes>>& blocks) {
    BlockStore store;
    // Put order is kept, so StoreOf fixes the order that Ids and Serialize report.
    for (const auto& [id, bytes] : blocks) store.Put(id, bytes);
    return store;
}

TEST(BlockStore, EmptyStoreSerializesToFourZeroBytesAndReloadsAsNew) {
    BlockStore store;
    // An empty store has no ids, so the first free id is 0.
    EXPECT_EQ(store.Serialize(), Hex("00000000"));
    EXPECT_EQ(store.FirstFreeId(), 0);

    BlockStore loaded;
    ASSERT_EQ(loaded.Deserialize(Hex("00000000")), LoadError::None);
    // A store loaded from an empty form behaves like a fresh one: the next Put yields a count, one
    // directory entry and the data.
    loaded.Put(5, Text("abc"));
    EXPECT_EQ(loaded.Serialize(), Hex("01000000 05000000 03000000 616263"));
}

TEST(BlockStore, PutKeepsFirstPutOrderAndReplacesInPlace) {
    BlockStore store = StoreOf({{7, Text("seven")}, {2, Text("2")}, {9, {}}});
    // Replacing block 7 keeps its first position and changes only its size and bytes; the empty
    // block 9 still gets a directory entry but no data.
    store.Put(7, Text("VII"));
    EXPECT_EQ(store.Ids(), (std::vector<int32_t>{7, 2, 9}));
    EXPECT_EQ(store.Serialize(), Hex("03000000 07000000 03000000 02000000 01000000 09000000 00000000"
                                     "564949 32"));
    // Get tells an empty block, present with no bytes, apart from an id never put.
    ASSERT_TRUE(store.Get(9).has_value());
    EXPECT_TRUE(store.Get(9)->empty());
    EXPECT_FALSE(store.Get(3).has_value());
    EXPECT_FALSE(store.Get(-1).has_value());

    // A negative id is dropped without error, leaving the count at 3.
    store.Put(-4, Text("ignored"));
    EXPECT_EQ(store.size(), 3);
    store.Clear();
    EXPECT_EQ(store.Serialize(), Hex("00000000"));
}

TEST(BlockStore, FirstFreeIdAndFindBlock) {
    // FirstFreeId is the smallest non-negative id not in use, gaps included: ids 0, 1, 3 give 2; a
    // store holding only 1 gives 0.
    EXPECT_EQ(StoreOf({{0, {}}, {1, {}}, {3, {}}}).FirstFreeId(), 2);
    EXPECT_EQ(StoreOf({{1, {}}}).FirstFreeId(), 0);
    EXPECT_EQ(StoreOf({{0, {}}, {1, {}}, {2, {}}}).FirstFreeId(), 3);

    const BlockStore store = StoreOf({{4, Text("ab")}, {8, Text("abc")}, {1, Text("abc")}});
    // FindBlock returns the position in put order of the first block with equal bytes, not its id:
    // "abc" is first at position 1 (id 8), "ab" at position 0 (id 4).
    EXPECT_EQ(store.FindBlock(Text("abc")), 1);
    EXPECT_EQ(store.FindBlock(Text("ab")), 0);
    EXPECT_EQ(store.FindBlock(Text("a")), -1);
    EXPECT_EQ(BlockStore().FindBlock({}), -1);  // the free slot of an empty store is no block
}

TEST(BlockStore, PutIfPresentStoresOnlyNonEmptyBytes) {
    BlockStore store;
    // Empty bytes store nothing and return false; non-empty bytes are put.
    EXPECT_FALSE(PutIfPresent(1, store, {}));
    EXPECT_TRUE(PutIfPresent(2, store, Text("x")));
    EXPECT_EQ(store.Ids(), std::vector<int32_t>{2});
}

TEST(BlockStore, ForeignPlainFormsLoadAsTheyStand) {
    BlockStore store;
    // Duplicate ids stay and Get finds the first; trailing bytes are ignored.
    ASSERT_EQ(store.Deserialize(Plain(2, {{3, Text("a")}, {3, Text("b")}}, Text("tail"))), LoadError::None);
    EXPECT_EQ(Bytes(store.Get(3)->begin(), store.Get(3)->end()), Text("a"));
    EXPECT_EQ(store.size(), 2);

    // A negative id makes a free slot, which the next new id fills.
    ASSERT_EQ(store.Deserialize(Plain(2, {{-2, Text("x")}, {5, Text("y")}})), LoadError::None);
    EXPECT_EQ(store.Ids(), std::vector<int32_t>{5});
    store.Put(6, Text("z"));
    EXPECT_EQ(store.Ids(), (std::vector<int32_t>{6, 5}));
}

TEST(BlockStore, BlockCountLimitHoldsInBothForms) {
    // 64000 blocks load and 64001 fail with CountOutOfRange, in the plain and the packed form
    // alike.
    const Bytes atLimit = Plain(64000, std::vector<std::pair<int32_t, Bytes>>(64000, {1, {}}));
    const Bytes overLimit = Plain(64001, std::vector<std::pair<int32_t, Bytes>>(64001, {1, {}}));
    BlockStore store;
    EXPECT_EQ(store.Deserialize(atLimit), LoadError::None);
    EXPECT_EQ(store.size(), 64000);
    EXPECT_EQ(store.Unpack(PackIndependently(atLimit)), LoadError::None);
    EXPECT_EQ(store.size(), 64000);
    EXPECT_EQ(store.Deserialize(overLimit), LoadError::CountOutOfRange);
    EXPECT_EQ(store.size(), 0);
    // Putting a block first makes the failing Unpack visibly empty the store.
    store.Put(1, Text("x"));
    EXPECT_EQ(store.Unpack(PackIndependently(overLimit)), LoadError::CountOutOfRange);
    EXPECT_EQ(store.Serialize(), Hex("00000000"));
}

TEST(BlockStore, MalformedFormsLeaveTheStoreEmpty) {
    struct Case {
        const char* what;
        Bytes bytes;
        LoadError plain;
    };
    const Case cases[] = {
        {"no count", Hex("0100"), LoadError::Truncated},
        {"negative count", Hex("ffffffff"), LoadError::CountOutOfRange},
        {"count far above the limit", Hex("ffffff7f"), LoadError::CountOutOfRange},
        {"truncated directory", Hex("02000000 01000000 00000000"), LoadError::DirectoryPastEnd},
        {"size past the end", Hex("01000000 05000000 ffff0000 0102"), LoadError::BlocksPastEnd},
        {"sizes that wrap 32 bits", Hex("02000000 01000000 00000080 02000000 00000080"),
         LoadError::BlocksPastEnd},
        {"huge sizes adding past the end", Hex("02000000 01000000 ffffffff 02000000 02000000 00"),
         LoadError::BlocksPastEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from one old block, so a failure that did not clear the store would
        // show in Serialize.
        BlockStore store = StoreOf({{1, Text("old")}});
        EXPECT_EQ(store.Deserialize(c.bytes), c.plain);
        if (c.plain != LoadError::None) {
            EXPECT_EQ(store.Serialize(), Hex("00000000"));
        }

        // The same plain form inside a packed record fails too (the filler behind it may change
        // which check notices first).
        store.Put(1, Text("old"));
        // Only success or failure is compared for the packed record: the random filler behind the
        // plain form can turn one error into another.
        EXPECT_EQ(store.Unpack(PackIndependently(c.bytes)) == LoadError::None, c.plain == LoadError::None);
        if (c.plain != LoadError::None) {
            EXPECT_EQ(store.Serialize(), Hex("00000000"));
        }
    }
}

TEST(BlockStore, MalformedPackedRecordsLeaveTheStoreEmpty) {
    const Bytes good = PackIndependently(Plain(1, {{1, Text("hello")}}));
    auto withHeader = [&](int64_t length, int64_t room) {
        // Only the 8 header bytes are overwritten; the stream of the good record stays.
        Bytes record = good;
        Bytes header;
        AppendI32(header, length);
        AppendI32(header, room);
        std::copy(header.begin(), header.end(), record.begin());
        return record;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        LoadError expected;
    };
    // A length of 8 or a negative length or room is rejected outright; a room larger than needed
    // still loads, while a room smaller than the plain form cuts it and fails on the directory.
    const Case cases[] = {
        {"shorter than the header", Hex("10000000 20"), LoadError::Truncated},
        {"length inside the header", withHeader(8, 100), LoadError::BadPackedHeader},
        {"negative length", withHeader(-5, 100), LoadError::BadPackedHeader},
        {"negative room", withHeader(int64_t(good.size()), -1), LoadError::BadPackedHeader},
        {"room too small for the plain form", withHeader(int64_t(good.size()), 8), LoadError::DirectoryPastEnd},
        {"huge room with a tiny stream", withHeader(int64_t(good.size()), 0x7fffffff), LoadError::None},
        {"garbage instead of a stream", Hex("20000000 30000000 0123456789abcdef 0123456789abcdef"),
         LoadError::NotCompressed},
        {"stream cut inside the plain form", Bytes(good.begin(), good.begin() + 12), LoadError::Truncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BlockStore store = StoreOf({{1, Text("old")}});
        // Success leaves the loaded block; any error leaves the store empty.
        EXPECT_EQ(store.Unpack(c.bytes), c.expected);
        if (c.expected != LoadError::None) {
            EXPECT_EQ(store.Serialize(), Hex("00000000"));
        }
    }
}

TEST(BlockStore, IndependentlyPackedRecordsLoadFromEveryLength) {
    const Bytes plain = Plain(3, {{4, Text("four")}, {0, Bytes(300, 0x5a)}, {2, {}}});
    struct Case {
        const char* what;
        Bytes record;
    };
    Bytes longer = PackIndependently(plain);
    // Bytes past L are ignored, so a file rewritten shorter over an older one still loads.
    longer.insert(longer.end(), 200, 0xee);  // stale bytes of an older, longer file
    const Case cases[] = {
        {"exactly L bytes", PackIndependently(plain)},
        {"the whole stream, L + 8 bytes", PackIndependently(plain, true)},
        {"a longer file", longer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BlockStore store;
        ASSERT_EQ(store.Unpack(c.record), LoadError::None);
        EXPECT_EQ(store.Ids(), (std::vector<int32_t>{4, 0, 2}));
        // Serialize gives back the exact plain form; record length, stale bytes and filler leave
        // no trace.
        EXPECT_EQ(store.Serialize(), plain);
    }
}

TEST(BlockStore, PackWritesTheHeaderAndRoundTrips) {
    std::mt19937 random(11);
    Bytes noise(70000);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    struct Case {
        const char* what;
        BlockStore store;
    };
    const Case cases[] = {
        {"empty store", BlockStore()},
        {"small store", StoreOf({{1, Text("x")}, {0, {}}})},
        // All but the last 8 stream bytes are stored; a run of zeros compresses so well that the
        // plain form must still be complete without them.
        {"one long run of zeros", StoreOf({{3, Bytes(1 << 20, 0)}})},
        {"repeating text", StoreOf({{1, Bytes(5000, 'a')}, {2, Text("abcabcabc")}})},
        {"incompressible noise", StoreOf({{9, noise}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes plain = c.store.Serialize();
        const Bytes record = c.store.Pack();
        ASSERT_GE(record.size(), 10u);
        // Rebuilds the two little-endian int32 header fields byte by byte.
        const int32_t length = int32_t(record[0] | record[1] << 8 | record[2] << 16 | record[3] << 24);
        const int32_t room = int32_t(record[4] | record[5] << 8 | record[6] << 16 | record[7] << 24);
        // Pack's record is exactly as long as its length field, like PackIndependently's, and uses
        // the same room formula.
        EXPECT_EQ(size_t(length), record.size());
        EXPECT_EQ(room, 16 + int64_t(plain.size()) * 11 / 10);
        EXPECT_TRUE(LooksPacked(record));

        BlockStore loaded;
        ASSERT_EQ(loaded.Unpack(record), LoadError::None);
        EXPECT_EQ(loaded.Serialize(), plain);
    }
}

TEST(BlockStore, PackedDetectionTellsTheFormsApart) {
    // A packed record, even of an empty plain form, is recognised; a plain form with blocks and
    // the empty plain form are not.
    EXPECT_TRUE(LooksPacked(PackIndependently(Plain(0, {}))));
    EXPECT_FALSE(LooksPacked(Plain(1, {{1, Text("hello")}})));
    EXPECT_FALSE(LooksPacked(Hex("00000000")));
}

}  // namespace
}  // namespace orv::persist
