// fuzz/key_track_fuzz.cpp
// Loads arbitrary bytes as a key track and as the track of an animated value. Input: one byte
// choosing the record size (1, 12, 16, 20 or 24), a 4-byte maxKey, then the serialized track.
// Whatever loads must serialize back to a form that loads to the same bytes, keep its keys
// ordered and unique through range edits, and evaluate the same with and without the cache.
#include <cstdint>
#include <cstdlib>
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
        // Range edits with ends taken from the input.
        const int32_t a = maxKey & 0x3f, b = (maxKey >> 8) & 0x3f, c = (maxKey >> 16) & 0x3f;
        KeyTrack copy = track;
        copy.InsertCopy(a, *RangeOfKeys(b, c));
        CheckConsistent(copy);
        copy.Move(b, *RangeOfKeys(a, c), &track);
        CheckConsistent(copy);
        CheckConsistent(track);
        copy.DeleteRange(*RangeOfKeys(c, a));
        CheckConsistent(copy);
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
