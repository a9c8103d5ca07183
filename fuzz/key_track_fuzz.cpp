// fuzz/key_track_fuzz.cpp
// Loads arbitrary bytes as a key track and as the track of an animated value. Input: one byte
// choosing the record size (1, 12, 16, 20 or 24), a 4-byte maxKey, then the serialized track.
// Whatever loads must serialize back to a form that loads to the same bytes, edit its ranges
// as a plain ordered map does, and evaluate the same with and without the cache.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <span>
#include <vector>

#include "anim/animated_value.h"
#include "anim/key_track.h"
#include "persist/block_store.h"
#include "platform/little_endian.h"

using namespace orv::anim;
using orv::platform::LoadI32;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckConsistent(const KeyTrack& track) {
    const std::vector<int32_t> sorted = track.SortedKeys();
    Check(int32_t(sorted.size()) == track.size() && track.Keys().size() == sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        Check(sorted[i] >= 0 && track.Get(sorted[i]).has_value());
        if (i > 0) Check(sorted[i - 1] < sorted[i]);
    }
    const std::vector<uint8_t> bytes = track.Serialize();
    KeyTrack again(track.recordSize());
    Check(again.Deserialize(bytes) && again.Serialize() == bytes);
}

// The range edits written plainly over an ordered map, to compare the track against.
using Model = std::map<int32_t, std::vector<uint8_t>>;

Model ModelOf(const KeyTrack& track) {
    Model model;
    for (int32_t key : track.SortedKeys()) {
        const auto record = *track.Get(key);
        model[key].assign(record.begin(), record.end());
    }
    return model;
}

void ModelClear(Model& m, KeyRange r) { m.erase(m.lower_bound(r.first), m.upper_bound(r.last)); }

void ModelShift(Model& m, int64_t from, int64_t by) {
    Model out;
    for (auto& [key, record] : m) out[int32_t(key >= from ? key + by : key)] = std::move(record);
    m = std::move(out);
}

void ModelDelete(Model& m, KeyRange r) {
    ModelClear(m, r);
    ModelShift(m, int64_t(r.last) + 1, -r.span());
}

bool ModelInsert(Model& m, int32_t d, KeyRange r, const Model& src, bool self) {
    if (self && r.first < d && d < r.last) return false;
    if (int64_t(d) + r.span() - 1 > kMaxKey) return false;
    if (!m.empty() && m.rbegin()->first >= d && m.rbegin()->first + r.span() > kMaxKey) return false;
    Model copies;
    for (auto it = src.lower_bound(r.first); it != src.end() && it->first <= r.last; ++it)
        copies[int32_t(int64_t(d) + it->first - r.first)] = it->second;
    ModelShift(m, d, r.span());
    m.merge(copies);
    return true;
}

bool ModelMove(Model& m, int32_t d, KeyRange r, Model* src) {
    const bool self = src == nullptr;
    if (self && r.first < d && d <= r.last) return false;
    const Model source = self ? m : *src;
    if (!ModelInsert(m, d, r, source, self)) return false;
    KeyRange moved = r;
    if (self && d <= r.first) {
        moved.first = int32_t(std::min<int64_t>(r.first + r.span(), kMaxKey));
        moved.last = int32_t(std::min<int64_t>(r.last + r.span(), kMaxKey));
    }
    ModelDelete(self ? m : *src, moved);
    return true;
}

// Every range edit on copies of `track`, against the model.
void CheckEdits(const KeyTrack& track, int32_t params) {
    int32_t a = params & 0xff;
    const int32_t b = (params >> 8) & 0xff, c = (params >> 16) & 0xff;
    if (params & (1 << 24)) a = kMaxKey - a;  // near the top, where shifts must be refused
    const KeyRange bc = *RangeOfKeys(b, c), ca = *RangeOfKeys(c, a);
    const Model original = ModelOf(track);

    KeyTrack t = track;
    Model m = original;
    Check(t.InsertCopy(a, bc) == ModelInsert(m, a, bc, m, true));
    Check(ModelOf(t) == m);
    CheckConsistent(t);

    t = track;
    m = original;
    Check(t.Move(a, bc) == ModelMove(m, a, bc, nullptr));
    Check(ModelOf(t) == m);
    CheckConsistent(t);

    KeyTrack other = track;
    Model otherModel = original;
    other.DeleteRange(ca);
    ModelDelete(otherModel, ca);
    Check(ModelOf(other) == otherModel);
    Check(t.Move(b, bc, &other) == ModelMove(m, b, bc, &otherModel));
    Check(ModelOf(t) == m && ModelOf(other) == otherModel);
    CheckConsistent(t);
    CheckConsistent(other);

    t.ClearRange(ca);
    ModelClear(m, ca);
    Check(ModelOf(t) == m);
}

ValueKind KindOf(uint32_t recordSize) {
    switch (recordSize) {
        case 16: return ValueKind::Vector2;
        case 20: return ValueKind::Vector3;
        case 24: return ValueKind::Color;
        default: return ValueKind::Step;
    }
}

// Evaluates at a few positions, each against a value that has never been evaluated.
void CheckEvaluation(AnimatedValue& value, const std::vector<uint8_t>& saved, int32_t seed) {
    const double positions[] = {-1.0, 0.0, 0.5 * seed, double(seed), double(seed) + 0.25, 1e9, 3.0, double(seed) - 1};
    for (double kt : positions) {
        AnimatedValue fresh = value.kind() == ValueKind::Step ? AnimatedValue::Step(value.recordSize())
                                                               : AnimatedValue(value.kind());
        fresh.Load(saved);
        const bool defined = fresh.Evaluate(kt);
        Check(value.Evaluate(kt) == defined);
        Check(std::equal(value.record().begin(), value.record().end(), fresh.record().begin(), fresh.record().end()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    static constexpr uint32_t kSizes[] = {1, 12, 16, 20, 24};
    const uint32_t recordSize = kSizes[data[0] % 5];
    const int32_t maxKey = LoadI32(data + 1);
    const std::span<const uint8_t> bytes(data + 5, size - 5);

    KeyTrack track(recordSize);
    if (track.Deserialize(bytes)) {
        CheckConsistent(track);
        CheckEdits(track, maxKey);  // range ends taken from the input
    } else {
        Check(track.empty());
    }

    // The same bytes as the track of a saved value.
    orv::persist::BlockStore store;
    uint8_t maxKeyBytes[4];
    orv::platform::StoreI32(maxKeyBytes, maxKey);
    store.Put(kMaxKeyBlockId, maxKeyBytes);
    store.Put(kTrackBlockId, bytes);
    const std::vector<uint8_t> saved = store.Serialize();
    const ValueKind kind = KindOf(recordSize);
    AnimatedValue value = kind == ValueKind::Step ? AnimatedValue::Step(recordSize) : AnimatedValue(kind);
    if (value.Load(saved)) {
        CheckEvaluation(value, saved, maxKey & 0xffff);
        const std::vector<uint8_t> again = value.Save();
        AnimatedValue reloaded = kind == ValueKind::Step ? AnimatedValue::Step(recordSize) : AnimatedValue(kind);
        Check(reloaded.Load(again) && reloaded.Save() == again);
    } else {
        Check(!value.hasTrack());
    }
    // Arbitrary bytes as a whole saved value.
    value.Load(std::span<const uint8_t>(data, size));
    value.Evaluate(double(maxKey));
    return 0;
}
