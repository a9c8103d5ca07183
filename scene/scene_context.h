// scene/scene_context.h
#pragma once

#include <cstdint>

#include "scene/math.h"

namespace orv::scene {

// What objects read from the scene they belong to while they compose their matrices and record
// keys. A scene owns one and makes it current while it is edited or drawn; a scene shown inside
// another makes its own current for the moment.
struct SceneContext {
    double keysPerSecond = 6.0;         // key slots per second of scene time
    double time = 0.0;                  // the scene clock's time: where edits write their keys
    const Matrix* activeCamera = nullptr;  // the active camera's local matrix; null without one
};

// The current scene's context; a default one while no scene is current.
SceneContext& CurrentScene();
// Makes `context` current (null: the default one); returns the previous one, for restoring.
SceneContext* SetCurrentScene(SceneContext* context);

// Makes a context current for the lifetime of the guard.
class CurrentSceneGuard {
public:
    explicit CurrentSceneGuard(SceneContext& context) : previous_(SetCurrentScene(&context)) {}
    ~CurrentSceneGuard() { SetCurrentScene(previous_); }
    CurrentSceneGuard(const CurrentSceneGuard&) = delete;
    CurrentSceneGuard& operator=(const CurrentSceneGuard&) = delete;

private:
    SceneContext* previous_;
};

}  // namespace orv::scene
