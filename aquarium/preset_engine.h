// aquarium/preset_engine.h
#pragma once

#include <array>
#include <cstdint>

#include "saver/saver_settings.h"

namespace orv::aquarium {

using Values = std::array<float, 10>;

// Red, green, blue, alpha.
struct Colour {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Colour&) const = default;
};

// The preset transitions, the automatic alternation between the current and the alternate preset,
// and the help panels' animation, over the aquarium settings the keys edit. One per process (every
// aquarium of a run shares it) and advanced once per frame however many aquariums update.
class PresetEngine {
public:
    // Seconds before returning from the alternate preset.
    static constexpr float kLimit2 = 5.0f;
    // Seconds with the alternate preset unset by the settings.
    static constexpr float kNever = 90000.0f;

    // Binds the engine to the settings the keys edit; their stored values are made safe first
    // (preset index outside 0..9 -> 1, alternate outside 0..9 -> 9, non-finite values -> defaults).
    void Bind(saver::AquariumSettings* settings);
    saver::AquariumSettings* settings() const { return settings_; }

    // The start: limit1 := fifo x 60 s, or 90000 s when fifo (<= 0 or NaN counts 0) or fadeon is 0.
    void Start();

    // Starts the change to preset `n` over `duration` seconds; out-of-range presets are ignored.
    void StartTransition(int32_t n, float duration);
    // A key, click or mouse movement: back from the alternate preset at once (0.3 s).
    void UserActivity();
    // F1: reverses the help animation from where it stands.
    void ToggleHelp();

    // Advances by `delta` seconds once for frame `frame` (later calls with the same frame do
    // nothing and return false). `helpObjects`: both help panels exist, so the help animates.
    bool Advance(uint64_t frame, float delta, bool helpObjects);

    // The value set in force: the blended one while a transition runs, else the current preset.
    const Values& active() const;
    // The water flow speed of the current preset itself (not of the blended set).
    float flowSpeed() const;

    bool running() const { return running_; }
    bool alternating() const { return alternating_; }
    float limit1() const { return limit1_; }
    double timer1() const { return timer1_; }
    double timer2() const { return timer2_; }
    int32_t returnIndex() const { return returnIndex_; }
    int32_t toIndex() const { return toIndex_; }
    int32_t alternateIndex() const;
    int32_t currentIndex() const;

    // The help panels: progress 0 shown .. 1 hidden, whether the animation finished, its direction.
    float helpProgress() const { return helpProgress_; }
    bool helpDone() const { return helpDone_; }
    int32_t helpDirection() const { return helpDirection_; }
    // Where the panels stand after the last step: z -50 (out of view) once fully hidden, else 49.
    float helpZ() const { return helpZ_; }
    // The vertical scale of "help2" (0.14 unrolled) and the brightness of "help1" (0..1).
    float help2ScaleY() const;
    float help1Brightness() const;

private:
    saver::AquariumSettings* settings_ = nullptr;
    Values blended_{}, from_{}, to_{};
    int32_t fromIndex_ = 0, toIndex_ = 0, returnIndex_ = 1;
    bool running_ = false;
    // Timers add up thousands of frame deltas: kept in double so 5 minutes stay within a frame.
    double elapsed_ = 0, duration_ = 0;
    double timer1_ = 0, timer2_ = 0;
    float limit1_ = 7.0f;
    bool alternating_ = false;
    int32_t helpDirection_ = 1;
    float helpProgress_ = 1.0f;
    bool helpDone_ = true;
    float helpZ_ = -50.0f;
    uint64_t lastFrame_ = UINT64_MAX;
    Values fallback_ = saver::AquariumPreset{}.values;
};

// The process's engine (the transition record is one per process).
PresetEngine& SharedPresetEngine();

// The light colour of a value set: red, green, blue (alpha the tenth value) adjusted by the
// saturation, then scaled by 2 x light intensity (at least 0.17) or, from 1 up, moved toward white.
Colour LightColour(const Values& values);
// The fish fog's end: 750 - (1 - visibility) x 300.
float FishFogEnd(float visibility);
inline constexpr float kFishFogStart = 130.0f;

}  // namespace orv::aquarium
