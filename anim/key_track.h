// anim/key_track.h
#pragma once

#include <cstdint>
#include <optional>
#include <set>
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
// by the next new key. Keys are unique. Lookups go through an index ordered by key, so finding a
// key or its neighbours costs a binary search whatever the key values are.
//
// Serialized form: i32 n, then the n keys (i32) in slot order, then the n records in the same
// order. The record size is not stored; the reading track supplies it.
class KeyTrack {
public:
    explicit KeyTrack(uint32_t recordSize);

    uint32_t recordSize() const { return recordSize_; }
    // Number of keys held.
    int32_t size() const { return static_cast<int32_t>(index_.size()); }
    bool empty() const { return index_.empty(); }

    // Stores a copy of `record` under `key`, cut or zero-padded to the record size. An existing
    // key keeps its slot; a new one takes the first free slot, else a new slot at the end.
    // Returns the slot position, or -1 for a negative key.
    int32_t Set(int32_t key, std::span<const uint8_t> record);

    // The record under `key`, valid until the track changes; nullopt when there is none. Free
    // slots and negative keys never match.
    std::optional<std::span<const uint8_t>> Get(int32_t key) const;
    bool Contains(int32_t key) const { return Find(key) != nullptr; }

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
    struct Entry {
        int32_t key;
        uint32_t slot;
    };

    const Entry* Find(int32_t key) const;
    // First entry with a key >= `key`.
    std::vector<Entry>::const_iterator LowerBound(int64_t key) const;
    std::vector<Entry>::iterator LowerBound(int64_t key);
    uint8_t* RecordAt(uint32_t slot) { return records_.data() + size_t(slot) * recordSize_; }
    const uint8_t* RecordAt(uint32_t slot) const { return records_.data() + size_t(slot) * recordSize_; }
    void CopyRecord(uint32_t slot, std::span<const uint8_t> record);
    // A slot for a new key: the first free one, else a new one at the end.
    uint32_t TakeSlot(int32_t key);
    // Frees the slots of the index entries in [begin, end) and erases them from the index.
    void Erase(std::vector<Entry>::iterator begin, std::vector<Entry>::iterator end);
    // Moves every key >= `from` by `by`; the caller makes sure that the order and the bounds hold.
    void Shift(int64_t from, int64_t by);

    uint32_t recordSize_;
    std::vector<int32_t> slotKeys_;   // per slot; -1 marks a free slot. Never empty.
    std::vector<uint8_t> records_;    // recordSize_ bytes per slot
    std::vector<Entry> index_;        // occupied slots ordered by key
    std::set<uint32_t> freeSlots_;    // positions of the free slots
};

// Stores the serialized track under `id` when there is a track; returns whether it stored.
bool PutTrack(int32_t id, persist::BlockStore& store, const KeyTrack* track);

}  // namespace orv::anim
