// scene/particle_system.cpp
#include "scene/particle_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "persist/block_store.h"
#include "platform/gfx/device.h"
#include "platform/little_endian.h"
#include "platform/math/color.h"
#include "platform/random.h"
#include "scene/device_resources.h"
#include "scene/exclusive_phase.h"
#include "scene/frame.h"
#include "scene/material_binding.h"
#include "scene/object_drawer.h"
#include "scene/record_bytes.h"
#include "scene/scene_host.h"

namespace orv::scene {

namespace {

using platform::LoadF32;
using platform::LoadI32;
using platform::StoreF32;
using platform::StoreI32;

// Track slots in memory order (block ids 10..21).
enum Track : int32_t {
    // The listing order in ListTracks puts Start before Middle, which differs from this order.
    // These indices choose the block id and the field that EvaluateTracks writes.
    kColorMiddle, kColorStart, kColorEnd, kSpeed, kTheta, kEmission, kLife, kSizeMiddle, kSizeStart, kSizeEnd,
    kGravityStart, kGravityEnd,
};

// Converts theta from degrees to radians when births are aimed.
constexpr float kDegrees = 0.01745328f;
// Gravity settings are multiples of this acceleration; Birth and ParticleStep both scale by it.
constexpr float kGravity = 9.8f;
// Prime runs 150 steps of 0.01, which is 1.5 time units, so a new system starts already filled.
constexpr int32_t kBuildSteps = 150;
constexpr float kBuildStep = 0.01f;
// Frame deltas are scaled by this before simulating, so a delta of 1 advances particles by 0.1.
constexpr float kParticleTimeScale = 0.1f;

float Spread() { return platform::ProcessRandom().Spread(); }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A rate read from a track or a setter as an i32: trunc, within the type's range; NaN gives 0.
int32_t RateOf(double v) {
    // NaN is the only value not equal to itself. For example, 250.7 gives 250, -3.9 gives -3, and
    // 1e20 gives the i32 maximum.
    if (!(v == v)) return 0;
    const double t = std::trunc(v);
    if (t >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (t <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(t);
}

// Field-by-field access to the stored layout, so encoding and decoding cannot disagree.
template <typename Visit>
void VisitFields(ParticleSettings& s, Visit&& visit) {
    // The offsets are those of the stored block. Bytes 24..35, 152..155 and those from 224 on are
    // not visited floats; the encoder and decoder handle them separately.
    auto vec3 = [&](size_t at, Vec3& v) {
        visit(at, v.x), visit(at + 4, v.y), visit(at + 8, v.z);
    };
    auto vec4 = [&](size_t at, Vec4& v) {
        visit(at, v.x), visit(at + 4, v.y), visit(at + 8, v.z), visit(at + 12, v.w);
    };
    vec3(0, s.previousEmitter);
    vec3(12, s.emitter);
    vec3(36, s.boxSize);
    visit(48, s.sizeStart), visit(52, s.sizeMiddle), visit(56, s.sizeEnd), visit(60, s.sizeVariation);
    vec4(64, s.colorStart);
    vec4(80, s.colorMiddle);
    vec4(96, s.colorVariation);
    vec4(112, s.colorEnd);
    visit(128, s.speed), visit(132, s.speedVariation), visit(136, s.life), visit(140, s.lifeVariation);
    visit(144, s.theta), visit(148, s.emitAccumulator);
    vec3(156, s.gravityStart);
    vec3(168, s.gravityEnd);
    vec3(180, s.gravityStartDir);
    vec3(192, s.gravityEndDir);
    visit(204, s.gravityStartStrength), visit(208, s.gravityEndStrength), visit(212, s.gravityVariation);
    visit(216, s.wobbleFrequency), visit(220, s.wobbleAmplitude);
}

}  // namespace

std::vector<uint8_t> EncodeParticleSettings(const ParticleSettings& settings) {
    std::vector<uint8_t> block(kParticleSettingsSize, 0);
    // A copy is made because VisitFields takes mutable settings; the argument stays unchanged.
    ParticleSettings s = settings;
    VisitFields(s, [&](size_t at, float& v) { StoreF32(&block[at], v); });
    // The reserved ranges and the integer emission rate are stored raw, outside the float visitor.
    std::copy(s.reserved0.begin(), s.reserved0.end(), block.begin() + 24);
    StoreI32(&block[152], s.emissionRate);
    std::copy(s.reserved1.begin(), s.reserved1.end(), block.begin() + 224);
    return block;
}

std::optional<ParticleSettings> DecodeParticleSettings(std::span<const uint8_t> block, const ParticleSettings& base) {
    // Only a block of exactly the stored size is read. Any other size yields nothing, and the
    // caller keeps its settings.
    if (block.size() != kParticleSettingsSize) return std::nullopt;
    ParticleSettings s = base;
    VisitFields(s, [&](size_t at, float& v) {
        const float read = LoadF32(&block[at]);
        // A non-finite float keeps `base`'s value, so one damaged field does not spread NaN into
        // the simulation.
        if (std::isfinite(read)) v = read;
    });
    std::copy(block.begin() + 24, block.begin() + 36, s.reserved0.begin());
    // The emission rate is taken as stored; Simulate treats a negative rate as 0.
    s.emissionRate = LoadI32(&block[152]);
    std::copy(block.begin() + 224, block.end(), s.reserved1.begin());
    return s;
}

// Built once on first use as a function-local static and shared by every system.
const std::array<float, 255>& WobbleSineTable() {
    static const std::array<float, 255> table = [] {
        std::array<float, 255> t{};
        for (size_t i = 0; i < t.size(); ++i) t[i] = std::sin(float(i) * 0.024627453f);
        return t;
    }();
    return table;
}

int32_t WobbleIndex(float age, float frequency) {
    // Age times frequency times 255 is truncated and wrapped into 0..254. Age 0.3 at frequency 4
    // gives 306, so index 51; -10 wraps to 245; an infinite product gives 0.
    const double x = double(age) * double(frequency) * 255.0;
    if (!std::isfinite(x)) return 0;
    double m = std::fmod(std::trunc(x), 255.0);
    if (m < 0) m += 255.0;
    // The clamp keeps the index in range even if the double arithmetic lands on 255.
    return std::clamp(int32_t(m), 0, 254);
}

// The track kinds follow the Track order: three colours, seven scalars held as Vector2 (speed
// through size end), and two Vector3 gravities.
ParticleSystem::ParticleSystem()
    : tracks_{anim::AnimatedValue(anim::ValueKind::Color),   anim::AnimatedValue(anim::ValueKind::Color),
              anim::AnimatedValue(anim::ValueKind::Color),   anim::AnimatedValue(anim::ValueKind::Vector2),
              anim::AnimatedValue(anim::ValueKind::Vector2), anim::AnimatedValue(anim::ValueKind::Vector2),
              anim::AnimatedValue(anim::ValueKind::Vector2), anim::AnimatedValue(anim::ValueKind::Vector2),
              anim::AnimatedValue(anim::ValueKind::Vector2), anim::AnimatedValue(anim::ValueKind::Vector2),
              anim::AnimatedValue(anim::ValueKind::Vector3), anim::AnimatedValue(anim::ValueKind::Vector3)} {}

std::unique_ptr<ObjectExtension> MakeParticleSystem() { return std::make_unique<ParticleSystem>(); }

int32_t ParticleSystem::ListTracks(std::vector<std::string>& names, std::vector<anim::AnimatedValue*>& values) {
    // `names` has one more entry than `values`: a leading "Particles" heading, then the tracks in
    // display order. The return value counts the values only.
    names = {"Particles",  "Color Start", "Color Middle", "Color End",  "Speed",         "Theta",      "Emission",
             "Life",       "Size Start",  "Size Middle",  "Size End",   "Gravity Start", "Gravity End"};
    const int32_t rows[kTrackCount] = {kColorStart, kColorMiddle, kColorEnd,  kSpeed,        kTheta,      kEmission,
                                       kLife,       kSizeStart,   kSizeMiddle, kSizeEnd,     kGravityStart, kGravityEnd};
    values.clear();
    for (int32_t row : rows) values.push_back(&tracks_[size_t(row)]);
    return kTrackCount;
}

void ParticleSystem::Attach(Frame& owner) {
    // The owner is kept as a raw pointer, and its scene, key rate and matrices are read through it
    // later, so it must outlive this extension.
    owner_ = &owner;
    owner.SetFrameName("Particle System");
}

// --- simulation ---

bool ParticleSystem::ParticleStep(Particle& p, float dt) {
    const float age = p.age + dt;
    // Written as !(age < life) so that a NaN age also ends the particle. An age of -1 marks the
    // slot free for Birth.
    if (!(age < p.life)) {
        p.age = -1.0f;
        return false;
    }
    // The part of the step before the middle of life changes by the first rates, the rest by
    // the second, so the middle value is reached exactly at half the life.
    const float half = p.life * 0.5f;
    // With life 2, age 0.9 and dt 0.2, half is 1, so 0.1 of the step uses the first rates and 0.1
    // the second. A particle already past half gets before = 0.
    const float before = std::clamp(half - p.age, 0.0f, dt);
    const float after = dt - before;
    p.age = age;
    p.previous = p.position;
    // Position moves by the old velocity before gravity changes it. The y component is subtracted,
    // so a positive gravity y pulls downward.
    p.position += p.velocity * dt;
    p.velocity.x += dt * p.gravity.x * kGravity;
    p.velocity.y -= dt * p.gravity.y * kGravity;
    p.velocity.z += dt * p.gravity.z * kGravity;
    p.color += p.colorRate1 * before + p.colorRate2 * after;
    p.size += p.sizeRate1 * before + p.sizeRate2 * after;
    // Gravity itself drifts towards its end value over the particle's life.
    p.gravity += p.gravityRate * dt;
    return true;
}

void ParticleSystem::Birth(Particle& p, const Matrix& world, const Vec3& scale) {
    ParticleSettings& s = settings_;
    p.age = 0.0f;
    // Life is clamped to 0.01..10, or set to 0.5 when the setting is not finite. h is half the
    // life, the time at which the middle values are reached.
    p.life = std::isfinite(s.life) ? std::clamp(s.life, 0.01f, 10.0f) : 0.5f;
    const float h = p.life / 2.0f;
    for (int i = 0; i < 4; ++i) p.color[i] = Clamp01(Spread() * s.colorVariation[i] + s.colorStart[i]);
    // The rates reach the middle colour from this particle's randomised start in h, then the end
    // colour from the middle in another h.
    p.colorRate1 = (s.colorMiddle - p.color) / h;
    p.colorRate2 = (s.colorEnd - s.colorMiddle) / h;

    p.size = std::clamp(Spread() * s.sizeVariation + s.sizeStart, 0.02f, 4.0f);
    // std::clamp passes NaN through, so a separate finite check is needed.
    if (!std::isfinite(p.size)) p.size = 0.02f;
    p.sizeRate1 = (s.sizeMiddle - p.size) / h;
    p.sizeRate2 = (s.sizeEnd - s.sizeMiddle) / h;

    // One random offset is added equally to all three axes. Each component is clamped to ±49 and
    // set to 0 when not finite.
    const float rg = Spread();
    for (int i = 0; i < 3; ++i) {
        const float g = kGravity * s.gravityStart[i] + kGravity * rg * s.gravityVariation;
        p.gravity[i] = std::isfinite(g) ? std::clamp(g, -49.0f, 49.0f) : 0.0f;
    }
    // The change is divided by the full life, so the end gravity is reached as the particle dies.
    p.gravityRate = (kGravity * s.gravityEnd - p.gravity) / p.life;

    // A zero previous emitter counts as unset, and births then start at the emitter itself.
    if (s.previousEmitter == Vec3(0.0f)) s.previousEmitter = s.emitter;
    // New particles are spread along the path the emitter moved since the last step, then jittered
    // within boxSize on each axis.
    p.position = s.previousEmitter + Spread() * (s.emitter - s.previousEmitter);
    for (int j = 0; j < 3; ++j) p.position[j] += s.boxSize[j] * (1.0f - 2.0f * Spread());
    p.previous = s.emitter;

    // a tilts the direction away from local +y by up to theta degrees, and b turns it around that
    // axis. `scale` stretches each axis before the world matrix applies.
    const float a = Spread() * s.theta * kDegrees;
    const float b = Spread() * 6.283f;
    Vec3 d(std::sin(a) * std::cos(b) * scale.x, std::cos(a) * scale.y, std::sin(a) * std::sin(b) * scale.z);
    // With directionOnly_ the matrix's translation is ignored. Without it, the translation is
    // added to the direction, which is what records lacking the velocity mode block expect.
    d = directionOnly_ ? TransformNormal(d, world) : TransformCoord(d, world);
    // After variation, speed is clamped to 0..250.
    p.velocity = d * std::clamp(Spread() * s.speedVariation + s.speed, 0.0f, 250.0f);

    p.wobbleFrequency = p.wobbleAmplitude = 0.0f;
    // Wobble stays off unless the setting is positive. Its frequency then starts at 3 plus a
    // random part.
    if (s.wobbleFrequency > 0.0f) {
        p.wobbleFrequency = Spread() * s.wobbleFrequency + 3.0f;
        p.wobbleAmplitude = Spread() * s.wobbleAmplitude;
    }
}

void ParticleSystem::EvaluateTracks(float sceneTime) {
    // Skipped when the scene time has not changed since the last evaluation. LoadSettings sets the
    // remembered time to -1 to force the next one.
    if (sceneTime == lastSceneTime_) return;
    lastSceneTime_ = sceneTime;
    const double keyRate = owner_ ? owner_->keyRate() : anim::kDefaultKeysPerSecond;
    // Keys are indexed at the owner's key rate, so scene time 2 at 30 keys per second evaluates
    // key time 60.
    const double kt = keyRate * double(sceneTime);
    ParticleSettings& s = settings_;
    for (int32_t i = 0; i < kTrackCount; ++i) {
        anim::AnimatedValue& track = tracks_[size_t(i)];
        // Tracks without keys, or whose evaluation fails, leave the settings as the setters made
        // them.
        if (!track.hasTrack() || !track.Evaluate(kt)) continue;
        const glm::vec4 v = track.value();
        // A key that holds no number leaves its field as it was.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w)) continue;
        switch (Track(i)) {
        case kColorMiddle: s.colorMiddle = v; break;
        case kColorStart: s.colorStart = v; break;
        case kColorEnd: s.colorEnd = v; break;
        case kSpeed: s.speed = v.x; break;
        case kTheta: s.theta = v.x; break;
        // The emission track holds the rate times 100, so a key of 1250 gives a rate of 12.
        case kEmission: s.emissionRate = RateOf(double(v.x) * 0.01); break;
        case kLife: s.life = v.x; break;
        case kSizeMiddle: s.sizeMiddle = v.x; break;
        case kSizeStart: s.sizeStart = v.x; break;
        case kSizeEnd: s.sizeEnd = v.x; break;
        // Gravity tracks hold the final gravity vector, not the direction and strength fields that
        // the setters edit.
        case kGravityStart: s.gravityStart = Vec3(v); break;
        case kGravityEnd: s.gravityEnd = Vec3(v); break;
        }
    }
}

void ParticleSystem::Simulate(float dt, float sceneTime, const Matrix& world, const Vec3& scale) {
    // A negative or non-finite step becomes 0: particles do not age and nothing new comes due.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    // Tracks are evaluated first so that this step's births use the animated settings.
    EvaluateTracks(sceneTime);
    ParticleSettings& s = settings_;
    // Unless the emitter is fixed, it follows the owner's world position.
    if (!fixedEmitter_) s.emitter = world.Translation();

    int32_t live = 0;
    for (Particle& p : particles_) {
        // Live particles are stepped before births, so particles born in this call start unstepped
        // at age 0.
        if (p.alive() && ParticleStep(p, dt)) ++live;
    }

    // Negative or unreadable rates emit nothing; the accumulator only holds what is due.
    if (!std::isfinite(s.emitAccumulator) || s.emitAccumulator < 0.0f) s.emitAccumulator = 0.0f;
    const double rate = std::max(0, s.emissionRate);
    // With an accumulator of 0.4, a rate of 30 and dt 0.05, 1.9 is due: one birth, with 0.9
    // carried over.
    double due = double(s.emitAccumulator) + rate * double(dt);
    lastBirths_ = 0;
    if (paused_) {
        // While paused, nothing is born and what is due builds up to kMaxPausedAccumulator, all of
        // it released on the first unpaused step.
        s.emitAccumulator = float(std::min(due, double(kMaxPausedAccumulator)));
    } else {
        const double whole = std::floor(due);
        s.emitAccumulator = float(due - whole);
        // Births are capped by the free slots. Whole births beyond that are dropped; only the
        // fraction carries over.
        int32_t births = int32_t(std::min(whole, double(kMaxParticles - live)));
        // Dead slots are reused in array order.
        for (Particle& p : particles_) {
            if (births <= 0) break;
            if (p.alive()) continue;
            Birth(p, world, scale);
            --births;
            ++lastBirths_;
            ++live;
        }
    }
    liveCount_ = live;
    // Remembered so that the next Birth can spread along this step's emitter movement.
    s.previousEmitter = s.emitter;
}

void ParticleSystem::Prime(const Matrix& world, const Vec3& scale, float sceneTime) {
    // Marks the system built, so Update does not build it again.
    built_ = true;
    for (int32_t i = 0; i < kBuildSteps; ++i) Simulate(kBuildStep, sceneTime, world, scale);
}

// --- drawing ---

int32_t ParticleSystem::BuildQuads(std::vector<ParticleVertex>& out, const Matrix& orientation, const Vec4& factor,
                                   bool lit) const {
    // Sized for a full array and cut to what was written: steady counts neither grow nor clear it.
    out.resize(size_t(kMaxParticles) * 6);
    ParticleVertex* v = out.data();
    // The camera matrix's rows give each quad its right, up and facing axes, so every quad faces
    // the view.
    const Vec3 right = orientation.Row(0), up = orientation.Row(1);
    const Vec3 normal = -Vec3(orientation.Row(2));
    const auto& table = WobbleSineTable();
    // The strip (-1, 1), (1, 1), (-1, -1), (1, -1) as two triangles.
    static constexpr float kX[6] = {-1, 1, -1, -1, 1, 1}, kY[6] = {1, 1, -1, -1, 1, -1};
    static constexpr float kU[6] = {0, 1, 0, 0, 1, 1}, kV[6] = {0, 0, 1, 1, 0, 1};
    int32_t count = 0;
    for (const Particle& p : particles_) {
        if (!p.alive()) continue;
        // Wobble shifts the quad sideways along the right axis, by a multiple of its size.
        const float shift = p.wobbleFrequency != 0.0f || p.wobbleAmplitude != 0.0f
                                ? table[size_t(WobbleIndex(p.age, p.wobbleFrequency))] * p.wobbleAmplitude
                                : 0.0f;
        // With lighting on, the colour travels in the specular slot and diffuse carries only
        // alpha. Unlit quads get opaque white diffuse.
        const uint32_t diffuse = lit ? math::PackColor({0.0f, 0.0f, 0.0f, p.color.w * factor.w}) : 0xFFFFFFFFu;
        const uint32_t specular = math::PackColor(
            {p.color.x * factor.x, p.color.y * factor.y, p.color.z * factor.z, p.color.w});
        const Vec3 across = p.size * right, along = p.size * up;
        for (int c = 0; c < 6; ++c)
            *v++ = {p.position + (kX[c] + shift) * across + kY[c] * along, normal, diffuse, specular, kU[c], kV[c]};
        ++count;
    }
    out.resize(size_t(count) * 6);
    return count;
}

void ParticleSystem::Draw(ObjectDrawer& drawer) {
    // Nothing is drawn without live particles, an owner, or a device from the painter.
    if (liveCount_ <= 0 || !owner_) return;
    Painter& painter = drawer.painter();
    DeviceResources* resources = painter.resources();
    gfx::Device* device = resources ? resources->device() : nullptr;
    if (!device) return;
    Matrix orientation = owner_->scene().activeCamera.value_or(Matrix::Identity());
    // Only the camera's rotation is used to face the quads.
    orientation.SetTranslation(Vec3(0.0f));
    const gfx::Material kept = device->GetMaterial();
    // The owner's material: the bound one the pass applied, else its box's own, which is white
    // (the device's would be whatever the last object left there).
    const MaterialBinding* binding = owner_->materialBinding();
    // A binding counts only with a nonzero use and a positive slot. The saved device material is
    // then the bound one, and its diffuse tints the particles.
    const bool bound = binding && binding->use && binding->slot > 0;
    const Vec4 factor = bound ? Vec4(kept.diffuse.r, kept.diffuse.g, kept.diffuse.b, kept.diffuse.a) : Vec4(1.0f);
    const bool lit = device->GetRenderState(gfx::RenderState::Lighting) != 0;
    const int32_t count = BuildQuads(vertices_, orientation, factor, lit);
    if (count == 0) return;

    using gfx::RenderState;
    const RenderState kSources[] = {RenderState::ColorVertex, RenderState::DiffuseMaterialSource,
                                    RenderState::SpecularMaterialSource, RenderState::AmbientMaterialSource,
                                    RenderState::EmissiveMaterialSource};
    // These five states, the world matrix, the vertex shader and the material are all restored
    // after the draw, so later frames find the device as it was.
    uint32_t saved[std::size(kSources)];
    for (size_t i = 0; i < std::size(kSources); ++i) saved[i] = device->GetRenderState(kSources[i]);
    const Matrix world = painter.World();
    const uint32_t shader = device->GetVertexShader();

    // Diffuse (0, 0, 0, a) from the first colour, ambient and emissive from the second, no
    // specular: the material each particle would have, carried by its vertices.
    gfx::Material material;
    material.diffuse = {0, 0, 0, factor.w};
    device->SetMaterial(material);
    device->SetRenderState(RenderState::ColorVertex, 1);
    device->SetRenderState(RenderState::DiffuseMaterialSource, uint32_t(gfx::MaterialSource::Color1));
    device->SetRenderState(RenderState::SpecularMaterialSource, uint32_t(gfx::MaterialSource::Material));
    device->SetRenderState(RenderState::AmbientMaterialSource, uint32_t(gfx::MaterialSource::Color2));
    device->SetRenderState(RenderState::EmissiveMaterialSource, uint32_t(gfx::MaterialSource::Color2));
    painter.SetWorld(Matrix::Identity());
    // The vertex format matches ParticleVertex: a position, a normal, two colours and one texture
    // coordinate.
    device->SetVertexShader(gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Diffuse | gfx::Fvf::Specular | gfx::Fvf::Tex1);
    // Two triangles are drawn per particle.
    device->DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, uint32_t(count) * 2, vertices_.data(),
                            sizeof(ParticleVertex));

    device->SetVertexShader(shader);
    for (size_t i = 0; i < std::size(kSources); ++i) device->SetRenderState(kSources[i], saved[i]);
    device->SetMaterial(kept);
    painter.SetWorld(world);
}

// --- the kind's operations ---

void ParticleSystem::Build(ObjectDrawer& drawer, float sceneTime) {
    // Set before the box is made, so a failed box is not retried on every update.
    built_ = true;
    if (owner_) {
        // An invisible 2×1×2 box gives the object bounds; the bounds are recomputed from it and
        // its device objects are created.
        std::unique_ptr<Mesh> box = drawer.painter().CreateBoxMesh("Settings", {2, 1, 2});
        if (!box) {
            platform::ShowEditorMessage(drawer.prompter(), "errfdsfds");
        } else {
            box->visible = 0;
            owner_->SetMesh(std::move(box));
            owner_->ComputeBounds();
            owner_->mesh()->RestoreDeviceObjects();
        }
    }
    // Priming uses the owner's combined matrix and scale, so the early births come from where the
    // object is.
    Prime(owner_ ? owner_->combined() : Matrix::Identity(), owner_ ? owner_->scale() : Vec3(1.0f), sceneTime);
}

void ParticleSystem::Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) {
    (void)visible, (void)flag;
    // During an exclusive phase the system neither simulates nor draws.
    if (ExclusivePhaseActive()) return;
    if (!built_) Build(drawer, time.scene);
    // The editor outlines the invisible settings box when object boxes are shown.
    if (SceneHost* host = drawer.sceneHost(); host && owner_ && row == 0) host->DrawSettingsBox(*owner_, time.frame);
    // Mirror passes, effect rows and a scene shown twice draw the frame's state again.
    if (!animated_ || time.frame.animationTime != lastAnimationTime_) {
        animated_ = true;
        lastAnimationTime_ = time.frame.animationTime;
        const Matrix world = owner_ ? owner_->combined() : Matrix::Identity();
        // Only the first draw at a new animation time steps the simulation; later draws at the
        // same time only redraw.
        Simulate(float(time.frame.delta) * kParticleTimeScale, time.scene, world,
                 owner_ ? owner_->scale() : Vec3(1.0f));
    }
    Draw(drawer);
}

std::vector<uint8_t> ParticleSystem::SaveSettings() const {
    persist::BlockStore store;
    store.Put(kSettingsBlock, EncodeParticleSettings(settings_));
    // The mode block is written only when set, and LoadSettings reads its absence as whole-matrix
    // aiming.
    if (directionOnly_) {
        std::vector<uint8_t> mode(4, 0);
        StoreI32(mode.data(), 1);
        store.Put(kVelocityModeBlock, mode);
    }
    // Each track is saved under its own block, in memory order.
    for (int32_t i = 0; i < kTrackCount; ++i) store.Put(kFirstTrackBlock + i, tracks_[size_t(i)].Save());
    return store.Serialize();
}

bool ParticleSystem::LoadSettings(std::span<const uint8_t> record) {
    persist::BlockStore store;
    // A record that does not parse changes nothing and returns false.
    if (store.Deserialize(record) != persist::LoadError::None) return false;
    if (auto block = store.Get(kSettingsBlock)) {
        // The current settings are the base, so non-finite stored fields keep their present
        // values. A block of the wrong size is ignored.
        if (auto loaded = DecodeParticleSettings(*block, settings_)) settings_ = *loaded;
    }
    // Records written before the velocity mode existed aim births with the whole matrix.
    directionOnly_ = false;
    if (auto mode = store.Get(kVelocityModeBlock); mode && mode->size() >= 4) directionOnly_ = LoadI32(mode->data()) == 1;
    for (int32_t i = 0; i < kTrackCount; ++i) {
        // A missing track block leaves its track as it is.
        if (auto track = store.Get(kFirstTrackBlock + i)) tracks_[size_t(i)].Load(*track);
    }
    lastSceneTime_ = -1.0f;
    return true;
}

// --- setters ---

void ParticleSystem::RecordKey(int32_t track, const Vec4& v) {
    // Setters key tracks only in record mode; otherwise they change only the settings.
    if (!anim::RecordMode) return;
    const double keyRate = owner_ ? owner_->keyRate() : anim::kDefaultKeysPerSecond;
    const double time = owner_ ? owner_->scene().time : 0.0;
    // The key index comes from the scene's current time at the owner's key rate; without an owner,
    // it is time 0 at the default rate.
    tracks_[size_t(track)].SetKey(anim::KeyIndexAt(keyRate, time), v);
}

namespace {

// Passing kQueryOnly to a setter reads the current value without changing it. Vector setters test
// only the x component.
bool Query(float v) { return v == ParticleSystem::kQueryOnly; }

}  // namespace

Vec4 ParticleSystem::SetColorStart(const Vec4& c) {
    if (Query(c.x)) return settings_.colorStart;
    settings_.colorStart = c;
    // The colour setters key every call, whether or not the value changed.
    RecordKey(kColorStart, c);
    return c;
}
Vec4 ParticleSystem::SetColorMiddle(const Vec4& c) {
    if (Query(c.x)) return settings_.colorMiddle;
    settings_.colorMiddle = c;
    RecordKey(kColorMiddle, c);
    return c;
}
Vec4 ParticleSystem::SetColorEnd(const Vec4& c) {
    if (Query(c.x)) return settings_.colorEnd;
    settings_.colorEnd = c;
    RecordKey(kColorEnd, c);
    return c;
}

namespace {

// Sets `field` to `v`, keying `track` when it changed; returns the current value.
template <typename Record>
float SetKeyed(float& field, float v, Record&& record) {
    if (Query(v)) return field;
    // Only changes are keyed, so repeating a value adds no key.
    if (v != field) record(Vec4(v, 0, 0, 0));
    field = v;
    return field;
}

// For fields without a track: the value is set and returned, never keyed.
float SetPlain(float& field, float v) {
    if (!Query(v)) field = v;
    return field;
}

}  // namespace

float ParticleSystem::SetSpeed(float v) {
    return SetKeyed(settings_.speed, v, [&](const Vec4& k) { RecordKey(kSpeed, k); });
}
float ParticleSystem::SetTheta(float v) {
    return SetKeyed(settings_.theta, v, [&](const Vec4& k) { RecordKey(kTheta, k); });
}
float ParticleSystem::SetLife(float v) {
    return SetKeyed(settings_.life, v, [&](const Vec4& k) { RecordKey(kLife, k); });
}
float ParticleSystem::SetSizeStart(float v) {
    return SetKeyed(settings_.sizeStart, v, [&](const Vec4& k) { RecordKey(kSizeStart, k); });
}
float ParticleSystem::SetSizeMiddle(float v) {
    return SetKeyed(settings_.sizeMiddle, v, [&](const Vec4& k) { RecordKey(kSizeMiddle, k); });
}
float ParticleSystem::SetSizeEnd(float v) {
    return SetKeyed(settings_.sizeEnd, v, [&](const Vec4& k) { RecordKey(kSizeEnd, k); });
}

float ParticleSystem::SetEmission(float rate) {
    if (Query(rate)) return float(settings_.emissionRate);
    // A key is set only when the rate times 100, truncated, changes. A rate of 12.7 stores 12 but
    // keys 1270, which evaluates back to 12.
    if (RateOf(double(rate) * 100.0) != RateOf(double(settings_.emissionRate) * 100.0))
        RecordKey(kEmission, Vec4(rate * 100.0f, 0, 0, 0));
    settings_.emissionRate = RateOf(rate);
    return float(settings_.emissionRate);
}

void ParticleSystem::RecomputeGravity(bool start) {
    // Both ends are recomputed as direction times strength, but only the side that changed is
    // keyed, as its final vector.
    settings_.gravityStart = settings_.gravityStartDir * settings_.gravityStartStrength;
    settings_.gravityEnd = settings_.gravityEndDir * settings_.gravityEndStrength;
    RecordKey(start ? kGravityStart : kGravityEnd, Vec4(start ? settings_.gravityStart : settings_.gravityEnd, 0));
}

Vec3 ParticleSystem::SetGravityStartDir(const Vec3& v) {
    if (Query(v.x)) return settings_.gravityStartDir;
    settings_.gravityStartDir = v;
    RecomputeGravity(true);
    return v;
}
float ParticleSystem::SetGravityStartStrength(float v) {
    if (Query(v)) return settings_.gravityStartStrength;
    settings_.gravityStartStrength = v;
    RecomputeGravity(true);
    return v;
}
Vec3 ParticleSystem::SetGravityEndDir(const Vec3& v) {
    if (Query(v.x)) return settings_.gravityEndDir;
    settings_.gravityEndDir = v;
    RecomputeGravity(false);
    return v;
}
float ParticleSystem::SetGravityEndStrength(float v) {
    if (Query(v)) return settings_.gravityEndStrength;
    settings_.gravityEndStrength = v;
    RecomputeGravity(false);
    return v;
}

float ParticleSystem::SetSpeedVariation(float v) { return SetPlain(settings_.speedVariation, v); }
float ParticleSystem::SetSizeVariation(float v) { return SetPlain(settings_.sizeVariation, v); }
float ParticleSystem::SetLifeVariation(float v) { return SetPlain(settings_.lifeVariation, v); }
float ParticleSystem::SetGravityVariation(float v) { return SetPlain(settings_.gravityVariation, v); }
float ParticleSystem::SetWobbleFrequency(float v) { return SetPlain(settings_.wobbleFrequency, v); }
float ParticleSystem::SetWobbleAmplitude(float v) { return SetPlain(settings_.wobbleAmplitude, v); }
float ParticleSystem::SetColorVariation(float v) {
    // One value sets the red, green and blue variation together; alpha has its own setter.
    if (!Query(v)) settings_.colorVariation.x = settings_.colorVariation.y = settings_.colorVariation.z = v;
    return settings_.colorVariation.x;
}
float ParticleSystem::SetAlphaVariation(float v) { return SetPlain(settings_.colorVariation.w, v); }
Vec3 ParticleSystem::SetBoxSize(const Vec3& v) {
    if (!Query(v.x)) settings_.boxSize = v;
    return settings_.boxSize;
}

void ParticleSystem::SetPickedColor(int32_t which, uint32_t argb) {
    const math::ColorValue c = math::UnpackColor(argb);
    const Vec4 v(c.r, c.g, c.b, c.a);
    // `which` values 1, 2 and 3 pick start, middle and end, and any other value is ignored. Going
    // through the setters keys the colour in record mode.
    if (which == 1) SetColorStart(v);
    else if (which == 2) SetColorMiddle(v);
    else if (which == 3) SetColorEnd(v);
}

}  // namespace orv::scene
