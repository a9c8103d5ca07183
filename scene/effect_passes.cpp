// scene/effect_passes.cpp
#include <cmath>

#include "platform/little_endian.h"
#include "scene/effect_mesh.h"
#include "scene/effect_programs.h"
#include "scene/math.h"
#include "scene/texture_list.h"
#include "scene/vertex_shader_pass.h"

namespace orv::scene {
namespace {

using gfx::RenderState;
using gfx::TextureStageState;

// These are block ids inside the pass record: block 0 holds the light slot and block 1 holds the
// inner pass's own serialized record.
constexpr int32_t kLightSlotId = 0;
constexpr int32_t kInnerId = 1;

// NaN and both infinities become 0, for example from the inverse or normalization of a degenerate
// matrix or vector.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Sets c[reg]; a component that is not finite is set to 0, so no program reads a NaN.
void SetConstant(gfx::Device& device, uint32_t reg, float x, float y, float z, float w) {
    const float v[4] = {Finite(x), Finite(y), Finite(z), Finite(w)};
    device.SetVertexShaderConstant(reg, v, 1);
}

// Sets `rows` registers from `reg` on to the rows of `m`.
void SetRows(gfx::Device& device, uint32_t reg, const Matrix& m, int rows = 4) {
    // Row r goes to register reg + r; with rows below 4, only the first rows are written.
    for (int r = 0; r < rows; ++r) SetConstant(device, reg + r, m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}

struct Transforms {
    Matrix world, view, projection;
};

// Reads back what the renderer set for the object being drawn, so the constants follow the device
// and not a cached copy.
Transforms ReadTransforms(const gfx::Device& device) {
    return {device.GetTransform(gfx::TransformType::World), device.GetTransform(gfx::TransformType::View),
            device.GetTransform(gfx::TransformType::Projection)};
}

void SetStageState(gfx::Device& device, uint32_t stage, TextureStageState state, uint32_t value) {
    device.SetTextureStageState(stage, state, value);
}

// The shared program of `program` on the context's device; 0 without programs or when refused.
uint32_t ProgramOf(PassContext& context, EffectProgram program) {
    // Asking for a program may create it on the device; a 0 result makes every caller skip its
    // shader path.
    return context.programs ? context.programs->Program(context.device, program) : 0;
}

// The toon and fur light vector: (1, 0, -1), or the chosen light's reversed direction.
Vec3 ShadingLight(const VertexShaderPass& pass, const gfx::Device& device) {
    // Without a chosen light, the default normalizes to about (0.707, 0, -0.707).
    Vec3 light(1, 0, -1);
    // A light is used only when ChosenLight returns one, which requires a valid slot, an enabled
    // light and a successful read.
    if (auto chosen = pass.ChosenLight(device))
        light = Vec3(-chosen->direction.x, -chosen->direction.y, -chosen->direction.z);
    return math::Normalize(light);
}

// The constants the toon and fur programs share: light c4, c9, eye c10, world rows c11..c14,
// world-view-projection rows c0..c3 and the inverse world c5..c8.
void SetShadingConstants(gfx::Device& device, const VertexShaderPass& pass, bool normalizedEye) {
    const Vec3 light = ShadingLight(pass, device);
    SetConstant(device, 4, light.x, light.y, light.z, 0);
    SetConstant(device, 9, 0, 0.5f, 1, -1);
    const Transforms t = ReadTransforms(device);
    // The translation of the inverse view is the camera's position in world space; toon passes it
    // as it is, and fur passes it normalized.
    Vec3 eye = math::Inverse(t.view).Translation();
    if (normalizedEye) eye = math::Normalize(eye);
    SetConstant(device, 10, eye.x, eye.y, eye.z, 1);
    // The world and world-view-projection matrices are transposed, so each register holds a
    // column; the inverse world is stored untransposed.
    SetRows(device, 11, math::Transpose(t.world));
    SetRows(device, 0, math::Transpose(t.world * t.view * t.projection));
    SetRows(device, 5, math::Inverse(t.world));
}

// Stages 0 and 1 for the ramp lookups: untransformed sets 0 and 1, clamped, point sampled.
void SetLookupStages(gfx::Device& device) {
    // Both stages get untransformed coordinates, where stage 0 reads set 0 and stage 1 reads set
    // 1.
    for (uint32_t stage = 0; stage < 2; ++stage) {
        SetStageState(device, stage, TextureStageState::TextureTransformFlags, gfx::TextureTransformFlags::Disable);
        SetStageState(device, stage, TextureStageState::TexCoordIndex, stage);
        SetStageState(device, stage, TextureStageState::AddressU, uint32_t(gfx::TextureAddress::Clamp));
        SetStageState(device, stage, TextureStageState::MinFilter, uint32_t(gfx::TextureFilter::Point));
        SetStageState(device, stage, TextureStageState::MagFilter, uint32_t(gfx::TextureFilter::Point));
        // Stage 0 samples with no mipmaps, while stage 1 blends between mip levels.
        SetStageState(device, stage, TextureStageState::MipFilter,
                      uint32_t(stage == 0 ? gfx::TextureFilter::None : gfx::TextureFilter::Linear));
    }
}

void DrawWhole(gfx::Device& device, const EffectMesh& mesh) {
    // One call draws every face of the mesh and ignores its subsets.
    device.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, mesh.vertexCount(), 0, mesh.faceCount());
}

void BindMesh(gfx::Device& device, const EffectMesh& mesh) {
    // The stride comes from the effect mesh's own vertex format, so it matches the converted
    // buffer.
    device.SetIndices(mesh.indexBuffer, 0);
    device.SetStreamSource(0, mesh.vertexBuffer, mesh.stride());
}

}  // namespace

int32_t ChosenLightSlot(int32_t itemData) {
    // Any value outside 0..kEffectLightSlots-1, negatives included, becomes -1, meaning no chosen
    // light.
    return itemData >= 0 && itemData < kEffectLightSlots ? itemData : -1;
}

// ---- the common record -------------------------------------------------------------------------

std::vector<uint8_t> VertexShaderPass::Serialize() const {
    // Starts from the record that was last read, so blocks this code does not know survive a save;
    // the known blocks are overwritten.
    persist::BlockStore store = record_;
    uint8_t slot[4];
    // The slot is stored as a 4-byte little-endian integer.
    platform::StoreI32(slot, lightSlot);
    store.Put(kLightSlotId, slot);
    store.Put(kInnerId, inner.Serialize());
    // Subclass blocks are added last, so they may replace any block put before them.
    WriteExtra(store);
    return store.Serialize();
}

void VertexShaderPass::Deserialize(std::span<const uint8_t> bytes) {
    // When the bytes fail to load, it returns before any field is read, so lightSlot, inner and
    // the extras keep their values.
    if (record_.Deserialize(bytes) != persist::LoadError::None) return;
    // A light-slot block shorter than 4 bytes leaves lightSlot unchanged.
    if (auto block = record_.Get(kLightSlotId); block && block->size() >= 4) {
        lightSlot = platform::LoadI32(block->data());
    }
    if (auto block = record_.Get(kInnerId)) inner.Deserialize(*block);
    // ReadExtra receives record_ itself, so a subclass may rebuild the record that the next
    // Serialize starts from.
    ReadExtra(record_);
}

std::optional<gfx::Light> VertexShaderPass::ChosenLight(const gfx::Device& device) const {
    // The slot range is checked before the device is asked, so an out-of-range slot never reaches
    // GetLightEnable or GetLight.
    if (ChosenLightSlot(lightSlot) < 0 || !device.GetLightEnable(uint32_t(lightSlot))) return std::nullopt;
    gfx::Light light;
    if (!device.GetLight(uint32_t(lightSlot), &light)) return std::nullopt;
    return light;
}

bool VertexShaderPass::ApplyInner(PassContext& context) {
    inner.Apply(context);
    // The inner pass's decisions are copied so the caller reads them from this pass.
    skip = inner.skip;
    transparent = inner.transparent;
    ownMaterial = inner.ownMaterial;
    useMeshTextures = inner.useMeshTextures;
    // True only when the inner pass did not ask to skip.
    return skip == 0;
}

// ---- bump --------------------------------------------------------------------------------------

bool BumpShader::Init(PassContext& context) {
    (void)ProgramOf(context, EffectProgram::BumpPoint);
    // Marked initialized whatever the program lookup gave; the result reported is the inner pass's
    // Init result.
    initialized = 1;
    return inner.Init(context);
}

void BumpShader::Apply(PassContext& context) {
    // Both flags are reset on every Apply, so an early return leaves DrawSubset on the fixed
    // vertex format instead of stale constants.
    constantsSet = 0;
    skip = 0;
    if (!initialized) Init(context);
    gfx::Device& device = context.device;
    const auto light = ChosenLight(device);
    // Without a chosen light the inner pass is not applied and skip stays 0, so the mesh still
    // draws, without the program.
    if (!light) return;
    if (!ApplyInner(context)) return;
    pointLight = light->type == gfx::LightType::Point;
    // A 0 program means none on this device. Getting past this line also proves that
    // context.programs is set, which the phase code below dereferences.
    if (ProgramOf(context, pointLight ? EffectProgram::BumpPoint : EffectProgram::BumpDirectional) == 0) return;

    // A point light passes its negated position unnormalized; a directional light passes its
    // reversed direction normalized.
    Vec3 toLight = pointLight ? -Vec3(light->position.x, light->position.y, light->position.z)
                              : math::Normalize(-Vec3(light->direction.x, light->direction.y, light->direction.z));
    const Transforms t = ReadTransforms(device);
    SetRows(device, 16, t.world);
    SetConstant(device, 12, toLight.x, toLight.y, toLight.z, 0);
    // Fixed constants: ones in c32, halves in c33 and 10.1 in c34.
    SetConstant(device, 32, 1, 1, 1, 1);
    SetConstant(device, 33, 0.5f, 0.5f, 0.5f, 0.5f);
    SetConstant(device, 34, 10.1f, 10.1f, 10.1f, 10.1f);
    SetRows(device, 0, math::Transpose(t.world));
    SetRows(device, 8, math::Transpose(t.world * t.view * t.projection));
    // Both stages read their own coordinate set untransformed.
    for (uint32_t stage = 0; stage < 2; ++stage) {
        SetStageState(device, stage, TextureStageState::TextureTransformFlags, gfx::TextureTransformFlags::Disable);
        SetStageState(device, stage, TextureStageState::TexCoordIndex, stage);
    }
    // The first coordinate set scrolls along u with the phase B.
    EffectPhases& phases = context.programs->phases;
    phases.AdvanceBump();
    // With row vectors, the translation applies before the scaling: a point (u, v, 0, 1) gives u'
    // = (u + bumpScroll) x 0.1 and v' = (v + 0.5) x 0.1. For example, bumpScroll 0.2 and u 1 give
    // u' 0.12.
    const Matrix scroll = math::Translation(float(phases.bumpScroll), 0.5f, 0) * math::Scaling(0.1f, 0.1f, 0.5f);
    // Only the first two rows are written, transposed, from c15 on: the u and v outputs.
    SetRows(device, 15, math::Transpose(scroll), 2);
    constantsSet = 1;
}

void BumpShader::DrawSubset(PassContext& context, EffectMesh& mesh, bool) {
    gfx::Device& device = context.device;
    if (!mesh.onDevice()) return;
    BindMesh(device, mesh);
    // Picks the same program that Apply chose from the light type.
    if (constantsSet)
        device.SetVertexShader(ProgramOf(context, pointLight ? EffectProgram::BumpPoint : EffectProgram::BumpDirectional));
    else
        device.SetVertexShader(kBumpVertexFormat);
    DrawWhole(device, mesh);
}

// ---- toon --------------------------------------------------------------------------------------

bool ToonShader::Init(PassContext& context) {
    (void)ProgramOf(context, EffectProgram::Toon);
    inner.Init(context);
    // Setup runs only for a new pass or for a record read without a valid flags block; flags read
    // from a record keep the stored stages.
    if (needsSetup) ToonSetup(context.textureList);
    initialized = 1;
    return true;
}

void ToonShader::ToonSetup(TextureList* textures) {
    TextureStage& ramp = inner.stages[0];
    TextureStage& edge = inner.stages[1];
    if (textures) {
        // Acquire results of zero or below leave the stage with texture 0.
        const int32_t shade = textures->Acquire(kShadeTexture);
        const int32_t edges = textures->Acquire(kEdgeTexture);
        ramp.texture = shade > 0 ? shade : 0;
        edge.texture = edges > 0 ? edges : 0;
    }
    ramp.enabled = 1;
    ramp.colorArg1 = int32_t(gfx::TextureArg::Texture);
    // Stage 0 multiplies the shade ramp by the texture factor, and stage 1 multiplies that result
    // by the edge texture.
    ramp.colorArg2 = int32_t(gfx::TextureArg::TFactor);
    edge.enabled = 1;
    edge.colorArg1 = int32_t(gfx::TextureArg::Current);
    edge.colorArg2 = int32_t(gfx::TextureArg::Texture);
    ApplyFlagOps();
    // A white factor makes DrawSubset skip its tint step, so materials keep their own diffuse.
    inner.texFactor = 0xFFFFFFFF;
    // Cleared so that a later Init does not repeat the setup and WriteExtra stores the flags.
    needsSetup = false;
}

void ToonShader::SetFlags(int32_t shadingOn, int32_t silhouettesOn) {
    shading = shadingOn ? 1 : 0;
    silhouettes = silhouettesOn ? 1 : 0;
    ApplyFlagOps();
}

void ToonShader::ApplyFlagOps() {
    // Both stages start as modulate and then narrow: with shading only, stage 1 passes the current
    // colour and drops the edges; with silhouettes only, stage 0 passes the factor and drops the
    // ramp. With both set, or both clear, both stages stay modulate.
    inner.stages[0].colorOp = int32_t(gfx::TextureOp::Modulate);
    inner.stages[1].colorOp = int32_t(gfx::TextureOp::Modulate);
    if (shading && !silhouettes) inner.stages[1].colorOp = int32_t(gfx::TextureOp::SelectArg1);
    if (silhouettes && !shading) inner.stages[0].colorOp = int32_t(gfx::TextureOp::SelectArg2);
}

void ToonShader::WriteExtra(persist::BlockStore& store) const {
    // A pass that was never set up is stored as read: without flags it is set up again on reading.
    if (needsSetup) return;
    // Two 4-byte little-endian integers: shading at offset 0 and silhouettes at offset 4.
    uint8_t flags[kFlagsSize];
    platform::StoreI32(flags, shading);
    platform::StoreI32(flags + 4, silhouettes);
    store.Put(kFlagsId, flags);
}

void ToonShader::ReadExtra(const persist::BlockStore& store) {
    auto block = store.Get(kFlagsId);
    if (block && block->size() >= kFlagsSize) {
        // Any nonzero stored value counts as on.
        shading = platform::LoadI32(block->data()) ? 1 : 0;
        silhouettes = platform::LoadI32(block->data() + 4) ? 1 : 0;
        needsSetup = false;
        return;
    }
    // When the block is missing or too short, both flags are on and the stages are set up again on
    // the next Init.
    shading = silhouettes = 1;
    needsSetup = true;
    if (block) {
        // A short flags block is no flags block: it is not written back.
        persist::BlockStore kept;
        // The record is rebuilt without the flags block; because Serialize starts from record_,
        // the short block would otherwise be written back.
        for (const auto& b : store.Blocks())
            if (b.id != kFlagsId) kept.Put(b.id, b.bytes);
        record_ = std::move(kept);
    }
}

void ToonShader::Apply(PassContext& context) {
    constantsSet = 0;
    skip = 0;
    if (!initialized) Init(context);
    // The inner pass decides on skipping before any program is fetched.
    if (!ApplyInner(context)) return;
    gfx::Device& device = context.device;
    if (ProgramOf(context, EffectProgram::Toon) == 0) return;
    SetLookupStages(device);
    // Toon passes the eye unnormalized.
    SetShadingConstants(device, *this, false);
    // The program adds c15.x to the clip-space y; nothing is left over from a fur pass.
    SetConstant(device, 15, 0, 0, 0, 0);
    constantsSet = 1;
}

void ToonShader::DrawSubset(PassContext& context, EffectMesh& mesh, bool ownMaterials) {
    gfx::Device& device = context.device;
    if (!mesh.onDevice()) return;
    BindMesh(device, mesh);
    // Without constants, the toon vertex format draws the whole mesh on the fixed path.
    if (!constantsSet) {
        device.SetVertexShader(kToonVertexFormat);
        DrawWhole(device, mesh);
        return;
    }
    device.SetVertexShader(ProgramOf(context, EffectProgram::Toon));
    // When the mesh's materials are not used, or the inner pass supplies colours, one factor from
    // the device's current diffuse colour covers the whole mesh.
    if (!ownMaterials || inner.colors.use) {
        device.SetRenderState(RenderState::TextureFactor, math::PackColor(device.GetMaterial().diffuse));
        DrawWhole(device, mesh);
        return;
    }
    // Otherwise each subset draws with its own factor, and subsets with no faces are skipped.
    for (const mesh::AttributeRange& range : mesh.attributeTable) {
        if (range.faceCount == 0) continue;
        gfx::ColorValue color{1, 1, 1, 1};
        // An attribute id past the source materials draws white.
        if (range.attribId < mesh.sourceMaterials.size()) color = mesh.sourceMaterials[range.attribId].diffuse;
        // The tint multiplies each component: red 0.8 with a tint red of 0.5 gives 0.4. A white
        // factor skips the step.
        if (inner.texFactor != 0xFFFFFFFF) {
            const gfx::ColorValue tint = math::UnpackColor(inner.texFactor);
            color = {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a};
        }
        device.SetRenderState(RenderState::TextureFactor, math::PackColor(color));
        // Each triangle-list face uses three indices, so faceStart 10 starts at index 30.
        device.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, range.vertexStart, range.vertexCount,
                                    3 * range.faceStart, range.faceCount);
    }
}

// ---- fur ---------------------------------------------------------------------------------------

bool FurShader::Init(PassContext& context) {
    (void)ProgramOf(context, EffectProgram::Fur);
    inner.Init(context);
    initialized = 1;
    return true;
}

void FurShader::Apply(PassContext& context) {
    constantsSet = 0;
    skip = 0;
    if (!initialized) Init(context);
    if (!ApplyInner(context)) return;
    if (ProgramOf(context, EffectProgram::Fur) == 0) return;
    SetLookupStages(context.device);
    SetShadingConstants(context.device, *this, true);
    constantsSet = 1;
}

void FurShader::DrawSubset(PassContext& context, EffectMesh& mesh, bool) {
    gfx::Device& device = context.device;
    // These stage 0 states are set on every call, before the constants are checked, so they change
    // even when nothing draws.
    SetStageState(device, 0, TextureStageState::TexCoordIndex, 0);
    SetStageState(device, 0, TextureStageState::AddressU, uint32_t(gfx::TextureAddress::Mirror));
    SetStageState(device, 0, TextureStageState::MinFilter, uint32_t(gfx::TextureFilter::Linear));
    SetStageState(device, 0, TextureStageState::MagFilter, uint32_t(gfx::TextureFilter::Linear));
    SetStageState(device, 0, TextureStageState::MipFilter, uint32_t(gfx::TextureFilter::None));
    device.SetRenderState(RenderState::SrcBlend, uint32_t(gfx::Blend::SrcAlpha));
    device.SetRenderState(RenderState::DestBlend, uint32_t(gfx::Blend::InvSrcAlpha));
    // Counter-clockwise faces are culled; a mirror view turns the winding round.
    device.SetRenderState(RenderState::CullMode, uint32_t(context.drawPass ? gfx::Cull::Cw : gfx::Cull::Ccw));
    // Without constants or buffers nothing draws, and blending is left off.
    if (!constantsSet || !mesh.onDevice()) {
        device.SetRenderState(RenderState::AlphaBlendEnable, 0);
        return;
    }
    // Base pass: opaque and depth-writing, with c15 and c30 zeroed for no offset and no wind.
    device.SetRenderState(RenderState::AlphaBlendEnable, 0);
    device.SetRenderState(RenderState::ZWriteEnable, 1);
    BindMesh(device, mesh);
    device.SetVertexShader(ProgramOf(context, EffectProgram::Fur));
    SetConstant(device, 15, 0, 0, 0, 0);
    SetConstant(device, 30, 0, 0, 0, 0);
    DrawWhole(device, mesh);

    // The shells blend over the base with depth writes off, and depth writes are still off when
    // the call returns.
    device.SetRenderState(RenderState::ZWriteEnable, 0);
    device.SetRenderState(RenderState::AlphaBlendEnable, 1);
    EffectPhases& phases = context.programs->phases;
    // The wind phase advances once per fur draw, not once per shell.
    phases.AdvanceWind();
    // The 0.02 vector along x is rotated by the roll 0.25 x phase, so only its direction changes
    // with the phase.
    const Vec3 wind = math::TransformNormal(Vec3(0.02f, 0, 0), math::RotationYawPitchRoll(0, 0, 0.25f * float(phases.wind)));
    for (int i = 0; i < kShells; ++i) {
        // The wind share grows linearly from 0 for shell 0 up to just under 0.5 for the last
        // shell.
        const float share = float(i) / kShells * 0.5f;
        SetConstant(device, 30, share * wind.x, share * wind.y, share * wind.z, 0);
        // Shell 0 gets (0.004, 0.9) and shell 1 gets (0.008, 0.8466667): x rises and y falls with
        // each shell.
        SetConstant(device, 15, float(i + 1) * 0.004f, 0.9f - float(i) * 0.0533333f, 0, 0);
        DrawWhole(device, mesh);
    }
    // c30 and blending are reset, so later draws see no wind offset and no blending.
    SetConstant(device, 30, 0, 0, 0, 0);
    device.SetRenderState(RenderState::AlphaBlendEnable, 0);
}

}  // namespace orv::scene
