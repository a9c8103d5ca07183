// scene/lens_flare.h
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/gfx/device.h"
#include "scene/object_extension.h"

namespace orv::scene {

// The stored settings of a lens flare (24 bytes, little-endian, in this field order).
struct LensFlareSettings {
    float fade = 1.0f;       // current visibility 0..1, the square's alpha
    int32_t visible = 0;     // result of the last occlusion test
    int32_t burnout = 0;     // washes the view out as the flare nears its centre
    float burnoutStrength = 0.5f;
    float fadeIn = 0.05f;    // added to `fade` per frame while visible
    float fadeOut = 0.1f;    // taken from `fade` per frame while hidden
};

inline constexpr size_t kLensFlareSettingsSize = 24;
std::vector<uint8_t> EncodeLensFlareSettings(const LensFlareSettings& settings);
// The settings of a record of exactly kLensFlareSettingsSize bytes; a number that is not finite
// keeps its value from `base`. nullopt for any other size.
std::optional<LensFlareSettings> DecodeLensFlareSettings(std::span<const uint8_t> record, const LensFlareSettings& base);

// Kind 104: a camera-facing square at the owner's position that fades in while the position is
// seen from the active camera and out while something hides it, drawn over everything at the same
// apparent size at any distance, optionally washing out the whole view near its centre.
class LensFlare final : public ObjectExtension {
public:
    ObjectKind kind() const override { return ObjectKind::LensFlare; }
    const void* Settings() const override { return &settings_; }
    Frame* Owner() const override { return owner_; }
    void Attach(Frame& owner) override;
    // Builds on the first call; once per animation time tests the position and steps the fade;
    // draws the square (and the burnout square) without depth test or depth writes.
    void Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) override;
    std::vector<uint8_t> SaveSettings() const override { return EncodeLensFlareSettings(settings_); }
    // Takes a 24-byte record and builds again at the next update.
    bool LoadSettings(std::span<const uint8_t> record) override;
    // The square's vertex buffer goes with the device and is made again at the next update.
    void InvalidateDeviceObjects() override;
    void RestoreDeviceObjects() override;

    const LensFlareSettings& settings() const { return settings_; }
    bool built() const { return built_; }
    float closeness() const { return closeness_; }
    // The world scale of the square last drawn.
    float size() const { return size_; }

private:
    void Build(ObjectDrawer& drawer);
    // Steps the fade from the occlusion test of `point`.
    void StepFade(ObjectDrawer& drawer, const Vec3& point);
    void Draw(ObjectDrawer& drawer, const Vec3& point);

    Frame* owner_ = nullptr;
    LensFlareSettings settings_;
    bool built_ = false;
    bool boxReported_ = false;
    bool stepped_ = false;
    double lastAnimationTime_ = 0.0;
    float closeness_ = 0.0f;
    float size_ = 0.0f;
    std::shared_ptr<gfx::VertexBuffer> quad_;
    gfx::Device* quadDevice_ = nullptr;
};

std::unique_ptr<ObjectExtension> MakeLensFlare();

}  // namespace orv::scene
