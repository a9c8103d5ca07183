// scene/scene_context.cpp
#include "scene/scene_context.h"

namespace orv::scene {

const std::shared_ptr<const SceneContext>& DefaultSceneContext() {
    // A function-local static, built on the first call; every later caller gets the same shared
    // context.
    static const std::shared_ptr<const SceneContext> context = std::make_shared<const SceneContext>();
    return context;
}

}  // namespace orv::scene
