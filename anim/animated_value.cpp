// anim/animated_value.cpp
#include "anim/animated_value.h"

#include <algorithm>
#include <cmath>

#define GLM_ENABLE_EXPERIMENTAL  // the spline functions live among the extensions
#include <glm/gtx/spline.hpp>

#include "persist/block_store.h"
#include "platform/little_endian.h"

namespace orv::anim {
namespace {

using platform::LoadF32;
using platform::LoadI32;
using platform::StoreF32;
using platform::StoreI32;

// A record is the 8-byte key header plus 4 bytes per float: Vector3 gives 8 + 12 = 20, Vector2 16
// and Color 24. A step value made here gets the bare header; a larger step record needs
// Step(recordSize).
uint32_t RecordSizeOf(ValueKind kind) {
    switch (kind) {
        case ValueKind::Vector3: return kKeyHeaderSize + 3 * 4;
        case ValueKind::Vector2: return kKeyHeaderSize + 2 * 4;
        case ValueKind::Color: return kKeyHeaderSize + 4 * 4;
        case ValueKind::Step: break;
    }
    return kKeyHeaderSize;
}

int ComponentsOf(ValueKind kind) {
    // The component count comes back out of the record size, e.g. Color (24 - 8) / 4 = 4. Step
    // gives 0, so SetKey with a vector writes only the header and PayloadOf reads nothing.
    return kind == ValueKind::Step ? 0 : int(RecordSizeOf(kind) - kKeyHeaderSize) / 4;
}

// A key position as the neighbour search takes it: NaN reads as 0, the rest is kept within reach
// of the 32-bit key indices, and a position within 1e-4 of a key is that key, as for the key
// index of an edit: a time reached by whole key steps (6 x 1/3 s) lies on its key, not just
// below it.
double Tame(double kt) {
    if (std::isnan(kt)) return 0.0;
    // The clamp keeps the cast to int64_t below in range, and covers every 32-bit key index.
    kt = std::clamp(kt, -4294967296.0, 4294967296.0);
    const double whole = double(static_cast<int64_t>(kt));  // toward zero
    const double fraction = kt - whole;
    // Example: 6 x (1/3) may come out as 1.99995, so whole is 1 and the fraction 0.99995 exceeds 1
    // - 1e-4; the next line then gives 2.
    if (std::abs(fraction) < 1e-4) return whole;
    if (fraction > 1 - 1e-4) return whole + 1;
    // Truncation toward zero leaves a negative fraction for negative positions, hence this
    // mirrored case: -2.99995 gives whole -2 and fraction -0.99995, which returns -3.
    if (fraction < -(1 - 1e-4)) return whole - 1;
    return kt;
}

// A single key index named by a real, as the range edits take their destination.
std::optional<int32_t> KeyOf(double x) {
    // RangeOfKeys(x, x) floors x, so 2.7 names key 2. A NaN or negative x yields no range and so
    // no key.
    const std::optional<KeyRange> range = RangeOfKeys(x, x);
    if (!range) return std::nullopt;
    return range->first;
}

// One listener shared by every AnimatedValue, created on first use; SetKeyListener replaces it.
AnimatedValue::KeyListener& Listener() {
    static AnimatedValue::KeyListener listener;
    return listener;
}

}  // namespace

glm::vec4 CatmullRom(const glm::vec4& p0, const glm::vec4& p1, const glm::vec4& p2, const glm::vec4& p3,
                     float s) {
    return glm::catmullRom(p0, p1, p2, p3, s);
}

AnimatedValue::AnimatedValue(ValueKind kind, uint32_t recordSize) : kind_(kind), recordSize_(recordSize) {
    if (kind == ValueKind::Color) value_ = glm::vec4(1.0f);
}

AnimatedValue::AnimatedValue(ValueKind kind) : AnimatedValue(kind, RecordSizeOf(kind)) {}

// The cached neighbours, payloads and maxKey_ are copied along with a deep copy of the track, so
// the copy evaluates as the original did without searching again.
AnimatedValue::AnimatedValue(const AnimatedValue& other)
    : lastEval_(other.lastEval_), near_(other.near_), maxKey_(other.maxKey_), beforeStart_(other.beforeStart_),
      pastEnd_(other.pastEnd_), changed_(other.changed_), defined_(other.defined_), kind_(other.kind_),
      p0_(other.p0_), p1_(other.p1_), p2_(other.p2_), p3_(other.p3_), value_(other.value_),
      store_(other.store_ ? std::make_unique<KeyTrack>(*other.store_) : nullptr), shown_(other.shown_),
      recordSize_(other.recordSize_) {}

AnimatedValue& AnimatedValue::operator=(const AnimatedValue& other) {
    // Builds a full copy first and move-assigns it, so the track is cloned before the old one is
    // released; self-assignment does nothing.
    if (this != &other) *this = AnimatedValue(other);
    return *this;
}

AnimatedValue AnimatedValue::Step(uint32_t recordSize) {
    // Raising the size to the header keeps the two header writes in SetKey inside the record:
    // Step(4) gives 8-byte records.
    return AnimatedValue(ValueKind::Step, std::max(recordSize, kKeyHeaderSize));
}

void AnimatedValue::SetKeyListener(KeyListener listener) { Listener() = std::move(listener); }

void AnimatedValue::SetKey(int32_t key, const glm::vec4& v) {
    // At most 4 components of 4 bytes each are ever written, so 16 bytes suffice.
    uint8_t payload[16];
    const int n = ComponentsOf(kind_);
    for (int i = 0; i < n; ++i) StoreF32(payload + 4 * i, v[i]);
    SetKey(key, std::span<const uint8_t>(payload, size_t(4 * n)));
}

void AnimatedValue::SetKey(int32_t key, std::span<const uint8_t> payload, int32_t keyKind, int32_t keyParameter) {
    if (key < 0) return;
    std::vector<uint8_t> record(recordSize_);
    // A whole record is copied from byte 0, and its first 8 bytes are then overwritten by the
    // header writes below; every other payload starts after the header.
    const size_t offset = keyKind == kWholeRecordKeyKind ? 0 : kKeyHeaderSize;
    // The payload is cut to what fits, and the vector's zero initialisation pads a short one.
    // Example: a 20-byte record at offset 8 takes min(16, 12) = 12 bytes of a 16-byte payload.
    const size_t n = std::min(payload.size(), record.size() - offset);
    std::copy_n(payload.begin(), n, record.begin() + long(offset));
    // The header is written after the copy, so keyKind and keyParameter always win over the same
    // bytes of a whole record.
    StoreI32(record.data(), keyKind);
    StoreI32(record.data() + 4, keyParameter);
    // The track is created only by the first key, with this value's record size.
    if (!store_) store_ = std::make_unique<KeyTrack>(recordSize_);
    store_->Set(key, record);
    // Raising maxKey_ lets Refresh search past the previous last key; changed_ forces the next
    // Evaluate to search even at the same position.
    maxKey_ = std::max(maxKey_, key);
    changed_ = true;
    // The listener runs after the write, so it sees the new key in the track.
    if (Listener()) Listener()(*this, key);
}

std::span<const uint8_t> AnimatedValue::record() const {
    if (!defined_ || !store_) return {};
    // k1 comes from the last evaluation; a key removed since then yields an empty span.
    return store_->Get(near_.k1).value_or(std::span<const uint8_t>());
}

std::span<const uint8_t> AnimatedValue::payload() const {
    const std::span<const uint8_t> whole = record();
    // An empty or header-only record gives an empty payload.
    if (whole.size() < kKeyHeaderSize) return {};
    return whole.subspan(kKeyHeaderSize);
}

glm::vec4 AnimatedValue::PayloadOf(std::span<const uint8_t> record) const {
    glm::vec4 v(0.0f);
    const int n = ComponentsOf(kind_);
    // A record too short for the kind, including the empty span of an absent neighbour, gives the
    // zero vector.
    if (record.size() < kKeyHeaderSize + 4 * size_t(n)) return v;
    for (int i = 0; i < n; ++i) v[i] = LoadF32(record.data() + kKeyHeaderSize + 4 * i);
    return v;
}

int AnimatedValue::FindNeighbours(double kt) {
    changed_ = false;
    // The cache is reset before searching, so a value without keys ends with all neighbours at -1
    // and Evaluate reports it undefined.
    near_ = {};
    beforeStart_ = -1;
    if (!store_) return 5;
    // Tame has already snapped positions near a key onto it, so truncation picks the right key at
    // or before kt.
    auto around = store_->Around(static_cast<int64_t>(kt));  // toward zero
    int result = 1;
    if (around[1].key < 0) {
        // No key at or before kt and none after it means the track is empty.
        if (around[2].key < 0) return 5;
        // Before the first key all four neighbours are that key, so the value holds constant at
        // it. beforeStart_ keeps that key so that Refresh skips further searches until the
        // position reaches it.
        around.fill(around[2]);  // before the first key: it holds
        beforeStart_ = around[2].key;
        result = 2;
    } else {
        // At either end the missing neighbours repeat the nearest one. Past the last key k2 equals
        // k1, so Evaluate takes p1 directly, and k3 falls back to k2.
        if (around[0].key < 0) around[0] = around[1];
        if (around[2].key < 0) around[2] = around[1];
        if (around[3].key < 0) around[3] = around[2];
    }
    near_ = {around[0].key, around[1].key, around[2].key, around[3].key};
    // Step values are read whole through record(), so only interpolated kinds decode payloads.
    if (kind_ != ValueKind::Step) {
        p0_ = PayloadOf(around[0].record);
        p1_ = PayloadOf(around[1].record);
        p2_ = PayloadOf(around[2].record);
        p3_ = PayloadOf(around[3].record);
    }
    return result;
}

bool AnimatedValue::Refresh(double kt) {
    bool searched = false;
    // A position past maxKey_ is searched once, after which pastEnd_ lets later positions beyond
    // it reuse the cached last key; a key edit always searches.
    if ((kt > maxKey_ && !pastEnd_) || changed_) {
        FindNeighbours(kt);
        pastEnd_ = true;
        searched = true;
    }
    // Returning below maxKey_ re-arms the past-end search.
    if (kt < maxKey_) pastEnd_ = false;
    // Once the position passes the first key, the before-start hold ends and the interval test
    // below applies.
    if (kt > beforeStart_) beforeStart_ = -1;
    // Reaching k2 also leaves the interval: there k2 becomes the key at or before the position,
    // which is what a step value yields.
    const bool outside = kt < near_.k1 || kt > near_.k2 || (kt == near_.k2 && near_.k2 != near_.k1);
    // Searches only within the keys and outside the before-start hold; before the first key or
    // past maxKey_ the cached neighbours stay.
    if (outside && kt <= maxKey_ && beforeStart_ == -1) {
        FindNeighbours(kt);
        searched = true;
    }
    if (searched) shown_ = near_;
    return searched;
}

bool AnimatedValue::Evaluate(double kt) {
    // Without keys there is never a value: only Load removes the keys, and it clears defined_.
    kt = Tame(kt);
    // An unchanged position with unchanged keys returns the cached result without any work.
    if (kt != lastEval_ || changed_) {
        Refresh(kt);
        // A step value still records its neighbours here, which record() then reads.
        defined_ = near_.k1 >= 0;
        if (defined_ && kind_ != ValueKind::Step) {
            if (near_.k1 != near_.k2) {
                // s is the fraction of the way from k1 to k2. Example: k1 = 6, k2 = 12, kt = 9
                // gives s = 1 - 3/6 = 0.5.
                const float s = float(1.0 - (near_.k2 - kt) / (double(near_.k2) - near_.k1));
                value_ = kind_ == ValueKind::Color ? p1_ + s * (p2_ - p1_) : CatmullRom(p0_, p1_, p2_, p3_, s);
            } else {
                // A single key, or a position on or past the last key, yields that key's payload
                // unchanged.
                value_ = p1_;
            }
        }
        lastEval_ = kt;
    }
    return defined_;
}

void AnimatedValue::ForgetEvaluation() {
    // changed_ guarantees the search even if the next position equals -1.
    lastEval_ = -1;
    changed_ = true;
}

void AnimatedValue::KeysChanged() {
    changed_ = true;
    // Moves and copies can place keys above maxKey_; raising it to the highest key keeps them
    // within the search's reach, while deletions never lower it.
    if (store_) maxKey_ = std::max(maxKey_, store_->Highest().value_or(0));
}

template <class Edit>
void AnimatedValue::EditBoth(AnimatedValue* linked, Edit edit) {
    // A link to this value itself is dropped, so one track is never edited twice.
    for (AnimatedValue* v : {this, linked == this ? nullptr : linked}) {
        if (!v || !v->store_) continue;
        edit(*v->store_);
        v->KeysChanged();
    }
}

void AnimatedValue::ClearSelected(double a, double b, AnimatedValue* linked) {
    // Clearing removes the keys in the range and leaves later keys where they are.
    if (const std::optional<KeyRange> range = RangeOfKeys(a, b))
        EditBoth(linked, [&](KeyTrack& track) { track.ClearRange(*range); });
}

void AnimatedValue::DeleteKeys(double a, double b, AnimatedValue* linked) {
    // Deleting also shifts every later key down by the range's span, closing the gap.
    if (const std::optional<KeyRange> range = RangeOfKeys(a, b))
        EditBoth(linked, [&](KeyTrack& track) { track.DeleteRange(*range); });
}

void AnimatedValue::ClearAllKeys(AnimatedValue* linked) {
    // 0..kMaxKey covers every key a track can hold, since negative keys are never stored.
    EditBoth(linked, [](KeyTrack& track) { track.ClearRange({0, kMaxKey}); });
}

bool AnimatedValue::Transfer(int32_t destination, KeyRange range, AnimatedValue* from, bool move) {
    // A value without its own track cannot receive keys, and a source of another kind or record
    // size is refused.
    if (!store_ || (from && !SameShape(*from))) return false;
    // An empty track of this record size serves as the source when `from` has no keys; the copy
    // then only opens a gap, shifting keys at or after the destination up by the range's span.
    KeyTrack none(recordSize_);
    // Null tells KeyTrack that source and destination are the same track, which selects its
    // overlap rules.
    KeyTrack* source = from == this ? nullptr : (from && from->store_ ? from->store_.get() : &none);
    const bool done = move ? store_->Move(destination, range, source) : store_->InsertCopy(destination, range, source);
    if (!done) return false;
    KeysChanged();
    // A move also removes keys from the source, so that value must search again too.
    if (move && from && from != this) from->KeysChanged();
    return true;
}

bool AnimatedValue::InsertKeys(double destination, double b, double c, const AnimatedValue& source,
                               AnimatedValue* linked, const AnimatedValue* sourceLinked) {
    const std::optional<KeyRange> range = RangeOfKeys(b, c);
    const std::optional<int32_t> at = KeyOf(destination);
    if (!SameShape(source) || !range || !at) return false;
    // A copy leaves its sources alone.
    bool done = Transfer(*at, *range, const_cast<AnimatedValue*>(&source), false);
    if (linked && linked != this)
        done = linked->Transfer(*at, *range, const_cast<AnimatedValue*>(sourceLinked), false) || done;
    return done;
}

bool AnimatedValue::MoveKeys(double destination, double b, double c, AnimatedValue& source, AnimatedValue* linked,
                             AnimatedValue* sourceLinked) {
    const std::optional<KeyRange> range = RangeOfKeys(b, c);
    const std::optional<int32_t> at = KeyOf(destination);
    if (!SameShape(source) || !range || !at) return false;
    bool done = Transfer(*at, *range, &source, true);
    if (linked && linked != this) done = linked->Transfer(*at, *range, sourceLinked, true) || done;
    return done;
}

std::vector<uint8_t> AnimatedValue::Save() const {
    // Block 0 holds maxKey_ as 4 little-endian bytes; PutTrack writes the track block only when
    // there is a track, so a value without keys saves maxKey alone.
    persist::BlockStore store;
    uint8_t maxKey[4];
    StoreI32(maxKey, maxKey_);
    store.Put(kMaxKeyBlockId, maxKey);
    PutTrack(kTrackBlockId, store, track());
    return store.Serialize();
}

bool AnimatedValue::Load(std::span<const uint8_t> bytes) {
    persist::BlockStore store;
    // A failed parse is remembered, but the blocks are still read, and the value is reset either
    // way.
    bool ok = store.Deserialize(bytes) == persist::LoadError::None;
    maxKey_ = 0;
    if (const auto block = store.Get(kMaxKeyBlockId); block && block->size() >= 4)
        maxKey_ = std::max(LoadI32(block->data()), 0);
    // The old keys are dropped first, so a missing track block leaves the value without keys.
    store_.reset();
    if (const auto block = store.Get(kTrackBlockId)) {
        store_ = std::make_unique<KeyTrack>(recordSize_);
        if (!store_->Deserialize(*block)) {
            store_.reset();
            ok = false;
        }
    }
    // Every cached search result is cleared, so the next Evaluate searches from scratch against
    // the loaded keys.
    near_ = shown_ = {};
    lastEval_ = -1;
    pastEnd_ = false;
    beforeStart_ = -1;
    defined_ = false;
    // Raises maxKey_ to the highest loaded key and marks the keys changed.
    KeysChanged();
    return ok;
}

}  // namespace orv::anim
