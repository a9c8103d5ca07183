// scene/test/effect_test.cpp
#include <cmath>
#include <limits>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "persist/block_store.h"
#include "platform/gfx/null_device.h"
#include "platform/little_endian.h"
#include "platform/mesh/shapes.h"
#include "platform/prompter.h"
#include "scene/effect_mesh.h"
#include "scene/effect_programs.h"
#include "scene/material.h"
#include "scene/vertex_shader_pass.h"

namespace orv::scene {
namespace {

using gfx::RenderState;
using gfx::TextureStageState;
using Call = gfx::NullDevice::Call;

// Little-endian int32 payload for a record block.
std::vector<uint8_t> I32(int32_t v) {
    std::vector<uint8_t> b(4);
    platform::StoreI32(b.data(), v);
    return b;
}

// The registers a program text reads: c[n], and the rows of its matrix helpers.
std::set<int> RegistersRead(std::string_view text) {
    std::set<int> regs;
    const std::string s(text);
    // Matrix helpers are matched by their last numeric argument; for example "m4x4(r0, v0, 4)"
    // reads registers 4 to 7, and m4x3 or m3x3 reads three rows.
    const std::regex constant(R"(c\[(\d+)\])"), matrix(R"((m4x4|m4x3|m3x3)\([^;]*?,\s*(\d+)\))");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), constant); it != std::sregex_iterator(); ++it)
        regs.insert(std::stoi((*it)[1]));
    for (auto it = std::sregex_iterator(s.begin(), s.end(), matrix); it != std::sregex_iterator(); ++it) {
        const int first = std::stoi((*it)[2]);
        const int rows = (*it)[1] == "m4x4" ? 4 : 3;
        for (int r = first; r < first + rows; ++r) regs.insert(r);
    }
    return regs;
}

// A device whose CreateVertexShader always fails.
class RefusingDevice : public gfx::NullDevice {
public:
    using NullDevice::NullDevice;
    // Counts each request and refuses it every time.
    Result<uint32_t> CreateVertexShader(std::span<const gfx::VertexElement>, const std::string&) override {
        ++asked;
        return Error{"no programs"};
    }
    int asked = 0;
};

class EffectTest : public testing::Test {
protected:
    void SetUp() override {
        context.programs = &programs;
        // The view looks from (0, 0, -4) toward the origin, so the sphere built below is in front
        // of the camera.
        device.SetTransform(gfx::TransformType::View, math::LookAtLH({0, 0, -4}, {0, 0, 0}, {0, 1, 0}));
        device.SetTransform(gfx::TransformType::Projection, math::PerspectiveFovLH(0.785f, 1, 0.1f, 100));
    }
    void SetLight(uint32_t slot, gfx::LightType type, gfx::Vector3 position, gfx::Vector3 direction) {
        gfx::Light light;
        light.type = type;
        light.position = position;
        light.direction = direction;
        device.SetLight(slot, light);
        device.LightEnable(slot, true);
    }
    // A sphere of two subsets (top half 0, bottom half 1) rebuilt for `kind`, on the device.
    EffectMesh Sphere(PassKind kind) {
        mesh::Mesh sphere = *mesh::CreateSphere(1, 12, 8);
        auto attributes = sphere.Attributes();
        for (uint32_t f = 0; f < sphere.FaceCount(); ++f) {
            const auto idx = sphere.Indices();
            // A face whose three vertex heights sum below zero belongs to the bottom half and gets
            // attribute 1; every other face gets 0.
            attributes[f] = sphere.Position(idx[3 * f]).y + sphere.Position(idx[3 * f + 1]).y +
                                        sphere.Position(idx[3 * f + 2]).y < 0 ? 1 : 0;
        }
        EffectMesh m;
        m.kind = kind;
        m.mesh = *ConvertForEffect(sphere, kind);
        m.attributeTable = m.mesh.AttributeTable();
        gfx::Material red, blue;
        red.diffuse = {1, 0, 0, 1};
        blue.diffuse = {0, 0, 1, 1};
        // The material index follows the attribute: red for 0, blue for 1.
        m.sourceMaterials = {red, blue};
        EXPECT_TRUE(m.Restore(device));
        return m;
    }
    std::vector<Call> Draws() const {
        std::vector<Call> draws;
        for (const Call& c : device.Calls())
            if (c.kind == Call::Kind::DrawIndexed) draws.push_back(c);
        return draws;
    }
    // The four floats of register reg as recorded at that call, not the device's current state.
    static std::array<float, 4> C(const Call& call, int reg) { return call.state.constants[size_t(reg)]; }

    gfx::NullDevice device{64, 64};
    platform::ScriptedPrompter prompter;
    EffectPrograms programs{prompter};
    PassContext context{device, 0.0, 6.0, 0, false, nullptr};
};

TEST(PassKinds, TableAndNames) {
    const auto table = PassKindTable();
    ASSERT_EQ(table.size(), 6u);
    const std::pair<std::string_view, int32_t> expected[] = {
        {"Null", 199}, {"Texture Shader", 101}, {"Bump Shader", 102}, {"Toon Shader", 103}, {"Fur/Grass Shader", 104}, {"", 0}};
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].listName, expected[i].first);
        EXPECT_EQ(table[i].kind, expected[i].second);
    }
    const std::pair<int32_t, std::string_view> names[] = {
        {101, "Texture Shader"}, {102, "BumpMap Shader"}, {103, "Toon Shader"}, {104, "Fur/Grass Shader"}, {199, "Null"}};
    for (auto [kind, name] : names) {
        auto pass = MakeShaderEffect(kind);
        ASSERT_NE(pass, nullptr);
        EXPECT_EQ(pass->name(), name);
        EXPECT_EQ(int32_t(pass->kind()), kind);
        EXPECT_EQ(pass->enabled, 1);
        EXPECT_EQ(pass->useWraps, 1);
        // Only kinds 102 to 104 draw the converted effect mesh.
        EXPECT_EQ(pass->drawsEffectMesh(), kind >= 102 && kind <= 104);
    }
}

TEST(EffectRecords, ByteExactAndRoundTrip) {
    EXPECT_EQ(NullShader().Serialize(), (std::vector<uint8_t>{'N', 'u', 'L', 'L'}));
    for (int32_t kind : {102, 103, 104}) {
        auto pass = MakeShaderEffect(kind);
        auto* effect = static_cast<VertexShaderPass*>(pass.get());
        effect->lightSlot = 3;
        effect->inner.stages[0] = {.enabled = 1, .texture = 7};
        persist::BlockStore expected;
        // A bump, toon or fur record is block 0 holding the light slot and block 1 holding the
        // inner stage record.
        expected.Put(0, I32(3));
        expected.Put(1, effect->inner.Serialize());
        EXPECT_EQ(pass->Serialize(), expected.Serialize()) << kind;

        auto back = MakeShaderEffect(kind);
        back->Deserialize(pass->Serialize());
        EXPECT_EQ(back->Serialize(), pass->Serialize()) << kind;
        EXPECT_EQ(static_cast<VertexShaderPass*>(back.get())->lightSlot, 3);
    }
}

TEST(EffectRecords, ToonFlagsSurviveAndOldRecordsAreSetUp) {
    ToonShader toon;
    toon.ToonSetup(nullptr);
    toon.SetFlags(0, 1);
    toon.inner.texFactor = 0xFF808080;
    toon.inner.stages[0].texture = 12;
    const auto bytes = toon.Serialize();
    persist::BlockStore store;
    ASSERT_EQ(store.Deserialize(bytes), persist::LoadError::None);
    ASSERT_TRUE(store.Get(ToonShader::kFlagsId));
    // The flags block holds 8 bytes.
    EXPECT_EQ(store.Get(ToonShader::kFlagsId)->size(), 8u);

    // Read back and initialised: the edit stays.
    gfx::NullDevice device;
    PassContext context{device, 0.0, 6.0, 0, false, nullptr};
    ToonShader back;
    back.Deserialize(bytes);
    // Reading a record with a complete flags block and then Init keeps the stored flags, texture
    // factor and stages rather than running setup again.
    back.Init(context);
    EXPECT_EQ(back.shading, 0);
    EXPECT_EQ(back.silhouettes, 1);
    EXPECT_EQ(back.inner.texFactor, 0xFF808080u);
    EXPECT_EQ(back.inner.stages[0].texture, 12);
    EXPECT_EQ(back.inner.stages[0].colorOp, int32_t(gfx::TextureOp::SelectArg2));
    EXPECT_EQ(back.Serialize(), bytes);

    // Without block 2 (or with a short one): both flags and the setup's stages.
    for (std::vector<uint8_t> flags : {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 0, 0}}) {
        persist::BlockStore old;
        old.Put(0, I32(-1));
        old.Put(1, toon.inner.Serialize());
        if (!flags.empty()) old.Put(ToonShader::kFlagsId, flags);
        ToonShader read;
        read.Deserialize(old.Serialize());
        EXPECT_TRUE(read.needsSetup);
        read.Init(context);
        EXPECT_EQ(read.shading, 1);
        EXPECT_EQ(read.silhouettes, 1);
        EXPECT_EQ(read.inner.stages[0].colorOp, int32_t(gfx::TextureOp::Modulate));
        EXPECT_EQ(read.inner.stages[0].colorArg2, int32_t(gfx::TextureArg::TFactor));
        EXPECT_EQ(read.inner.stages[1].colorArg1, int32_t(gfx::TextureArg::Current));
        EXPECT_EQ(read.inner.texFactor, 0xFFFFFFFFu);
        persist::BlockStore written;
        ASSERT_EQ(written.Deserialize(read.Serialize()), persist::LoadError::None);
        ASSERT_TRUE(written.Get(ToonShader::kFlagsId));
        EXPECT_EQ(written.Get(ToonShader::kFlagsId)->size(), 8u);
    }
}

TEST(EffectRecords, FlagOpsAndLightChoices) {
    ToonShader toon;
    toon.ToonSetup(nullptr);
    // Expected stage 0 and stage 1 colour ops for each flag pair; both flags on and both off give
    // the same ops.
    const struct { int shading, silhouettes, op0, op1; } cases[] = {
        {1, 1, 4, 4}, {1, 0, 4, 2}, {0, 1, 3, 4}, {0, 0, 4, 4}};
    for (const auto& c : cases) {
        toon.SetFlags(c.shading, c.silhouettes);
        EXPECT_EQ(toon.inner.stages[0].colorOp, c.op0);
        EXPECT_EQ(toon.inner.stages[1].colorOp, c.op1);
    }
    // Slots 0 to 8 are kept and anything else becomes -1.
    EXPECT_EQ(ChosenLightSlot(-1), -1);
    EXPECT_EQ(ChosenLightSlot(0), 0);
    EXPECT_EQ(ChosenLightSlot(8), 8);
    EXPECT_EQ(ChosenLightSlot(9), -1);
    EXPECT_EQ(ChosenLightSlot(1000), -1);
}

TEST(EffectMeshes, FormatsAndStrides) {
    mesh::Mesh sphere = *mesh::CreateSphere(1, 8, 6);
    const struct { PassKind kind; uint32_t format, stride; bool table; } cases[] = {
        {PassKind::Bump, 0x40212, 44, false}, {PassKind::Toon, 0xF0212, 32, true}, {PassKind::Fur, 0x112, 32, true}};
    for (const auto& c : cases) {
        auto converted = ConvertForEffect(sphere, c.kind);
        ASSERT_TRUE(converted.ok());
        EXPECT_EQ(converted->Format(), c.format);
        EXPECT_EQ(converted->Stride(), c.stride);
        EXPECT_EQ(converted->FaceCount(), sphere.FaceCount());
        if (c.table) EXPECT_FALSE(converted->AttributeTable().empty());
    }
    // Bump: normals and tangents of unit length; toon computes normals the mesh lacks.
    auto bump = *ConvertForEffect(sphere, PassKind::Bump);
    // For bump, texture coordinate set 1 carries the tangent, checked to unit length like the
    // normal.
    EXPECT_NEAR(glm::length(bump.Normal(5)), 1.0f, 1e-4);
    EXPECT_NEAR(glm::length(glm::vec3(bump.TexCoord(5, 1))), 1.0f, 1e-4);
    auto bare = *sphere.CloneFvf(mesh::fvf::kXyz | mesh::fvf::kTex1);
    // A mesh stripped of normals still comes out of the toon conversion with unit normals.
    auto toon = *ConvertForEffect(bare, PassKind::Toon);
    EXPECT_NEAR(glm::length(toon.Normal(5)), 1.0f, 1e-4);
    // An empty mesh does not convert.
    ConvertFailure failure = ConvertFailure::None;
    // An empty mesh fails, and the reason is reported through the optional out-parameter as Other.
    EXPECT_FALSE(ConvertForEffect(mesh::Mesh(), PassKind::Fur, &failure).ok());
    EXPECT_EQ(failure, ConvertFailure::Other);
}

TEST_F(EffectTest, BumpPicksItsProgramByLightType) {
    BumpShader bump;
    EffectMesh mesh = Sphere(PassKind::Bump);
    bump.lightSlot = 2;
    // A point light at (0, 0, -5) selects the point program and puts the negated position in
    // register 12, so its z is 5.
    SetLight(2, gfx::LightType::Point, {0, 0, -5}, {0, 0, 1});
    bump.Apply(context);
    bump.DrawSubset(context, mesh, true);
    const uint32_t point = programs.Program(device, EffectProgram::BumpPoint);
    const uint32_t directional = programs.Program(device, EffectProgram::BumpDirectional);
    ASSERT_NE(point, 0u);
    ASSERT_NE(directional, point);
    EXPECT_EQ(Draws().back().state.vertexShader, point);
    EXPECT_EQ(Draws().back().state.streamStride, 44u);
    EXPECT_FLOAT_EQ(C(Draws().back(), 12)[2], 5.0f);  // the negated position

    for (gfx::LightType type : {gfx::LightType::Directional, gfx::LightType::Spot}) {
        // Directional and spot lights share the directional program; the direction (0, 0, 2) is
        // reversed and normalized, giving z -1.
        SetLight(2, type, {0, 0, -5}, {0, 0, 2});
        bump.Apply(context);
        bump.DrawSubset(context, mesh, true);
        EXPECT_EQ(Draws().back().state.vertexShader, directional);
        EXPECT_FLOAT_EQ(C(Draws().back(), 12)[2], -1.0f);  // the reversed direction, normalized
    }
}

TEST_F(EffectTest, BumpWithoutLightSetsNothing) {
    BumpShader bump;
    bump.inner.stages[0] = {.enabled = 1, .texture = 0, .colorOp = int32_t(gfx::TextureOp::DotProduct3)};
    EffectMesh mesh = Sphere(PassKind::Bump);
    // Slot 4 has no light in this fixture, so all three slots mean no usable light.
    for (int32_t slot : {-1, 4, 1000}) {  // none, an empty slot, out of range
        bump.lightSlot = slot;
        const auto before = device.State().constants;
        bump.Apply(context);
        bump.DrawSubset(context, mesh, true);
        // Without a light nothing is set: no constants, no DotProduct3 stage, and the draw uses
        // the plain bump vertex format instead of a program.
        EXPECT_EQ(bump.constantsSet, 0);
        EXPECT_EQ(device.State().constants, before);
        EXPECT_NE(device.GetTextureStageState(0, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::DotProduct3));
        EXPECT_EQ(Draws().back().state.vertexShader, kBumpVertexFormat);
    }
}

TEST_F(EffectTest, FurDrawsABaseAndFifteenShells) {
    FurShader fur;
    EffectMesh mesh = Sphere(PassKind::Fur);
    fur.Apply(context);
    fur.DrawSubset(context, mesh, true);
    const auto draws = Draws();
    // One base draw plus 15 shells, each covering every face.
    ASSERT_EQ(draws.size(), 16u);
    for (size_t i = 0; i < draws.size(); ++i) {
        const auto& s = draws[i].state;
        EXPECT_EQ(draws[i].count, mesh.faceCount());
        // Only the base writes depth and only the shells blend.
        EXPECT_EQ(s.renderStates[size_t(RenderState::ZWriteEnable)], i == 0 ? 1u : 0u);
        EXPECT_EQ(s.renderStates[size_t(RenderState::AlphaBlendEnable)], i == 0 ? 0u : 1u);
        EXPECT_EQ(s.renderStates[size_t(RenderState::CullMode)], uint32_t(gfx::Cull::Ccw));
        // Shell offsets grow by 0.004 per shell, so shell 15 sits at 0.06; register 15.y falls
        // from 0.9 by 0.0533333 per shell, reaching about 0.153 at shell 15.
        const float shell = i == 0 ? 0.0f : float(i) * 0.004f;
        EXPECT_NEAR(C(draws[i], 15)[0], shell, 1e-6);
        if (i > 0) EXPECT_NEAR(C(draws[i], 15)[1], 0.9f - float(i - 1) * 0.0533333f, 1e-5);
        EXPECT_NEAR(C(draws[i], 30)[0], i == 0 ? 0.0f : float(i - 1) / 15 * 0.5f * 0.02f, 1e-4);
    }
    // After drawing, register 30 is zeroed and blending is switched off again.
    EXPECT_EQ(device.State().constants[30], (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(device.GetRenderState(RenderState::AlphaBlendEnable), 0u);

    // A mirror view culls the other winding.
    device.ClearCalls();
    // Draw pass 1 is the mirrored view, which flips culling from Ccw to Cw.
    context.drawPass = 1;
    fur.Apply(context);
    fur.DrawSubset(context, mesh, true);
    EXPECT_EQ(Draws().front().state.renderStates[size_t(RenderState::CullMode)], uint32_t(gfx::Cull::Cw));
}

TEST_F(EffectTest, ToonColoursEachSubsetFromItsAttribute) {
    ToonShader toon;
    EffectMesh mesh = Sphere(PassKind::Toon);
    ASSERT_EQ(mesh.attributeTable.size(), 2u);
    // Swap the materials' order in the table: the colour must follow attribId, not the position.
    std::swap(mesh.attributeTable[0], mesh.attributeTable[1]);
    toon.Apply(context);
    toon.DrawSubset(context, mesh, true);
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].state.renderStates[size_t(RenderState::TextureFactor)], 0xFF0000FFu);  // blue, attribute 1
    EXPECT_EQ(draws[1].state.renderStates[size_t(RenderState::TextureFactor)], 0xFFFF0000u);
    EXPECT_EQ(draws[0].start, 3 * mesh.attributeTable[0].faceStart);
    EXPECT_EQ(C(draws[0], 15)[0], 0.0f);

    device.ClearCalls();
    // The texture factor modulates the material colour: red 0xFF times 0x80 / 0xFF gives 0x80, so
    // 0xFF800000.
    toon.inner.texFactor = 0xFF808080;
    toon.DrawSubset(context, mesh, true);
    EXPECT_EQ(Draws()[1].state.renderStates[size_t(RenderState::TextureFactor)], 0xFF800000u);

    // Without constants: one draw in the toon format.
    device.ClearCalls();
    // With constantsSet at 0 the whole mesh is drawn once in the toon vertex format instead of
    // once per subset with the program.
    toon.constantsSet = 0;
    toon.DrawSubset(context, mesh, true);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].state.vertexShader, kToonVertexFormat);
    EXPECT_EQ(Draws()[0].state.streamStride, 32u);
}

TEST_F(EffectTest, EveryRegisterAProgramReadsIsFiniteAtEachDraw) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SetLight(0, gfx::LightType::Point, {1, 2, -3}, {0, 0, 1});
    SetLight(1, gfx::LightType::Directional, {0, 0, 0}, {0, -1, 1});
    struct Case { std::unique_ptr<VertexShaderPass> pass; int32_t slot; EffectProgram program; };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<BumpShader>(), 0, EffectProgram::BumpPoint});
    cases.push_back({std::make_unique<BumpShader>(), 1, EffectProgram::BumpDirectional});
    cases.push_back({std::make_unique<ToonShader>(), 1, EffectProgram::Toon});
    cases.push_back({std::make_unique<FurShader>(), -1, EffectProgram::Fur});
    for (auto& c : cases) {
        // Every constant starts as NaN, so any register a program reads but the pass never set
        // shows up as non-finite.
        std::vector<float> nans(4 * gfx::kVertexShaderConstantCount, nan);
        device.SetVertexShaderConstant(0, nans.data(), gfx::kVertexShaderConstantCount);
        device.ClearCalls();
        EffectMesh mesh = Sphere(c.pass->kind());
        c.pass->lightSlot = c.slot;
        c.pass->Apply(context);
        ASSERT_EQ(c.pass->constantsSet, 1);
        c.pass->DrawSubset(context, mesh, true);
        // The registers to check come from the program's own text, so a register added to a
        // program is checked too.
        const auto regs = RegistersRead(EffectProgramText(c.program));
        ASSERT_FALSE(regs.empty());
        ASSERT_FALSE(Draws().empty());
        for (const Call& draw : Draws()) {
            EXPECT_EQ(draw.state.vertexShader, programs.Program(device, c.program));
            for (int r : regs)
                for (float v : C(draw, r)) EXPECT_TRUE(std::isfinite(v)) << "c" << r << " of " << int(c.program);
        }
    }
}

TEST_F(EffectTest, ProgramsAreMadeOncePerDevice) {
    ToonShader toon;
    FurShader fur;
    BumpShader bump;
    for (int frame = 0; frame < 3; ++frame) {
        toon.Apply(context);
        fur.Apply(context);
        bump.Apply(context);
    }
    ToonShader second;
    second.Apply(context);
    // Three frames of Apply on three passes and a second toon instance all use one program per
    // device.
    const uint32_t handle = programs.Program(device, EffectProgram::Toon);
    EXPECT_TRUE(device.IsVertexShader(handle));
    // DeviceLost deletes the programs on the old device, and a new device gets its own.
    programs.DeviceLost();
    EXPECT_FALSE(device.IsVertexShader(handle));
    // A new device gets programs of its own.
    gfx::NullDevice other;
    PassContext otherContext{other, 0.0, 6.0, 0, false, nullptr};
    otherContext.programs = &programs;
    toon.Apply(otherContext);
    EXPECT_EQ(toon.constantsSet, 1);
    EXPECT_TRUE(other.IsVertexShader(programs.Program(other, EffectProgram::Toon)));
}

TEST(EffectFailures, RefusedProgramsReportOnceAndDrawWithoutConstants) {
    RefusingDevice device{64, 64};
    platform::ScriptedPrompter prompter;
    EffectPrograms programs{prompter};
    PassContext context{device, 0.0, 6.0, 0, false, nullptr};
    context.programs = &programs;
    gfx::Light light;
    light.type = gfx::LightType::Point;
    device.SetLight(0, light);
    device.LightEnable(0, true);
    BumpShader bump;
    bump.lightSlot = 0;
    ToonShader toon;
    FurShader fur;
    for (int frame = 0; frame < 3; ++frame) {
        bump.Apply(context);
        toon.Apply(context);
        fur.Apply(context);
        // When the device refuses programs, no pass sets constants in any frame.
        EXPECT_EQ(bump.constantsSet + toon.constantsSet + fur.constantsSet, 0);
    }
    const std::vector<std::string> expected = {
        "message|Message|dwBump_pointVertexShader", "message|Message|vs error", "message|Message|vs error",
        "message|Message|eeeee", "message|Message|vs FurShader----- error"};
    // The messages appear once, from the first frame; later frames add none.
    EXPECT_EQ(prompter.Log(), expected);
    // Three refusals over three frames: the device is not asked again each frame.
    EXPECT_EQ(device.asked, 3);
}

TEST(EffectPhasesTest, WrapWhereTheImagesRepeat) {
    EffectPhases phases;
    for (int i = 0; i < 6000; ++i) phases.AdvanceBump();
    EXPECT_GE(phases.bumpScroll, 0);
    EXPECT_LT(phases.bumpScroll, 10);
    // After 6000 steps the bump scroll has wrapped into [0, 10) and sits at 2.
    EXPECT_NEAR(phases.bumpScroll, 2.0, 1e-6);
    for (int i = 0; i < 300; ++i) phases.AdvanceWind();
    EXPECT_LT(phases.wind, 8 * 3.1416);
    // 300 wind steps total 30, which wraps once past 8 pi and leaves 30 - 8 pi.
    EXPECT_NEAR(phases.wind, 30.0 - 8 * 3.14159265358979, 1e-6);
}

}  // namespace
}  // namespace orv::scene
