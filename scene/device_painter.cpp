// scene/device_painter.cpp
#include "scene/device_painter.h"

#include <cstring>

#include "scene/frame.h"
#include "scene/model_mesh.h"

namespace orv::scene {

gfx::Matrix ToDevice(const Matrix& m) {
    gfx::Matrix out;
    // A raw copy is enough because both matrix types share one row-vector layout.
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

Matrix FromDevice(const gfx::Matrix& m) {
    Matrix out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

// Reads the device's current world transform back, so it reflects whatever last set it, not only
// SetWorld.
Matrix DevicePainter::World() const { return FromDevice(device_.GetTransform(gfx::TransformType::World)); }

void DevicePainter::SetWorld(const Matrix& world) { device_.SetTransform(gfx::TransformType::World, ToDevice(world)); }

void DevicePainter::DrawMesh(Frame& frame, float time, bool ownMaterials) {
    (void)time;
    auto* mesh = dynamic_cast<ModelMesh*>(frame.mesh());
    // A frame without a mesh, or with a mesh of another type, draws nothing and leaves the device
    // untouched.
    if (mesh == nullptr) return;
    // Both matrices take the combined matrix before drawing, so picking uses the placement that
    // was last drawn.
    mesh->drawMatrix = frame.combined();
    mesh->pickMatrix = mesh->drawMatrix;
    SetWorld(frame.combined());
    mesh->Draw(device_, ownMaterials, true);
}

}  // namespace orv::scene
