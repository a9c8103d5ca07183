// scene/test/texture_shader_test.cpp
#include <map>

#include <gtest/gtest.h>

#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "scene/material.h"
#include "scene/texture_shader.h"
#include "scene/vertex_shader_pass.h"

namespace orv::scene {
namespace {

using gfx::RenderState;
using gfx::TextureStageState;

// Textures by id; ids it does not hold resolve to none. Records what was asked.
class FakeStages : public StageTextures {
public:
    std::shared_ptr<gfx::BaseTexture> Resolve(int32_t id) override {
        asked.push_back(id);
        auto it = textures.find(id);
        return it == textures.end() ? nullptr : it->second;
    }
    std::map<int32_t, std::shared_ptr<gfx::BaseTexture>> textures;
    std::vector<int32_t> asked;
};

class ApplyTest : public testing::Test {
protected:
    // Each call makes a separate 4x4 texture, so bindings can be told apart by pointer.
    std::shared_ptr<gfx::BaseTexture> MakeTexture() {
        return *device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
    }
    uint32_t Rs(RenderState s) const { return device.GetRenderState(s); }
    uint32_t Ts(uint32_t stage, TextureStageState s) const { return device.GetTextureStageState(stage, s); }

    gfx::NullDevice device{8, 8};
    FakeStages stages;
    // The context starts at time 0 with keys at 6 per second, draw pass 0 and aquarium mode off.
    // It refers to device and stages, which are declared before it.
    PassContext context{device, 0.0, 6.0, 0, false, &stages};
};

TEST_F(ApplyTest, ProgramsStagesZeroAndOneOnly) {
    TextureShader s;
    // Stage 2 also uses id 5 and is enabled, but Apply must neither resolve nor program it.
    stages.textures[5] = MakeTexture();
    s.stages[0] = {.enabled = 1, .texture = 5, .colorOp = 7, .alphaOp = 2, .colorArg1 = 0x12, .colorArg2 = 3,
                   .alphaArg1 = 0, .alphaArg2 = 2};
    s.stages[2] = {.enabled = 1, .texture = 5, .colorOp = 10};
    s.minFilter = 1;
    s.magFilter = 3;
    s.mipFilter = 2;
    s.mipLodBias = -1.5f;
    // Stage 1 is set to Modulate beforehand, so the checks below show that Apply disables an
    // unused stage rather than leaving it as it was.
    device.SetTextureStageState(1, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::Modulate));
    const uint32_t stage2Before = Ts(2, TextureStageState::ColorOp);
    s.Apply(context);

    EXPECT_EQ(device.GetTexture(0), stages.textures[5]);
    EXPECT_EQ(Ts(0, TextureStageState::ColorOp), 7u);
    EXPECT_EQ(Ts(0, TextureStageState::AlphaOp), 2u);
    EXPECT_EQ(Ts(0, TextureStageState::ColorArg1), 0x12u);
    EXPECT_EQ(Ts(0, TextureStageState::ColorArg2), 3u);
    EXPECT_EQ(Ts(0, TextureStageState::AlphaArg1), 0u);
    EXPECT_EQ(Ts(0, TextureStageState::AlphaArg2), 2u);
    EXPECT_EQ(Ts(0, TextureStageState::MinFilter), 1u);
    EXPECT_EQ(Ts(0, TextureStageState::MagFilter), 3u);
    EXPECT_EQ(Ts(0, TextureStageState::MipFilter), 2u);
    // The LOD bias reaches the device as the bit pattern of the float.
    EXPECT_EQ(Ts(0, TextureStageState::MipMapLodBias), std::bit_cast<uint32_t>(-1.5f));
    EXPECT_EQ(device.GetTexture(1), nullptr);
    EXPECT_EQ(Ts(1, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Disable));
    EXPECT_EQ(Ts(1, TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::Disable));
    EXPECT_EQ(Ts(2, TextureStageState::ColorOp), stage2Before);
    // Only stage 0's id was resolved; stage 2's copy of the same id was never asked for.
    EXPECT_EQ(stages.asked, std::vector<int32_t>({5}));
}

TEST_F(ApplyTest, TextureIdsResolveOrLeaveTheStageEmpty) {
    struct Case {
        const char* what;
        int32_t first, second;
        bool resolves;       // stage 0 gets the texture held under `first`
        int32_t meshTextures;
        int32_t skip;
    };
    const Case cases[] = {
        {"none", 0, 0, false, 0, 0},
        {"file texture", 12, 0, true, 0, 0},
        {"cube render texture", 1003, 0, true, 0, 0},
        {"scene render target", 2007, 0, true, 0, 0},
        {"camera output drawn", 2101, 0, true, 0, 0},
        {"unknown file id", 13, 0, false, 0, 0},
        {"mesh textures", 2099, 0, false, 1, 0},
        {"mesh textures, then an ordinary stage", 2099, 12, false, 0, 0},
        {"camera output not drawn yet", 2102, 0, false, 0, 1},
    };
    // Ids 12, 1003, 2007 and 2101 resolve; 13 and 2102 are not held by stages.
    for (int32_t id : {12, 1003, 2007, 2101}) stages.textures[id] = MakeTexture();
    const auto marker = MakeTexture();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round first binds marker and sets culling to None. A stage 0 that Apply leaves
        // alone keeps marker, and a skipped pass leaves culling at None.
        device.SetTexture(0, marker);
        device.SetRenderState(RenderState::CullMode, uint32_t(gfx::Cull::None));
        TextureShader s;
        s.cullMode = int32_t(gfx::Cull::Cw);
        s.stages[0].enabled = 1;
        s.stages[0].texture = c.first;
        s.stages[1].enabled = c.second != 0;
        s.stages[1].texture = c.second;
        s.Apply(context);
        EXPECT_EQ(s.useMeshTextures, c.meshTextures);
        EXPECT_EQ(s.skip, c.skip);
        // With stage 1 unused, the mesh-textures id sets useMeshTextures. With stage 1 holding 12
        // the flag stays 0, yet stage 0 still keeps marker.
        if (c.first == kMeshTexturesId) {
            EXPECT_EQ(device.GetTexture(0), marker);  // the mesh binds its own
        } else if (!c.skip) {
            // An id that does not resolve clears stage 0 instead of leaving marker bound.
            EXPECT_EQ(device.GetTexture(0), c.resolves ? stages.textures[c.first] : nullptr);
        }
        // A skipped pass sets nothing after the stage that held it back.
        EXPECT_EQ(Rs(RenderState::CullMode), uint32_t(c.skip ? gfx::Cull::None : gfx::Cull::Cw));
    }
}

TEST_F(ApplyTest, OwnColoursWithAlphaBelowOneMakeThePassTransparent) {
    TextureShader s;
    s.colors.use = 1;
    // The diffuse red of 1.5 and the specular red of 2.0 are clamped to 1.0; the diffuse alpha of
    // 0.999 is below one.
    s.colors.diffuse = {1.5f, 0.5f, 0.25f, 0.999f};
    s.colors.emissive = {0.1f, 0.2f, 0.3f, 1.0f};
    s.colors.specular = {2.0f, 0.0f, 0.0f, 1.0f};
    s.srcBlend = int32_t(gfx::Blend::SrcAlpha);
    s.destBlend = int32_t(gfx::Blend::InvSrcAlpha);
    s.Apply(context);
    // Apply writes transparent and ownMaterial back into the shader and turns blending on with the
    // shader's own factors.
    EXPECT_EQ(s.transparent, 1);
    EXPECT_EQ(s.ownMaterial, 1);
    EXPECT_EQ(Rs(RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(Rs(RenderState::SrcBlend), uint32_t(gfx::Blend::SrcAlpha));
    EXPECT_EQ(Rs(RenderState::DestBlend), uint32_t(gfx::Blend::InvSrcAlpha));
    const gfx::Material& m = device.GetMaterial();
    EXPECT_EQ(m.diffuse, (gfx::ColorValue{1.0f, 0.5f, 0.25f, 0.999f}));
    // Ambient copies the clamped diffuse, and the power is 10.
    EXPECT_EQ(m.ambient, m.diffuse);
    EXPECT_EQ(m.specular, (gfx::ColorValue{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(m.emissive, (gfx::ColorValue{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(m.power, 10.0f);

    // In aquarium mode at time 1, the emissive colour moves into ambient and emissive becomes
    // black with alpha 1.
    context.aquariumMode = true;
    context.time = 1;
    s.Apply(context);
    EXPECT_EQ(device.GetMaterial().ambient, (gfx::ColorValue{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(device.GetMaterial().emissive, (gfx::ColorValue{0, 0, 0, 1}));

    TextureShader opaque;
    // The device material is reset first, so a material Apply did not touch reads as the default.
    device.SetMaterial({});
    opaque.Apply(context);
    EXPECT_EQ(opaque.transparent, 0);
    EXPECT_EQ(opaque.ownMaterial, 0);
    EXPECT_EQ(Rs(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(device.GetMaterial(), gfx::Material{});
}

TEST_F(ApplyTest, TextureFactorFollowsItsKeysAtTheSceneRate) {
    TextureShader s;
    s.texFactor = 0x11223344;
    s.Apply(context);
    EXPECT_EQ(Rs(RenderState::TextureFactor), 0x11223344u);  // no keys: the stored value

    s.texFactorTrack.SetKey(0, glm::vec4(1, 0, 0, 1));
    s.texFactorTrack.SetKey(6, glm::vec4(0, 0, 1, 0));
    context.time = 0.5;  // key time 3 at 6 keys per second: halfway
    s.Apply(context);
    // Halfway, each channel is 0.5, which rounds to 0x80 at 255 per unit. So (0.5, 0, 0.5, 0.5)
    // packs as alpha 0x80, red 0x80, green 0 and blue 0x80.
    EXPECT_EQ(Rs(RenderState::TextureFactor), 0x80800080u);
    // The evaluated value is also written back into texFactor.
    EXPECT_EQ(s.texFactor, 0x80800080u);

    // The same time again does not evaluate: an edit in between stays.
    s.texFactor = 0x01020304;
    s.Apply(context);
    EXPECT_EQ(Rs(RenderState::TextureFactor), 0x01020304u);
}

TEST_F(ApplyTest, CullFillDepthFogLightingAndAlphaTest) {
    TextureShader s;
    s.cullMode = int32_t(gfx::Cull::Cw);
    s.fillMode = int32_t(gfx::Fill::Wireframe);
    s.zWrite = 0;
    s.zFunc = int32_t(gfx::Cmp::Greater);
    s.fogOff = 1;
    s.lighting = 0;
    s.alphaTest = 1;
    // 200.9 reaches the device as 200, with the fraction dropped.
    s.alphaRef = 200.9f;
    s.alphaFunc = int32_t(gfx::Cmp::Less);
    // Fog is on beforehand, so fogOff has to switch it off.
    device.SetRenderState(RenderState::FogEnable, 1);
    s.Apply(context);
    EXPECT_EQ(Rs(RenderState::CullMode), uint32_t(gfx::Cull::Cw));
    EXPECT_EQ(Rs(RenderState::FillMode), uint32_t(gfx::Fill::Wireframe));
    EXPECT_EQ(Rs(RenderState::ZWriteEnable), 0u);
    EXPECT_EQ(Rs(RenderState::ZFunc), uint32_t(gfx::Cmp::Greater));
    EXPECT_EQ(Rs(RenderState::FogEnable), 0u);
    EXPECT_EQ(Rs(RenderState::Lighting), 0u);
    EXPECT_EQ(Rs(RenderState::AlphaTestEnable), 1u);
    EXPECT_EQ(Rs(RenderState::AlphaRef), 200u);
    EXPECT_EQ(Rs(RenderState::AlphaFunc), uint32_t(gfx::Cmp::Less));

    // In a mirror view clockwise and counter-clockwise swap; an unknown cull mode becomes CCW.
    context.drawPass = 1;
    s.Apply(context);
    EXPECT_EQ(Rs(RenderState::CullMode), uint32_t(gfx::Cull::Ccw));
    // 9 is not a known cull mode. Apply rewrites the shader's own cullMode to Ccw as well as
    // setting the device state.
    s.cullMode = 9;
    context.drawPass = 0;
    s.Apply(context);
    EXPECT_EQ(s.cullMode, int32_t(gfx::Cull::Ccw));
    EXPECT_EQ(Rs(RenderState::CullMode), uint32_t(gfx::Cull::Ccw));
    s.alphaTest = 0;
    s.Apply(context);
    EXPECT_EQ(Rs(RenderState::AlphaTestEnable), 0u);
}

TEST_F(ApplyTest, ResetLeavesNothingOfAPassBehind) {
    gfx::NullDevice fresh{8, 8};
    // A fresh device reset once gives the reference state that a reset after any pass must match.
    ResetDeviceStates(fresh, 0, true);

    stages.textures[3] = MakeTexture();
    TextureShader s;
    // Every stage is enabled with texture 3 and every state below is changed, so anything the
    // reset misses shows up in the comparison.
    for (auto& stage : s.stages) stage = {.enabled = 1, .texture = 3, .colorOp = 13, .colorArg1 = 0x13};
    s.alphaBlend = 1;
    s.alphaTest = 1;
    s.alphaRef = 77;
    s.alphaFunc = int32_t(gfx::Cmp::Equal);
    s.texFactor = 0x12345678;
    s.mipLodBias = 2.0f;
    s.cullMode = int32_t(gfx::Cull::None);
    s.fillMode = int32_t(gfx::Fill::Point);
    s.zWrite = 0;
    s.lighting = 0;
    s.colors.use = 1;
    ResetDeviceStates(device, 0, true);
    s.Apply(context);
    // What a wrap or an effect pass sets beside Apply.
    for (uint32_t i = 0; i < 2; ++i) {
        // Texture coordinate index, transform flags, address mode and texture transforms are set
        // outside Apply, so the reset has to clear them as well.
        device.SetTextureStageState(i, TextureStageState::TexCoordIndex, gfx::TexCoordIndex::CameraSpaceNormal);
        device.SetTextureStageState(i, TextureStageState::TextureTransformFlags, gfx::TextureTransformFlags::Count2);
        device.SetTextureStageState(i, TextureStageState::AddressU, uint32_t(gfx::TextureAddress::Clamp));
        device.SetTransform(gfx::TransformType(uint32_t(gfx::TransformType::Texture0) + i), Scaling(2, 2, 1));
    }
    ResetDeviceStates(device, 0, true);

    const gfx::DeviceState& a = device.State();
    const gfx::DeviceState& b = fresh.State();
    // Render states, stage states, bound textures and texture transforms all match the fresh
    // device.
    EXPECT_EQ(a.renderStates, b.renderStates);
    EXPECT_EQ(a.stageStates, b.stageStates);
    EXPECT_EQ(a.textures, b.textures);
    EXPECT_EQ(a.textureTransforms, b.textureTransforms);
    EXPECT_EQ(Rs(RenderState::AlphaTestEnable), 0u);
    EXPECT_EQ(Rs(RenderState::TextureFactor), 0xFFFFFFFFu);
    EXPECT_EQ(Ts(0, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Modulate));
    EXPECT_EQ(Ts(1, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Disable));

    // A reset with other arguments still gives a known state; here that means Cw culling and fog
    // off.
    ResetDeviceStates(device, 1, false);
    EXPECT_EQ(Rs(RenderState::CullMode), uint32_t(gfx::Cull::Cw));
    EXPECT_EQ(Rs(RenderState::FogEnable), 0u);
}

TEST_F(ApplyTest, PassesOfAMaterialApplyByPosition) {
    Material m;
    // AddPass returns the new pass, and the cast relies on the Toon kind producing a ToonShader.
    auto* toon = static_cast<ToonShader*>(m.AddPass(int32_t(PassKind::Toon)));
    toon->inner.stages[0] = {.enabled = 1, .texture = 0, .colorOp = 3};
    toon->needsSetup = false;  // keeps the stages set here
    m.AddPass(int32_t(PassKind::Null));
    // ApplyPassAt picks passes by position: it returns true for 0 and 1 and false past the last
    // pass.
    EXPECT_TRUE(m.ApplyPassAt(0, context));
    EXPECT_EQ(Ts(0, TextureStageState::ColorOp), 3u);
    EXPECT_TRUE(m.ApplyPassAt(1, context));
    EXPECT_FALSE(m.ApplyPassAt(2, context));
}

TEST(TextureListStages, ResolvesThroughTheListAndItsForwarders) {
    // The list has its own NullDevice.
    gfx::NullDevice device{8, 8};
    platform::ScriptedPrompter prompter;
    TextureList list(prompter);
    list.DeviceCreated(device);
    auto target = *device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
    std::vector<int32_t> forwarded;
    // The second table answers only index 6, and forwarded records every index it is asked for.
    list.SetSecondTable([&](int32_t index) {
        forwarded.push_back(index);
        return index == 6 ? target : nullptr;
    });
    list.SetCameraOutputs([&](int32_t index) { return index == 1 ? target : nullptr; });
    // &list serves only as a non-null owner key for the render texture.
    const int32_t cube = list.CreateRenderTexture(&list, 16, 1);
    ASSERT_EQ(cube, kFirstCubeRenderTextureId);

    // TextureListStages gives the list the one-argument Resolve that StageTextures needs, using
    // the FrameTime passed in here.
    TextureListStages stages(list, anim::FrameTime{1.0, 0.1});
    // 2007 and 2008 reach the second table as indices 6 and 7, which is id minus 2001.
    EXPECT_EQ(stages.Resolve(2007), target);
    EXPECT_EQ(stages.Resolve(2008), nullptr);
    EXPECT_EQ(forwarded, std::vector<int32_t>({6, 7}));
    // 2101 reaches the camera outputs as index 1.
    EXPECT_EQ(stages.Resolve(2101), target);
    EXPECT_EQ(stages.Resolve(2102), nullptr);
    EXPECT_NE(stages.Resolve(cube), nullptr);
    // Resolving the cube through the stages marks it as used this frame.
    EXPECT_EQ(list.RenderTexture(cube)->usedThisFrame, 1);
    // 44 has no entry in the list, so it resolves to nothing.
    EXPECT_EQ(stages.Resolve(44), nullptr);
    // DeviceLost releases what the list made on device.
    list.DeviceLost();
}

}  // namespace
}  // namespace orv::scene
