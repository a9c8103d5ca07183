// scene/scene_host.h
#pragma once

#include <string_view>

#include "anim/animation_clock.h"
#include "scene/scene_context.h"

namespace orv::scene {

class Frame;
class Scene;

// What a scene shown as an object needs of the program drawing it: the scenes of the project it
// may show and a nested draw of one. The renderer installs it on its object drawer for the
// frames it draws; without one a link shows nothing.
class SceneHost {
public:
    virtual ~SceneHost() = default;

    // The scene named `name` (case ignored) that a link in the scene of `from` may show: never
    // that scene itself nor one whose drawing is under way. Null when there is none.
    virtual Scene* FindScene(std::string_view name, const SceneContext& from) = 0;
    // Draws the objects of `scene` at the world transform in force, at `sceneTime` of its own and
    // `frame` for what integrates over time, then gives the drawing scene back its lights and
    // materials. False when nothing was drawn (nested too deep).
    virtual bool DrawHosted(Scene& scene, double sceneTime, const anim::FrameTime& frame) = 0;
    // In the editor's normal view of the scene it shows (not a hosted one, not a mirror) with
    // object boxes on: draws `owner`'s mesh in wireframe, unculled and untextured, and puts the
    // states back. Nothing otherwise.
    virtual void DrawSettingsBox(Frame& owner, const anim::FrameTime& frame) { (void)owner, (void)frame; }
};

}  // namespace orv::scene
