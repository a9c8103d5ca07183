// scene/test/effects_gl_test.cpp
// The effect programs on the GL device: they compile, and toon and bump draw what the CPU expects.
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "platform/gfx/test/gl_fixture.h"
#include "platform/mesh/shapes.h"
#include "platform/prompter.h"
#include "scene/effect_mesh.h"
#include "scene/effect_programs.h"
#include "scene/vertex_shader_pass.h"

namespace orv::scene {
namespace {

using gfx::test::ColorNear;
using gfx::test::GlDeviceTest;

// Stage lookup for the tests: shaders name their textures by integer id, and each test registers
// its textures under those ids in `textures` before it draws.
class Stages : public StageTextures {
public:
    // An unknown id gives nullptr instead of inserting an empty entry, so a stage that names an
    // unregistered id resolves to no texture.
    std::shared_ptr<gfx::BaseTexture> Resolve(int32_t id) override {
        auto it = textures.find(id);
        return it == textures.end() ? nullptr : it->second;
    }
    std::map<int32_t, std::shared_ptr<gfx::BaseTexture>> textures;
};

class EffectsGlTest : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        device_->SetTransform(gfx::TransformType::View, math::LookAtLH({0, 0, -4}, {0, 0, 0}, {0, 1, 0}));
        device_->SetTransform(gfx::TransformType::Projection, math::PerspectiveFovLH(0.785398f, 1, 0.1f, 100));
        // Opaque black with depth 1 means that untouched pixels read back with RGB 0. The toon
        // test skips those pixels as background or rim.
        device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xff000000, 1.0f);
        // PassContext is built from the device, which exists only after the base SetUp. That is
        // why the context is an optional that is filled here and not a plain member.
        context.emplace(PassContext{*device_});
        context->programs = &programs;
        context->textures = &stages;
    }
    // Sets a white directional light in `slot` and enables it. `direction` is the way the light
    // travels, not where it comes from.
    void DirectionalLight(uint32_t slot, gfx::Vector3 direction) {
        gfx::Light light;
        light.type = gfx::LightType::Directional;
        light.direction = direction;
        light.diffuse = {1, 1, 1, 1};
        device_->SetLight(slot, light);
        device_->LightEnable(slot, true);
    }
    // Converts `source` to the vertex layout that `kind` needs and dereferences the result, so the
    // conversion must succeed. It takes the attribute table from the converted mesh, gives it one
    // white material and restores its device objects. A failed Restore is recorded without
    // stopping the test.
    EffectMesh Converted(mesh::Mesh source, PassKind kind) {
        EffectMesh m;
        m.kind = kind;
        m.mesh = *ConvertForEffect(source, kind);
        m.attributeTable = m.mesh.AttributeTable();
        gfx::Material white;
        white.diffuse = {1, 1, 1, 1};
        m.sourceMaterials = {white};
        EXPECT_TRUE(m.Restore(*device_));
        return m;
    }

    platform::ScriptedPrompter prompter;
    // The programs report compile problems through `prompter`, so an empty prompter log shows that
    // nothing went wrong.
    EffectPrograms programs{prompter};
    Stages stages;
    std::optional<PassContext> context;  // made once the device is
};

TEST_F(EffectsGlTest, EveryProgramCompiles) {
    // A program id of 0 means that compiling or linking failed for that program; the failing enum
    // value is printed as an integer.
    for (EffectProgram p : {EffectProgram::BumpPoint, EffectProgram::BumpDirectional, EffectProgram::Fur, EffectProgram::Toon})
        EXPECT_NE(programs.Program(*device_, p), 0u) << int(p);
    EXPECT_TRUE(prompter.Log().empty());
}

TEST_F(EffectsGlTest, ToonShowsThreeLevelsAndADarkRim) {
    std::vector<uint32_t> ramp(64), edge(32);
    for (uint32_t x = 0; x < 64; ++x) {
        // The 64-texel ramp is split into three grey bands: x 0–21 gives 96, x 22–42 gives 176 and
        // x 43–63 gives 255. For example, x = 30 lands in the 176 band.
        const uint32_t level = x <= 21 ? 96 : x <= 42 ? 176 : 255;
        // The same level is shifted into the red, green and blue bytes under an opaque alpha, so
        // level 176 becomes 0xffb0b0b0.
        ramp[x] = 0xff000000 | level << 16 | level << 8 | level;
    }
    // The edge texture's first 8 texels are black and the rest are white.
    for (uint32_t x = 0; x < 32; ++x) edge[x] = x < 8 ? 0xff000000 : 0xffffffff;
    stages.textures[1] = MakeTexture(64, 1, ramp);
    stages.textures[2] = MakeTexture(32, 1, edge);
    DirectionalLight(0, {-1, 0, 0});  // light from +x

    ToonShader toon;
    // Stage 0 takes the ramp (id 1) and stage 1 takes the edge texture (id 2), matching the ids
    // registered above.
    toon.inner.stages[0].texture = 1;
    toon.inner.stages[1].texture = 2;
    toon.ToonSetup(nullptr);
    toon.lightSlot = 0;
    EffectMesh sphere = Converted(*mesh::CreateSphere(1, 48, 32), PassKind::Toon);
    toon.Apply(*context);
    // Apply must have uploaded the shader constants exactly once before DrawSubset runs.
    ASSERT_EQ(toon.constantsSet, 1);
    toon.DrawSubset(*context, sphere, true);

    const gfx::Image image = device_->ReadBackBuffer();
    std::set<uint32_t> levels;
    int rim = 0;
    for (uint32_t x = 0; x < kSize; ++x) {
        // Alpha is masked off, so a pixel is compared by its colour alone.
        const uint32_t c = image.At(x, kSize / 2) & 0xffffff;
        const uint32_t r = c >> 16;
        if (c == 0) continue;
        // A grey pixel has all three channels within 2 of its red value; `r * 0x010101` copies red
        // into every byte.
        EXPECT_TRUE(ColorNear(c, r * 0x010101, 2)) << x;  // grey
        bool known = false;
        for (uint32_t level : {96u, 176u, 255u})
            if (std::abs(int(r) - int(level)) <= 2) known = true, levels.insert(level);
        EXPECT_TRUE(known) << "x " << x << " " << r;
    }
    EXPECT_EQ(levels.size(), 3u);
    // Inside the silhouette at the far left and right the edge texture darkens the rim.
    for (uint32_t x = 0; x < kSize; ++x)
        if ((image.At(x, kSize / 2) & 0xffffff) == 0 && x > 8 && x < kSize - 8) ++rim;
    EXPECT_GT(rim, 0);
}

TEST_F(EffectsGlTest, BumpWithAFlatMapAndTheLightAlongTheView) {
    // All 16 texels are the same value, which gives the flat map named in the test.
    stages.textures[1] = MakeTexture(4, 4, std::vector<uint32_t>(16, 0xff8080ff));
    // The light travels along +z, the same way the camera looks, so it hits the quad head on.
    DirectionalLight(0, {0, 0, 1});
    BumpShader bump;
    bump.lightSlot = 0;
    // Stage 0 takes the dot product of the texture colour and the diffuse colour. This replaces
    // fixed-function lighting, which is switched off on the next line.
    bump.inner.stages[0] = {.enabled = 1, .texture = 1, .colorOp = int32_t(gfx::TextureOp::DotProduct3),
                            .colorArg1 = int32_t(gfx::TextureArg::Texture), .colorArg2 = int32_t(gfx::TextureArg::Diffuse)};
    bump.inner.lighting = 0;
    EffectMesh quad = Converted(*mesh::CreateQuad(2), PassKind::Bump);
    bump.Apply(*context);
    ASSERT_EQ(bump.constantsSet, 1);
    bump.DrawSubset(*context, quad, true);
    // With a flat map and a head-on light, the centre of the quad should come out white within a
    // tolerance of 3.
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(kSize / 2, kSize / 2), 0xffffff, 3));
}

}  // namespace
}  // namespace orv::scene
