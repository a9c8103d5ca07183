// scene/particle_system.h
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "anim/animated_value.h"
#include "scene/math.h"
#include "scene/object_extension.h"

namespace orv::scene {

// The stored settings of a particle system (228 bytes, little-endian, in this field order).
struct ParticleSettings {
    Vec3 previousEmitter{0.0f};
    Vec3 emitter{0.0f};
    std::array<uint8_t, 12> reserved0{};
    Vec3 boxSize{0.0f};
    float sizeStart = 0.1f, sizeMiddle = 0.1f, sizeEnd = 0.1f, sizeVariation = 0.0f;
    Vec4 colorStart{1.0f, 0.5f, 0.0f, 1.0f};
    Vec4 colorMiddle{1.0f, 0.5f, 0.0f, 1.0f};
    Vec4 colorVariation{0.0f};
    Vec4 colorEnd{1.0f, 0.5f, 0.0f, 1.0f};
    float speed = 20.0f, speedVariation = 0.0f;
    float life = 0.5f, lifeVariation = 0.0f;  // seconds of particle time; the variation is kept only
    float theta = 0.01f;                      // spread in degrees
    float emitAccumulator = 0.0f;             // fraction of a particle carried to the next step
    int32_t emissionRate = 150;               // particles per second of particle time
    Vec3 gravityStart{0.0f}, gravityEnd{0.0f};
    Vec3 gravityStartDir{0.0f, 1.0f, 0.0f}, gravityEndDir{0.0f, 1.0f, 0.0f};
    float gravityStartStrength = 0.0f, gravityEndStrength = 0.0f, gravityVariation = 0.0f;
    float wobbleFrequency = 0.0f, wobbleAmplitude = 0.0f;
    std::array<uint8_t, 4> reserved1{};
};

inline constexpr size_t kParticleSettingsSize = 228;
std::vector<uint8_t> EncodeParticleSettings(const ParticleSettings& settings);
// The settings of a block of exactly kParticleSettingsSize bytes; a number that is not finite
// keeps its value from `base`. nullopt for any other size.
std::optional<ParticleSettings> DecodeParticleSettings(std::span<const uint8_t> block, const ParticleSettings& base);

// One particle; age -1 marks a free slot.
struct Particle {
    Vec3 previous{0.0f}, position{0.0f}, velocity{0.0f};
    Vec4 color{0.0f}, colorRate1{0.0f}, colorRate2{0.0f};  // per second before / after the middle of life
    float age = -1.0f, life = 0.0f, size = 0.0f, sizeRate1 = 0.0f, sizeRate2 = 0.0f;
    Vec3 gravity{0.0f}, gravityRate{0.0f};  // gravity already times 9.8
    float wobbleFrequency = 0.0f, wobbleAmplitude = 0.0f;
    bool alive() const { return age >= 0.0f; }
};

// A vertex of the batched quads: world position, normal, diffuse and specular colours (the
// material's sources), texture coordinates.
struct ParticleVertex {
    Vec3 position;
    Vec3 normal;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(ParticleVertex) == 40);

// The wobble's sine table: 255 values sin(i x 0.024627453).
const std::array<float, 255>& WobbleSineTable();
// Index into the wobble table for a particle of `age` and wobble `frequency`:
// trunc(age x frequency x 255) mod 255 as a positive remainder; 0 when that is not finite.
int32_t WobbleIndex(float age, float frequency);

// Kind 103: up to 500 particles emitted from the owner's position, moved by a speed, a spread
// cone and a changing gravity, their colour and size going from a start through a middle to an
// end value over their life, drawn as camera-facing textured squares in one batched draw.
class ParticleSystem final : public ObjectExtension {
public:
    static constexpr int32_t kMaxParticles = 500;
    static constexpr int32_t kTrackCount = 12;
    // A setter's argument that only asks for the current value.
    static constexpr float kQueryOnly = 1234.0f;
    // Block ids of the settings record.
    static constexpr int32_t kSettingsBlock = 0;
    static constexpr int32_t kVelocityModeBlock = 1;
    static constexpr int32_t kFirstTrackBlock = 10;
    // Paused, the due births stop growing here (a full array).
    static constexpr float kMaxPausedAccumulator = 500.0f;

    // A new system: its births aim with the owner's rotation and scale only (the velocity mode
    // block is written with its settings).
    ParticleSystem();

    ObjectKind kind() const override { return ObjectKind::ParticleSystem; }
    // The group "Particles" first, then the twelve rows; returns 12.
    int32_t ListTracks(std::vector<std::string>& names, std::vector<anim::AnimatedValue*>& values) override;
    const void* Settings() const override { return &settings_; }
    Frame* Owner() const override { return owner_; }
    void Attach(Frame& owner) override;
    // Builds on the first call; once per animation time simulates a tenth of the frame's delta;
    // draws the live particles. Nothing while the aquarium's exclusive phase is on.
    void Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) override;
    // Block 0: settings; block 1: velocity mode (new systems); blocks 10..21: the tracks.
    std::vector<uint8_t> SaveSettings() const override;
    bool LoadSettings(std::span<const uint8_t> record) override;

    // One step of `dt` seconds of particle time at scene time `sceneTime`, the owner at `world`
    // with scale `scale`: tracks, emitter, particle steps, births.
    void Simulate(float dt, float sceneTime, const Matrix& world, const Vec3& scale);
    // Advances one particle by `dt`; false when it died.
    static bool ParticleStep(Particle& particle, float dt);
    // Builds without a device (the box is left out): starts the system full.
    void Prime(const Matrix& world, const Vec3& scale, float sceneTime = 0.0f);

    // The quads of the live particles in slot order, two triangles (six vertices) each, in world
    // space: `orientation` is the active camera's, `factor` the device material's diffuse colour;
    // `lit` false gives white diffuse vertices (unlit drawing takes its colour from the texture).
    // Returns the particle count.
    int32_t BuildQuads(std::vector<ParticleVertex>& out, const Matrix& orientation, const Vec4& factor,
                       bool lit) const;

    // --- setters: each returns the current value; kQueryOnly in the first component only asks ---
    Vec4 SetColorStart(const Vec4& c);
    Vec4 SetColorMiddle(const Vec4& c);
    Vec4 SetColorEnd(const Vec4& c);
    float SetSpeed(float v);
    float SetTheta(float v);
    float SetLife(float v);
    float SetSizeStart(float v);
    float SetSizeMiddle(float v);
    float SetSizeEnd(float v);
    float SetEmission(float rate);
    Vec3 SetGravityStartDir(const Vec3& v);
    float SetGravityStartStrength(float v);
    Vec3 SetGravityEndDir(const Vec3& v);
    float SetGravityEndStrength(float v);
    float SetSpeedVariation(float v);
    float SetSizeVariation(float v);
    float SetLifeVariation(float v);
    float SetGravityVariation(float v);
    float SetColorVariation(float v);
    float SetAlphaVariation(float v);
    Vec3 SetBoxSize(const Vec3& v);
    float SetWobbleFrequency(float v);
    float SetWobbleAmplitude(float v);
    // The colour picker's entry: `which` 1 start, 2 middle, 3 end; 0xAARRGGBB.
    void SetPickedColor(int32_t which, uint32_t argb);
    void SetFixedEmitter(bool on) { fixedEmitter_ = on; }
    void SetPaused(bool on) { paused_ = on; }

    const ParticleSettings& settings() const { return settings_; }
    std::span<const Particle> particles() const { return particles_; }
    int32_t liveCount() const { return liveCount_; }
    bool built() const { return built_; }
    bool paused() const { return paused_; }
    bool fixedEmitter() const { return fixedEmitter_; }
    // Whether births aim with the owner's rotation and scale only (false: the whole matrix, as
    // records without the velocity mode block were made).
    bool directionOnly() const { return directionOnly_; }
    // The tracks in memory order (block ids 10..21).
    anim::AnimatedValue& track(int32_t i) { return tracks_[size_t(i)]; }
    int32_t lastBirths() const { return lastBirths_; }

private:
    void Build(ObjectDrawer& drawer, float sceneTime);
    void Draw(ObjectDrawer& drawer);
    void Birth(Particle& p, const Matrix& world, const Vec3& scale);
    void EvaluateTracks(float sceneTime);
    // Writes `v` as a key of track `i` at the owner's key time when RecordMode is on.
    void RecordKey(int32_t track, const Vec4& v);
    // Gravity start and end from direction x strength; keys the start's or the end's track.
    void RecomputeGravity(bool start);

    Frame* owner_ = nullptr;
    ParticleSettings settings_;
    std::array<Particle, kMaxParticles> particles_{};
    std::array<anim::AnimatedValue, kTrackCount> tracks_;
    int32_t liveCount_ = 0;
    int32_t lastBirths_ = 0;
    float lastSceneTime_ = -1.0f;
    double lastAnimationTime_ = -1.0;
    bool animated_ = false;
    bool fixedEmitter_ = false;
    bool paused_ = false;
    bool built_ = false;
    bool directionOnly_ = true;
    std::vector<ParticleVertex> vertices_;  // scratch of the batched draw
};

std::unique_ptr<ObjectExtension> MakeParticleSystem();

}  // namespace orv::scene
