// render/motion_blur.h
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gfx/device.h"
#include "platform/math/color.h"
#include "platform/math/matrix.h"
#include "platform/result.h"

namespace orv::render {

// What the motion-blur quad needs of the active camera.
struct BlurCamera {
    math::Matrix orientation;  // the camera's world matrix without its translation
    float nearPlane = 0.0f;
};

// The motion-blur quad: a 200 x 200 square facing -z, drawn over the last frame in the scene
// colour with the scene colour's alpha, so the previous image fades out over several frames.
class MotionBlurQuad {
public:
    // One vertex of the quad: position, normal, one texture coordinate set (32 bytes).
    struct Vertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };
    static constexpr uint32_t kFvf = gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1;

    // Makes the four-vertex buffer on `device` (a triangle strip of two triangles); an error
    // leaves none.
    Status Create(gfx::Device& device);
    void Release();
    bool ready() const { return buffer_ != nullptr; }

    // With the alpha byte of `sceneColor` above 253, clears target and depth (1.0) with it.
    // Otherwise draws the quad with the scene colour as ambient and emissive material colour and
    // that alpha, alpha-blended over the target without depth test or depth writes, at the near
    // plane + 0.2 in front of `camera` (1.0 along z without one). The lit colour is the emissive
    // plus the ambient times the device's ambient state, so a zero ambient state gives the scene
    // colour itself. Afterwards alpha blending is off, depth writes on, the depth test
    // less-or-equal and the world transform as it was; the material stays set. Without a buffer
    // nothing is drawn.
    void Draw(gfx::Device& device, const math::ColorValue& sceneColor, const std::optional<BlurCamera>& camera);

private:
    std::shared_ptr<gfx::VertexBuffer> buffer_;
};

}  // namespace orv::render
