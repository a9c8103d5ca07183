// render/motion_blur.cpp
#include "render/motion_blur.h"

#include <cstring>

namespace orv::render {

using gfx::RenderState;

namespace {

// The corners are in strip order (top-left, top-right, bottom-left, bottom-right), so the two
// strip triangles cover the square. The normals point along -z. u and v run from 0 to 1, with v
// growing downward.
constexpr MotionBlurQuad::Vertex kQuad[4] = {
    {-100, 100, 0, 0, 0, -1, 0, 0},
    {100, 100, 0, 0, 0, -1, 1, 0},
    {-100, -100, 0, 0, 0, -1, 0, 1},
    {100, -100, 0, 0, 0, -1, 1, 1},
};
// Ties the vertex layout to the 32-byte stride that Draw passes to SetStreamSource.
static_assert(sizeof(MotionBlurQuad::Vertex) == 32);

constexpr uint32_t kOpaqueAlphaAbove = 253;
constexpr float kNearPlaneGap = 0.2f;
constexpr float kDistanceWithoutCamera = 1.0f;

}  // namespace

Status MotionBlurQuad::Create(gfx::Device& device) {
    // An earlier buffer is dropped first, so a failed create leaves none.
    Release();
    auto vb = device.CreateVertexBuffer(sizeof(kQuad), gfx::Usage::WriteOnly, kFvf);
    if (!vb.ok()) return Error{"Motion blur: " + vb.error().message};
    auto out = (*vb)->Lock();
    // A lock of the wrong size fails before anything is copied, and the buffer is not kept.
    if (out.size() != sizeof(kQuad)) return Error{"Motion blur: the device could not hold the quad."};
    std::memcpy(out.data(), kQuad, sizeof(kQuad));
    (*vb)->Unlock();
    // The buffer is stored only once filled, so ready() never reports an empty quad.
    buffer_ = *vb;
    return {};
}

void MotionBlurQuad::Release() { buffer_.reset(); }

void MotionBlurQuad::Draw(gfx::Device& device, const math::ColorValue& sceneColor,
                          const std::optional<BlurCamera>& camera) {
    const uint32_t packed = math::PackColor(sceneColor);
    // The alpha byte is the top byte of the packed colour. At 254 or 255 a plain clear takes the
    // place of the blend.
    const uint32_t alpha = packed >> 24;
    if (alpha > kOpaqueAlphaAbove) {
        device.Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, packed, 1.0f);
        return;
    }
    // The clear above works without the buffer; only the quad needs it.
    if (!buffer_) return;
    gfx::Material material;
    // The diffuse alpha sets the blend factor. For example, alpha 128 gives about 0.5, so each
    // frame keeps about half of the previous image.
    material.diffuse = {0.0f, 0.0f, 0.0f, float(alpha) / 255.0f};
    material.ambient = sceneColor;
    material.emissive = sceneColor;
    device.SetMaterial(material);

    const math::Matrix world = device.GetTransform(gfx::TransformType::World);
    // For example, a near plane of 1.0 places the quad at z = 1.2.
    const float distance = camera ? camera->nearPlane + kNearPlaneGap : kDistanceWithoutCamera;
    math::Matrix placed = math::Translation(0.0f, 0.0f, distance);
    if (camera) placed = placed * camera->orientation;
    device.SetTransform(gfx::TransformType::World, placed);

    device.SetRenderState(RenderState::ZWriteEnable, 0);
    device.SetRenderState(RenderState::SrcBlend, uint32_t(gfx::Blend::SrcAlpha));
    device.SetRenderState(RenderState::DestBlend, uint32_t(gfx::Blend::InvSrcAlpha));
    device.SetRenderState(RenderState::AlphaBlendEnable, 1);
    // With Always, the quad covers the whole target whatever the depth buffer holds.
    device.SetRenderState(RenderState::ZFunc, uint32_t(gfx::Cmp::Always));

    device.SetStreamSource(0, buffer_, sizeof(Vertex));
    device.SetVertexShader(kFvf);
    device.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);

    // These states are set to fixed values, not to the ones they held before the draw.
    device.SetRenderState(RenderState::AlphaBlendEnable, 0);
    device.SetRenderState(RenderState::ZWriteEnable, 1);
    device.SetRenderState(RenderState::ZFunc, uint32_t(gfx::Cmp::LessEqual));
    device.SetTransform(gfx::TransformType::World, world);
}

}  // namespace orv::render
