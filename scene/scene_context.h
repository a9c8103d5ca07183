// scene/scene_context.h
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "anim/animation_clock.h"
#include "scene/math.h"

namespace orv::scene {

class Scene;

// What the objects of one scene read from it while they compose their matrices, record keys and
// draw. The scene owns it and shares it with its objects (SceneObject::SetScene); a scene shown
// inside another has its own, so nothing is swapped while it draws.
struct SceneContext {
    double keysPerSecond = anim::kDefaultKeysPerSecond;  // key slots per second of scene time
    double time = 0.0;  // the scene clock's time: where edits write their keys
    // The active camera's local matrix for the frame being drawn; none without an active camera.
    // The scene publishes it once the camera has composed its matrix.
    std::optional<Matrix> activeCamera;
    // The scene that owns this context, for kinds that drive other items of their scene (the
    // aquarium); null for objects without a scene.
    Scene* owner = nullptr;
};

// The context of objects that belong to no scene: the default rate, time 0, no active camera.
const std::shared_ptr<const SceneContext>& DefaultSceneContext();

// Makes `camera` the active camera of `scene` for the lifetime of the guard, then puts the one
// before it back (a camera filming its output into a texture).
class ActiveCameraGuard {
public:
    ActiveCameraGuard(SceneContext& scene, const Matrix& camera)
        : scene_(scene), previous_(std::exchange(scene.activeCamera, camera)) {}
    ~ActiveCameraGuard() { scene_.activeCamera = previous_; }
    ActiveCameraGuard(const ActiveCameraGuard&) = delete;
    ActiveCameraGuard& operator=(const ActiveCameraGuard&) = delete;

private:
    SceneContext& scene_;
    std::optional<Matrix> previous_;
};

// When a pass draws: the scene time its objects evaluate their tracks at, and the frame's time
// that spins, velocities and texture animations integrate over. Nested passes get the same.
struct DrawTime {
    float scene = 0.0f;
    anim::FrameTime frame;
};

}  // namespace orv::scene
