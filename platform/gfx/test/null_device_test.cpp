// platform/gfx/test/null_device_test.cpp
#include "platform/gfx/null_device.h"

#include "platform/gfx/mip_chain.h"

#include <bit>
#include <cstring>

#include <gtest/gtest.h>

namespace orv::gfx {
namespace {

// The expected areas scale the image by the smaller of the two ratios and centre it. 1024 x 768 on
// 1280 x 1024 scales by 1.25 to 1280 x 960, leaving 64 rows split 32 above and below; on 1920 x
// 1080 it scales by 1080 / 768 to 1440 x 1080, leaving 480 columns, so x is 240. A zero-sized
// image is expected to get the whole target.
TEST(PresentArea, FitsWithoutStretchingAndCentres) {
    struct Case {
        uint32_t iw, ih, tw, th;
        PresentArea area;
    };
    const Case cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {640, 480, 1280, 960, {0, 0, 1280, 960}},
        {1024, 768, 1280, 1024, {0, 32, 1280, 960}},   // 4:3 on 5:4: bars above and below
        {1024, 768, 1920, 1080, {240, 0, 1440, 1080}},  // 4:3 on 16:9: bars left and right
        {800, 600, 801, 600, {0, 0, 801, 600}},        // less than a pixel off: the whole target
        {0, 600, 800, 600, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        const PresentArea a = FitPresentArea(c.iw, c.ih, c.tw, c.th);
        // Only the x check carries the sizes, so a failure in any other field is read together
        // with the x line just before it.
        EXPECT_EQ(a.x, c.area.x) << c.iw << "x" << c.ih << " on " << c.tw << "x" << c.th;
        EXPECT_EQ(a.y, c.area.y);
        EXPECT_EQ(a.width, c.area.width);
        EXPECT_EQ(a.height, c.area.height);
    }
}

// The expected values include FogEnd compared as the bit pattern of 1.0f, colour op Modulate on
// stage 0 but Disable on stage 1, and a texture coordinate index equal to the stage number.
TEST(NullDevice, StartsWithTheDirect3DDefaults) {
    NullDevice d(64, 32);
    EXPECT_EQ(d.GetRenderState(RenderState::CullMode), uint32_t(Cull::Ccw));
    EXPECT_EQ(d.GetRenderState(RenderState::ZFunc), uint32_t(Cmp::LessEqual));
    EXPECT_EQ(d.GetRenderState(RenderState::Lighting), 1u);
    EXPECT_EQ(d.GetRenderState(RenderState::TextureFactor), 0xFFFFFFFFu);
    EXPECT_EQ(d.GetRenderState(RenderState::FogEnd), std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(d.GetTextureStageState(0, TextureStageState::ColorOp), uint32_t(TextureOp::Modulate));
    EXPECT_EQ(d.GetTextureStageState(1, TextureStageState::ColorOp), uint32_t(TextureOp::Disable));
    EXPECT_EQ(d.GetTextureStageState(2, TextureStageState::TexCoordIndex), 2u);
    // The default viewport covers the whole 64 x 32 back buffer with depth 0 to 1, and the render
    // target starts out as the back buffer.
    EXPECT_EQ(d.GetViewport(), (Viewport{0, 0, 64, 32, 0, 1}));
    EXPECT_EQ(d.GetRenderTarget(), d.GetBackBuffer());
}

// Each case reads the state, sets an out-of-range or unknown value, and expects the read to be
// unchanged. The bounds shown are cull modes 1 to 3, blends up to 13, AlphaRef up to 255 and
// boolean states 0 or 1.
TEST(NullDevice, InvalidValuesAndUnknownStatesAreIgnored) {
    NullDevice d;
    struct Case { const char* what; uint32_t state; uint32_t value; };
    const Case cases[] = {
        {"cull mode 0", uint32_t(RenderState::CullMode), 0},
        {"cull mode 4", uint32_t(RenderState::CullMode), 4},
        {"blend 14", uint32_t(RenderState::SrcBlend), 14},
        {"compare 9", uint32_t(RenderState::ZFunc), 9},
        {"alpha ref 256", uint32_t(RenderState::AlphaRef), 256},
        {"fog mode 4", uint32_t(RenderState::FogTableMode), 4},
        {"fog start NaN", uint32_t(RenderState::FogStart), 0x7fc00000},
        {"lighting 2", uint32_t(RenderState::Lighting), 2},
        {"unknown state 3", 3, 1},
        {"state past the table", 100000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t before = d.GetRenderState(c.state);
        d.SetRenderState(c.state, c.value);
        EXPECT_EQ(d.GetRenderState(c.state), before);
    }
    // A colour op of 25, a colour argument of 0x40 and an address mode of 0 are each refused and
    // the defaults remain, while stage 4 reads back 0.
    d.SetTextureStageState(0, TextureStageState::ColorOp, 25);
    d.SetTextureStageState(0, TextureStageState::ColorArg1, 0x40);
    d.SetTextureStageState(0, TextureStageState::AddressU, 0);
    d.SetTextureStageState(4, TextureStageState::ColorOp, 2);
    EXPECT_EQ(d.GetTextureStageState(0, TextureStageState::ColorOp), uint32_t(TextureOp::Modulate));
    EXPECT_EQ(d.GetTextureStageState(0, TextureStageState::ColorArg1), TextureArg::Texture);
    EXPECT_EQ(d.GetTextureStageState(0, TextureStageState::AddressU), uint32_t(TextureAddress::Wrap));
    EXPECT_EQ(d.GetTextureStageState(4, TextureStageState::ColorOp), 0u);
    // Accepted values do land, modifiers included.
    d.SetTextureStageState(1, TextureStageState::ColorArg2, TextureArg::TFactor | TextureArg::Complement);
    // TFactor with Complement reads back as 0x13, and Blend::BothInvSrcAlpha as 13, the highest
    // blend value accepted.
    d.SetRenderState(RenderState::SrcBlend, uint32_t(Blend::BothInvSrcAlpha));
    EXPECT_EQ(d.GetTextureStageState(1, TextureStageState::ColorArg2), 0x13u);
    EXPECT_EQ(d.GetRenderState(RenderState::SrcBlend), 13u);
}

// Indices 0 to 8 take a light and can be enabled, while index 9 is refused everywhere. After the
// loop light 8 holds position.x 8, and a light type of 7 is refused.
TEST(NullDevice, NineLightsAndNoMore) {
    NullDevice d;
    Light l;
    l.type = LightType::Point;
    l.range = 5;
    for (uint32_t i = 0; i < 9; ++i) {
        l.position = {float(i), 0, 0};
        EXPECT_TRUE(d.SetLight(i, l));
        EXPECT_TRUE(d.LightEnable(i, true));
    }
    EXPECT_FALSE(d.SetLight(9, l));
    EXPECT_FALSE(d.LightEnable(9, true));
    EXPECT_FALSE(d.GetLightEnable(9));
    Light out;
    ASSERT_TRUE(d.GetLight(8, &out));
    EXPECT_EQ(out.position.x, 8.0f);
    l.type = LightType(7);
    EXPECT_FALSE(d.SetLight(0, l));
    // Enabling a light never set gives it the default directional light.
    NullDevice fresh;
    // An unset light cannot be read until LightEnable creates it, as a directional light pointing
    // along +z.
    EXPECT_FALSE(fresh.GetLight(3, &out));
    EXPECT_TRUE(fresh.LightEnable(3, true));
    ASSERT_TRUE(fresh.GetLight(3, &out));
    EXPECT_EQ(out.type, LightType::Directional);
    EXPECT_EQ(out.direction.z, 1.0f);
}

// Texture3 keeps its matrix while TransformType(20) is dropped and reads as identity; clip planes
// 0 to 3 are accepted and plane 4 is refused.
TEST(NullDevice, TransformsAndClipPlanes) {
    NullDevice d;
    const Matrix t = Translation(1, 2, 3);
    d.SetTransform(TransformType::Texture3, t);
    d.SetTransform(TransformType(20), t);  // TEXTURE4: not a stage of this device
    EXPECT_EQ(d.GetTransform(TransformType::Texture3), t);
    EXPECT_EQ(d.GetTransform(TransformType(20)), Matrix::Identity());
    const float plane[4] = {0, 1, 0, -2};
    EXPECT_TRUE(d.SetClipPlane(3, plane));
    EXPECT_FALSE(d.SetClipPlane(4, plane));
    float out[4];
    ASSERT_TRUE(d.GetClipPlane(3, out));
    EXPECT_EQ(out[3], -2.0f);
}

// Switching to the 32 x 16 texture replaces the 8 x 8 viewport with one covering the new target,
// and going back to the back buffer restores a width of 64.
TEST(NullDevice, RenderTargetChangeResetsTheViewport) {
    NullDevice d(64, 64);
    auto rt = d.CreateTexture(32, 16, 1, Usage::RenderTarget, Format::A8R8G8B8);
    ASSERT_TRUE(rt.ok());
    auto depth = d.CreateDepthStencilSurface(32, 16, Format::D16);
    ASSERT_TRUE(depth.ok());
    d.SetViewport({4, 4, 8, 8, 0, 1});
    ASSERT_TRUE(d.SetRenderTarget((*rt)->GetSurfaceLevel(0), *depth).ok());
    EXPECT_EQ(d.GetViewport(), (Viewport{0, 0, 32, 16, 0, 1}));
    // A viewport outside the target is refused.
    d.SetViewport({0, 0, 64, 64, 0, 1});
    EXPECT_EQ(d.GetViewport().width, 32u);
    // A depth surface smaller than the target, or one of another device, is refused.
    auto small = d.CreateDepthStencilSurface(8, 8, Format::D16);
    EXPECT_FALSE(d.SetRenderTarget(d.GetBackBuffer(), *small).ok());
    NullDevice other;
    EXPECT_FALSE(d.SetRenderTarget(other.GetBackBuffer(), nullptr).ok());
    EXPECT_TRUE(d.SetRenderTarget(d.GetBackBuffer(), d.GetBackBufferDepth()).ok());
    EXPECT_EQ(d.GetViewport().width, 64u);
}

// Each request is refused: zero sizes, an unknown format, a width of 1 << 20, a DXT1 render
// target, a depth surface in a colour format, a zero-byte vertex buffer, an index buffer in a
// colour format, and the declaration shown here.
TEST(NullDevice, BadResourceRequestsGiveErrors) {
    NullDevice d;
    EXPECT_FALSE(d.CreateTexture(0, 16, 1, 0, Format::A8R8G8B8).ok());
    EXPECT_FALSE(d.CreateTexture(16, 0, 1, 0, Format::A8R8G8B8).ok());
    EXPECT_FALSE(d.CreateTexture(16, 16, 1, 0, Format(12345)).ok());
    EXPECT_FALSE(d.CreateTexture(1 << 20, 16, 1, 0, Format::A8R8G8B8).ok());
    EXPECT_FALSE(d.CreateTexture(16, 16, 1, Usage::RenderTarget, Format::Dxt1).ok());
    EXPECT_FALSE(d.CreateCubeTexture(0, 1, 0, Format::A8R8G8B8).ok());
    EXPECT_FALSE(d.CreateDepthStencilSurface(16, 16, Format::A8R8G8B8).ok());
    EXPECT_FALSE(d.CreateVertexBuffer(0, 0, Fvf::Xyz).ok());
    EXPECT_FALSE(d.CreateIndexBuffer(16, 0, Format::A8R8G8B8).ok());
    const VertexElement bad[] = {{16, DeclType::Float3}};
    EXPECT_FALSE(d.CreateVertexShader(bad, "oPos = v0;").ok());
}

// A level count of 0 asks for the full chain. For 64 x 16 the widths run 64, 32, 16, 8, 4, 2, 1,
// which makes 7 levels. Height 16 halves to 2 at level 3. Level 2 is 16 texels of 4 bytes, so its
// pitch is 64.
TEST(NullDevice, TexturesHaveMipChainsAndCountAgainstMemory) {
    NullDevice d;
    const uint64_t before = d.AvailableTextureMem();
    {
        auto t = d.CreateTexture(64, 16, 0, 0, Format::A8R8G8B8);
        ASSERT_TRUE(t.ok());
        EXPECT_EQ((*t)->LevelCount(), 7u);
        EXPECT_EQ((*t)->Width(6), 1u);
        EXPECT_EQ((*t)->Height(3), 2u);
        const LockedRect r = (*t)->Lock(2);
        EXPECT_EQ(r.pitch, 64u);
        // Level 7 is past the chain and locks to null bits, and a 10-byte upload does not fit
        // level 0, so it is refused.
        EXPECT_EQ((*t)->Lock(7).bits, nullptr);
        EXPECT_FALSE((*t)->Update(0, std::vector<uint8_t>(10)));
        EXPECT_LT(d.AvailableTextureMem(), before);
        auto dxt = d.CreateTexture(8, 8, 1, 0, Format::Dxt1);
        ASSERT_TRUE(dxt.ok());
        // DXT1 stores 8 bytes for each 4 x 4 block, so an 8-texel-wide level holds two blocks
        // across, giving a pitch of 16.
        EXPECT_EQ((*dxt)->Lock(0).pitch, 16u);
    }
    // Leaving the block releases both textures, and the memory count returns to where it started.
    EXPECT_EQ(d.AvailableTextureMem(), before);
}

// The device records Clear, the draw, Present and the user-pointer draw as four calls in order,
// each with a copy of the state it saw.
TEST(NullDevice, RecordsDrawsWithTheStateTheySaw) {
    NullDevice d;
    auto vb = d.CreateVertexBuffer(3 * 12, 0, Fvf::Xyz);
    ASSERT_TRUE(vb.ok());
    d.SetStreamSource(0, *vb, 12);
    d.SetVertexShader(Fvf::Xyz);
    d.SetRenderState(RenderState::AlphaBlendEnable, 1);
    d.Clear(ClearFlags::Target, 0xff102030, 1.0f);
    d.DrawPrimitive(PrimitiveType::TriangleList, 0, 1);
    d.SetRenderState(RenderState::AlphaBlendEnable, 0);
    d.Present();
    const float line[2][3] = {{0, 0, 0}, {1, 2, 3}};
    d.DrawPrimitiveUP(PrimitiveType::LineList, 1, line, 12);
    ASSERT_EQ(d.Calls().size(), 4u);
    // Two line vertices of 12 bytes are copied into the call, giving 24 bytes.
    EXPECT_EQ(d.Calls()[3].vertices.size(), 24u);
    EXPECT_EQ(d.Calls()[3].stride, 12u);
    EXPECT_EQ(d.Calls()[0].clearColor, 0xff102030u);
    EXPECT_EQ(d.Calls()[1].kind, NullDevice::Call::Kind::Draw);
    // The draw keeps AlphaBlendEnable at 1 even though it is set back to 0 afterwards.
    EXPECT_EQ(d.Calls()[1].state.renderStates[uint32_t(RenderState::AlphaBlendEnable)], 1u);
    EXPECT_EQ(d.Calls()[2].kind, NullDevice::Call::Kind::Present);
}

// Two shaders built from the same declaration get distinct handles, each with the low bit set.
TEST(NullDevice, ShaderConstantsPersistAcrossProgramsAndStopAtC95) {
    NullDevice d;
    const VertexElement decl[] = {{0, DeclType::Float3}};
    auto a = d.CreateVertexShader(decl, "oPos = v0;");
    auto b = d.CreateVertexShader(decl, "oPos = v0; oD0 = c[4];");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(*a, *b);
    EXPECT_EQ(*a & 1, 1u);
    const float c4[4] = {1, 2, 3, 4};
    d.SetVertexShader(*a);
    // Constants belong to the device, not to a program, so c4 written under shader a reads back
    // under shader b.
    d.SetVertexShaderConstant(4, c4, 1);
    d.SetVertexShader(*b);
    float out[4] = {};
    d.GetVertexShaderConstant(4, out, 1);
    EXPECT_EQ(out[3], 4.0f);
    const float many[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // c95 takes the first four values and the second register is dropped, since it would be c96.
    d.SetVertexShaderConstant(95, many, 2);  // c96 does not exist
    d.GetVertexShaderConstant(95, out, 1);
    EXPECT_EQ(out[0], 9.0f);
}

// A 4 x 2 texture has levels of 4 x 2, 2 x 1 and 1 x 1, and texels are 4 bytes each in row-major
// order.
TEST(MipChain, AveragesEachLevelFromTheOneAbove) {
    NullDevice d;
    auto t = d.CreateTexture(4, 2, 0, 0, Format::A8R8G8B8);
    ASSERT_TRUE(t.ok());
    // Level 0: left half 0x00, right half 0xFF in every channel; one odd texel of 0x40.
    std::vector<uint8_t> top(4 * 2 * 4, 0);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 2; x < 4; ++x) std::memset(&top[(y * 4 + x) * 4], 0xFF, 4);
    std::memset(&top[0], 0x40, 4);
    ASSERT_TRUE((*t)->Update(0, top));
    ASSERT_TRUE(FillMipLevels(**t).ok());
    const LockedRect l1 = (*t)->Lock(1);
    // Each level-1 texel averages a 2 x 2 block. The left block holds one 0x40 and three zeros,
    // which gives 0x10.
    EXPECT_EQ(l1.bits[0], 0x10);  // (0x40 + 0 + 0 + 0) / 4
    EXPECT_EQ(l1.bits[4], 0xFF);
    const LockedRect l2 = (*t)->Lock(2);
    // From a 2 x 1 level each texel counts twice, and adding 2 rounds to nearest. That is (16 +
    // 255 + 16 + 255 + 2) / 4 = 136.
    EXPECT_EQ(l2.bits[0], (0x10 + 0xFF + 0x10 + 0xFF + 2) / 4);  // 1 x 1 from a 2 x 1 level
    auto dxt = d.CreateTexture(8, 8, 0, 0, Format::Dxt1);
    // Mip filling is refused for DXT1 textures.
    EXPECT_FALSE(FillMipLevels(**dxt).ok());
}

TEST(Fvf, DecodesLayoutsAndRefusesBadOnes) {
    // Position and normal take 12 bytes each, set 0 keeps its default 2 floats (8 bytes) and set 1
    // takes 3 floats (12 bytes). That gives a stride of 44, and set 1 starts at 12 + 12 + 8 = 32.
    const FvfLayout a = DecodeFvf(0x40212);  // XYZ | NORMAL | TEX2, set 1 with 3 components
    ASSERT_TRUE(a.valid);
    EXPECT_EQ(a.stride, 44u);
    EXPECT_EQ(a.texOffset[1], 32);
    EXPECT_EQ(a.texComponents[1], 3);
    // Size bits 0xF make both sets one float, so the stride is 12 + 12 + 4 + 4 = 32.
    const FvfLayout b = DecodeFvf(0xF0212);  // two 1-component sets
    EXPECT_EQ(b.stride, 32u);
    // RHW position (16 bytes), colour (4 bytes) and one 2-float set (8 bytes) give 28 bytes.
    const FvfLayout c = DecodeFvf(Fvf::XyzRhw | Fvf::Diffuse | Fvf::Tex1);
    EXPECT_TRUE(c.transformed);
    EXPECT_EQ(c.stride, 28u);
    EXPECT_FALSE(DecodeFvf(Fvf::Normal).valid);
    // A normal with no position is refused, and so is 0x900, whose texture-count bits give 9 sets.
    EXPECT_FALSE(DecodeFvf(Fvf::Xyz | 0x900).valid);
}

// The record follows the field order: type at byte 0, diffuse r, g, b, a from byte 4 (so green is
// at 8), and phi at byte 100.
TEST(Light, StoredFormRoundTripsInFieldOrder) {
    Light l;
    l.type = LightType::Spot;
    l.diffuse = {0.1f, 0.2f, 0.3f, 1};
    l.position = {1, 2, 3};
    l.phi = 1.2f;
    std::array<uint8_t, kLightRecordSize> bytes{};
    StoreLight(l, bytes);
    EXPECT_EQ(bytes[0], 2);
    float diffuseG, phi;
    std::memcpy(&diffuseG, &bytes[8], 4);
    std::memcpy(&phi, &bytes[100], 4);
    EXPECT_EQ(diffuseG, 0.2f);
    EXPECT_EQ(phi, 1.2f);
    EXPECT_EQ(LoadLight(bytes), l);
}

TEST(Matrix, ComposesInStoredOrderAndInverts) {
    // Vectors are multiplied on the left, so the translation applies first and its 1 is then
    // doubled to 2 in m[3][0].
    const Matrix m = Translation(1, 0, 0) * Scaling(2, 2, 2);
    EXPECT_EQ(m.m[3][0], 2.0f);  // translate first, then scale
    const Matrix i = Inverse(m) * m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(i.m[r][c], r == c ? 1 : 0, 1e-6);
    // A singular matrix such as a zero scale inverts to identity rather than failing.
    EXPECT_EQ(Inverse(Scaling(0, 1, 1)), Matrix::Identity());
}

}  // namespace
}  // namespace orv::gfx
