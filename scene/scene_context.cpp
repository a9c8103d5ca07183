// scene/scene_context.cpp
#include "scene/scene_context.h"

namespace orv::scene {
namespace {

SceneContext& DefaultContext() {
    static SceneContext context;
    return context;
}

SceneContext* current = nullptr;

}  // namespace

SceneContext& CurrentScene() { return current ? *current : DefaultContext(); }

SceneContext* SetCurrentScene(SceneContext* context) {
    SceneContext* previous = current;
    current = context;
    return previous;
}

}  // namespace orv::scene
