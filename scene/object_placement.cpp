// scene/object_placement.cpp
#include "scene/object_placement.h"

#include <algorithm>
#include <cmath>

namespace orv::scene {
namespace {

// With an active camera, the position is taken from the camera matrix with offset (0, 0,
// distance). Without one, the root is placed at (0, 0, distance) in its parent's space.
void PlaceInFront(Frame& root, float distance) {
    if (const std::optional<Matrix>& camera = root.scene().activeCamera) {
        root.SetPositionFrom(*camera, 0, 0, distance);
    } else {
        root.SetPosition(0, 0, distance);
    }
}

}  // namespace

void PlaceMeshObject(Frame& root) {
    root.NumberFrames();
    const Vec3 size = root.ComputeBounds();
    // A model without width is scaled by its largest other extent; one without any extent (no
    // mesh loaded) keeps its scale.
    const auto usable = [](float e) { return e > 0 && std::isfinite(e) ? e : 0.0f; };
    float width = usable(size.x);
    // Extents that are negative, NaN or infinite count as 0. For example, size (0, 2, 4) gives
    // width 4, so the scale becomes kMeshObjectWidth / 4 on every axis.
    if (width == 0) width = std::max(usable(size.y), usable(size.z));
    if (width > 0) {
        const float s = kMeshObjectWidth / width;
        root.SetScale(s, s, s);
    }
    root.SetDirectionAndUp({0, 0, 1}, {0, 1, 0});
    PlaceInFront(root, kMeshObjectDistance);
}

bool MakeSpecialObject(Frame& root, int32_t code, ObjectDrawer& drawer, const anim::FrameTime& frame) {
    std::unique_ptr<ObjectExtension> extension = CreateExtension(code);
    // A code that cannot be created leaves the root untouched and returns false.
    if (!extension) return false;
    root.SetExtension(std::move(extension));
    const DrawTime time{0.0f, frame};
    // Matrices are combined with an identity parent before placement, so the camera-relative
    // position starts from a fresh state.
    root.UpdateCombinedMatrices(time, Matrix::Identity(), true);
    PlaceInFront(root, kSpecialObjectDistance);
    root.SetDirectionAndUp({0, 0, 1}, {0, 1, 0});
    Frame* const objects[] = {&root};
    // One normal-view pass draws the new object on its own. The extension's Update is then called
    // directly with row 0, visible 1 and flag 1.
    drawer.DrawObjects(objects, root.scene(), time, 0, true, Matrix::Identity());
    root.extension()->Update(drawer, time, 0, 1, 1);
    return true;
}

}  // namespace orv::scene
