// scene/texture_shader.cpp
#include "scene/texture_shader.h"

#include <algorithm>
#include <cmath>

#include "persist/block_store.h"
#include "platform/gfx/device.h"
#include "platform/little_endian.h"

namespace orv::scene {
namespace {

using platform::LoadF32;
using platform::LoadI32;
using platform::LoadU32;
using platform::StoreF32;
using platform::StoreI32;
using platform::StoreU32;
using gfx::RenderState;
using gfx::TextureStageState;

// Block ids within a serialized store. The stage ids 10 and up share their first value with the
// colour-track ids, but they never meet: colour tracks sit in the nested store that MaterialColors
// writes as block 1, and stage i sits in the shader's own store under 10 + i.
constexpr int32_t kMainId = 0;
constexpr int32_t kColorsId = 1;
constexpr int32_t kTexFactorTrackId = 2;
constexpr int32_t kTestsId = 3;
constexpr int32_t kFirstStageId = 10;
constexpr int32_t kFirstColorTrackId = 10;

// Both ends are inclusive. For example, IsCmp accepts 1 and 8 and rejects 0 and 9.
bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
bool IsTextureOp(int32_t v) { return InRange(v, 1, 24); }
// A source the device knows (0..4) with only the invert and alpha-replicate flags above it.
bool IsTextureArg(int32_t v) {
    // Clearing the select bits and the two allowed flags must leave zero, so any other bit rejects
    // the value. Only then is the select part alone compared against Specular.
    return (uint32_t(v) & ~uint32_t(gfx::TextureArg::SelectMask | gfx::TextureArg::Complement |
                                     gfx::TextureArg::AlphaReplicate)) == 0 &&
           (uint32_t(v) & gfx::TextureArg::SelectMask) <= gfx::TextureArg::Specular;
}
// Unlike the other checks, filters accept 0.
bool IsFilter(int32_t v) { return InRange(v, 0, 5); }
bool IsCmp(int32_t v) { return InRange(v, 1, 8); }
bool IsBlend(int32_t v) { return InRange(v, 1, 13); }
bool IsFillOrCull(int32_t v) { return InRange(v, 1, 3); }

// A stored enum value, or `fallback` when it is not one of the values `valid` accepts.
int32_t Checked(int32_t value, bool (*valid)(int32_t), int32_t fallback) { return valid(value) ? value : fallback; }

// One channel as a byte; NaN counts as full.
uint32_t ChannelByte(float c) {
    // The negated compare catches values of 1 or more and also NaN, because every comparison with
    // NaN is false. In-range values round to nearest: 0.5 gives 127.5 + 0.5, which truncates to
    // 128.
    if (!(c < 1.0f)) return 255;
    if (c <= 0.0f) return 0;
    return uint32_t(c * 255.0f + 0.5f);
}
uint32_t PackRgba(const Vec4& c) {
    // Alpha goes in the top byte, then red, green and blue. For example, (r 1, g 0.5, b 0, a 1)
    // packs to 0xFFFF8000.
    return ChannelByte(c.a) << 24 | ChannelByte(c.r) << 16 | ChannelByte(c.g) << 8 | ChannelByte(c.b);
}

// Writes four little-endian floats at 4-byte steps, 16 bytes in all, in Vec4 index order.
// LoadColor reads the same four offsets back in the same order.
void StoreColor(uint8_t* p, const Vec4& c) {
    for (int i = 0; i < 4; ++i) StoreF32(p + 4 * i, c[i]);
}
Vec4 LoadColor(const uint8_t* p) { return {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8), LoadF32(p + 12)}; }

gfx::ColorValue ToColorValue(const Vec4& c) { return {c.r, c.g, c.b, c.a}; }
// Only red, green and blue are clamped, and only from above. Alpha passes through unchanged, so
// Apply can still see a diffuse alpha below 1 and treat the material as transparent.
gfx::ColorValue ClampedRgb(const Vec4& c) {
    return {std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f), c.a};
}

// A block that holds at least `size` bytes; a shorter one counts as missing.
std::optional<std::span<const uint8_t>> Sized(const persist::BlockStore& store, int32_t id, size_t size) {
    // A block that is present but shorter than expected counts as absent. Callers then keep their
    // current or default values instead of reading past its end.
    auto block = store.Get(id);
    if (block && block->size() >= size) return block;
    return std::nullopt;
}

// Loads a bare key-track serialization into `value`; false when it is malformed.
bool LoadBareTrack(anim::AnimatedValue& value, std::span<const uint8_t> track) {
    // The texture-factor block holds only the bare track bytes. Wrapping them in a fresh store
    // under kTrackBlockId gives AnimatedValue::Load the container form it reads.
    persist::BlockStore saved;
    saved.Put(anim::kTrackBlockId, track);
    return value.Load(saved.Serialize());
}

}  // namespace

void TextureStage::Store(uint8_t* p) const {
    // Writes ten 32-bit fields at 4-byte steps, covering bytes 0..39. Load reads the same offsets
    // in the same order.
    const int32_t fields[] = {enabled, reserved0, texture, reserved1, colorOp, alphaOp,
                              colorArg1, colorArg2, alphaArg1, alphaArg2};
    for (size_t i = 0; i < std::size(fields); ++i) StoreI32(p + 4 * i, fields[i]);
}

TextureStage TextureStage::Load(const uint8_t* p) {
    // The default-constructed stage supplies the fallback for any op or argument that fails its
    // check. The enabled flag, texture id and reserved fields are taken as stored, without any
    // check.
    const TextureStage d;
    TextureStage s;
    s.enabled = LoadI32(p);
    s.reserved0 = LoadI32(p + 4);
    s.texture = LoadI32(p + 8);
    s.reserved1 = LoadI32(p + 12);
    s.colorOp = Checked(LoadI32(p + 16), IsTextureOp, d.colorOp);
    s.alphaOp = Checked(LoadI32(p + 20), IsTextureOp, d.alphaOp);
    s.colorArg1 = Checked(LoadI32(p + 24), IsTextureArg, d.colorArg1);
    s.colorArg2 = Checked(LoadI32(p + 28), IsTextureArg, d.colorArg2);
    s.alphaArg1 = Checked(LoadI32(p + 32), IsTextureArg, d.alphaArg1);
    s.alphaArg2 = Checked(LoadI32(p + 36), IsTextureArg, d.alphaArg2);
    return s;
}

std::vector<uint8_t> MaterialColors::Serialize() const {
    persist::BlockStore store;
    // The main record holds use at 0, the diffuse, emissive and specular colours at 4, 20 and 36
    // (16 bytes each), and power at 52. The rest of the record stays zero except a constant 1 at
    // 60, which Deserialize never reads back.
    std::vector<uint8_t> main(kMainSize, 0);
    StoreI32(&main[0], use);
    StoreColor(&main[4], diffuse);
    StoreColor(&main[20], emissive);
    StoreColor(&main[36], specular);
    StoreF32(&main[52], power);
    StoreI32(&main[60], 1);
    store.Put(0, main);
    const anim::AnimatedValue* tracks[] = {&diffuseTrack, &emissiveTrack, &specularTrack, &powerTrack};
    // Only tracks that have keys are written, under ids 10..13 in the order diffuse, emissive,
    // specular, power.
    for (int32_t i = 0; i < 4; ++i) {
        if (tracks[i]->hasTrack()) store.Put(kFirstColorTrackId + i, tracks[i]->Save());
    }
    return store.Serialize();
}

bool MaterialColors::Deserialize(std::span<const uint8_t> bytes) {
    persist::BlockStore store;
    // Only a malformed container makes this fail. A missing or short main block leaves the current
    // colours as they are.
    if (store.Deserialize(bytes) != persist::LoadError::None) return false;
    if (auto main = Sized(store, 0, kMainSize)) {
        const uint8_t* p = main->data();
        use = LoadI32(p);
        diffuse = LoadColor(p + 4);
        emissive = LoadColor(p + 20);
        specular = LoadColor(p + 36);
        power = LoadF32(p + 52);
    }
    anim::AnimatedValue* tracks[] = {&diffuseTrack, &emissiveTrack, &specularTrack, &powerTrack};
    for (int32_t i = 0; i < 4; ++i) {
        // A track block that fails to load resets that track to an empty value of its kind instead
        // of failing the whole load.
        if (auto block = store.Get(kFirstColorTrackId + i); block && !tracks[i]->Load(*block)) {
            *tracks[i] = anim::AnimatedValue(tracks[i]->kind());
        }
    }
    // A time of -1 makes the next Evaluate resample the tracks even at the time it last used.
    lastTime = -1;
    return true;
}

const gfx::Material& MaterialColors::Evaluate(double seconds, double keysPerSecond, bool aquariumMode) {
    // Tracks are sampled at key time seconds × keysPerSecond, and only when the time has changed.
    // For example, 2 s at 30 keys per second samples key 60.
    if (seconds != lastTime) {
        lastTime = seconds;
        const double kt = seconds * keysPerSecond;
        if (diffuseTrack.Evaluate(kt)) diffuse = diffuseTrack.value();
        if (emissiveTrack.Evaluate(kt)) emissive = emissiveTrack.value();
        if (specularTrack.Evaluate(kt)) {
            specular = specularTrack.value();
            // Power is taken from the track's x channel. Because this sits inside the specular
            // branch, a power track applies only while the specular track also yields a value.
            if (powerTrack.Evaluate(kt)) power = powerTrack.value().x;
        }
    }
    // The device material is rebuilt from the members on every call, even when the time is
    // unchanged, so direct edits to the colours take effect.
    d3d.diffuse = ClampedRgb(diffuse);
    d3d.specular = ClampedRgb(specular);
    d3d.emissive = ToColorValue(emissive);
    d3d.power = power;
    d3d.ambient = d3d.diffuse;
    // In aquarium mode the unclamped emissive colour becomes the ambient, and emissive becomes
    // black with alpha 1.
    if (aquariumMode) {
        d3d.ambient = ToColorValue(emissive);
        d3d.emissive = {0, 0, 0, 1};
    }
    return d3d;
}

std::shared_ptr<gfx::BaseTexture> TextureListStages::Resolve(int32_t id) {
    // Resolving at frame time advances any sequence. The id is then marked used whether or not a
    // texture came back.
    std::shared_ptr<gfx::BaseTexture> texture = list_.Resolve(id, frame_.animationTime, frame_.delta);
    list_.MarkUsed(id);
    return texture;
}

// NaN becomes 1 and other values clamp to 0..255, so 300 gives 255 and -4 gives 0. Apply clamps
// again because alphaRef may change after loading.
float ClampAlphaRef(float value) {
    if (std::isnan(value)) return 1.0f;
    return std::clamp(value, 0.0f, 255.0f);
}

// A texture pass starts without its own material; only a stored colours block can turn use back
// on.
TextureShader::TextureShader() : ShaderEffect(PassKind::Texture) { colors.use = 0; }

std::vector<uint8_t> TextureShader::Serialize() const {
    persist::BlockStore store;
    // Layout: enabled at 0, alphaBlend at 4, the two blend factors at 8 and 12, and texFactor at
    // 16. The reserved bytes are copied from 20. The six ints from fillMode to fogOff follow from
    // 124 in 4-byte steps.
    std::vector<uint8_t> main(kMainSize, 0);
    StoreI32(&main[0], enabled);
    StoreI32(&main[4], alphaBlend);
    StoreI32(&main[8], srcBlend);
    StoreI32(&main[12], destBlend);
    StoreU32(&main[16], texFactor);
    std::copy(reserved.begin(), reserved.end(), main.begin() + 20);
    const int32_t tail[] = {fillMode, cullMode, zWrite, zBuffer, lighting, fogOff};
    for (size_t i = 0; i < std::size(tail); ++i) StoreI32(&main[124 + 4 * i], tail[i]);
    store.Put(kMainId, main);
    store.Put(kColorsId, colors.Serialize());
    anim::PutTrack(kTexFactorTrackId, store, texFactorTrack.track());

    // Layout of the tests record: the three filters at 0, 4 and 8, the LOD bias as a float at 12,
    // zFunc at 16, alphaFunc at 20, alphaRef as a float at 24, then alphaTest at 28 and noSort at
    // 32.
    std::vector<uint8_t> tests(kTestsSize, 0);
    StoreI32(&tests[0], minFilter);
    StoreI32(&tests[4], magFilter);
    StoreI32(&tests[8], mipFilter);
    StoreF32(&tests[12], mipLodBias);
    StoreI32(&tests[16], zFunc);
    StoreI32(&tests[20], alphaFunc);
    StoreF32(&tests[24], alphaRef);
    StoreI32(&tests[28], alphaTest);
    StoreI32(&tests[32], noSort);
    store.Put(kTestsId, tests);

    for (int32_t i = 0; i < kStageCount; ++i) {
        // Only enabled stages are written. Deserialize treats a missing stage block as a disabled
        // stage, so the round trip keeps each stage's enabled state.
        if (!stages[i].enabled) continue;
        std::vector<uint8_t> stage(TextureStage::kRecordSize);
        stages[i].Store(stage.data());
        store.Put(kFirstStageId + i, stage);
    }
    return store.Serialize();
}

void TextureShader::Deserialize(std::span<const uint8_t> bytes) {
    persist::BlockStore store;
    // A malformed container returns with every member unchanged. A missing main block likewise
    // keeps the current main fields.
    if (store.Deserialize(bytes) != persist::LoadError::None) return;
    const TextureShader d;
    if (auto main = Sized(store, kMainId, kMainSize)) {
        const uint8_t* p = main->data();
        enabled = LoadI32(p);
        alphaBlend = LoadI32(p + 4);
        srcBlend = Checked(LoadI32(p + 8), IsBlend, d.srcBlend);
        destBlend = Checked(LoadI32(p + 12), IsBlend, d.destBlend);
        texFactor = LoadU32(p + 16);
        std::copy(p + 20, p + 20 + kReservedSize, reserved.begin());
        fillMode = Checked(LoadI32(p + 124), IsFillOrCull, d.fillMode);
        cullMode = Checked(LoadI32(p + 128), IsFillOrCull, d.cullMode);
        zWrite = LoadI32(p + 132);
        zBuffer = LoadI32(p + 136);
        lighting = LoadI32(p + 140);
        fogOff = LoadI32(p + 144);
    }
    if (auto tests = Sized(store, kTestsId, kTestsSize)) {
        const uint8_t* p = tests->data();
        minFilter = Checked(LoadI32(p), IsFilter, d.minFilter);
        magFilter = Checked(LoadI32(p + 4), IsFilter, d.magFilter);
        mipFilter = Checked(LoadI32(p + 8), IsFilter, d.mipFilter);
        mipLodBias = LoadF32(p + 12);
        zFunc = Checked(LoadI32(p + 16), IsCmp, d.zFunc);
        alphaFunc = Checked(LoadI32(p + 20), IsCmp, d.alphaFunc);
        alphaRef = ClampAlphaRef(LoadF32(p + 24));
        alphaTest = LoadI32(p + 28);
        noSort = LoadI32(p + 32);
    } else {
        minFilter = d.minFilter;
        magFilter = d.magFilter;
        mipFilter = d.mipFilter;
        mipLodBias = d.mipLodBias;
        alphaFunc = d.alphaFunc;
        alphaRef = d.alphaRef;
        alphaTest = d.alphaTest;
        noSort = d.noSort;
        zFunc = int32_t(zBuffer ? gfx::Cmp::LessEqual : gfx::Cmp::Always);
    }
    // A colours block that fails to load is not reported; this method has no failure result.
    if (auto block = store.Get(kColorsId)) colors.Deserialize(*block);
    if (auto block = store.Get(kTexFactorTrackId); block && !LoadBareTrack(texFactorTrack, *block)) {
        texFactorTrack = anim::AnimatedValue(anim::ValueKind::Color);
    }
    for (int32_t i = 0; i < kStageCount; ++i) {
        if (auto block = Sized(store, kFirstStageId + i, TextureStage::kRecordSize)) {
            stages[i] = TextureStage::Load(block->data());
        } else {
            // A short or missing stage block disables the stage but keeps its other fields.
            stages[i].enabled = 0;
        }
        // Every remapped flag clears on load, so RemapTextures may rewrite each stage once more.
        stageRemapped[i] = 0;
    }
    lastTime = -1;
}

void TextureShader::RemapTextures(const TextureRemap& remap) {
    // Each stage changes at most once, because a remapped stage is skipped by later pairs. With
    // pairs 5→7 then 7→9, a stage holding 5 ends at 7, not 9.
    for (const auto& [from, to] : remap) {
        for (int32_t i = 0; i < kStageCount; ++i) {
            if (stages[i].texture == from && !stageRemapped[i]) {
                stages[i].texture = to;
                stageRemapped[i] = 1;
            }
        }
    }
}

void TextureShader::Apply(PassContext& context) {
    gfx::Device& device = context.device;
    // Only the first two stages are sent to the device here.
    skip = 0;
    // Stages 2 and 3 are kept and stored but never reach the device.
    for (uint32_t i = 0; i < 2; ++i) {
        const TextureStage& stage = stages[i];
        // A disabled stage unbinds its texture and turns off both its colour and alpha ops.
        if (!stage.enabled) {
            device.SetTexture(i, nullptr);
            device.SetTextureStageState(i, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::Disable));
            device.SetTextureStageState(i, TextureStageState::AlphaOp, uint32_t(gfx::TextureOp::Disable));
            continue;
        }
        const int32_t id = stage.texture;
        // This id binds nothing and leaves the texture to the mesh. useMeshTextures ends up
        // reflecting the last enabled stage handled, so stage 1 overrides stage 0.
        if (id == kMeshTexturesId) {
            useMeshTextures = 1;
        } else {
            // Id 0, or a pass context without a texture list, gives null, and the stage then binds
            // no texture.
            std::shared_ptr<gfx::BaseTexture> texture =
                id != 0 && context.textures ? context.textures->Resolve(id) : nullptr;
            // A camera that has not drawn its output yet holds back the whole material this frame.
            if (!texture && id >= kFirstCameraOutputId && id <= kLastCameraOutputId) {
                // Returning early sends no further stage or render states for this pass.
                // transparent and ownMaterial keep their values from the previous Apply.
                skip = 1;
                return;
            }
            device.SetTexture(i, std::move(texture));
            useMeshTextures = 0;
        }
        device.SetTextureStageState(i, TextureStageState::ColorOp, uint32_t(stage.colorOp));
        device.SetTextureStageState(i, TextureStageState::ColorArg1, uint32_t(stage.colorArg1));
        device.SetTextureStageState(i, TextureStageState::ColorArg2, uint32_t(stage.colorArg2));
        device.SetTextureStageState(i, TextureStageState::AlphaOp, uint32_t(stage.alphaOp));
        device.SetTextureStageState(i, TextureStageState::AlphaArg1, uint32_t(stage.alphaArg1));
        device.SetTextureStageState(i, TextureStageState::AlphaArg2, uint32_t(stage.alphaArg2));
        // The filters and LOD bias belong to the whole shader and are applied to every enabled
        // stage. The bias is passed as the raw bits of its float.
        device.SetTextureStageState(i, TextureStageState::MagFilter, uint32_t(magFilter));
        device.SetTextureStageState(i, TextureStageState::MinFilter, uint32_t(minFilter));
        device.SetTextureStageState(i, TextureStageState::MipFilter, uint32_t(mipFilter));
        device.SetTextureStageState(i, TextureStageState::MipMapLodBias, std::bit_cast<uint32_t>(mipLodBias));
    }

    transparent = 0;
    if (colors.use) {
        device.SetMaterial(colors.Evaluate(context.time, context.keysPerSecond, context.aquariumMode));
        // A diffuse alpha below 1 after evaluation makes the pass transparent, which forces
        // blending below.
        if (colors.d3d.diffuse.a < 1.0f) transparent = 1;
        ownMaterial = 1;
    } else {
        ownMaterial = 0;
    }

    // The texture-factor track is sampled only when the time changes. Its packed colour then
    // overwrites the stored texFactor, so (1, 1, 1, 0.5) becomes 0x80FFFFFF.
    if (context.time != lastTime) {
        lastTime = context.time;
        if (texFactorTrack.Evaluate(context.time * context.keysPerSecond)) texFactor = PackRgba(texFactorTrack.value());
    }
    device.SetRenderState(RenderState::TextureFactor, texFactor);

    // An invalid stored cull mode is corrected in the member itself. On a nonzero draw pass, Cw
    // and Ccw swap and None stays: Ccw on pass 1 sets Cw, which matches ResetDeviceStates choosing
    // Cw for those passes.
    if (!IsFillOrCull(cullMode)) cullMode = int32_t(gfx::Cull::Ccw);
    int32_t cull = cullMode;
    if (context.drawPass != 0 && cull != int32_t(gfx::Cull::None)) {
        cull = cull == int32_t(gfx::Cull::Cw) ? int32_t(gfx::Cull::Ccw) : int32_t(gfx::Cull::Cw);
    }
    device.SetRenderState(RenderState::CullMode, uint32_t(cull));

    // Fog and lighting are only ever switched off here. ResetDeviceStates is what turns lighting
    // on again and restores fog.
    if (fogOff) device.SetRenderState(RenderState::FogEnable, 0);
    // Blending comes from either the flag or a transparent material. transparent is then set to 1,
    // so it reports blending in both cases.
    if (alphaBlend || transparent) {
        device.SetRenderState(RenderState::AlphaBlendEnable, 1);
        device.SetRenderState(RenderState::SrcBlend, uint32_t(srcBlend));
        device.SetRenderState(RenderState::DestBlend, uint32_t(destBlend));
        transparent = 1;
    } else {
        device.SetRenderState(RenderState::AlphaBlendEnable, 0);
    }
    device.SetRenderState(RenderState::ZWriteEnable, zWrite ? 1 : 0);
    device.SetRenderState(RenderState::ZFunc, uint32_t(zFunc));
    device.SetRenderState(RenderState::FillMode, uint32_t(fillMode));
    if (!lighting) device.SetRenderState(RenderState::Lighting, 0);
    if (alphaTest) {
        // Converting the float to an integer truncates, so 127.9 becomes 127.
        device.SetRenderState(RenderState::AlphaRef, uint32_t(ClampAlphaRef(alphaRef)));
        device.SetRenderState(RenderState::AlphaTestEnable, 1);
        device.SetRenderState(RenderState::AlphaFunc, uint32_t(alphaFunc));
    } else {
        device.SetRenderState(RenderState::AlphaTestEnable, 0);
    }
}

// Returns the device to a baseline between objects. On a nonzero draw pass the default cull is Cw
// rather than Ccw.
void ResetDeviceStates(gfx::Device& device, int32_t drawPass, bool fogEnabled) {
    device.SetRenderState(RenderState::Lighting, 1);
    device.SetRenderState(RenderState::DitherEnable, 1);
    device.SetRenderState(RenderState::FillMode, uint32_t(gfx::Fill::Solid));
    device.SetRenderState(RenderState::CullMode, uint32_t(drawPass != 0 ? gfx::Cull::Cw : gfx::Cull::Ccw));
    device.SetRenderState(RenderState::SpecularEnable, 1);
    device.SetRenderState(RenderState::AlphaBlendEnable, 0);
    device.SetRenderState(RenderState::ZWriteEnable, 1);
    device.SetRenderState(RenderState::ZVisible, 1);
    device.SetRenderState(RenderState::ZFunc, uint32_t(gfx::Cmp::LessEqual));
    // What a pass may leave behind beyond the classic list, so nothing leaks to the next object.
    device.SetRenderState(RenderState::AlphaTestEnable, 0);
    device.SetRenderState(RenderState::AlphaRef, 0);
    device.SetRenderState(RenderState::AlphaFunc, uint32_t(gfx::Cmp::Always));
    // Opaque white as the texture factor, with blend factors One and Zero, so any enabled blending
    // would pass the source through unchanged.
    device.SetRenderState(RenderState::TextureFactor, 0xFFFFFFFF);
    device.SetRenderState(RenderState::SrcBlend, uint32_t(gfx::Blend::One));
    device.SetRenderState(RenderState::DestBlend, uint32_t(gfx::Blend::Zero));
    const Matrix identity = Matrix::Identity();
    // Every device stage is unbound and reset, including stages that Apply never touches, so
    // nothing set by another object lingers on them.
    for (uint32_t i = 0; i < gfx::kStageCount; ++i) {
        device.SetTexture(i, nullptr);
        device.SetTextureStageState(i, TextureStageState::TextureTransformFlags, gfx::TextureTransformFlags::Disable);
        device.SetTransform(gfx::TransformType(uint32_t(gfx::TransformType::Texture0) + i), identity);
        device.SetTextureStageState(i, TextureStageState::TexCoordIndex, 0);
        device.SetTextureStageState(i, TextureStageState::ColorArg1, gfx::TextureArg::Texture);
        device.SetTextureStageState(i, TextureStageState::ColorArg2, gfx::TextureArg::Current);
        device.SetTextureStageState(i, TextureStageState::AlphaArg1, gfx::TextureArg::Texture);
        device.SetTextureStageState(i, TextureStageState::AlphaArg2, gfx::TextureArg::Current);
        device.SetTextureStageState(i, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::Disable));
        device.SetTextureStageState(i, TextureStageState::AlphaOp, uint32_t(gfx::TextureOp::Disable));
        device.SetTextureStageState(i, TextureStageState::MagFilter, uint32_t(gfx::TextureFilter::Linear));
        device.SetTextureStageState(i, TextureStageState::MinFilter, uint32_t(gfx::TextureFilter::Linear));
        device.SetTextureStageState(i, TextureStageState::MipFilter, uint32_t(gfx::TextureFilter::None));
        device.SetTextureStageState(i, TextureStageState::MipMapLodBias, 0);
        device.SetTextureStageState(i, TextureStageState::AddressU, uint32_t(gfx::TextureAddress::Wrap));
        device.SetTextureStageState(i, TextureStageState::AddressV, uint32_t(gfx::TextureAddress::Wrap));
        device.SetTextureStageState(i, TextureStageState::AddressW, uint32_t(gfx::TextureAddress::Wrap));
    }
    // Once the loop has disabled every stage, only stage 0's colour op comes back, as Modulate.
    // Its alpha op stays disabled.
    device.SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::Modulate));
    device.SetRenderState(RenderState::FogEnable, fogEnabled ? 1 : 0);
    device.SetRenderState(RenderState::ZWriteEnable, 1);
    device.SetRenderState(RenderState::ZVisible, 1);
    device.SetRenderState(RenderState::ZFunc, uint32_t(gfx::Cmp::LessEqual));
}

}  // namespace orv::scene
