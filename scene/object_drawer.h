// scene/object_drawer.h
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/prompter.h"
#include "scene/frame.h"
#include "scene/painter.h"
#include "scene/scene_context.h"
#include "scene/transparency_queue.h"

namespace orv::scene {

class SceneHost;

// The object part of a scene's drawing pass: combines every object's matrices, draws the
// objects in their render-order passes (First, Middle, Last) and then the translucent frames
// sorted farthest first.
//
// Passes nest: a mirror draws the scene again from inside a pass, a scene shown as an object
// draws its own. Each pass has its own transparency queue, so a nested pass never loses what the
// outer one deferred, and is given the frame's time, so nothing is saved and restored around it.
// Nesting stops at kMaxDepth passes, and at kMaxReflections reflections inside one another (two
// facing mirrors would otherwise multiply their passes).
class ObjectDrawer {
public:
    static constexpr int32_t kMaxDepth = 4;
    static constexpr int32_t kMaxReflections = 2;

    // Messages of the objects drawn (a mirror that cannot build its mesh) go to `prompter`.
    ObjectDrawer(Painter& painter, platform::Prompter& prompter) : painter_(painter), prompter_(prompter) {}

    // One pass over `objects` (object slots; null entries are empty) of `scene` at `time`. With
    // `animate` the objects compose their local matrices (spins and velocity still move once per
    // animation time); `parent` is the matrix every root is combined with. `drawPass` is 0 for a
    // normal view, 1 for a mirror view. Returns false when the pass would nest too deep and
    // nothing was drawn.
    bool DrawObjects(std::span<Frame* const> objects, const SceneContext& scene, const DrawTime& time,
                     int32_t drawPass, bool animate, const Matrix& parent);

    // Draws the objects of the pass under way again, as a `drawPass` view (the mirror's entry).
    // Returns false outside a pass or when it would nest too deep.
    bool DrawAgain(int32_t drawPass);
    // Whether DrawAgain would draw.
    bool CanDrawAgain() const;

    // Defers a frame to the queue of the pass under way; false when there is no pass or the
    // queue is full.
    bool Defer(const TransparencyEntry& entry);

    Painter& painter() { return painter_; }
    platform::Prompter& prompter() { return prompter_; }
    // Where scenes shown as objects are found and drawn; null (none) shows nothing.
    SceneHost* sceneHost() const { return sceneHost_; }
    void SetSceneHost(SceneHost* host) { sceneHost_ = host; }
    // Passes under way: 0 outside any, 1 in the outermost.
    int32_t depth() const { return int32_t(passes_.size()); }
    // `drawPass` of the pass under way; 0 outside any.
    int32_t drawPass() const { return passes_.empty() ? 0 : passes_.back()->drawPass; }

private:
    struct Pass {
        std::vector<Frame*> objects;
        const SceneContext* scene = nullptr;
        DrawTime time;
        int32_t drawPass = 0;
        Matrix parent;
        bool reflection = false;  // drawn again by DrawAgain
        TransparencyQueue queue;
    };
    void Run(Pass& pass, bool animate);
    void DrawTransparent(Pass& pass);

    Painter& painter_;
    platform::Prompter& prompter_;
    SceneHost* sceneHost_ = nullptr;
    std::vector<std::unique_ptr<Pass>> passes_;
    bool reflectionNext_ = false;
};

}  // namespace orv::scene
