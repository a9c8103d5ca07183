// scene/object_drawer.cpp
#include "scene/object_drawer.h"

namespace orv::scene {

bool ObjectDrawer::DrawObjects(std::span<Frame* const> objects, const SceneContext& scene, const DrawTime& time,
                               int32_t drawPass, bool animate, const Matrix& parent) {
    // Checked before anything is built, so a refused pass changes no state.
    if (depth() >= kMaxDepth) return false;
    auto pass = std::make_unique<Pass>();
    pass->objects.assign(objects.begin(), objects.end());
    pass->scene = &scene;
    pass->time = time;
    pass->drawPass = drawPass;
    pass->parent = parent;
    // The reflection flag is taken by this pass alone and cleared at once, so passes nested inside
    // it are not counted as reflections.
    pass->reflection = reflectionNext_;
    reflectionNext_ = false;
    // Each Pass lives behind a unique_ptr, so the reference given to Run stays valid while nested
    // passes push onto `passes_`.
    passes_.push_back(std::move(pass));
    Run(*passes_.back(), animate);
    passes_.pop_back();
    return true;
}

bool ObjectDrawer::CanDrawAgain() const {
    if (passes_.empty() || depth() >= kMaxDepth) return false;
    int32_t reflections = 0;
    // Counts the reflection passes on the stack. With two nested mirror passes the count reaches
    // kMaxReflections, and a third is refused.
    for (const auto& pass : passes_) reflections += pass->reflection ? 1 : 0;
    return reflections < kMaxReflections;
}

bool ObjectDrawer::DrawAgain(int32_t drawPass) {
    if (!CanDrawAgain()) return false;
    const Pass& outer = *passes_.back();
    const std::vector<Frame*> objects = outer.objects;
    reflectionNext_ = true;
    const bool drawn = DrawObjects(objects, *outer.scene, outer.time, drawPass, true, outer.parent);
    // Cleared again so a flag that was not taken cannot mark a later pass.
    reflectionNext_ = false;
    return drawn;
}

bool ObjectDrawer::Defer(const TransparencyEntry& entry) {
    return !passes_.empty() && passes_.back()->queue.Push(entry);
}

void ObjectDrawer::Run(Pass& pass, bool animate) {
    // Every root's matrices are combined before any root draws, so a drawing root sees the current
    // matrices of all the others.
    for (Frame* root : pass.objects) {
        if (root) root->UpdateCombinedMatrices(pass.time, pass.parent, animate);
    }
    for (RenderOrder order : {RenderOrder::First, RenderOrder::Middle, RenderOrder::Last}) {
        for (Frame* root : pass.objects) {
            if (!root || root->renderOrder() != order) continue;
            // State and world are reset before each root, so one root's state never carries over
            // to the next.
            painter_.RestoreDefaultState(pass.drawPass);
            painter_.SetWorld(root->combined());
            root->DrawHierarchy(*this, pass.time, 1, 0, false);
        }
        // After each render-order group, the default state and the parent world are put back.
        painter_.RestoreDefaultState(pass.drawPass);
        painter_.SetWorld(pass.parent);
    }
    DrawTransparent(pass);
    painter_.RestoreDefaultState(pass.drawPass);
    painter_.SetWorld(pass.parent);
}

void ObjectDrawer::DrawTransparent(Pass& pass) {
    if (!pass.queue.empty()) {
        // Farthest first from the active camera; without one, in the order they were deferred.
        if (const std::optional<Matrix>& camera = pass.scene->activeCamera) {
            pass.queue.SortFrom(camera->Translation());
        } else {
            // With no active camera, every entry gets distance 0 and stays in the order it was
            // deferred.
            for (TransparencyEntry& e : pass.queue.entries()) e.distance = 0;
        }
        painter_.BeginTransparentPass();
        for (TransparencyEntry& e : pass.queue.entries()) {
            // Entries at -1 or below are skipped, and each entry is set to -1 once its turn is
            // passed.
            if (e.distance > -1) e.frame->DrawHierarchy(*this, pass.time, e.visible, e.flag, true);
            e.distance = -1;
        }
    }
    // Runs even when the queue is empty. Every queued frame loses its deferred mark, and the pass
    // ends with an empty queue.
    for (TransparencyEntry& e : pass.queue.entries()) e.frame->SetDeferred(false);
    pass.queue.Clear();
}

}  // namespace orv::scene
