// aquarium/aquarium_control.h
#pragma once

#include <cstdint>

#include "aquarium/preset_engine.h"
#include "saver/saver_input.h"

namespace orv::aquarium {

// What the saver's keys do to the running aquarium: preset changes through the shared preset
// engine (0.25 s each), help, user activity; the flow speed, contrast and mixer gains are kept for
// whoever applies them (the wrap speed factor, the gamma ramp, the music's gain).
class AquariumKeys final : public saver::AquariumControl {
public:
    explicit AquariumKeys(PresetEngine& engine) : engine_(engine) {}

    bool TransitionRunning() const override { return engine_.running(); }
    void StartTransition(int preset) override { engine_.StartTransition(preset, kKeyTransition); }
    void ToggleHelp() override { engine_.ToggleHelp(); }
    void UserActivity() override { engine_.UserActivity(); }
    void FlowSpeedChanged(float flowSpeed) override { flowSpeed_ = flowSpeed; }
    void ContrastChanged(int32_t contrast) override { contrast_ = contrast; }
    void VolumeChanged(uint32_t volume) override { volume_ = volume; }

    float flowSpeed() const { return flowSpeed_ < 0 ? engine_.flowSpeed() : flowSpeed_; }
    int32_t contrast() const { return contrast_; }
    uint32_t volume() const { return volume_; }

    static constexpr float kKeyTransition = 0.25f;

private:
    PresetEngine& engine_;
    float flowSpeed_ = -1;
    int32_t contrast_ = 256;
    uint32_t volume_ = 0xFFFFFFFFu;
};

}  // namespace orv::aquarium
