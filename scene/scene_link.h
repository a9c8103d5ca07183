// scene/scene_link.h
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "anim/animated_value.h"
#include "anim/animation_clock.h"
#include "scene/clock_block.h"
#include "scene/object_extension.h"

namespace orv::scene {

// Settings of a scene shown as an object, in the order of its record.
struct SceneLinkSettings {
    std::string sceneName;   // at most 51 characters
    int32_t continuous = 0;  // 1: play at the speed track's speed; 0: follow the position track
};

// Kind 106: another scene of the project drawn at the owner's place, on a clock of its own.
// The scene is looked up by name every frame (through the drawer's SceneHost), so a deleted or
// reloaded scene is never held; its clock is copied into this one only when the scene found
// changes. An online track switches the drawing on and off.
class SceneObjectLink final : public ObjectExtension {
public:
    static constexpr size_t kHeadSize = 56;
    static constexpr size_t kNameSize = 52;
    static constexpr size_t kOnlineRecordSize = 12;
    static constexpr const char* kUnlinkedName = "Scene: not specified";

    SceneObjectLink();

    ObjectKind kind() const override { return ObjectKind::SceneAsObject; }
    // "Anima", then "Key" (position), "Data" (online), "Speed Index"; returns 3.
    int32_t ListTracks(std::vector<std::string>& names, std::vector<anim::AnimatedValue*>& values) override;
    const void* Settings() const override { return &settings_; }
    Frame* Owner() const override { return owner_; }
    void Attach(Frame& owner) override;
    // Builds the invisible box on the first call; finds the scene, and once per animation time
    // sets the clock from the tracks, takes the online record and advances the clock; draws the
    // scene while online.
    void Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) override;
    // Blocks 0 (name, play mode), 1 (clock), 10 (online), 11 (speed), 12 (position).
    std::vector<uint8_t> SaveSettings() const override;
    // Takes a block store whose block 0 is 56 bytes and block 1, when present, 40; the scene is
    // looked up again. False, changing nothing, otherwise.
    bool LoadSettings(std::span<const uint8_t> record) override;
    void RestoreDeviceObjects() override {}

    // The speed factor of the clock; with RecordMode a key (value, 0) in the speed track.
    void SetSpeed(double value);
    // With RecordMode a key (value, 0) in the position track.
    void SetPositionKey(double value);
    // The online record's value (1 draws, 0 hides), for the next SetOnlineKey.
    void SetOnline(int32_t value);
    // With RecordMode a key with the online record at the current key; then the track's record
    // in force becomes the online record.
    void SetOnlineKey();
    // The scene to show (cut to 51 characters) and the play mode.
    void SetSceneName(std::string_view name);
    void SetContinuous(bool on) { settings_.continuous = on ? 1 : 0; }

    const SceneLinkSettings& settings() const { return settings_; }
    const anim::AnimationClock& clock() const { return clock_; }
    // Whether the last Update found its scene.
    bool linked() const { return linked_; }
    // The payload value of the online record.
    int32_t online() const;
    double keyTime() const { return keyTime_; }
    bool built() const { return built_ != 0; }
    anim::AnimatedValue& onlineTrack() { return onlineTrack_; }
    anim::AnimatedValue& speedTrack() { return speedTrack_; }
    anim::AnimatedValue& positionTrack() { return positionTrack_; }

private:
    void Build(ObjectDrawer& drawer);
    int32_t CurrentKey() const;

    Frame* owner_ = nullptr;
    SceneLinkSettings settings_;
    anim::AnimatedValue onlineTrack_ = anim::AnimatedValue::Step(kOnlineRecordSize);
    std::array<uint8_t, kOnlineRecordSize> onlineRecord_{};
    anim::AnimatedValue speedTrack_{anim::ValueKind::Vector2};
    anim::AnimatedValue positionTrack_{anim::ValueKind::Vector2};
    anim::AnimationClock clock_;
    ClockHead clockHead_{};
    double keyTime_ = 0;
    int32_t built_ = 0;
    // The scene shown, known by its context so a deleted scene is never reached through it.
    std::weak_ptr<const SceneContext> shown_;
    bool linked_ = false;
    std::optional<double> steppedAt_;  // the animation time the tracks and clock last stepped at
    double delta_ = 0;       // the clock's step then
};

std::unique_ptr<ObjectExtension> MakeSceneObjectLink();

}  // namespace orv::scene
