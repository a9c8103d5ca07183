// scene/frame.cpp
#include "scene/frame.h"

#include <algorithm>
#include <utility>

#include "scene/object_drawer.h"
#include "scene/scene_context.h"

namespace orv::scene {

// The name goes through SetFrameName so that the constructor truncates it too.
Frame::Frame(std::string_view frameName) { SetFrameName(frameName); }

Frame::~Frame() {
    // Siblings are released one after another rather than recursively.
    while (next_) {
        // Detaches the next sibling's own successor before replacing `next_`. The sibling being
        // freed then has a null `next_`, and destroying it does not recurse down the chain.
        std::unique_ptr<Frame> after = std::move(next_->next_);
        next_ = std::move(after);
    }
}

// Keeps at most kFrameNameSize - 1 = 511 characters.
void Frame::SetFrameName(std::string_view name) { frameName_ = std::string(name.substr(0, kFrameNameSize - 1)); }

// The new frame is pushed on the front of the child list. Inserting A then B leaves the order B,
// A.
Frame& Frame::InsertChild(std::unique_ptr<Frame> frame) {
    frame->depth_ = depth_ + 1;
    frame->SetSceneForTree(sharedScene());
    frame->next_ = std::move(child_);
    child_ = std::move(frame);
    return *child_;
}

void Frame::SetSceneForTree(const std::shared_ptr<const SceneContext>& scene) {
    SetScene(scene);
    // The walk starts at the first child, so it reaches every child and its descendants but none
    // of this frame's siblings.
    if (child_) child_->ForEach([&](Frame& f) { f.SetScene(scene); });
}

int32_t Frame::CountFrames() const {
    int32_t n = 1;
    // Each child's count covers its own subtree; the loop adds up the child's siblings.
    for (const Frame* c = child_.get(); c; c = c->next_.get()) n += c->CountFrames();
    return n;
}

void Frame::ForEach(const std::function<void(Frame&)>& visit) {
    // Recursion goes down through children, while siblings are handled by this loop.
    for (Frame* f = this; f; f = f->next_.get()) {
        visit(*f);
        if (f->child_) f->child_->ForEach(visit);
    }
}

void Frame::ForEach(const std::function<void(const Frame&)>& visit) const {
    for (const Frame* f = this; f; f = f->next_.get()) {
        visit(*f);
        if (f->child_) std::as_const(*f->child_).ForEach(visit);
    }
}

void Frame::ForEachWithMesh(const std::function<void(Frame&)>& visit) {
    ForEach([&](Frame& f) {
        if (f.mesh_) visit(f);
    });
}

void Frame::NumberFrames() {
    // The counters restart at zero, so after the walk they hold the number of meshes and the
    // number of frames. The walk also covers this frame's siblings.
    meshCounter_ = 0;
    frameCounter_ = 0;
    ForEach([this](Frame& f) {
        // Mesh ids start at 1 and frame ids start at 0. For a tree with three frames where only
        // the second has a mesh, the frame ids are 0, 1, 2 and the mesh id is 1.
        if (f.mesh_) f.mesh_->SetMeshId(1 + meshCounter_++);
        f.frameId_ = frameCounter_++;
    });
}

Vec3 Frame::ComputeBounds() {
    Bounds merged = Bounds::Empty();
    ForEachWithMesh([&](Frame& f) { merged.Merge(f.mesh_->meshBounds); });
    bounds_ = merged;
    // The size is the extent of the merged box, max minus min.
    size_ = merged.max - merged.min;
    return size_;
}

void Frame::UpdateCombinedMatrices(const DrawTime& time, const Matrix& parent, bool recompute) {
    for (Frame* f = this; f; f = f->next_.get()) {
        // Each sibling recomputes its own local matrix before it is combined with anything.
        if (recompute) f->ComputeLocalMatrix(time.scene, time.frame);
        const std::optional<Matrix>& camera = f->scene().activeCamera;
        // A frame that does not follow its parent is anchored to the scene's camera matrix, but
        // only when the scene has one; otherwise it falls back to `parent`.
        if (f->parentMode() != ParentMode::Parent && camera) {
            f->SetCombined(f->local() * *camera);
        } else {
            f->SetCombined(f->local() * parent);
        }
        // Children are combined with this frame's result, while the siblings keep using `parent`.
        if (f->child_) f->child_->UpdateCombinedMatrices(time, f->combined(), recompute);
    }
}

void Frame::DrawHierarchy(ObjectDrawer& drawer, const DrawTime& time, int32_t visible, int32_t flag, bool transparentPass) {
    // A deferred frame draws alone in the transparent pass: its siblings drew in the main pass.
    // Its children, and their siblings, draw with it.
    if (transparentPass) {
        DrawOne(drawer, time, visible, flag, true);
        return;
    }
    for (Frame* f = this; f; f = f->next_.get()) f->DrawOne(drawer, time, visible, flag, false);
}

void Frame::DrawOne(ObjectDrawer& drawer, const DrawTime& time, int32_t visible, int32_t flag, bool transparentPass) {
    Painter& painter = drawer.painter();
    // The world matrix is set before anything is drawn, including the contents of a frame that is
    // then deferred.
    painter.SetWorld(combined());
    if (mesh_) mesh_->MarkDrawn(combined(), transparentPass);
    MaterialPlan plan;
    // With no binding, or with `visible` at 0, the plan stays at its defaults, and this code then
    // expects `applies` to be false.
    if (materialBinding_ && visible) plan = painter.PlanMaterial(*this, time);
    if (!plan.applies) {
        DrawContents(drawer, time, 0, visible, flag, true, transparentPass);
        return;
    }
    // Deferring is never possible in the transparent pass. If the drawer's queue declines the
    // frame, it is drawn immediately instead.
    const auto defer = [&] {
        if (transparentPass || !drawer.Defer({this, visible, flag})) return false;
        deferred_ = 1;
        return true;
    };
    if (plan.translucent && defer()) return;
    if (plan.effectRows <= 0) {
        DrawContents(drawer, time, 0, visible, flag, false, transparentPass);
        return;
    }
    for (int32_t row = 0; row < plan.effectRows; ++row) {
        const RowResult result = painter.BeginEffectRow(*this, time, row);
        // Stop returns without calling EndEffectRows.
        if (result == RowResult::Stop) return;
        if (result == RowResult::Skip) continue;
        // Only a Defer on the first row can postpone the frame; a later row that asks for it just
        // draws.
        if (result == RowResult::Defer && row == 0 && defer()) return;
        DrawContents(drawer, time, row, visible, flag, false, transparentPass);
    }
    painter.EndEffectRows(*this);
}

void Frame::DrawContents(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag,
                         bool ownMaterials, bool transparentPass) {
    // The extension updates before the mesh draws, once per effect row.
    if (extension_) extension_->Update(drawer, time, row, visible, flag);
    if (mesh_) drawer.painter().DrawMesh(*this, time, ownMaterials);
    // Children of a frame drawn in the transparent pass draw there too, siblings included.
    if (child_) {
        // Children use DrawOne rather than DrawHierarchy, so in the transparent pass every child
        // and each of its siblings still draws.
        for (Frame* c = child_.get(); c; c = c->next_.get()) c->DrawOne(drawer, time, visible, flag, transparentPass);
    }
}

void Frame::InvalidateDeviceObjects() {
    // Meshes are released down through the whole sibling chain first; the extensions on this chain
    // are released afterwards.
    for (Frame* f = this; f; f = f->next_.get()) {
        if (f->mesh_) f->mesh_->InvalidateDeviceObjects();
        if (f->child_) f->child_->InvalidateDeviceObjects();
    }
    for (Frame* f = this; f; f = f->next_.get()) {
        if (f->extension_) f->extension_->InvalidateDeviceObjects();
    }
}

void Frame::RestoreDeviceObjects() {
    // The reverse order of InvalidateDeviceObjects: extensions are restored first, then the meshes
    // and children.
    for (Frame* f = this; f; f = f->next_.get()) {
        if (f->extension_) f->extension_->RestoreDeviceObjects();
    }
    for (Frame* f = this; f; f = f->next_.get()) {
        if (f->mesh_) f->mesh_->RestoreDeviceObjects();
        if (f->child_) f->child_->RestoreDeviceObjects();
    }
}

void Frame::Destroy() {
    // Every mesh in the tree is released before any extension is destroyed.
    for (Frame* f = this; f; f = f->next_.get()) {
        if (f->mesh_) f->mesh_->Release();
        if (f->child_) f->child_->Destroy();
    }
    for (Frame* f = this; f; f = f->next_.get()) {
        if (f->extension_) {
            f->extension_->Destroy();
            f->extension_.reset();
        }
        f->mesh_.reset();
    }
    // Dropping `next_` runs the iterative sibling release in the destructor.
    child_.reset();
    next_.reset();
}

void Frame::SetMesh(std::unique_ptr<Mesh> mesh) {
    mesh_ = std::move(mesh);
    // The frame's extent follows the mesh's own bounds.
    if (mesh_) SetExtent(mesh_->meshBounds.size);
}

void Frame::SetExtension(std::unique_ptr<ObjectExtension> extension) {
    extension_ = std::move(extension);
    // The extension is attached only after it is stored, so it is already reachable from this
    // frame during Attach.
    if (extension_) extension_->Attach(*this);
}

MaterialBinding& Frame::Binding() {
    if (!materialBinding_) materialBinding_ = std::make_unique<MaterialBinding>();
    return *materialBinding_;
}

}  // namespace orv::scene
