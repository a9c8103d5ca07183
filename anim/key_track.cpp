// anim/key_track.cpp
#include "anim/key_track.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/little_endian.h"

namespace orv::anim {
namespace {

using platform::LoadI32;
using platform::StoreI32;

// Sorts (key, slot) pairs of non-negative keys by key, keeping the slot order among equal keys:
// a radix sort in three passes of 11 bits, so a foreign track of any order loads in linear time.
void SortByKey(std::vector<std::pair<int32_t, uint32_t>>& entries) {
    using Entry = std::pair<int32_t, uint32_t>;
    const size_t n = entries.size();
    const Entry* in = entries.data();
    // An input already in ascending key order returns untouched, without the buffers.
    size_t ascending = 1;
    while (ascending < n && in[ascending - 1].first <= in[ascending].first) ++ascending;
    if (ascending >= n) return;
    constexpr int kBits = 11;
    constexpr uint32_t kMask = (1u << kBits) - 1;
    std::vector<Entry> buffer(n);
    // Counts are stored one bucket up, so the prefix sum below turns them into each bucket's first
    // output position.
    std::vector<size_t> start(kMask + 2);
    // Three passes at shifts 0, 11 and 22 cover all 31 bits of a non-negative key.
    for (int shift = 0; shift < 31; shift += kBits) {
        Entry* from = entries.data();
        Entry* to = buffer.data();
        size_t* first = start.data();
        std::fill(start.begin(), start.end(), size_t{0});
        for (size_t i = 0; i < n; ++i) ++first[((uint32_t(from[i].first) >> shift) & kMask) + 1];
        for (size_t i = 1; i < start.size(); ++i) first[i] += first[i - 1];
        // The scatter walks the input in order, so equal digits keep their relative order, which
        // makes the sort stable across passes.
        for (size_t i = 0; i < n; ++i) to[first[(uint32_t(from[i].first) >> shift) & kMask]++] = from[i];
        // After each pass the swap hands the sorted output back to `entries`, and the pointers are
        // taken afresh at the next pass.
        entries.swap(buffer);
    }
}

}  // namespace

std::optional<KeyRange> RangeOfKeys(double a, double b) {
    // A NaN start names no key; a negative or NaN end makes the range the single key at a.
    if (std::isnan(a)) return std::nullopt;
    if (!(b >= 0)) b = a;
    const double first = std::max(std::floor(std::min(a, b)), 0.0);
    // Bounds are floored and clamped: (5.2, 2.7) gives 2..5, (-3, 2) gives 0..2, and (-3, -1)
    // gives no range.
    const double last = std::min(std::floor(std::max(a, b)), double(kMaxKey));
    if (last < 0 || first > double(kMaxKey)) return std::nullopt;
    return KeyRange{static_cast<int32_t>(first), static_cast<int32_t>(last)};
}

KeyTrack::KeyTrack(uint32_t recordSize) : recordSize_(recordSize) { Clear(); }

void KeyTrack::Clear() {
    keys_.clear();
    records_.clear();
    slots_.clear();
    slotKeys_.assign(1, -1);
    // A fresh track holds one free slot, 0, so the first key written takes slot 0.
    freeSlots_ = {0};
}

size_t KeyTrack::LowerBound(int64_t key) const {
    // The wanted key is 64-bit so callers can pass key + 1 past the largest int32_t without
    // overflow.
    return size_t(std::lower_bound(keys_.begin(), keys_.end(), key, [](int32_t k, int64_t wanted) { return k < wanted; }) -
                  keys_.begin());
}

size_t KeyTrack::Find(int32_t key) const {
    if (key < 0) return npos;
    const size_t at = LowerBound(key);
    return at < keys_.size() && keys_[at] == key ? at : npos;
}

uint32_t KeyTrack::TakeSlot(int32_t key) {
    uint32_t slot;
    if (!freeSlots_.empty()) {
        // freeSlots_ is a min-heap under std::greater, so the lowest free slot is reused first;
        // with none free a new slot is appended.
        std::pop_heap(freeSlots_.begin(), freeSlots_.end(), std::greater<>());
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slotKeys_.size());
        slotKeys_.push_back(-1);
    }
    slotKeys_[slot] = key;
    return slot;
}

// `keys` must be ascending and belong at position `at`, so that keys_ stays sorted; records are
// cut or zero-padded to exactly one record per key.
void KeyTrack::InsertAt(size_t at, std::span<const int32_t> keys, std::span<const uint8_t> records) {
    std::vector<uint32_t> slots;
    slots.reserve(keys.size());
    for (int32_t key : keys) slots.push_back(TakeSlot(key));
    keys_.insert(keys_.begin() + long(at), keys.begin(), keys.end());
    slots_.insert(slots_.begin() + long(at), slots.begin(), slots.end());
    const size_t bytes = keys.size() * recordSize_;
    std::vector<uint8_t> padded(records.begin(), records.begin() + long(std::min(bytes, records.size())));
    padded.resize(bytes);
    records_.insert(records_.begin() + long(at * recordSize_), padded.begin(), padded.end());
}

int32_t KeyTrack::Set(int32_t key, std::span<const uint8_t> record) {
    if (key < 0) return -1;
    // A longer record is cut to the track's record size; a shorter one leaves the rest zeroed
    // below.
    record = record.first(std::min<size_t>(record.size(), recordSize_));
    size_t at = LowerBound(key);
    if (at == keys_.size() || keys_[at] != key) {
        InsertAt(at, {&key, 1}, record);
    } else {
        uint8_t* out = RecordAt(at);
        // memmove rather than memcpy, because the caller may pass a span of this very record.
        if (!record.empty()) std::memmove(out, record.data(), record.size());  // may be its own record
        std::fill(out + record.size(), out + recordSize_, uint8_t{0});
    }
    // Returns the key's slot, new or existing.
    return static_cast<int32_t>(slots_[at]);
}

std::optional<std::span<const uint8_t>> KeyTrack::Get(int32_t key) const {
    const size_t at = Find(key);
    if (at == npos) return std::nullopt;
    return std::span<const uint8_t>(RecordAt(at), recordSize_);
}

void KeyTrack::Erase(size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        // Each freed slot is marked empty and pushed onto the min-heap for reuse.
        slotKeys_[slots_[i]] = -1;
        freeSlots_.push_back(slots_[i]);
        std::push_heap(freeSlots_.begin(), freeSlots_.end(), std::greater<>());
    }
    keys_.erase(keys_.begin() + long(begin), keys_.begin() + long(end));
    slots_.erase(slots_.begin() + long(begin), slots_.begin() + long(end));
    records_.erase(records_.begin() + long(begin * recordSize_), records_.begin() + long(end * recordSize_));
}

bool KeyTrack::Remove(int32_t key) {
    const size_t at = Find(key);
    if (at == npos) return false;
    Erase(at, at + 1);
    return true;
}

std::optional<int32_t> KeyTrack::AtOrAfter(int64_t key) const {
    const size_t at = LowerBound(key);
    if (at == keys_.size()) return std::nullopt;
    return keys_[at];
}

// key + 1 is taken in 64 bits, so NextAfter(INT32_MAX) simply finds nothing.
std::optional<int32_t> KeyTrack::NextAfter(int64_t key) const { return AtOrAfter(key + 1); }

std::optional<int32_t> KeyTrack::PrevBefore(int64_t key) const {
    const size_t at = LowerBound(key);
    if (at == 0) return std::nullopt;
    return keys_[at - 1];
}

std::optional<int32_t> KeyTrack::AtOrBefore(int64_t key) const { return PrevBefore(key + 1); }

std::optional<int32_t> KeyTrack::Highest() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.back();
}

std::array<KeyTrack::KeyRecord, 4> KeyTrack::Around(int64_t key) const {
    std::array<KeyRecord, 4> out;
    // `above` indexes the first key after `key`. Example: keys {0, 6, 12} and key 7 give above =
    // 2, so out[1] = 6, out[0] = 0, out[2] = 12 and out[3] stays empty.
    const size_t above = LowerBound(key + 1);
    if (above >= 1) out[1] = EntryAt(above - 1);
    if (above >= 2) out[0] = EntryAt(above - 2);
    if (above < keys_.size()) out[2] = EntryAt(above);
    if (above + 1 < keys_.size()) out[3] = EntryAt(above + 1);
    return out;
}

std::vector<int32_t> KeyTrack::Keys() const {
    std::vector<int32_t> keys;
    keys.reserve(keys_.size());
    // Keys come in slot order, which need not be sorted; SortedKeys gives key order.
    for (int32_t key : slotKeys_)
        if (key >= 0) keys.push_back(key);
    return keys;
}

std::vector<int32_t> KeyTrack::SortedKeys() const { return keys_; }

void KeyTrack::Shift(int64_t from, int64_t by) {
    // Keys from `from` on move by `by`, with their slot's key kept in step. Order is preserved
    // only if no shifted key passes an unshifted one, which DeleteRange ensures by clearing the
    // range first.
    for (size_t i = LowerBound(from); i < keys_.size(); ++i) {
        keys_[i] = static_cast<int32_t>(keys_[i] + by);
        slotKeys_[slots_[i]] = keys_[i];
    }
}

// Erases every key from range.first through range.last inclusive.
void KeyTrack::ClearRange(KeyRange range) { Erase(LowerBound(range.first), LowerBound(int64_t(range.last) + 1)); }

void KeyTrack::DeleteRange(KeyRange range) {
    ClearRange(range);
    // Keys above the range move down by its span, onto the cleared gap.
    Shift(int64_t(range.last) + 1, -range.span());
}

bool KeyTrack::InsertCopy(int32_t destination, KeyRange source, const KeyTrack* from) {
    const KeyTrack& src = from ? *from : *this;
    if (destination < 0 || src.recordSize_ != recordSize_) return false;
    // Copying a range of this track into its own interior is refused.
    if (&src == this && source.first < destination && destination < source.last) return false;
    const int64_t span = source.span();
    const std::optional<int32_t> highest = Highest();
    // Both the copied keys and the keys pushed up by the gap must stay within kMaxKey.
    if (int64_t(destination) + span - 1 > kMaxKey) return false;
    if (highest && *highest >= destination && *highest + span > kMaxKey) return false;

    // Take the copies before the gap opens: with this track as the source, the gap may move
    // part or all of the range.
    const size_t begin = src.LowerBound(source.first), end = src.LowerBound(int64_t(source.last) + 1);
    std::vector<int32_t> keys;
    keys.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
        keys.push_back(static_cast<int32_t>(int64_t(destination) + src.keys_[i] - source.first));
    // Indices and bytes are taken before Shift, since with this track as its own source the shift
    // can renumber the source keys.
    const std::vector<uint8_t> records(src.RecordAt(begin), src.RecordAt(end));

    // Opens the gap: every key at or after destination moves up by the span.
    Shift(destination, span);
    // The copies fill the gap, between the keys below `destination` and the shifted ones.
    InsertAt(LowerBound(destination), keys, records);
    return true;
}

bool KeyTrack::Move(int32_t destination, KeyRange source, KeyTrack* from) {
    KeyTrack& src = from ? *from : *this;
    const bool self = &src == this;
    // A move into its own range, after its first key, is refused.
    if (self && source.first < destination && destination <= source.last) return false;
    if (!InsertCopy(destination, source, from)) return false;
    KeyRange moved = source;
    if (self && destination <= source.first) {
        // The gap opened below the range and carried it up.
        const int64_t span = source.span();
        // With this track as source and the destination at or below the range, the gap lifted the
        // originals by the span; the deletion follows them there.
        moved.first = static_cast<int32_t>(std::min<int64_t>(source.first + span, kMaxKey));
        moved.last = static_cast<int32_t>(std::min<int64_t>(source.last + span, kMaxKey));
    }
    // Removing the originals also shifts later keys of the source down, closing the hole.
    src.DeleteRange(moved);
    return true;
}

std::vector<uint8_t> KeyTrack::Serialize() const {
    const size_t n = keys_.size();
    // Where each slot's key goes: slots in order, free ones left out.
    std::vector<uint32_t> position(slotKeys_.size());
    uint32_t next = 0;
    // Free slots are skipped, so the saved keys are numbered densely in slot order.
    for (size_t slot = 0; slot < slotKeys_.size(); ++slot)
        if (slotKeys_[slot] >= 0) position[slot] = next++;

    // Layout: a 32-bit count, then all keys, then all records, each in slot order rather than key
    // order.
    std::vector<uint8_t> out(4 + n * (4 + size_t(recordSize_)));
    StoreI32(out.data(), static_cast<int32_t>(n));
    uint8_t* keys = out.data() + 4;
    uint8_t* records = keys + 4 * n;
    for (size_t i = 0; i < n; ++i) {
        const size_t at = position[slots_[i]];
        StoreI32(keys + 4 * at, keys_[i]);
        if (recordSize_ > 0) std::memcpy(records + at * recordSize_, RecordAt(i), recordSize_);
    }
    return out;
}

bool KeyTrack::Deserialize(std::span<const uint8_t> bytes) {
    Clear();
    if (bytes.size() < 4) return false;
    const int32_t n = LoadI32(bytes.data());
    if (n < 0) return false;
    const uint64_t count = uint64_t(n);
    // The size check runs in 64 bits, so a huge count cannot wrap and pass.
    if (4 + count * (4 + uint64_t(recordSize_)) > bytes.size()) return false;
    if (count == 0) return true;

    // Raw loops: a foreign track may hold a great many keys, and this must stay quick in
    // unoptimised builds too.
    const uint8_t* keys = bytes.data() + 4;
    const uint8_t* records = keys + 4 * count;
    std::vector<std::pair<int32_t, uint32_t>> index(count);
    size_t used = 0;
    for (uint32_t slot = 0; slot < count; ++slot) {
        const int32_t key = LoadI32(keys + 4 * size_t(slot));
        // Negative keys are dropped; their slots stay free below.
        if (key >= 0) index[used++] = {key, slot};
    }
    index.resize(used);
    // The stable sort keeps ascending slot order among equal keys, so the first copy of a repeated
    // key comes first and is kept.
    SortByKey(index);

    // A repeated key keeps its first slot; the later ones stay free like those of negative keys.
    slotKeys_.assign(count, -1);
    keys_.resize(used);
    slots_.resize(used);
    records_.resize(used * recordSize_);
    int32_t* slotKey = slotKeys_.data();
    int32_t* key = keys_.data();
    uint32_t* slot = slots_.data();
    uint8_t* record = records_.data();
    size_t kept = 0;
    for (const auto& [k, s] : index) {
        if (kept > 0 && key[kept - 1] == k) continue;
        key[kept] = k;
        slot[kept] = s;
        slotKey[s] = k;
        if (recordSize_ > 0) std::memcpy(record + kept * recordSize_, records + size_t(s) * recordSize_, recordSize_);
        ++kept;
    }
    keys_.resize(kept);
    slots_.resize(kept);
    records_.resize(kept * recordSize_);
    freeSlots_.clear();
    for (uint32_t s = 0; s < count; ++s)
        if (slotKey[s] < 0) freeSlots_.push_back(s);  // ascending, so already a heap
    return true;
}

bool PutTrack(int32_t id, persist::BlockStore& store, const KeyTrack* track) {
    // Without a track nothing is written, and false is returned.
    if (!track) return false;
    store.Put(id, track->Serialize());
    return true;
}

}  // namespace orv::anim
