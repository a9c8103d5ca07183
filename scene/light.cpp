// scene/light.cpp
#include "scene/light.h"

#include <cmath>

#include "anim/animation_clock.h"
#include "persist/block_store.h"
#include "platform/little_endian.h"
#include "scene/record_bytes.h"
#include "scene/scene_context.h"
#include "scene/symbol_meshes.h"

namespace orv::scene {

namespace {

// Block ids in the light's block store. SaveRecord and LoadRecord must use the same ids.
constexpr int32_t kLightId = 0;
constexpr int32_t kTransformId = 1;
constexpr int32_t kSpecularId = 2;
constexpr int32_t kColorTrackId = 12;
constexpr int32_t kSpecularTrackId = 13;
// A directional light shines with this multiple of its diffuse colour.
constexpr float kDirectionalGain = 10.0f;

gfx::ColorValue ToColorValue(const Vec4& c) { return {c.r, c.g, c.b, c.a}; }
Vec4 FromColorValue(const gfx::ColorValue& c) { return {c.r, c.g, c.b, c.a}; }

// Only these three types pass; SetType maps any other value to directional.
bool ValidType(gfx::LightType type) {
    return type == gfx::LightType::Point || type == gfx::LightType::Spot || type == gfx::LightType::Directional;
}

}  // namespace

// The device light starts directional, with the default diffuse colour, black specular and
// ambient, a long range and equal attenuation factors. SetType then applies the requested type,
// turning an unknown one into directional.
Light::Light(gfx::LightType type) {
    d3dLight_.type = gfx::LightType::Directional;
    d3dLight_.diffuse = ToColorValue(diffuse_);
    d3dLight_.specular = {0, 0, 0, 1};
    d3dLight_.ambient = {0, 0, 0, 1};
    d3dLight_.range = 100000.0f;
    d3dLight_.falloff = 0;
    d3dLight_.attenuation0 = d3dLight_.attenuation1 = d3dLight_.attenuation2 = 0.0005f;
    d3dLight_.theta = 0.2f;
    d3dLight_.phi = 1.2f;
    symbolMaterial_.diffuse = {0, 0, 0, 1};
    SetType(type);
}

void Light::SetType(gfx::LightType type) { d3dLight_.type = ValidType(type) ? type : gfx::LightType::Directional; }

bool Light::Record(anim::AnimatedValue& track, const Vec4& rgba) {
    // Keys are written only while the global RecordMode is on. The caller has already set the
    // colour either way.
    if (!anim::RecordMode) return false;
    const SceneContext& scene = this->scene();
    // The key index comes from the scene's current time and its keys per second.
    track.SetKey(anim::KeyIndexAt(scene.keysPerSecond, scene.time), rgba);
    return true;
}

void Light::SetDiffuse(const Vec4& rgba) {
    diffuse_ = rgba;
    d3dLight_.diffuse = ToColorValue(rgba);
    Record(colorTrack_, rgba);
}

void Light::SetSpecular(const Vec4& rgba) {
    specular_ = rgba;
    d3dLight_.specular = ToColorValue(rgba);
    Record(specularTrack_, rgba);
}

void Light::SetColor(int32_t which, uint32_t argb) {
    // The packed ARGB colour is unpacked to floats first; the setter may then also record a key.
    if (which == 1) SetDiffuse(FromColorValue(gfx::UnpackColor(argb)));
    if (which == 2) SetSpecular(FromColorValue(gfx::UnpackColor(argb)));
}

std::string Light::DisplayName() const {
    switch (d3dLight_.type) {
    case gfx::LightType::Point: return name() + " (Point) ";
    case gfx::LightType::Spot: return name() + " (Spot) ";
    case gfx::LightType::Directional: return name() + " (Directional) ";
    }
    // Reached only for a type outside the three cases.
    return name();
}

Matrix Light::Update(float t, const anim::FrameTime& frame, const Matrix& world) {
    // The tracks are evaluated only when the time has changed since the last Update, so several
    // passes at one time share one evaluation. LoadRecord sets lastColorTime_ to -1 to force the
    // next evaluation.
    if (t != lastColorTime_) {
        // Converts seconds to key units: t 2.5 at 30 keys per second gives 75. A track that does
        // not evaluate leaves its colour unchanged.
        const double kt = double(t) * scene().keysPerSecond;
        if (colorTrack_.Evaluate(kt)) diffuse_ = colorTrack_.value();
        if (specularTrack_.Evaluate(kt)) specular_ = specularTrack_.value();
    }
    const Matrix& local = ComputeLocalMatrix(t, frame);
    lastColorTime_ = t;
    // The gain is applied only to the device light, never to diffuse_, so edited and saved colours
    // stay unscaled: a diffuse red of 0.5 reaches the device as 5.0 on a directional light. The
    // diffuse alpha is left as it was.
    const float gain = d3dLight_.type == gfx::LightType::Directional ? kDirectionalGain : 1.0f;
    d3dLight_.diffuse.r = diffuse_.r * gain;
    d3dLight_.diffuse.g = diffuse_.g * gain;
    d3dLight_.diffuse.b = diffuse_.b * gain;
    d3dLight_.specular = ToColorValue(specular_);
    // The position is the translation of local times world. The direction is direction()
    // normalized and is not passed through world.
    const Matrix placed = local * world;
    const Vec3 position = placed.Translation();
    d3dLight_.position = {position.x, position.y, position.z};
    const Vec3 direction = Normalize(this->direction());
    d3dLight_.direction = {direction.x, direction.y, direction.z};
    return placed;
}

void Light::DrawSymbol(gfx::Device& device, const SymbolMeshes& symbols) const {
    // Any type other than point or spot uses the directional symbol. If there is no mesh for the
    // type, nothing is drawn.
    const SymbolMesh* mesh = d3dLight_.type == gfx::LightType::Point  ? symbols.point()
                             : d3dLight_.type == gfx::LightType::Spot ? symbols.spot()
                                                                      : symbols.directional();
    if (!mesh) return;
    using gfx::TextureStageState;
    const uint32_t op = device.GetTextureStageState(0, TextureStageState::ColorOp);
    const uint32_t arg = device.GetTextureStageState(0, TextureStageState::ColorArg1);
    const uint32_t factor = device.GetRenderState(gfx::RenderState::TextureFactor);
    // Stage 0 outputs the texture factor alone, and the factor is set to the device diffuse,
    // directional gain included. The symbol is therefore drawn flat in the light's colour.
    device.SetTextureStageState(0, TextureStageState::ColorOp, uint32_t(gfx::TextureOp::SelectArg1));
    device.SetTextureStageState(0, TextureStageState::ColorArg1, gfx::TextureArg::TFactor);
    device.SetRenderState(gfx::RenderState::TextureFactor, gfx::PackColor(d3dLight_.diffuse));
    mesh->Draw(device);
    // Restored in the reverse order of the changes.
    device.SetRenderState(gfx::RenderState::TextureFactor, factor);
    device.SetTextureStageState(0, TextureStageState::ColorArg1, arg);
    device.SetTextureStageState(0, TextureStageState::ColorOp, op);
}

std::vector<uint8_t> Light::SaveRecord() const {
    persist::BlockStore store;
    uint8_t block[kLightBlockSize];
    // The first gfx::kLightRecordSize bytes hold the device light; the light's own fields follow
    // from byte 104 up to kLightBlockSize (160).
    gfx::StoreLight(d3dLight_, std::span<uint8_t, gfx::kLightRecordSize>(block, gfx::kLightRecordSize));
    platform::StoreI32(block + 104, enabled_);
    platform::StoreI32(block + 108, worldSpinning() ? 1 : 0);
    StoreVec3(block + 112, position());
    StoreVec3(block + 124, direction());
    StoreVec3(block + 136, worldSpin());
    // Diffuse is stored as a packed 32-bit colour, so a save and load keeps only what that packing
    // holds.
    platform::StoreU32(block + 148, gfx::PackColor(ToColorValue(diffuse_)));
    platform::StoreF32(block + 152, keyRate_);
    platform::StoreI32(block + 156, colorFlag_);
    store.Put(kLightId, block);
    store.Put(kTransformId, SaveTransformRecord());
    uint8_t specular[4];
    platform::StoreU32(specular, gfx::PackColor(ToColorValue(specular_)));
    // Specular goes in its own 4-byte block, not in the light block.
    store.Put(kSpecularId, specular);
    store.Put(kColorTrackId, colorTrack_.Save());
    store.Put(kSpecularTrackId, specularTrack_.Save());
    return store.Serialize();
}

bool Light::LoadRecord(std::span<const uint8_t> bytes) {
    persist::BlockStore store;
    // Only an unreadable block store fails. Missing or short blocks below leave their fields as
    // they were, and the load still returns true.
    if (store.Deserialize(bytes) != persist::LoadError::None) return false;
    if (auto block = store.Get(kLightId); block && block->size() >= kLightBlockSize) {
        const uint8_t* p = block->data();
        d3dLight_ = gfx::LoadLight(std::span<const uint8_t, gfx::kLightRecordSize>(p, gfx::kLightRecordSize));
        // Checks the loaded type again, so an unknown stored type becomes directional.
        SetType(d3dLight_.type);
        enabled_ = platform::LoadI32(p + 104);
        // The placement goes in without writing keys; the transform record below restores it again.
        const Vec3 position = LoadVec3(p + 112), direction = LoadVec3(p + 124), spin = LoadVec3(p + 136);
        const bool recording = recordKeys();
        // Key recording is off while the placement is set, so loading writes no animation keys;
        // the previous flag is restored right after.
        SetRecordKeys(false);
        // Non-finite vectors are skipped and the current placement is kept.
        if (IsFinite(position)) SetPositionFrom(Matrix::Identity(), position.x, position.y, position.z);
        if (IsFinite(direction)) SetDirectionAndUp(direction, up());
        if (IsFinite(spin)) SetWorldSpin(spin.x, spin.y, spin.z);
        SetRecordKeys(recording);
        diffuse_ = FromColorValue(gfx::UnpackColor(platform::LoadU32(p + 148)));
        keyRate_ = platform::LoadF32(p + 152);
        colorFlag_ = platform::LoadI32(p + 156);
    }
    if (auto specular = store.Get(kSpecularId); specular && specular->size() >= 4) {
        specular_ = FromColorValue(gfx::UnpackColor(platform::LoadU32(specular->data())));
    }
    // Loaded after the light block, so the transform record overrides the position, direction and
    // spin set above.
    if (auto transform = store.Get(kTransformId)) (void)LoadTransformRecord(*transform);
    const std::pair<int32_t, anim::AnimatedValue*> tracks[] = {{kColorTrackId, &colorTrack_},
                                                               {kSpecularTrackId, &specularTrack_}};
    for (const auto& [id, track] : tracks) {
        *track = anim::AnimatedValue(anim::ValueKind::Color);
        if (auto block = store.Get(id)) (void)track->Load(*block);
    }
    // Forces the next Update to evaluate the loaded tracks.
    lastColorTime_ = -1;
    return true;
}

void ApplyLights(gfx::Device& device, std::span<Light* const> lights, const DrawTime& time,
                 const SymbolMeshes* symbols) {
    // Only the first kLightSlots (9) entries are used and further lights are ignored. A null
    // entry, or a slot past the end of the list, switches that slot off.
    for (uint32_t slot = 0; slot < uint32_t(kLightSlots); ++slot) {
        Light* light = slot < lights.size() ? lights[slot] : nullptr;
        if (!light) {
            device.LightEnable(slot, false);
            continue;
        }
        // Each light is composed with the world matrix currently on the device, and that matrix is
        // put back after the slot, so every light starts from the same world.
        const gfx::Matrix world = device.GetTransform(gfx::TransformType::World);
        device.SetTransform(gfx::TransformType::World, light->Update(time.scene, time.frame, world));
        // A disabled light is still updated and its symbol still drawn; only its device slot stays
        // off.
        if (light->enabled()) {
            device.SetLight(slot, light->d3dLight());
            device.LightEnable(slot, true);
        } else {
            device.LightEnable(slot, false);
        }
        // The symbol is drawn while the light's world matrix is set, so it appears where the light
        // is.
        if (symbols) light->DrawSymbol(device, *symbols);
        device.SetTransform(gfx::TransformType::World, world);
    }
}

}  // namespace orv::scene
