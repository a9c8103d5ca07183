// scene/camera_track.cpp
#include "scene/camera_track.h"

#include "anim/animation_clock.h"
#include "scene/camera.h"

namespace orv::scene {

namespace {

// A slot counts as occupied only when it is within 0..kCameraSlots-1, inside the span and holds a
// non-null camera, so a span shorter than the slot count is handled.
bool Occupied(int64_t slot, std::span<Camera* const> cameras) {
    return slot >= 0 && slot < kCameraSlots && slot < int64_t(cameras.size()) && cameras[size_t(slot)];
}

}  // namespace

void CameraTrack::Paint(int32_t key, int8_t slot) {
    // The slot is stored as its byte pattern, so -1 is kept as 0xFF and SlotAt turns it back into
    // -1 through int8_t.
    const uint8_t record = uint8_t(slot);
    track_.Set(key, std::span<const uint8_t>(&record, 1));
}

std::optional<int32_t> CameraTrack::SlotAt(int32_t key) const {
    const auto record = track_.Get(key);
    if (!record || record->empty()) return std::nullopt;
    // An empty record reads as no key, the same as a missing one.
    return int32_t(int8_t((*record)[0]));
}

int32_t CameraTrack::ActiveCameraAt(double time, double keysPerSecond, int32_t active,
                                    std::span<Camera* const> cameras) const {
    const auto slot = SlotAt(anim::KeyIndexAt(keysPerSecond, time));
    // With no key at this index, the result falls back to slot 0 only when slot 0 holds a camera;
    // otherwise `active` is kept.
    if (!slot) return Occupied(0, cameras) ? 0 : active;
    return Occupied(*slot, cameras) ? *slot : active;
}

std::vector<uint8_t> CameraTrack::Save() const {
    if (track_.empty()) return {};
    return track_.Serialize();
}

bool CameraTrack::Load(std::span<const uint8_t> bytes) {
    if (track_.Deserialize(bytes)) return true;
    track_.Clear();
    return false;
}

int32_t NextCamera(int32_t active, std::span<Camera* const> cameras) {
    for (int32_t step = 1; step <= kCameraSlots; ++step) {
        // The double modulo keeps a negative `active` in range: active 19 with step 1 gives 0, and
        // active -1 with step 1 also gives 0.
        const int32_t slot = ((active + step) % kCameraSlots + kCameraSlots) % kCameraSlots;
        if (Occupied(slot, cameras)) return slot;
    }
    return active;
}

}  // namespace orv::scene
