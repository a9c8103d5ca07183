// render/test/material_gl_test.cpp
// Texture Shader passes applied to the GL device, against colours computed on the CPU.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "platform/gfx/test/gl_fixture.h"
#include "scene/texture_shader.h"

namespace orv::render {
namespace {

using gfx::test::ColorNear;
using Rgb = std::array<float, 3>;

// Stage textures of one id.
class OneTexture : public scene::StageTextures {
public:
    explicit OneTexture(std::shared_ptr<gfx::BaseTexture> t) : texture_(std::move(t)) {}
    // Only id 1 resolves, which is the id that stage 0 names below. Every other id yields null.
    std::shared_ptr<gfx::BaseTexture> Resolve(int32_t id) override { return id == 1 ? texture_ : nullptr; }

private:
    std::shared_ptr<gfx::BaseTexture> texture_;
};

// Takes the 8-bit channel at `shift` and scales it to 0..1, so 0x80 becomes about 0.502.
float Channel(uint32_t argb, int shift) { return float((argb >> shift) & 255) / 255.0f; }
// Red sits at bit 16, green at 8 and blue at 0, and the alpha byte is dropped.
Rgb RgbOf(uint32_t argb) { return {Channel(argb, 16), Channel(argb, 8), Channel(argb, 0)}; }
uint32_t Pack(const Rgb& c) {
    uint32_t out = 0xFF000000;
    // Each channel is clamped to 0..1 before rounding to 0..255, so sums such as ADD saturate at
    // 255 and differences such as SUBTRACT floor at 0, as the device does. Alpha is forced opaque.
    for (int i = 0; i < 3; ++i) out |= uint32_t(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f)) << (16 - 8 * i);
    return out;
}

class MaterialGlTest : public gfx::test::GlDeviceTest {};

// Stage 0 combines the texture (argument 1) with the vertex colour (argument 2).
TEST_F(MaterialGlTest, ColourOperationsMatchTheCpuReference) {
    if (!device_) GTEST_SKIP();
    // The top bytes supply the texture alpha for BLENDTEXTUREALPHA and the factor alpha for
    // BLENDFACTORALPHA.
    const uint32_t texel = 0xC0804020, diffuse = 0xFF3090C0, factor = 0x40FFFFFF;
    const Rgb t = RgbOf(texel), d = RgbOf(diffuse);
    const float textureAlpha = Channel(texel, 24), factorAlpha = Channel(factor, 24);
    using Op = gfx::TextureOp;
    const auto each = [&](const std::function<float(float, float)>& f) {
        return Rgb{f(t[0], d[0]), f(t[1], d[1]), f(t[2], d[2])};
    };
    // DOTPRODUCT3 maps each channel to -1..1 as 2c - 1. The sum of (2t - 1)(2d - 1) equals 4 times
    // the sum of (t - 0.5)(d - 0.5), and the result is replicated into all three channels.
    const float dot = 4.0f * ((t[0] - 0.5f) * (d[0] - 0.5f) + (t[1] - 0.5f) * (d[1] - 0.5f) + (t[2] - 0.5f) * (d[2] - 0.5f));
    struct Case {
        const char* what;
        Op op;
        Rgb expected;
    };
    const Case cases[] = {
        {"MODULATE", Op::Modulate, each([](float a, float b) { return a * b; })},
        {"MODULATE2X", Op::Modulate2x, each([](float a, float b) { return 2 * a * b; })},
        {"ADD", Op::Add, each([](float a, float b) { return a + b; })},
        {"ADDSIGNED", Op::AddSigned, each([](float a, float b) { return a + b - 0.5f; })},
        {"SUBTRACT", Op::Subtract, each([](float a, float b) { return a - b; })},
        {"SELECTARG2", Op::SelectArg2, d},
        {"BLENDTEXTUREALPHA", Op::BlendTextureAlpha,
         each([&](float a, float b) { return a * textureAlpha + b * (1 - textureAlpha); })},
        {"BLENDFACTORALPHA", Op::BlendFactorAlpha,
         each([&](float a, float b) { return a * factorAlpha + b * (1 - factorAlpha); })},
        {"ADDSMOOTH", Op::AddSmooth, each([](float a, float b) { return a + b - a * b; })},
        {"DOTPRODUCT3", Op::DotProduct3, {dot, dot, dot}},
    };
    OneTexture textures(MakeTexture(1, 1, {texel}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // States are reset on every case so that the previous operation's stage settings do not
        // carry into this one.
        scene::ResetDeviceStates(*device_, 0, false);
        scene::TextureShader pass;
        pass.lighting = 0;
        pass.cullMode = int32_t(gfx::Cull::None);
        pass.texFactor = factor;
        pass.stages[0] = {.enabled = 1, .texture = 1, .colorOp = int32_t(c.op),
                          .colorArg1 = int32_t(gfx::TextureArg::Texture), .colorArg2 = int32_t(gfx::TextureArg::Diffuse)};
        scene::PassContext context{*device_, 0.0, 6.0, 0, false, &textures};
        pass.Apply(context);
        // The clear to opaque black leaves no earlier quad under the new one.
        device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF000000, 1.0f);
        // The quad covers the whole target, and its vertex colour is the diffuse argument of the
        // stage.
        DrawRhwQuad(0, 0, kSize, kSize, diffuse);
        // The centre pixel must match the CPU value within 2 per channel.
        EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(kSize / 2, kSize / 2), Pack(c.expected), 2));
    }
}

// Blending half-transparent green over red gives an even mix, and "Cull clockwise" shows a quad
// in exactly one of the normal and mirrored views.
TEST_F(MaterialGlTest, BlendingAndCullingFollowThePass) {
    if (!device_) GTEST_SKIP();
    scene::ResetDeviceStates(*device_, 0, false);
    device_->SetRenderState(gfx::RenderState::Lighting, 0);
    device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF000000, 1.0f);
    // Red at depth 0.8 is drawn first, so the green quad at 0.2 lies in front of it.
    DrawRhwQuad(0, 0, kSize, kSize, 0xFFFF0000, 0.8f);
    scene::TextureShader glass;
    glass.lighting = 0;
    glass.alphaBlend = 1;
    glass.srcBlend = int32_t(gfx::Blend::SrcAlpha);
    glass.destBlend = int32_t(gfx::Blend::InvSrcAlpha);
    glass.stages[0] = {.enabled = 1, .colorOp = int32_t(gfx::TextureOp::SelectArg2),
                       .alphaOp = int32_t(gfx::TextureOp::SelectArg2), .colorArg2 = int32_t(gfx::TextureArg::Diffuse),
                       .alphaArg2 = int32_t(gfx::TextureArg::Diffuse)};
    scene::PassContext context{*device_};
    glass.Apply(context);
    DrawRhwQuad(0, 0, kSize, kSize, 0x8000FF00, 0.2f);
    // Green alpha 0x80 is about 0.5, so the result is about half red plus half green: 0x7F red and
    // 0x80 green, within 3.
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(kSize / 2, kSize / 2), 0xFF7F8000, 3));

    int shown = 0;
    // Passes 0 and 1 draw the same clockwise-culled quad. The counter records in how many of them
    // it survives culling.
    for (int32_t drawPass : {0, 1}) {
        scene::ResetDeviceStates(*device_, drawPass, false);
        scene::TextureShader cw;
        cw.lighting = 0;
        cw.cullMode = int32_t(gfx::Cull::Cw);
        cw.stages[0] = {.enabled = 1, .colorOp = int32_t(gfx::TextureOp::SelectArg2),
                        .colorArg2 = int32_t(gfx::TextureArg::Diffuse)};
        scene::PassContext mirrored{*device_, 0.0, 6.0, drawPass};
        cw.Apply(mirrored);
        device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF000000, 1.0f);
        DrawRhwQuad(0, 0, kSize, kSize, 0xFFFFFFFF);
        if (device_->ReadBackBuffer().At(kSize / 2, kSize / 2) == 0xFFFFFFFF) ++shown;
    }
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace orv::render
