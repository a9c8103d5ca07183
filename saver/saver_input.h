// saver/saver_input.h
#pragma once

#include <cstdint>
#include <string>

#include "saver/saver_settings.h"

namespace orv::saver {

// What the saver's keys ask of a running aquarium. The aquarium implements it; the saver's input
// only decides which key means what.
class AquariumControl {
public:
    virtual ~AquariumControl() = default;
    // True while a change of preset is under way: only 1-9, A, Q, Z and F1 act then, and
    // nothing ends the saver.
    virtual bool TransitionRunning() const = 0;
    // Starts the change to preset `preset` (1..9).
    virtual void StartTransition(int preset) = 0;
    // F1: shows or hides the help screen.
    virtual void ToggleHelp() = 0;
    // Any key or click while the saver runs.
    virtual void UserActivity() = 0;
    // The water flow speed of the active preset changed (keys D and E).
    virtual void FlowSpeedChanged(float flowSpeed) = 0;
    // The contrast changed: the gamma ramp must be set again.
    virtual void ContrastChanged(int32_t contrast) = 0;
    // The mixer's gains changed (first channel low 16 bits, second high 16 bits).
    virtual void VolumeChanged(uint32_t volume) = 0;
};

// Virtual-key codes of the keys the saver knows.
namespace vk {
inline constexpr int kF1 = 0x70;
inline constexpr int kNumpad0 = 0x60;  // .. 0x69 for 9
inline constexpr int kAdd = 0x6b;
inline constexpr int kSubtract = 0x6d;
inline constexpr int kLeftButton = 0x01;
inline constexpr int kRightButton = 0x02;
}  // namespace vk

// The input of a running saver: the mouse-activity counter, and the keys. Without an aquarium
// any key or button ends the run; with one, the key table edits its settings.
class SaverInput {
public:
    // `aquarium` may be null (a plain saver); `settings` are edited in place by the keys.
    SaverInput(AquariumControl* aquarium, AquariumSettings& settings) : aquarium_(aquarium), settings_(settings) {}

    // A mouse movement; true when the saver should end.
    bool OnMouseMove();
    // A key (virtual-key code) or a mouse button; true when the saver should end.
    bool OnKey(int key);
    // Once per frame: the counter decays and the message's time runs down by `seconds`.
    void OnFrame(double seconds);

    float mouseCounter() const { return counter_; }
    // The text to show now, or empty.
    const std::string& message() const { return message_; }
    double messageTime() const { return messageTime_; }

    // A plain saver ends once the counter passes this.
    static constexpr float kMouseThreshold = 5.0f;

private:
    bool Decay();
    bool RequestExit() const { return !(aquarium_ && aquarium_->TransitionRunning()); }
    void Show(std::string text);
    bool OnAquariumKey(int key);

    AquariumControl* aquarium_;
    AquariumSettings& settings_;
    float counter_ = 0;
    std::string message_;
    double messageTime_ = 0;
};

}  // namespace orv::saver
