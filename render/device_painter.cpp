// render/device_painter.cpp
#include "render/device_painter.h"

#include "scene/frame.h"

namespace orv::render {

scene::Matrix DevicePainter::World() const {
    return device_.GetTransform(gfx::TransformType::World);
}

void DevicePainter::SetWorld(const scene::Matrix& world) {
    device_.SetTransform(gfx::TransformType::World, world);
}

void DevicePainter::DrawMesh(scene::Frame& frame, const scene::DrawTime& time, bool ownMaterials) {
    scene::Mesh* mesh = frame.mesh();
    if (!mesh) return;
    SetWorld(frame.combined());
    mesh->Render(device_, time.frame, ownMaterials);
}

}  // namespace orv::render
