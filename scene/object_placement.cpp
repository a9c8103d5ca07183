// scene/object_placement.cpp
#include "scene/object_placement.h"

#include <cmath>

namespace orv::scene {
namespace {

void PlaceInFront(Frame& root, const Matrix* camera, float distance) {
    if (camera) {
        root.SetPositionFrom(*camera, 0, 0, distance);
    } else {
        root.SetPosition(0, 0, distance);
    }
}

}  // namespace

void PlaceMeshObject(Frame& root, const Matrix* camera) {
    root.NumberFrames();
    const Vec3 size = root.ComputeBounds();
    if (size.x > 0 && std::isfinite(size.x)) {
        const float s = kMeshObjectWidth / size.x;
        root.SetScale(s, s, s);
    }
    root.SetDirectionAndUp({0, 0, 1}, {0, 1, 0});
    PlaceInFront(root, camera, kMeshObjectDistance);
}

bool MakeSpecialObject(Frame& root, int32_t code, ObjectDrawer& drawer, const Matrix* camera) {
    std::unique_ptr<ObjectExtension> extension = CreateExtension(code);
    if (!extension) return false;
    root.SetExtension(std::move(extension));
    root.UpdateCombinedMatrices(0, Matrix::Identity(), true);
    PlaceInFront(root, camera, kSpecialObjectDistance);
    root.SetDirectionAndUp({0, 0, 1}, {0, 1, 0});
    Frame* const objects[] = {&root};
    drawer.DrawObjects(objects, 0, 0, true, Matrix::Identity());
    root.extension()->Update(drawer, 0, 0, 1, 1);
    return true;
}

}  // namespace orv::scene
