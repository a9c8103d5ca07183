// anim/key_track.cpp
#include "anim/key_track.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/little_endian.h"

namespace orv::anim {

using platform::LoadI32;
using platform::StoreI32;

std::optional<KeyRange> RangeOfKeys(double a, double b) {
    if (std::isnan(a)) return std::nullopt;
    if (!(b >= 0)) b = a;
    const double first = std::max(std::floor(std::min(a, b)), 0.0);
    const double last = std::min(std::floor(std::max(a, b)), double(kMaxKey));
    if (last < 0 || first > double(kMaxKey)) return std::nullopt;
    return KeyRange{static_cast<int32_t>(first), static_cast<int32_t>(last)};
}

KeyTrack::KeyTrack(uint32_t recordSize) : recordSize_(recordSize) { Clear(); }

void KeyTrack::Clear() {
    slotKeys_.assign(1, -1);
    records_.assign(recordSize_, 0);
    index_.clear();
    freeSlots_ = {0};
}

std::vector<KeyTrack::Entry>::const_iterator KeyTrack::LowerBound(int64_t key) const {
    return std::lower_bound(index_.begin(), index_.end(), key,
                            [](const Entry& e, int64_t k) { return e.key < k; });
}

std::vector<KeyTrack::Entry>::iterator KeyTrack::LowerBound(int64_t key) {
    return std::lower_bound(index_.begin(), index_.end(), key,
                            [](const Entry& e, int64_t k) { return e.key < k; });
}

const KeyTrack::Entry* KeyTrack::Find(int32_t key) const {
    if (key < 0) return nullptr;
    const auto it = LowerBound(key);
    return it != index_.end() && it->key == key ? &*it : nullptr;
}

void KeyTrack::CopyRecord(uint32_t slot, std::span<const uint8_t> record) {
    uint8_t* out = RecordAt(slot);
    const size_t n = std::min<size_t>(record.size(), recordSize_);
    if (n > 0) std::memcpy(out, record.data(), n);
    std::fill(out + n, out + recordSize_, uint8_t{0});
}

uint32_t KeyTrack::TakeSlot(int32_t key) {
    uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
    } else {
        slot = static_cast<uint32_t>(slotKeys_.size());
        slotKeys_.push_back(-1);
        records_.resize(records_.size() + recordSize_);
    }
    slotKeys_[slot] = key;
    return slot;
}

int32_t KeyTrack::Set(int32_t key, std::span<const uint8_t> record) {
    if (key < 0) return -1;
    auto it = LowerBound(key);
    if (it != index_.end() && it->key == key) {
        CopyRecord(it->slot, record);
        return static_cast<int32_t>(it->slot);
    }
    const size_t at = size_t(it - index_.begin());
    const uint32_t slot = TakeSlot(key);
    CopyRecord(slot, record);
    index_.insert(index_.begin() + long(at), Entry{key, slot});
    return static_cast<int32_t>(slot);
}

std::optional<std::span<const uint8_t>> KeyTrack::Get(int32_t key) const {
    const Entry* e = Find(key);
    if (!e) return std::nullopt;
    return std::span<const uint8_t>(RecordAt(e->slot), recordSize_);
}

void KeyTrack::Erase(std::vector<Entry>::iterator begin, std::vector<Entry>::iterator end) {
    for (auto it = begin; it != end; ++it) {
        slotKeys_[it->slot] = -1;
        freeSlots_.insert(it->slot);
    }
    index_.erase(begin, end);
}

bool KeyTrack::Remove(int32_t key) {
    if (key < 0) return false;
    const auto it = LowerBound(key);
    if (it == index_.end() || it->key != key) return false;
    Erase(it, it + 1);
    return true;
}

std::optional<int32_t> KeyTrack::AtOrAfter(int64_t key) const {
    const auto it = LowerBound(key);
    if (it == index_.end()) return std::nullopt;
    return it->key;
}

std::optional<int32_t> KeyTrack::NextAfter(int64_t key) const { return AtOrAfter(key + 1); }

std::optional<int32_t> KeyTrack::PrevBefore(int64_t key) const {
    const auto it = LowerBound(key);
    if (it == index_.begin()) return std::nullopt;
    return std::prev(it)->key;
}

std::optional<int32_t> KeyTrack::AtOrBefore(int64_t key) const { return PrevBefore(key + 1); }

std::optional<int32_t> KeyTrack::Highest() const {
    if (index_.empty()) return std::nullopt;
    return index_.back().key;
}

std::vector<int32_t> KeyTrack::Keys() const {
    std::vector<int32_t> keys;
    keys.reserve(index_.size());
    for (int32_t key : slotKeys_)
        if (key >= 0) keys.push_back(key);
    return keys;
}

std::vector<int32_t> KeyTrack::SortedKeys() const {
    std::vector<int32_t> keys;
    keys.reserve(index_.size());
    for (const Entry& e : index_) keys.push_back(e.key);
    return keys;
}

void KeyTrack::Shift(int64_t from, int64_t by) {
    for (auto it = LowerBound(from); it != index_.end(); ++it) {
        it->key = static_cast<int32_t>(it->key + by);
        slotKeys_[it->slot] = it->key;
    }
}

void KeyTrack::ClearRange(KeyRange range) {
    Erase(LowerBound(range.first), LowerBound(int64_t(range.last) + 1));
}

void KeyTrack::DeleteRange(KeyRange range) {
    ClearRange(range);
    Shift(int64_t(range.last) + 1, -range.span());
}

bool KeyTrack::InsertCopy(int32_t destination, KeyRange source, const KeyTrack* from) {
    const KeyTrack& src = from ? *from : *this;
    if (destination < 0 || src.recordSize_ != recordSize_) return false;
    if (&src == this && source.first < destination && destination < source.last) return false;
    const int64_t span = source.span();
    const std::optional<int32_t> highest = Highest();
    if (int64_t(destination) + span - 1 > kMaxKey) return false;
    if (highest && *highest >= destination && *highest + span > kMaxKey) return false;

    // Take the copies before the gap opens: with this track as the source, the gap may move
    // part or all of the range.
    std::vector<int32_t> keys;
    std::vector<uint8_t> records;
    const auto end = src.LowerBound(int64_t(source.last) + 1);
    for (auto it = src.LowerBound(source.first); it != end; ++it) {
        keys.push_back(static_cast<int32_t>(int64_t(destination) + it->key - source.first));
        const uint8_t* record = src.RecordAt(it->slot);
        records.insert(records.end(), record, record + recordSize_);
    }

    Shift(destination, span);

    // The copies fill the gap, which lies between the keys below `destination` and the shifted
    // ones, so they enter the index as one ordered run.
    std::vector<Entry> added;
    added.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const uint32_t slot = TakeSlot(keys[i]);
        CopyRecord(slot, {records.data() + i * recordSize_, recordSize_});
        added.push_back({keys[i], slot});
    }
    index_.insert(LowerBound(destination), added.begin(), added.end());
    return true;
}

bool KeyTrack::Move(int32_t destination, KeyRange source, KeyTrack* from) {
    KeyTrack& src = from ? *from : *this;
    const bool self = &src == this;
    if (self && source.first < destination && destination <= source.last) return false;
    if (!InsertCopy(destination, source, from)) return false;
    KeyRange moved = source;
    if (self && destination <= source.first) {
        // The gap opened below the range and carried it up.
        const int64_t span = source.span();
        moved.first = static_cast<int32_t>(std::min<int64_t>(source.first + span, kMaxKey));
        moved.last = static_cast<int32_t>(std::min<int64_t>(source.last + span, kMaxKey));
    }
    src.DeleteRange(moved);
    return true;
}

std::vector<uint8_t> KeyTrack::Serialize() const {
    const size_t n = index_.size();
    std::vector<uint8_t> out(4 + n * (4 + size_t(recordSize_)));
    StoreI32(out.data(), static_cast<int32_t>(n));
    uint8_t* key = out.data() + 4;
    uint8_t* record = key + 4 * n;
    for (size_t slot = 0; slot < slotKeys_.size(); ++slot) {
        if (slotKeys_[slot] < 0) continue;
        StoreI32(key, slotKeys_[slot]);
        key += 4;
        if (recordSize_ > 0) std::memcpy(record, RecordAt(uint32_t(slot)), recordSize_);
        record += recordSize_;
    }
    return out;
}

bool KeyTrack::Deserialize(std::span<const uint8_t> bytes) {
    Clear();
    if (bytes.size() < 4) return false;
    const int32_t n = LoadI32(bytes.data());
    if (n < 0) return false;
    const uint64_t count = uint64_t(n);
    if (4 + count * (4 + uint64_t(recordSize_)) > bytes.size()) return false;
    if (count == 0) return true;

    const uint8_t* keys = bytes.data() + 4;
    const uint8_t* records = keys + 4 * count;
    slotKeys_.resize(count);
    records_.assign(records, records + count * recordSize_);
    freeSlots_.clear();
    index_.reserve(count);
    for (uint32_t slot = 0; slot < count; ++slot) {
        const int32_t key = LoadI32(keys + 4 * size_t(slot));
        slotKeys_[slot] = key;
        if (key >= 0) index_.push_back({key, slot});
    }
    std::sort(index_.begin(), index_.end(),
              [](const Entry& x, const Entry& y) { return x.key != y.key ? x.key < y.key : x.slot < y.slot; });
    // A repeated key keeps its first slot; the later ones become free like those of negative keys.
    const auto unique = std::unique(index_.begin(), index_.end(),
                                    [](const Entry& x, const Entry& y) { return x.key == y.key; });
    index_.erase(unique, index_.end());
    std::vector<bool> used(count);
    for (const Entry& e : index_) used[e.slot] = true;
    for (uint32_t slot = 0; slot < count; ++slot) {
        if (used[slot]) continue;
        slotKeys_[slot] = -1;
        freeSlots_.insert(freeSlots_.end(), slot);
    }
    return true;
}

bool PutTrack(int32_t id, persist::BlockStore& store, const KeyTrack* track) {
    if (!track) return false;
    store.Put(id, track->Serialize());
    return true;
}

}  // namespace orv::anim
