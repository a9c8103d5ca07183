// scene/camera_track.h
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "anim/key_track.h"

namespace orv::scene {

class Camera;

// The scene's camera switches: at each key index a 1-byte record naming the camera slot to
// switch to. The timeline's camera row paints it.
class CameraTrack {
public:
    // Writes `slot` at key index `key`; negative keys are ignored.
    void Paint(int32_t key, int8_t slot);
    // Removes the key at `key`.
    void Erase(int32_t key) { track_.Remove(key); }
    // The slot stored at `key`, as stored (it may name no camera); nullopt without a key.
    std::optional<int32_t> SlotAt(int32_t key) const;

    // The camera that is active at `time` seconds, starting from `active`: the camera named by
    // the key at trunc(time x keysPerSecond) when that slot holds a camera; camera 0 when there
    // is no key there; `active` unchanged when the key names a slot that is empty or outside
    // 0..19.
    int32_t ActiveCameraAt(double time, double keysPerSecond, int32_t active,
                           std::span<Camera* const> cameras) const;

    const anim::KeyTrack& track() const { return track_; }
    anim::KeyTrack& track() { return track_; }
    // The serialized key track; empty without keys.
    std::vector<uint8_t> Save() const;
    // Loads a serialized track; malformed bytes leave no keys and return false.
    bool Load(std::span<const uint8_t> bytes);

private:
    anim::KeyTrack track_{1};
};

// The next occupied camera slot after `active`, wrapping from 19 to 0; `active` when no other
// slot holds a camera.
int32_t NextCamera(int32_t active, std::span<Camera* const> cameras);

}  // namespace orv::scene
