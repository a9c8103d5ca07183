// scene/device_painter.h
#pragma once

#include "platform/gfx/device.h"
#include "scene/painter.h"

namespace orv::scene {

// The painter of plain drawing over a graphics device: world transforms and model meshes with
// their own materials and textures. Used by tools and tests; the renderer adds materials,
// effects and messages on top.
class DevicePainter : public Painter {
public:
    explicit DevicePainter(gfx::Device& device) : device_(device) {}

    Matrix World() const override;
    void SetWorld(const Matrix& world) override;
    // Draws the frame's ModelMesh at the frame's combined matrix; other meshes draw nothing.
    void DrawMesh(Frame& frame, float time, bool ownMaterials) override;

private:
    gfx::Device& device_;
};

// Conversions between the scene's and the device's matrices (the same layout).
gfx::Matrix ToDevice(const Matrix& m);
Matrix FromDevice(const gfx::Matrix& m);

}  // namespace orv::scene
