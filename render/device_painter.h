// render/device_painter.h
#pragma once

#include "platform/gfx/device.h"
#include "scene/painter.h"

namespace orv::render {

// Where the scene meets the graphics device: world transforms and meshes drawn with their own
// materials and textures. Tools and tests draw through it; the renderer grows from it, adding
// materials and effects.
class DevicePainter : public scene::Painter {
public:
    explicit DevicePainter(gfx::Device& device) : device_(device) {}

    scene::Matrix World() const override;
    void SetWorld(const scene::Matrix& world) override;
    // Draws the frame's mesh at the frame's combined matrix.
    void DrawMesh(scene::Frame& frame, const scene::DrawTime& time, bool ownMaterials) override;

private:
    gfx::Device& device_;
};

}  // namespace orv::render
