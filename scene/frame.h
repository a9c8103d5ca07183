// scene/frame.h
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/material_binding.h"
#include "scene/mesh.h"
#include "scene/object_extension.h"
#include "scene/scene_object.h"

namespace orv::scene {

class ObjectDrawer;

// Render-order passes of the objects; the numbers are stored in files.
enum class RenderOrder : int32_t { Middle = 0, First = 1, Last = 2 };

inline constexpr size_t kFrameNameSize = 512;
// The most frames an object can hold: frame ids 0..998 key its record, 1000 its source path.
inline constexpr int32_t kMaxFramesPerObject = 999;

// A node of an object's frame tree: a SceneObject with at most one mesh, children and siblings.
// The root of an object in a scene slot also holds the object's extension (for a special kind),
// merged bounds, render order and the model file it came from.
//
// A new child is inserted first, so children loaded in file order end in reverse order; the
// pre-order number of a frame (frameId) keys its record in the object record.
class Frame : public SceneObject {
public:
    explicit Frame(std::string_view frameName = "CObj");
    ~Frame() override;

    const std::string& frameName() const { return frameName_; }
    void SetFrameName(std::string_view name);

    // --- the tree ---
    Frame* child() const { return child_.get(); }
    Frame* next() const { return next_.get(); }
    int32_t depth() const { return depth_; }
    bool isRoot() const { return depth_ == 0; }
    // Inserts `frame` as the first child (depth = this depth + 1), in this frame's scene, and
    // returns it.
    Frame& InsertChild(std::unique_ptr<Frame> frame);
    // Puts this frame and every frame below it (not its siblings) in `scene`.
    void SetSceneForTree(const std::shared_ptr<const SceneContext>& scene);
    // Number of frames in this frame's subtree (itself and its children, not its siblings).
    int32_t CountFrames() const;

    // Pre-order walk: this frame, its children, then its following siblings.
    void ForEach(const std::function<void(Frame&)>& visit);
    void ForEach(const std::function<void(const Frame&)>& visit) const;
    // The same walk over the frames that have a mesh.
    void ForEachWithMesh(const std::function<void(Frame&)>& visit);

    // Numbers the tree of this root: meshes 1, 2, ... and frame ids 0, 1, ... in pre-order.
    void NumberFrames();
    int32_t frameId() const { return frameId_; }
    int32_t meshCounter() const { return meshCounter_; }
    int32_t frameCounter() const { return frameCounter_; }

    // Merges the bounds of every mesh of the tree (in each mesh's own coordinates) into this
    // root's bounds and size; returns the size. A tree without meshes gives empty bounds.
    Vec3 ComputeBounds();
    const Bounds& bounds() const { return bounds_; }
    const Vec3& size() const { return size_; }

    // Composes this frame's matrices at `time` (when `recompute`) and combines them with
    // `parent`, or with its scene's active camera for a frame that follows the camera; then its
    // children with its own combined matrix and its siblings with `parent`.
    void UpdateCombinedMatrices(const DrawTime& time, const Matrix& parent, bool recompute);

    // Draws this frame, its children and (outside the transparent pass) its siblings in one pass
    // of `drawer`. A frame whose material is translucent is deferred to the pass's transparency
    // queue outside the transparent pass; in the transparent pass it draws with its children.
    void DrawHierarchy(ObjectDrawer& drawer, const DrawTime& time, int32_t visible, int32_t flag,
                       bool transparentPass);

    // Device resources: the mesh, children, siblings, then the extension on release; the
    // extension first on restore.
    void InvalidateDeviceObjects();
    void RestoreDeviceObjects();
    // Releases the meshes and the extension of this frame, its children and siblings, and drops
    // them; the frame is left bare.
    void Destroy();

    // --- contents ---
    Mesh* mesh() const { return mesh_.get(); }
    void SetMesh(std::unique_ptr<Mesh> mesh);
    ObjectExtension* extension() const { return extension_.get(); }
    // Attaches `extension` (which writes its display name) to this frame; null removes it.
    void SetExtension(std::unique_ptr<ObjectExtension> extension);
    MaterialBinding* materialBinding() const { return materialBinding_.get(); }
    // The binding, created on first need.
    MaterialBinding& Binding();
    void DropBinding() { materialBinding_.reset(); }

    bool deferred() const { return deferred_ != 0; }
    void SetDeferred(bool on) { deferred_ = on ? 1 : 0; }

    // Marks the point-visibility test reads (whether something hides a lens flare's point). A
    // frame is an occluder unless a kind says otherwise: a model hides what lies behind it
    // without the user setting anything, while a kind whose mesh only stands in for its bounds
    // and picking clears the mark. A frame that ends the test is not tested, nor are the frames
    // after it in its object.
    bool occluder() const { return occluder_; }
    void SetOccluder(bool on) { occluder_ = on; }
    bool endsOcclusionTest() const { return endsOcclusionTest_; }
    void SetEndsOcclusionTest(bool on) { endsOcclusionTest_ = on; }

    RenderOrder renderOrder() const { return RenderOrder(renderOrder_); }
    int32_t renderOrderCode() const { return renderOrder_; }
    void SetRenderOrder(int32_t order) { renderOrder_ = order; }

    const std::string& sourcePath() const { return sourcePath_; }
    void SetSourcePath(std::string_view path) { sourcePath_ = std::string(path); }

    // The object record as it was read, for a root whose model could not be loaded: saving
    // writes its blocks back, so the object loses nothing while its file is missing. Empty
    // otherwise.
    const std::vector<uint8_t>& keptRecord() const { return keptRecord_; }
    void KeepRecord(std::vector<uint8_t> record) { keptRecord_ = std::move(record); }

private:
    // One frame of DrawHierarchy: returns false when the frame was deferred.
    void DrawOne(ObjectDrawer& drawer, const DrawTime& time, int32_t visible, int32_t flag, bool transparentPass);
    void DrawContents(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag,
                      bool ownMaterials, bool transparentPass);

    std::string frameName_;
    int32_t deferred_ = 0;
    bool occluder_ = true;
    bool endsOcclusionTest_ = false;
    int32_t depth_ = 0;
    int32_t frameId_ = 0;
    int32_t meshCounter_ = 0;
    int32_t frameCounter_ = 0;
    std::unique_ptr<MaterialBinding> materialBinding_;
    std::unique_ptr<Mesh> mesh_;
    std::unique_ptr<Frame> next_;
    std::unique_ptr<Frame> child_;
    std::unique_ptr<ObjectExtension> extension_;
    Bounds bounds_;
    Vec3 size_{0.0f};
    int32_t renderOrder_ = 0;
    std::string sourcePath_;
    std::vector<uint8_t> keptRecord_;
};

}  // namespace orv::scene
