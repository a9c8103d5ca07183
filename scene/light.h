// scene/light.h
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "anim/animated_value.h"
#include "platform/gfx/device.h"
#include "scene/scene_object.h"

namespace orv::scene {

class SymbolMeshes;

inline constexpr int32_t kLightSlots = 9;
// Size of the stored light block.
inline constexpr size_t kLightBlockSize = 160;
// The timeline group of the colour tracks.
inline constexpr const char* kLightGroup = "Light";

// A light: a placed object whose device light follows its matrix, with animatable diffuse and
// specular colours. A directional light shines with ten times its diffuse colour.
class Light : public SceneObject {
public:
    explicit Light(gfx::LightType type = gfx::LightType::Directional);

    // Types outside point, spot and directional become directional.
    void SetType(gfx::LightType type);
    void SetEnabled(bool on) { enabled_ = on ? 1 : 0; }
    // Colour edits: the edited colour and the device light's; while RecordMode is on, a key at
    // its scene's time.
    void SetDiffuse(const Vec4& rgba);
    void SetSpecular(const Vec4& rgba);
    // The colour picker's entry: `which` 1 diffuse, 2 specular; other values do nothing.
    void SetColor(int32_t which, uint32_t argb);
    // The device light's shape: range, attenuation (attenuation 2 follows attenuation 0), cone.
    void SetRange(float range) { d3dLight_.range = range; }
    void SetAttenuation(float attenuation1) {
        d3dLight_.attenuation1 = attenuation1;
        d3dLight_.attenuation2 = d3dLight_.attenuation0;
    }
    void SetTheta(float theta) { d3dLight_.theta = theta; }
    void SetPhi(float phi) { d3dLight_.phi = phi; }
    // The name with " (Point) ", " (Spot) " or " (Directional) ".
    std::string DisplayName() const;

    // Evaluates the colour tracks (when t changed), composes `local` at `t` and fills the
    // device light: colours, position from `local` x `world`, direction. Returns the world
    // matrix for the device.
    Matrix Update(float t, const anim::FrameTime& frame, const Matrix& world);

    // Draws the symbol of the light's type at the device's world matrix, coloured by its
    // diffuse through the texture factor. Restores the stage and render states it changes.
    void DrawSymbol(gfx::Device& device, const SymbolMeshes& symbols) const;

    // --- the stored record: light block (0), transform (1), specular (2), tracks (12, 13) ---
    std::vector<uint8_t> SaveRecord() const;
    // Loads a record; missing or short blocks keep the fields. Returns false when the bytes are
    // not a block store.
    bool LoadRecord(std::span<const uint8_t> bytes);

    gfx::LightType type() const { return d3dLight_.type; }
    bool enabled() const { return enabled_ != 0; }
    const gfx::Light& d3dLight() const { return d3dLight_; }
    const Vec4& diffuse() const { return diffuse_; }
    const Vec4& specular() const { return specular_; }
    float lastColorTime() const { return lastColorTime_; }
    anim::AnimatedValue& colorTrack() { return colorTrack_; }
    anim::AnimatedValue& specularTrack() { return specularTrack_; }
    // The timeline rows of the colours under kLightGroup.
    std::array<TrackRow, 2> ColorTracks() { return {{{"Color", &colorTrack_}, {"Specular", &specularTrack_}}}; }

private:
    bool Record(anim::AnimatedValue& track, const Vec4& rgba);

    gfx::Material symbolMaterial_;
    int32_t enabled_ = 0;
    gfx::Light d3dLight_;
    float keyRate_ = 6.0f;
    float lastColorTime_ = -1;
    int32_t colorFlag_ = 1;
    anim::AnimatedValue colorTrack_{anim::ValueKind::Color};
    anim::AnimatedValue specularTrack_{anim::ValueKind::Color};
    Vec4 diffuse_{0xDD / 255.0f, 0xDD / 255.0f, 0xDD / 255.0f, 1.0f};
    Vec4 specular_{0, 0, 0, 1};
};

// Sets the scene's lights on the device for one pass: each occupied slot is updated at `time`
// and, when enabled, set and switched on at its slot index; other slots are switched off. With
// `symbols` each light's symbol is drawn. The world matrix is restored after each slot.
void ApplyLights(gfx::Device& device, std::span<Light* const> lights, const DrawTime& time,
                 const SymbolMeshes* symbols);

}  // namespace orv::scene
