// anim/key_track.h
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "persist/block_store.h"

namespace orv::anim {

// The highest key index a track can hold.
inline constexpr int32_t kMaxKey = 2147483647;

// An inclusive range of key indices, first <= last, both within 0..kMaxKey.
struct KeyRange {
    int32_t first = 0;
    int32_t last = 0;
    int64_t span() const { return int64_t(last) - first + 1; }
};

// The key range an editing command names with real numbers: `b` < 0 stands for `a` alone, a
// reversed range is put in order, fractions are dropped (floor) and the range is cut to the
// non-negative keys. nullopt when nothing of it is left or an end is NaN.
std::optional<KeyRange> RangeOfKeys(double a, double b);

// Map from a non-negative key index to a fixed-size record.
//
// Slots keep insertion order, which is the order of the serialized form; a freed slot is reused
// by the next new key. Keys are unique. Keys and records are held in key order, so finding a key
// or its neighbours costs one binary search whatever the key values are, and the records around
// a position lie side by side.
//
// Serialized form: i32 n, then the n keys (i32) in slot order, then the n records in the same
// order. The record size is not stored; the reading track supplies it.
class KeyTrack {
public:
    explicit KeyTrack(uint32_t recordSize);

    uint32_t recordSize() const { return recordSize_; }
    // Number of keys held.
    int32_t size() const { return static_cast<int32_t>(keys_.size()); }
    bool empty() const { return keys_.empty(); }

    // Stores a copy of `record` under `key`, cut or zero-padded to the record size. An existing
    // key keeps its slot; a new one takes the first free slot, else a new slot at the end.
    // Returns the slot position, or -1 for a negative key.
    int32_t Set(int32_t key, std::span<const uint8_t> record);

    // The record under `key`, valid until the track changes; nullopt when there is none. Free
    // slots and negative keys never match.
    std::optional<std::span<const uint8_t>> Get(int32_t key) const;
    bool Contains(int32_t key) const { return Find(key) != npos; }

    // Frees the key's slot; returns whether the key existed.
    bool Remove(int32_t key);

    // The smallest key above `key` / the largest key below it; nullopt when there is none.
    std::optional<int32_t> NextAfter(int64_t key) const;
    std::optional<int32_t> PrevBefore(int64_t key) const;
    // The smallest key >= `key` / the largest key <= `key`.
    std::optional<int32_t> AtOrAfter(int64_t key) const;
    std::optional<int32_t> AtOrBefore(int64_t key) const;
    // The highest key held; nullopt for an empty track.
    std::optional<int32_t> Highest() const;

    // A key with its record; key -1 and no record where there is none.
    struct KeyRecord {
        int32_t key = -1;
        std::span<const uint8_t> record;
    };
    // What an interpolation around `key` reads, in one search: [1] the largest key <= `key`,
    // [0] the key before it, [2] and [3] the next two keys after [1] (with no [1], the first two
    // keys of the track). Valid until the track changes.
    std::array<KeyRecord, 4> Around(int64_t key) const;

    // The keys in slot order.
    std::vector<int32_t> Keys() const;
    // The keys in ascending order.
    std::vector<int32_t> SortedKeys() const;

    // Removes every key of `range`; later keys stay where they are.
    void ClearRange(KeyRange range);
    // Removes every key of `range` and moves each later key down by the range's length.
    void DeleteRange(KeyRange range);

    // Opens a gap of `source`'s length at `destination` (every key >= it moves up) and fills it
    // with copies of the keys that `from` (this track when null) held in `source` before the
    // gap opened. A copy into the middle of its own range does nothing, as does a source with
    // another record size or a shift that would carry a key past kMaxKey. Returns whether the
    // track changed.
    bool InsertCopy(int32_t destination, KeyRange source, const KeyTrack* from = nullptr);

    // InsertCopy, then removes the copied keys from where they now lie in `from` (this track
    // when null) and closes that gap. Moving a range into itself does nothing. Returns whether
    // anything changed.
    bool Move(int32_t destination, KeyRange source, KeyTrack* from = nullptr);

    // Removes every key; the track is as new.
    void Clear();

    // Serialized form of the keys in slot order.
    std::vector<uint8_t> Serialize() const;

    // Replaces the content with a serialized form; bytes after its end are ignored. A count
    // that is negative or larger than the bytes hold loads no keys and returns false. Negative
    // keys load as free slots and a repeated key keeps only its first record.
    bool Deserialize(std::span<const uint8_t> bytes);

private:
    static constexpr size_t npos = size_t(-1);
    // Position of the first key >= `key`.
    size_t LowerBound(int64_t key) const;
    // Position of `key`, or npos.
    size_t Find(int32_t key) const;
    uint8_t* RecordAt(size_t at) { return records_.data() + at * recordSize_; }
    const uint8_t* RecordAt(size_t at) const { return records_.data() + at * recordSize_; }
    KeyRecord EntryAt(size_t at) const { return {keys_[at], {RecordAt(at), recordSize_}}; }
    // A slot for a new key: the first free one, else a new one at the end.
    uint32_t TakeSlot(int32_t key);
    // Inserts keys (ascending, all between keys_[at - 1] and keys_[at]) with their records
    // (`recordSize_` bytes each, cut or zero-padded from `records` when there is one) at `at`.
    void InsertAt(size_t at, std::span<const int32_t> keys, std::span<const uint8_t> records);
    // Removes the keys at positions [begin, end) and frees their slots.
    void Erase(size_t begin, size_t end);
    // Moves every key >= `from` by `by`; the caller makes sure that the order and the bounds hold.
    void Shift(int64_t from, int64_t by);

    uint32_t recordSize_;
    // The keys in ascending order, their records in the same order, and each one's slot.
    std::vector<int32_t> keys_;
    std::vector<uint8_t> records_;
    std::vector<uint32_t> slots_;
    // The slots in order: each one's key, -1 when free. Never empty.
    std::vector<int32_t> slotKeys_;
    // The free slots, as a heap whose top is the first of them.
    std::vector<uint32_t> freeSlots_;
};

// Stores the serialized track under `id` when there is a track; returns whether it stored.
bool PutTrack(int32_t id, persist::BlockStore& store, const KeyTrack* track);

}  // namespace orv::anim
