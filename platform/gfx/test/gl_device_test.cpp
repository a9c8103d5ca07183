// platform/gfx/test/gl_device_test.cpp
// Pixel tests of the GL device against colours computed on the CPU with the device's formulas.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include <epoxy/gl.h>

#include "platform/gfx/test/gl_fixture.h"

namespace orv::gfx::test {
namespace {

using Rgba = std::array<double, 4>;

// Unpacks a packed alpha-first word into normalised channels in r, g, b, a order, so index 3 is
// alpha although alpha is the top byte. For example, 0x80FF4020 gives about {1.0, 0.251, 0.125,
// 0.502}.
Rgba ToRgba(uint32_t argb) {
    return {double((argb >> 16) & 255) / 255, double((argb >> 8) & 255) / 255, double(argb & 255) / 255,
            double(argb >> 24) / 255};
}

// Each channel is clamped to 0..1 before rounding to 0..255. Formula results outside that range,
// such as 1.75 from an add or -0.3 from a subtract, become 255 and 0. They then compare with
// saturated framebuffer pixels. A value of 0.5 rounds to 128.
uint32_t ToArgb(const Rgba& c) {
    auto b = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return b(c[3]) << 24 | b(c[0]) << 16 | b(c[1]) << 8 | b(c[2]);
}

// Float render states such as fog start, end and density take the raw IEEE bit pattern of the
// float in a uint32_t, not the number converted to an integer. So FloatBits(10) is not 10.
uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// One colour operation of a stage, as the device defines it, on the CPU.
double ColorOp(int op, int channel, const Rgba& a1, const Rgba& a2, const Rgba& diffuse, const Rgba& tex,
               const Rgba& factor, const Rgba& current) {
    // Only colour channels 0 to 2 are ever passed. a1 and a2 are the stage's two arguments, and
    // the blend cases read alpha (index 3) from diffuse, texture, factor, current or a1. Operation
    // 1 has no case and falls to the default, so callers handle it themselves.
    const double x1 = a1[size_t(channel)], x2 = a2[size_t(channel)];
    switch (op) {
    case 2: return x1;
    case 3: return x2;
    // Operations 4 and 17 share the plain product. Cases 5 and 6 scale it by 2 and 4, so 0.6 x 0.5
    // becomes 0.6 and 1.2 (clamped to 1 later by ToArgb).
    case 4: case 17: return x1 * x2;
    case 5: return x1 * x2 * 2;
    case 6: return x1 * x2 * 4;
    case 7: return x1 + x2;
    // Adds with a -0.5 bias; case 9 doubles that. With x1 = 0.7 and x2 = 0.6, case 8 gives 0.8 and
    // case 9 gives 1.6, which saturates.
    case 8: return x1 + x2 - 0.5;
    case 9: return (x1 + x2 - 0.5) * 2;
    case 10: return x1 - x2;
    case 11: return x1 + x2 - x1 * x2;
    // Cases 12 to 16 blend the two arguments by an alpha taken from diffuse, texture, factor or
    // current. Case 15 keeps x1 whole and scales only x2 by the texture's inverse alpha.
    case 12: return x1 * diffuse[3] + x2 * (1 - diffuse[3]);
    case 13: return x1 * tex[3] + x2 * (1 - tex[3]);
    case 14: return x1 * factor[3] + x2 * (1 - factor[3]);
    case 15: return x1 + x2 * (1 - tex[3]);
    case 16: return x1 * current[3] + x2 * (1 - current[3]);
    // Cases 18 to 21 use the first argument's alpha, a1[3], as a multiplier or an addend next to
    // the colour channels.
    case 18: return x1 + a1[3] * x2;
    case 19: return x1 * x2 + a1[3];
    case 20: return (1 - a1[3]) * x2 + x1;
    case 21: return (1 - x1) * x2 + a1[3];
    // Cases 22, 23 and any unknown operation leave the current colour unchanged for this channel.
    case 22: case 23: return current[size_t(channel)];
    case 24: {
        double d = 0;
        // Only the three colour channels take part, each biased by -0.5, and the sum is scaled by
        // 4. The same value comes back for every channel. For example, a1 = (1, 0.5, 0.5) and a2 =
        // (1, 1, 0.5) give 4 x 0.25 = 1.
        for (size_t i = 0; i < 3; ++i) d += (a1[i] - 0.5) * (a2[i] - 0.5);
        return 4 * d;
    }
    default: return current[size_t(channel)];
    }
}

// The first clear fills the whole buffer blue. Once the viewport is set to the top 8 rows, the
// second clear reaches only rows 0 to 7. Row 8 therefore stays blue, which also proves that At(x,
// 0) is the top row of the image.
TEST_F(GlDeviceTest, ClearsTheViewportAndReadsBackTopRowFirst) {
    device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0xFF0000FF, 1.0f);
    device_->SetViewport({0, 0, kSize, 8, 0, 1});
    device_->Clear(ClearFlags::Target, 0xFFFF0000, 1.0f);
    const Image image = device_->ReadBackBuffer();
    ASSERT_EQ(image.width, kSize);
    EXPECT_TRUE(ColorNear(image.At(3, 0), 0xFFFF0000, 0));
    EXPECT_TRUE(ColorNear(image.At(3, 7), 0xFFFF0000, 0));
    EXPECT_TRUE(ColorNear(image.At(3, 8), 0xFF0000FF, 0));
}

TEST_F(GlDeviceTest, CullModeFollowsTheScreenWinding) {
    // Clockwise on screen (y down): top-left, top-right, bottom-left.
    const RhwVertex cw[3] = {{0, 0, 0.5f, 1, 0xFF00FF00, 0, 0}, {64, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                             {0, 64, 0.5f, 1, 0xFF00FF00, 0, 0}};
    // Lighting is turned off and stage 0 just selects the vertex colour, so a drawn pixel is
    // exactly green.
    device_->SetRenderState(RenderState::Lighting, 0);
    device_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    device_->SetVertexShader(kRhwFvf);
    struct Case { Cull mode; bool drawn; };
    // Culling counter-clockwise faces keeps this clockwise triangle, culling clockwise faces
    // removes it, and no culling keeps it. Pixel (4, 4) lies inside the triangle because x + y <
    // 64.
    for (const Case c : {Case{Cull::Ccw, true}, Case{Cull::Cw, false}, Case{Cull::None, true}}) {
        SCOPED_TRACE(int(c.mode));
        // The clear runs in every case, so a green pixel left from an earlier case cannot make a
        // culled case pass.
        device_->Clear(ClearFlags::Target, 0xFF000000, 1.0f);
        device_->SetRenderState(RenderState::CullMode, uint32_t(c.mode));
        device_->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, cw, sizeof(RhwVertex));
        EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(4, 4), c.drawn ? 0xFF00FF00 : 0xFF000000, 0));
    }
}

// The 2 x 2 texture is stretched over the full screen, so each texel fills a 32-pixel quadrant.
// Arg1 is the texture and arg2 is the diffuse colour. Stage 0's current colour is the diffuse
// colour, which is why d appears three times in the ColorOp call.
TEST_F(GlDeviceTest, EveryColorOperationMatchesItsFormula) {
    const std::vector<uint32_t> texels = {0x80FF4020, 0xFF10E0A0, 0x40808080, 0xC0305090};
    const uint32_t diffuse = 0xA0C06030, factor = 0x6040A0E0;
    auto texture = MakeTexture(2, 2, texels);
    ASSERT_TRUE(texture);
    device_->SetTexture(0, texture);
    device_->SetRenderState(RenderState::TextureFactor, factor);
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    device_->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
    device_->SetTextureStageState(0, TextureStageState::AlphaOp, uint32_t(TextureOp::SelectArg1));
    const Rgba d = ToRgba(diffuse), f = ToRgba(factor);
    // Operation numbers 1 to 24 are set directly as raw values, not through the enum, so every
    // value the CPU formula knows is tried.
    for (int op = 1; op <= 24; ++op) {
        SCOPED_TRACE("colour operation " + std::to_string(op));
        device_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(op));
        // The clear makes each operation's result depend only on this draw.
        device_->Clear(ClearFlags::Target, 0, 1.0f);
        DrawRhwQuad(0, 0, kSize, kSize, diffuse);
        const Image image = device_->ReadBackBuffer();
        for (uint32_t t = 0; t < 4; ++t) {
            const Rgba tex = ToRgba(texels[t]);
            Rgba expected = d;  // a disabled stage 0 passes the diffuse colour
            // Alpha is expected to be the texture's alpha, from the alpha select set above, except
            // for operation 24. There the dot-product result is also written to alpha, hence
            // expected[0]. For texel 0 under operation 7, red is 1.0 + 0.753, which saturates to
            // 255.
            if (op != 1) {
                for (int c = 0; c < 3; ++c) expected[size_t(c)] = ColorOp(op, c, tex, d, d, tex, f, d);
                expected[3] = op == 24 ? expected[0] : tex[3];
            }
            // Texel t sits at column t % 2 and row t / 2, and the sample is the centre of its
            // quadrant. For example, t = 3 gives (48, 48). The tolerance of 2 covers rounding in
            // the GPU's fixed-point arithmetic.
            const uint32_t x = (t % 2) * 32 + 16, y = (t / 2) * 32 + 16;
            EXPECT_TRUE(ColorNear(image.At(x, y), ToArgb(expected), 2)) << "texel " << t;
        }
    }
}

TEST_F(GlDeviceTest, ArgumentModifiersAndASecondStage) {
    // Stage 0 selects the diffuse colour; stage 1 adds the complemented factor's alpha, replicated.
    device_->SetRenderState(RenderState::TextureFactor, 0x40102030);
    // Stage 0's output becomes stage 1's current argument.
    device_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    device_->SetTextureStageState(1, TextureStageState::ColorOp, uint32_t(TextureOp::Add));
    device_->SetTextureStageState(1, TextureStageState::ColorArg1, TextureArg::Current);
    device_->SetTextureStageState(1, TextureStageState::ColorArg2,
                                  TextureArg::TFactor | TextureArg::Complement | TextureArg::AlphaReplicate);
    device_->SetTextureStageState(1, TextureStageState::AlphaOp, uint32_t(TextureOp::SelectArg1));
    device_->SetTextureStageState(1, TextureStageState::AlphaArg1, TextureArg::Current);
    // Stage 1's alpha selects the current alpha, so the quad's own alpha 0xFF survives.
    DrawRhwQuad(0, 0, kSize, kSize, 0xFF200000);
    // Red 0x20 + (255 - 0x40); green and blue get 255 - 0x40 = 0xBF.
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(10, 10), 0xFFDFBFBF, 1));
    // A second quad saturates instead of wrapping.
    DrawRhwQuad(0, 0, kSize, kSize, 0xFF800000);
    // 0x80 + 0xBF = 0x13F. Saturation gives 0xFF, while wrapping would give 0x3F. Green and blue
    // are unchanged at 0xBF.
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(10, 10), 0xFFFFBFBF, 1));
}

// The depth buffer is cleared as well, so depth left from earlier draws cannot hide the edges.
TEST_F(GlDeviceTest, WireframeDrawsOnlyTheEdges) {
    device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0xFF000000, 1.0f);
    device_->SetRenderState(RenderState::FillMode, uint32_t(Fill::Wireframe));
    DrawRhwQuad(8, 8, 56, 56, 0xFFFFFFFF);
    const Image image = device_->ReadBackBuffer();
    // Pixel (20, 40) lies well inside the quad, so it must stay at the clear colour when only
    // outlines are drawn.
    EXPECT_TRUE(ColorNear(image.At(20, 40), 0xFF000000, 0));
    int edge = 0;
    // Rows 7 and 8 are both checked, so the test does not depend on which side of the 8.0 boundary
    // the rasteriser lights the top edge. Masking with 0xFFFFFF ignores alpha, and more than 30 of
    // the 40 columns must be lit.
    for (uint32_t x = 10; x < 50; ++x) edge += (image.At(x, 8) | image.At(x, 7)) & 0xFFFFFF ? 1 : 0;
    EXPECT_GT(edge, 30);
}

TEST_F(GlDeviceTest, EnabledStageWithoutTextureReadsWhite) {
    device_->SetTexture(0, nullptr);
    // With no stage settings, stage 0 multiplies texture by diffuse. A missing texture must read
    // as white, so the output equals the diffuse colour exactly.
    DrawRhwQuad(0, 0, kSize, kSize, 0xFF804020);  // MODULATE texture x diffuse
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(5, 5), 0xFF804020, 0));
}

TEST_F(GlDeviceTest, BlendingAndAlphaTest) {
    device_->Clear(ClearFlags::Target, 0xFFFF0000, 1.0f);
    device_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    device_->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Diffuse);
    device_->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device_->SetRenderState(RenderState::SrcBlend, uint32_t(Blend::SrcAlpha));
    device_->SetRenderState(RenderState::DestBlend, uint32_t(Blend::InvSrcAlpha));
    // Alpha 0x80 is about 0.502, so green x 0.502 + red x 0.498 gives roughly 0x80 green and 0x7F
    // red. Red is within the tolerance of 0x80.
    DrawRhwQuad(0, 0, kSize, 32, 0x8000FF00);
    // BOTHINVSRCALPHA swaps the factors: green x (1 - a) + red x a.
    device_->SetRenderState(RenderState::SrcBlend, uint32_t(Blend::BothInvSrcAlpha));
    // Alpha 0x40 is about 0.251. Green is weighted by 0.749 (0xBF) and the red background by 0.251
    // (0x40), which gives 0xFF40BF00.
    DrawRhwQuad(0, 32, kSize, kSize, 0x4000FF00);
    const Image blended = device_->ReadBackBuffer();
    EXPECT_TRUE(ColorNear(blended.At(10, 10), 0xFF808000, 2));
    EXPECT_TRUE(ColorNear(blended.At(10, 50), 0xFF40BF00, 2));

    // Blending is off, so pixels that pass the alpha test are written as opaque white. Pixels that
    // fail keep the black clear.
    device_->SetRenderState(RenderState::AlphaBlendEnable, 0);
    device_->Clear(ClearFlags::Target, 0xFF000000, 1.0f);
    auto texture = MakeTexture(2, 2, {0x7FFFFFFF, 0x80FFFFFF, 0x00FFFFFF, 0xFFFFFFFF});
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    device_->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
    device_->SetRenderState(RenderState::AlphaTestEnable, 1);
    // With a reference of 128 and greater-or-equal, texel alphas 0x7F and 0x00 are dropped and
    // 0x80 and 0xFF are kept. This pins the comparison's boundary to exactly one step.
    device_->SetRenderState(RenderState::AlphaRef, 128);
    device_->SetRenderState(RenderState::AlphaFunc, uint32_t(Cmp::GreaterEqual));
    DrawRhwQuad(0, 0, kSize, kSize, 0xFFFFFFFF);
    const Image tested = device_->ReadBackBuffer();
    EXPECT_TRUE(ColorNear(tested.At(16, 16), 0xFF000000, 0));  // alpha 127: dropped
    EXPECT_TRUE(ColorNear(tested.At(48, 16), 0xFFFFFFFF, 0));  // alpha 128: kept
    EXPECT_TRUE(ColorNear(tested.At(16, 48), 0xFF000000, 0));
    EXPECT_TRUE(ColorNear(tested.At(48, 48), 0xFFFFFFFF, 0));
}

// A camera at the origin looking along +z through a 90-degree perspective.
void SetCamera(Device& device) {
    device.SetTransform(TransformType::World, Matrix::Identity());
    device.SetTransform(TransformType::View, Matrix::Identity());
    // The arguments are a 90-degree field of view, aspect 1, near 1 and far 1000. At depth z the
    // screen spans -z to z. A quad reaching 100 at depth 60 therefore covers the whole screen, and
    // one reaching 10 at depth 30 covers the middle third.
    device.SetTransform(TransformType::Projection, PerspectiveFovLH(float(M_PI / 2), 1.0f, 1.0f, 1000.0f));
}

// The camera above, unlit, stage 0 giving the texture factor as the colour.
void SetCameraAndFactorColour(Device& device) {
    SetCamera(device);
    device.SetRenderState(RenderState::Lighting, 0);
    device.SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
    // The colour comes from the factor render state, so lighting and vertex colours cannot affect
    // the result.
    device.SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::TFactor);
}

TEST_F(GlDeviceTest, LinearFogAtHalfDistance) {
    SetCameraAndFactorColour(*device_);
    device_->SetRenderState(RenderState::TextureFactor, 0xFFFFFFFF);
    device_->SetRenderState(RenderState::FogEnable, 1);
    device_->SetRenderState(RenderState::FogColor, 0xFF0000FF);
    device_->SetRenderState(RenderState::FogStart, FloatBits(10));
    device_->SetRenderState(RenderState::FogEnd, FloatBits(110));
    struct Case { const char* what; FogMode table, vertex; };
    // Each case turns on only one of the two fog modes. The quad lies in the plane z = 60, so both
    // modes see a distance of 60. Fog is (110 - 60) / (110 - 10) = 0.5, and half white plus half
    // blue gives 0xFF8080FF.
    for (const Case c : {Case{"table", FogMode::Linear, FogMode::None}, Case{"vertex", FogMode::None, FogMode::Linear}}) {
        SCOPED_TRACE(c.what);
        device_->SetRenderState(RenderState::FogTableMode, uint32_t(c.table));
        device_->SetRenderState(RenderState::FogVertexMode, uint32_t(c.vertex));
        // Depth is cleared between cases because the same quad is redrawn at the same depth.
        device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0, 1.0f);
        DrawLitQuad(-100, -100, 100, 100, 60);
        EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), 0xFF8080FF, 2));
    }
    // Start = end: fully fogged beyond, clear before, never NaN.
    device_->SetRenderState(RenderState::FogTableMode, uint32_t(FogMode::Linear));
    device_->SetRenderState(RenderState::FogStart, FloatBits(45));
    // With start = end the linear formula divides by zero. The device must still give all fog
    // colour beyond that distance and none before it.
    device_->SetRenderState(RenderState::FogEnd, FloatBits(45));
    device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0, 1.0f);
    DrawLitQuad(-100, -100, 100, 100, 60);
    // The nearer quad is drawn second and passes the depth test. Its centre pixel at 30 is closer
    // than 45, so it stays unfogged white. Pixel (2, 2) sees only the far quad at 60, which is
    // fully blue.
    DrawLitQuad(-10, -10, 10, 10, 30);
    const Image image = device_->ReadBackBuffer();
    EXPECT_TRUE(ColorNear(image.At(2, 2), 0xFF0000FF, 0));
    EXPECT_TRUE(ColorNear(image.At(32, 32), 0xFFFFFFFF, 0));
}

TEST_F(GlDeviceTest, ExponentialFog) {
    SetCameraAndFactorColour(*device_);
    device_->SetRenderState(RenderState::FogEnable, 1);
    device_->SetRenderState(RenderState::FogColor, 0xFF0000FF);
    device_->SetRenderState(RenderState::FogDensity, FloatBits(0.01f));
    struct Case { FogMode mode; double f; };
    // At density 0.01 and distance 60, the exponential fog factor is exp(-0.6), about 0.549. The
    // squared form is exp(-(0.6)^2) = exp(-0.36), about 0.698. The expectation mixes a white
    // factor by f with blue by 1 - f.
    for (const Case c : {Case{FogMode::Exp, std::exp(-0.6)}, Case{FogMode::Exp2, std::exp(-0.36)}}) {
        SCOPED_TRACE(int(c.mode));
        device_->SetRenderState(RenderState::FogTableMode, uint32_t(c.mode));
        device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0, 1.0f);
        DrawLitQuad(-100, -100, 100, 100, 60);
        EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), ToArgb({c.f, c.f, 1, 1}), 2));
    }
}

class LightingTest : public GlDeviceTest {
protected:
    // Every lighting test starts from an identity world and view, a white material, no texture and
    // stage 0 selecting the lit diffuse colour. The stage is set explicitly, so the colour on
    // screen is the lighting result itself.
    void SetUp() override {
        GlDeviceTest::SetUp();
        device_->SetTransform(TransformType::World, Matrix::Identity());
        device_->SetTransform(TransformType::View, Matrix::Identity());
        // Orthographic: 12 x 12 world units on the 64-pixel screen.
        device_->SetTransform(TransformType::Projection, OrthoLH(12, 12, 0, 100));
        Material m;
        m.diffuse = {1, 1, 1, 1};
        device_->SetMaterial(m);
        device_->SetTexture(0, nullptr);
        device_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
        device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
        device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0, 1.0f);
    }
    // The pixel at world (x, y) of the orthographic view.
    uint32_t PixelAt(const Image& image, float x, float y) {
        // World x from -6 to 6 maps to pixel 0 to 64, and y is flipped because image row 0 is the
        // top. For example, (0.3, 0.2) gives pixel (33, 30).
        return image.At(uint32_t((x + 6) / 12 * 64), uint32_t((6 - y) / 12 * 64));
    }
};

TEST_F(LightingTest, NineLightsEachLightTheirOwnQuad) {
    // Quads 2 x 2 at z = 10, 4 apart; each light 1 in front of its quad's centre, reaching its
    // corners (sqrt 3 away) but no other quad.
    for (uint32_t i = 0; i < 9; ++i) {
        Light l;
        l.type = LightType::Point;
        l.diffuse = {float(i + 1) / 9, 1 - float(i) / 9, 0.5f, 1};
        // Light i sits over quad i: column i % 3 and row i / 3 give x and y of -4, 0 or 4, at z =
        // 9. Range 2 reaches the own quad's corners at sqrt 3 (about 1.73) but not a neighbour's
        // nearest edge, which is 3 away sideways and at least sqrt 10 in total.
        l.position = {float(int(i % 3) - 1) * 4, float(int(i / 3) - 1) * 4, 9};
        l.range = 2.0f;
        l.attenuation0 = 1;
        ASSERT_TRUE(device_->SetLight(i, l));
        ASSERT_TRUE(device_->LightEnable(i, true));
    }
    for (uint32_t i = 0; i < 9; ++i) {
        const float cx = float(int(i % 3) - 1) * 4, cy = float(int(i / 3) - 1) * 4;
        DrawLitQuad(cx - 1, cy - 1, cx + 1, cy + 1, 10);
    }
    const Image image = device_->ReadBackBuffer();
    // Each corner is sqrt 3 from its light, which gives N·L = 1/sqrt 3 with the quad facing -z.
    // The expectation uses the corner value at an off-centre sample. This matches per-vertex
    // lighting, where all four equal corners interpolate to a flat colour.
    const double nl = 1 / std::sqrt(3.0);
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE("light " + std::to_string(i));
        const float cx = float(int(i % 3) - 1) * 4, cy = float(int(i / 3) - 1) * 4;
        const Rgba expected = {(i + 1) / 9.0 * nl, (1 - i / 9.0) * nl, 0.5 * nl, 1};
        EXPECT_TRUE(ColorNear(PixelAt(image, cx + 0.3f, cy + 0.2f), ToArgb(expected), 2));
    }
}

TEST_F(LightingTest, DirectionalPointAndSpotLights) {
    struct Case {
        const char* what;
        Light light;
        Material material;
        Rgba expected;
    };
    Light dir;
    dir.type = LightType::Directional;
    // 0.15 times the material's diffuse of 10 gives 1.5 on every channel, which must clamp to 1
    // rather than wrap.
    dir.diffuse = {0.15f, 0.15f, 0.15f, 1};
    dir.direction = {0, 0, 1};
    Material bright;
    bright.diffuse = {10, 10, 10, 1};
    Material white;
    white.diffuse = {1, 1, 1, 1};
    Light point;
    point.type = LightType::Point;
    point.diffuse = {1, 0.5f, 0.25f, 1};
    point.position = {0, 0, 8};  // 2 in front of the quad centre, corners at sqrt(12)
    point.range = 10;
    point.attenuation0 = 0.5f;
    point.attenuation1 = 0.25f;
    point.attenuation2 = 0.125f;
    Light far = point;
    far.range = 2.4f;
    Light spotIn = point;
    spotIn.type = LightType::Spot;
    spotIn.direction = {0, 0, 1};
    spotIn.attenuation0 = 1;
    spotIn.attenuation1 = spotIn.attenuation2 = 0;
    // The angle to a corner is acos(2 / sqrt 12), about 0.955 rad. Half of theta (1.1) is larger,
    // so the corner gets the full inner-cone light.
    spotIn.theta = 2.2f;  // corners are 0.955 rad off the axis: inside theta / 2 = 1.1
    spotIn.phi = 2.6f;
    Light spotOut = spotIn;
    spotOut.theta = 0.4f;
    spotOut.phi = 1.0f;  // outside phi / 2 = 0.5
    // The quad corners are sqrt 12 (about 3.46) from the light at z = 8. N·L is 2/d, about 0.577,
    // and the attenuation is 1 / (0.5 + 0.866 + 1.5), about 0.349. The too-short range of 2.4 and
    // the narrow cone with half-phi 0.5 both leave the corners unlit.
    const double d = std::sqrt(12.0), nl = 2 / d;
    const double att = 1 / (0.5 + 0.25 * d + 0.125 * d * d);
    const Case cases[] = {
        {"directional saturates", dir, bright, {1, 1, 1, 1}},
        {"point attenuation", point, white, {att * nl, 0.5 * att * nl, 0.25 * att * nl, 1}},
        {"point beyond range", far, white, {0, 0, 0, 1}},
        {"spot inside theta", spotIn, white, {nl, 0.5 * nl, 0.25 * nl, 1}},
        {"spot outside phi", spotOut, white, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0, 1.0f);
        // The material is reset in every case because the directional case uses the bright one.
        device_->SetMaterial(c.material);
        ASSERT_TRUE(device_->SetLight(0, c.light));
        device_->LightEnable(0, true);
        DrawLitQuad(-2, -2, 2, 2, 10);
        EXPECT_TRUE(ColorNear(PixelAt(device_->ReadBackBuffer(), 0.3f, 0.4f), ToArgb(c.expected), 2));
    }
}

TEST_F(LightingTest, SpecularIsAddedOnlyWhenEnabled) {
    Light l;
    l.type = LightType::Directional;
    l.diffuse = {1, 1, 1, 1};
    l.specular = {1, 1, 1, 1};
    l.direction = {0, 0, 1};
    device_->SetLight(0, l);
    device_->LightEnable(0, true);
    Material m;
    // The diffuse is black, so any colour on screen comes from the specular term alone.
    m.diffuse = {0, 0, 0, 1};
    m.specular = {0.5f, 0.25f, 1, 1};
    m.power = 10;
    device_->SetMaterial(m);
    // The light runs along +z and the normal is (0, 0, -1), so N·H = 1 and 1^10 = 1. The added
    // specular is the light's times the material's, (0.5, 0.25, 1), which is 0xFF8040FF.
    device_->SetRenderState(RenderState::LocalViewer, 0);  // the half vector is then (0, 0, -1)
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        // The bool is passed as the render-state value, 1 or 0.
        device_->SetRenderState(RenderState::SpecularEnable, on);
        device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0, 1.0f);
        DrawLitQuad(-2, -2, 2, 2, 10);
        EXPECT_TRUE(ColorNear(PixelAt(device_->ReadBackBuffer(), 0, 0), on ? 0xFF8040FF : 0xFF000000, 2));
    }
}

TEST_F(GlDeviceTest, RenderTargetTextureKeepsItsTopRowAtTheTop) {
    auto rt = device_->CreateTexture(32, 32, 1, Usage::RenderTarget, Format::A8R8G8B8);
    ASSERT_TRUE(rt.ok());
    // The back buffer and its depth surface are saved so they can be restored after rendering to
    // the texture.
    auto back = device_->GetRenderTarget();
    auto depth = device_->GetDepthStencilSurface();
    // Setting a 32 x 32 target with no depth surface must also shrink the viewport to the target's
    // size.
    ASSERT_TRUE(device_->SetRenderTarget((*rt)->GetSurfaceLevel(0), nullptr).ok());
    EXPECT_EQ(device_->GetViewport().width, 32u);
    device_->Clear(ClearFlags::Target, 0xFF0000FF, 1.0f);
    device_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    DrawRhwQuad(0, 0, 32, 8, 0xFFFF0000);
    // Row 0 of the surface read-back is the red band, so the texture's top row is the first row
    // drawn.
    const Image target = device_->ReadSurface(*(*rt)->GetSurfaceLevel(0));
    EXPECT_TRUE(ColorNear(target.At(3, 0), 0xFFFF0000, 0));
    EXPECT_TRUE(ColorNear(target.At(3, 31), 0xFF0000FF, 0));

    // Restoring the saved surfaces must bring the viewport back to the full back buffer.
    ASSERT_TRUE(device_->SetRenderTarget(back, depth).ok());
    EXPECT_EQ(device_->GetViewport().width, kSize);
    device_->SetTexture(0, *rt);
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    DrawRhwQuad(0, 0, kSize, kSize, 0xFFFFFFFF);
    const Image image = device_->ReadBackBuffer();
    // Sampling the target full-screen must show its red top rows at the top of the screen. Pixel
    // row 2 maps to texel row 1 and row 60 to texel row 30, so the texture is not sampled upside
    // down.
    EXPECT_TRUE(ColorNear(image.At(10, 2), 0xFFFF0000, 0));
    EXPECT_TRUE(ColorNear(image.At(10, 60), 0xFF0000FF, 0));
}

TEST_F(GlDeviceTest, GammaRampChangesOnlyThePresentedImage) {
    device_->Clear(ClearFlags::Target, 0xFF204080, 1.0f);
    device_->Present();
    EXPECT_TRUE(ColorNear(device_->ReadPresented().At(1, 1), 0xFF204080, 0));
    GammaRamp ramp;
    for (size_t i = 0; i < 256; ++i) {
        // Entries are 16-bit, and i x 257 maps 255 to 65535. Red is inverted, green is identity
        // and blue is zeroed. The clear's 0x20 red becomes 0xDF, 0x40 green stays, and 0x80 blue
        // becomes 0.
        ramp.red[i] = uint16_t((255 - i) * 257);
        ramp.green[i] = uint16_t(i * 257);
        ramp.blue[i] = 0;
    }
    device_->SetGammaRamp(ramp);
    device_->Present();
    EXPECT_TRUE(ColorNear(device_->ReadPresented().At(1, 1), 0xFFDF4000, 0));
    // The ramp applies only to what Present writes out; the back buffer keeps its original colour.
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(1, 1), 0xFF204080, 0));
}

TEST_F(GlDeviceTest, VertexProgramReadsTheConstantFile) {
    const VertexElement decl[] = {{0, DeclType::Float3}};
    // The program text uses v0 for the register-0 input, c[] for the constant file and oPos/oD0
    // for outputs. Its diffuse output comes from constant 4.
    auto program = device_->CreateVertexShader(decl, "oPos = vec4(v0.xyz, 1.0);\noD0 = c[4];");
    ASSERT_TRUE(program.ok()) << program.error().message;
    auto other = device_->CreateVertexShader(decl, "oPos = vec4(v0.xyz, 1.0);\noD0 = c[5];");
    ASSERT_TRUE(other.ok());
    const float c4[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    device_->SetVertexShader(*other);
    // The constant is set while the other program is current, so the value must stay in place when
    // the program is switched. Constants therefore belong to the device, not to one program.
    device_->SetVertexShaderConstant(4, c4, 1);  // set while another program is current
    device_->SetVertexShader(*program);
    device_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    // In clip space this triangle covers the whole viewport, and the stride of 12 bytes is three
    // floats. (0.25, 0.5, 1) becomes 0x40, 0x80, 0xFF.
    const float tri[3][3] = {{-1, -1, 0.5f}, {-1, 3, 0.5f}, {3, -1, 0.5f}};
    device_->SetRenderState(RenderState::CullMode, uint32_t(Cull::None));
    device_->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, 12);
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(20, 20), 0xFF4080FF, 1));
    // Table fog reads the program's eye depth (oPos.w = 1): halfway from 0 to 2 into black.
    device_->SetRenderState(RenderState::FogEnable, 1);
    device_->SetRenderState(RenderState::FogTableMode, uint32_t(FogMode::Linear));
    device_->SetRenderState(RenderState::FogColor, 0xFF000000);
    device_->SetRenderState(RenderState::FogStart, FloatBits(0));
    device_->SetRenderState(RenderState::FogEnd, FloatBits(2));
    device_->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, tri, 12);
    // Linear fog from 0 to 2 at depth 1 gives 0.5, which halves each channel toward black: 0x20,
    // 0x40, 0x80.
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(20, 20), 0xFF204080, 1));

    // A program naming an unknown identifier must fail creation and return an error, not a usable
    // handle.
    EXPECT_FALSE(device_->CreateVertexShader(decl, "oPos = undefinedThing;").ok());
}

TEST_F(GlDeviceTest, BadInputIsIgnoredWithoutACrash) {
    device_->Clear(ClearFlags::Target, 0xFF000000, 1.0f);
    // Unknown state numbers, a zero blend value and stage 7 are each expected to be ignored rather
    // than applied.
    device_->SetRenderState(999, 1);
    device_->SetRenderState(RenderState::SrcBlend, 0);
    device_->SetTextureStageState(7, TextureStageState::ColorOp, 4);
    device_->SetTextureStageState(0, 99, 4);
    EXPECT_FALSE(device_->LightEnable(100, true));
    EXPECT_FALSE(device_->CreateTexture(0, 0, 1, 0, Format::A8R8G8B8).ok());
    // Draws past the end of their buffers, without a stream or with a bad FVF draw nothing.
    auto vb = device_->CreateVertexBuffer(3 * sizeof(RhwVertex), 0, kRhwFvf);
    ASSERT_TRUE(vb.ok());
    device_->SetVertexShader(kRhwFvf);
    // This draw comes before any stream source is set.
    device_->DrawPrimitive(PrimitiveType::TriangleList, 0, 1);
    device_->SetStreamSource(0, *vb, sizeof(RhwVertex));
    // Starting at vertex 1, a triangle needs vertices 1 to 3, but the buffer holds only three
    // vertices (0 to 2).
    device_->DrawPrimitive(PrimitiveType::TriangleList, 1, 1);
    device_->DrawPrimitive(PrimitiveType::TriangleList, 0, 1000000);
    auto ib = device_->CreateIndexBuffer(6, 0, Format::Index16);
    ASSERT_TRUE(ib.ok());
    // 60000 names a vertex far beyond the three-vertex buffer.
    const uint16_t indices[3] = {0, 1, 60000};
    std::memcpy((*ib)->Lock().data(), indices, 6);
    (*ib)->Unlock();
    device_->SetIndices(*ib, 0);
    device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 3, 0, 1);
    // Starting at index 2, the draw would read indices 2 to 4 of a three-index buffer.
    device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 3, 2, 1);
    device_->SetVertexShader(Fvf::Normal);
    device_->DrawPrimitive(PrimitiveType::TriangleList, 0, 1);
    // This is a handle-like value that no CreateVertexShader call returned.
    device_->SetVertexShader(12345 * 2 + 1);  // no such program
    device_->DrawPrimitive(PrimitiveType::TriangleList, 0, 1);
    device_->DrawPrimitiveUP(PrimitiveType(99), 1, indices, 12);
    // The draw counter staying at zero shows that every call above was rejected before reaching
    // GL, not merely clipped away.
    EXPECT_EQ(device_->Stats().draws, 0u);
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(1, 1), 0xFF000000, 0));
}

}  // namespace
}  // namespace orv::gfx::test

namespace orv::gfx::test {
namespace {

TEST_F(GlDeviceTest, CubeRenderTargetSampledThroughGeneratedCoordinates) {
    // Each face is cleared to its own colour through its surface. The depth surface matches the
    // 16-pixel faces, so every face can be bound together with a depth buffer.
    auto cube = device_->CreateCubeTexture(16, 1, Usage::RenderTarget, Format::X8R8G8B8);
    ASSERT_TRUE(cube.ok()) << cube.error().message;
    auto depth = device_->CreateDepthStencilSurface(16, 16, Format::D24S8);
    ASSERT_TRUE(depth.ok());
    auto back = device_->GetRenderTarget();
    auto backDepth = device_->GetDepthStencilSurface();
    const uint32_t colors[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (uint32_t f = 0; f < 6; ++f) {
        ASSERT_TRUE(device_->SetRenderTarget((*cube)->GetCubeMapSurface(CubeFace(f), 0), *depth).ok());
        device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, colors[f], 1.0f);
    }
    // The saved back buffer and depth are restored before the cube is sampled.
    ASSERT_TRUE(device_->SetRenderTarget(back, backDepth).ok());
    SetCamera(*device_);
    device_->SetRenderState(RenderState::Lighting, 0);
    device_->SetTexture(0, *cube);
    device_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    // The quad's normal (0, 0, -1) in camera space picks the -Z face.
    device_->SetTextureStageState(0, TextureStageState::TexCoordIndex, TexCoordIndex::CameraSpaceNormal);
    DrawLitQuad(-100, -100, 100, 100, 60);
    // The camera-space normal is the same at every pixel of the flat quad, so the centre shows one
    // face's clear colour exactly.
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), colors[5], 0));
    // A texture matrix mirroring z turns it to the +Z face.
    device_->SetTextureStageState(0, TextureStageState::TextureTransformFlags, TextureTransformFlags::Count3);
    device_->SetTransform(TransformType::Texture0, Scaling(1, 1, -1));
    // Only depth is cleared, so the redraw at the same depth is not compared against the first
    // quad's depth. Its colour replaces the old one.
    device_->Clear(ClearFlags::ZBuffer, 0, 1.0f);
    DrawLitQuad(-100, -100, 100, 100, 60);
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), colors[4], 0));
}

TEST_F(GlDeviceTest, TextureMatrixMovesTwoComponentCoordinates) {
    // A 2 x 1 texture; a translation by half in u (third row for 2D coordinates) swaps its texels.
    auto texture = MakeTexture(2, 1, {0xFFFF0000, 0xFF0000FF});
    device_->SetTexture(0, texture);
    SetCamera(*device_);
    device_->SetRenderState(RenderState::Lighting, 0);
    device_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
    device_->SetTextureStageState(0, TextureStageState::TextureTransformFlags, TextureTransformFlags::Count2);
    Matrix m;
    // Row 2 is used because two-component coordinates are transformed as (u, v, 1). The
    // default-constructed matrix is otherwise left as it is, as the identity constant in the shell
    // test also relies on.
    m.m[2][0] = 0.5f;
    device_->SetTransform(TransformType::Texture0, m);
    // A quad reaching 60 at depth 60 exactly fills the screen. Near the left edge u is about 0.06,
    // which shifts to about 0.56 and reads the blue texel. Near the right edge u is about 0.87,
    // which shifts to 1.37 and wraps to the red texel.
    DrawLitQuad(-60, -60, 60, 60, 60);
    const Image image = device_->ReadBackBuffer();
    EXPECT_TRUE(ColorNear(image.At(8, 32), 0xFF0000FF, 0));
    EXPECT_TRUE(ColorNear(image.At(56, 32), 0xFFFF0000, 0));
}

TEST_F(GlDeviceTest, DepthTestClipPlanesAndIndexedDraws) {
    SetCameraAndFactorColour(*device_);
    device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0xFF000000, 1.0f);
    device_->SetRenderState(RenderState::TextureFactor, 0xFFFF0000);
    DrawLitQuad(-100, -100, 100, 100, 50);
    device_->SetRenderState(RenderState::TextureFactor, 0xFF00FF00);
    // The default depth test must reject the farther quad.
    DrawLitQuad(-100, -100, 100, 100, 60);  // behind: hidden
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), 0xFFFF0000, 0));
    // With the depth test set to always pass, the same farther quad now overwrites the red one.
    device_->SetRenderState(RenderState::ZFunc, uint32_t(Cmp::Always));
    DrawLitQuad(-100, -100, 100, 100, 60);
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), 0xFF00FF00, 0));

    // A world-space plane keeps y >= 0 only: the top half of the screen.
    device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0xFF000000, 1.0f);
    // The plane (0, 1, 0, 0) keeps points where y >= 0. Screen y points up, so the kept half is
    // the top of the image.
    const float plane[4] = {0, 1, 0, 0};
    device_->SetClipPlane(0, plane);
    device_->SetRenderState(RenderState::ClipPlaneEnable, 1);
    device_->SetRenderState(RenderState::TextureFactor, 0xFFFFFFFF);
    DrawLitQuad(-100, -100, 100, 100, 60);
    // The plane is disabled again before the indexed draw below, which must not be clipped.
    device_->SetRenderState(RenderState::ClipPlaneEnable, 0);
    const Image clipped = device_->ReadBackBuffer();
    EXPECT_TRUE(ColorNear(clipped.At(32, 10), 0xFFFFFFFF, 0));
    EXPECT_TRUE(ColorNear(clipped.At(32, 54), 0xFF000000, 0));

    // 32-bit indices with a base vertex: the triangle fan is the last four vertices.
    const RhwVertex v[6] = {{0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0},
                            {-0.5f, -0.5f, 0.5f, 1, 0xFF0000FF, 0, 0}, {63.5f, -0.5f, 0.5f, 1, 0xFF0000FF, 0, 0},
                            {63.5f, 63.5f, 0.5f, 1, 0xFF0000FF, 0, 0}, {-0.5f, 63.5f, 0.5f, 1, 0xFF0000FF, 0, 0}};
    auto vb = device_->CreateVertexBuffer(sizeof(v), Usage::Dynamic, kRhwFvf);
    auto ib = device_->CreateIndexBuffer(4 * 4, 0, Format::Index32);
    ASSERT_TRUE(vb.ok() && ib.ok());
    std::memcpy((*vb)->Lock().data(), v, sizeof(v));
    (*vb)->Unlock();
    const uint32_t indices[4] = {0, 1, 2, 3};
    std::memcpy((*ib)->Lock().data(), indices, sizeof(indices));
    (*ib)->Unlock();
    device_->SetStreamSource(0, *vb, sizeof(RhwVertex));
    // The second argument, 2, is added to every index, so indices 0 to 3 read vertices 2 to 5.
    device_->SetIndices(*ib, 2);
    device_->SetVertexShader(kRhwFvf);
    // The stage switches from the factor colour to the vertex colour so the blue fan is visible.
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    // Two fan triangles use four vertices and cover the whole screen. That includes the corner
    // (60, 60), which lies in the second triangle.
    device_->DrawIndexedPrimitive(PrimitiveType::TriangleFan, 0, 4, 0, 2);
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(60, 60), 0xFF0000FF, 0));
}

TEST_F(GlDeviceTest, ShellProgramMatchesTheFixedPipeline) {
    SetCamera(*device_);
    // The translation moves the quad right by 5 and down by 3, which is about 2.7 and 1.6 pixels
    // at depth 60. The 20-unit quad then covers roughly pixels 24 to 45 across, so (40, 36) is
    // inside and (2, 2) is outside.
    device_->SetTransform(TransformType::World, Translation(5, -3, 0));
    device_->SetRenderState(RenderState::Lighting, 0);
    device_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0xFF000000, 1.0f);
    device_->SetVertexShader(kLitFvf);
    DrawLitQuad(-20, -20, 20, 20, 60);
    const Image fixed = device_->ReadBackBuffer();
    ASSERT_TRUE(ColorNear(fixed.At(40, 36), 0xFFFFFFFF, 0));
    ASSERT_TRUE(ColorNear(fixed.At(2, 2), 0xFF000000, 0));

    // A fur-like shell: position pushed along the normal by c15.x, colour from the normal.
    const VertexElement decl[] = {{0, DeclType::Float3}, {3, DeclType::Float3}, {7, DeclType::Float2}};
    // m4x4(..., 0) reads constants 0 to 3 and m3x3(..., 5) reads constants 5 to 7. The registers
    // v0, v3 and v7 are the declared position, normal and texture coordinate.
    auto program = device_->CreateVertexShader(decl,
        "oPos = m4x4(vec4(v0.xyz + v3.xyz * c[15].x, 1.0), 0);\n"
        "oT0 = v7 + c[30]; oT1 = oT0;\n"
        "vec3 n = normalize(m3x3(v3.xyz, 5));\n"
        "oD0 = vec4(vec3(dot(n, c[4].xyz)), c[15].y);\n");
    ASSERT_TRUE(program.ok()) << program.error().message;
    // The row-vector product world x view x projection is transposed before it goes into constants
    // 0 to 3, in the layout the program's m4x4 reads.
    const Matrix wvp = Transpose(device_->GetTransform(TransformType::World) * device_->GetTransform(TransformType::View) *
                                 device_->GetTransform(TransformType::Projection));
    device_->SetVertexShaderConstant(0, &wvp.m[0][0], 4);
    const Matrix identity;
    device_->SetVertexShaderConstant(5, &identity.m[0][0], 3);
    // The shell offset c15.x is 0, so positions are unchanged and c15.y gives alpha 1. The normal
    // (0, 0, -1) is passed through the identity in constants 5 to 7 and dotted with the light (0,
    // 0, -1), giving 1, which is white.
    const float light[4] = {0, 0, -1, 0}, shell[4] = {0, 1, 0, 0};
    device_->SetVertexShaderConstant(4, light, 1);
    device_->SetVertexShaderConstant(15, shell, 1);
    device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0xFF000000, 1.0f);
    const LitVertex v[4] = {{-20, 20, 60, 0, 0, -1, 0, 0}, {20, 20, 60, 0, 0, -1, 1, 0},
                            {-20, -20, 60, 0, 0, -1, 0, 1}, {20, -20, 60, 0, 0, -1, 1, 1}};
    device_->SetVertexShader(*program);
    device_->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, sizeof(LitVertex));
    // The whole image must match the fixed-pipeline one byte for byte, not just within a
    // tolerance.
    EXPECT_EQ(device_->ReadBackBuffer().rgba, fixed.rgba);
}

TEST_F(GlDeviceTest, DrawsCorrectlyAfterOtherCodeUsedTheContext) {
    device_->SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
    device_->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    DrawRhwQuad(0, 0, kSize, kSize, 0xFF00FF00);
    // A toolkit draws with the same context and leaves its own state behind.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glFrontFace(GL_CW);
    glUseProgram(0);
    glBindVertexArray(0);
    // The test calls this after the foreign GL calls and before the next device call. Without it,
    // the 1 x 1 scissor and the flipped winding would affect the clear and the draw, and pixel
    // (40, 40) would not turn red.
    device_->ForgetGlState();
    device_->Clear(ClearFlags::Target | ClearFlags::ZBuffer, 0xFF000000, 1.0f);
    DrawRhwQuad(0, 0, kSize, kSize, 0xFFFF0000);
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(40, 40), 0xFFFF0000, 0));
}

// A window stand-in: a framebuffer of its own size in the device's context.
class FakeWindow : public PresentTarget {
public:
    // The GL calls act on whatever context is current. The texture is allocated with undefined
    // contents, and the framebuffer is left bound.
    FakeWindow(GlContext& context, uint32_t w, uint32_t h) : context_(context), w_(w), h_(h) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    }
    ~FakeWindow() override {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &texture_);
    }
    // The window becomes current through the context it was built with, which need not be the
    // device's.
    bool MakeCurrent() override { return context_.MakeCurrent(); }
    uint32_t Framebuffer() const override { return fbo_; }
    uint32_t Width() const override { return w_; }
    uint32_t Height() const override { return h_; }
    // No real window is shown; each swap is only counted so the test can check that every Present
    // swapped once.
    void SwapBuffers() override { ++swaps; }
    // The window's pixel at (x, y) counted from its top, as a viewer sees it.
    uint32_t At(uint32_t x, uint32_t y) {
        uint8_t p[4];
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        // GL row 0 is the bottom row, so the row index is flipped. For example, y = 2 in a 64-high
        // window reads GL row 61.
        glReadPixels(GLint(x), GLint(h_ - 1 - y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        // The RGBA bytes read back are repacked into the alpha-first word that ColorNear compares.
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    int swaps = 0;

private:
    GlContext& context_;
    uint32_t w_, h_;
    GLuint texture_ = 0, fbo_ = 0;
};

TEST_F(GlDeviceTest, PresentsTheSameBackBufferIntoSeveralWindows) {
    // The 64 x 64 window matches the back buffer, while the 128 x 96 one has a different aspect
    // ratio.
    FakeWindow editor(*context_, 64, 64), fullscreen(*context_, 128, 96);
    device_->Clear(ClearFlags::Target, 0xFF0000FF, 1.0f);
    device_->SetViewport({0, 0, 64, 16, 0, 1});
    device_->Clear(ClearFlags::Target, 0xFFFF0000, 1.0f);  // a red band along the top
    device_->Present(&editor);
    device_->Present(&fullscreen);
    EXPECT_EQ(editor.swaps, 1);
    EXPECT_EQ(fullscreen.swaps, 1);
    EXPECT_TRUE(ColorNear(editor.At(5, 2), 0xFFFF0000, 0));
    EXPECT_TRUE(ColorNear(editor.At(5, 60), 0xFF0000FF, 0));
    // The square image fits the 4:3 window unstretched: 96 wide from x = 16, black bars beside it.
    EXPECT_TRUE(ColorNear(fullscreen.At(20, 4), 0xFFFF0000, 0));
    EXPECT_TRUE(ColorNear(fullscreen.At(100, 90), 0xFF0000FF, 0));
    EXPECT_TRUE(ColorNear(fullscreen.At(5, 4), 0xFF000000, 0));
    EXPECT_TRUE(ColorNear(fullscreen.At(120, 50), 0xFF000000, 0));
    // The back buffer survives presenting, and drawing goes on after it.
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(5, 2), 0xFFFF0000, 0));
    // A window whose context is another one, sharing objects with the device's.
    auto other = EglContext::Create(static_cast<EglContext*>(context_));
    ASSERT_TRUE(other.ok()) << other.error().message;
    {
        FakeWindow saverHost(**other, 40, 30);
        // The device's context is made current before presenting into the window of the other
        // context.
        context_->MakeCurrent();
        device_->Present(&saverHost);
        (*other)->MakeCurrent();
        // The 64-pixel square shrinks to 30 x 30 in the 40 x 30 window. The red band then covers
        // about the top 7.5 rows, so row 1 is red and row 28 is blue.
        EXPECT_TRUE(ColorNear(saverHost.At(20, 1), 0xFFFF0000, 0));
        EXPECT_TRUE(ColorNear(saverHost.At(20, 28), 0xFF0000FF, 0));
    }
    context_->MakeCurrent();
    // Resizing must also reset the viewport and the size of the read-back image to the new 32 x 32
    // back buffer.
    EXPECT_TRUE(device_->ResizeBackBuffer(32, 32));
    EXPECT_EQ(device_->GetViewport().width, 32u);
    EXPECT_EQ(device_->ReadBackBuffer().width, 32u);
}

}  // namespace
}  // namespace orv::gfx::test
