// aquarium/preset_engine.cpp
#include "aquarium/preset_engine.h"

#include <algorithm>
#include <cmath>

namespace orv::aquarium {
namespace {

// Rejects NaN, infinities and values outside [0, kPresets); a fractional 3.7 passes and
// alternateIndex truncates it to 3.
bool ValidPreset(float index) { return std::isfinite(index) && index >= 0 && index < float(saver::kPresets); }

}  // namespace

// A null pointer unbinds the engine, after which the accessors fall back to preset 1, alternate 9
// and fallback_. Repairs are written into the bound settings themselves.
void PresetEngine::Bind(saver::AquariumSettings* settings) {
    settings_ = settings;
    if (!settings_) return;
    saver::AquariumSettings& s = *settings_;
    const saver::AquariumSettings defaults;
    if (s.preset < 0 || s.preset >= saver::kPresets) s.preset = 1;
    if (!ValidPreset(s.alternatePreset)) s.alternatePreset = 9.0f;
    // The pointer comparison picks the matching default for each of the two fields.
    for (float* v : {&s.fifo, &s.fadeOn})
        if (!std::isfinite(*v)) *v = v == &s.fifo ? defaults.fifo : defaults.fadeOn;
    for (size_t p = 0; p < s.presets.size(); ++p)
        for (size_t i = 0; i < 10; ++i)
            if (!std::isfinite(s.presets[p].values[i])) s.presets[p].values[i] = defaults.presets[p].values[i];
}

int32_t PresetEngine::currentIndex() const { return settings_ ? settings_->preset : 1; }

int32_t PresetEngine::alternateIndex() const {
    return settings_ && ValidPreset(settings_->alternatePreset) ? int32_t(settings_->alternatePreset) : 9;
}

// Example: fifo 5 and fadeOn 1 give limit1 300 s; fifo 0 or NaN, or fadeOn 0 or non-finite, give
// kNever. The last check catches a fifo so large that fifo x 60 becomes infinite.
void PresetEngine::Start() {
    const float fifo = settings_ ? settings_->fifo : 5.0f;
    const float fadeOn = settings_ ? settings_->fadeOn : 1.0f;
    const bool never = !(fifo > 0) || fadeOn == 0 || !std::isfinite(fadeOn);
    limit1_ = never ? kNever : fifo * 60.0f;
    if (!std::isfinite(limit1_)) limit1_ = kNever;
}

const Values& PresetEngine::active() const {
    if (running_) return blended_;
    return settings_ ? settings_->presets[size_t(settings_->preset)].values : fallback_;
}

float PresetEngine::flowSpeed() const {
    return settings_ ? settings_->presets[size_t(settings_->preset)].values[3] : fallback_[3];
}

// A change begun mid-transition starts from the blended values, so the values move on without a
// jump. blended_ is seeded before running_ is set, so active() still returns the current preset's
// values.
void PresetEngine::StartTransition(int32_t n, float duration) {
    if (!settings_ || n < 0 || n >= saver::kPresets) return;
    fromIndex_ = settings_->preset;
    toIndex_ = n;
    elapsed_ = 0;
    duration_ = duration;
    if (!running_) {
        from_ = settings_->presets[size_t(settings_->preset)].values;
        blended_ = active();
    } else {
        from_ = blended_;
    }
    to_ = settings_->presets[size_t(n)].values;
    running_ = true;
}

// Both timers reset, restarting the idle countdown to limit1.
void PresetEngine::UserActivity() {
    if (alternating_) StartTransition(returnIndex_, 0.3f);
    alternating_ = false;
    timer1_ = timer2_ = 0;
}

// Direction -1 moves progress toward 0 (shown), +1 toward 1 (hidden); clearing helpDone_ lets
// Advance resume from the current progress.
void PresetEngine::ToggleHelp() {
    helpDone_ = false;
    helpDirection_ = helpDirection_ < 0 ? 1 : -1;
}

// Example: progress 0.75 gives (1 - 0.5) x 0.14 = 0.07 and progress 1 gives 0; help2 shrinks only
// in the second half.
float PresetEngine::help2ScaleY() const {
    const float c = helpProgress_;
    return c > 0.5f ? (1.0f - 2.0f * (c - 0.5f)) * 0.14f : 0.14f;
}

// Example: progress 0.25 gives 0.5; from 0.5 on help1 stays dark.
float PresetEngine::help1Brightness() const {
    const float c = helpProgress_;
    return c > 0.5f ? 0.0f : std::clamp(1.0f - 2.0f * c, 0.0f, 1.0f);
}

// Steps run in order: help, idle timer, return timer, blending; a transition started here takes
// its first blending step in the same call.
bool PresetEngine::Advance(uint64_t frame, float delta, bool helpObjects) {
    if (frame == lastFrame_) return false;
    lastFrame_ = frame;
    if (!std::isfinite(delta) || delta < 0) delta = 0;
    if (!helpDone_ && helpObjects) {
        // Progress moves 2 per second, so a full show or hide takes 0.5 s: progress 1, direction
        // -1, delta 0.1 gives 0.8.
        const float a = helpProgress_ + 2.0f * delta * float(helpDirection_);
        if (a > 0 && a < 1) {
            helpProgress_ = a;
        } else {
            helpProgress_ = a < 0 ? 0.0f : 1.0f;
            helpDone_ = true;
        }
        // Uses the unclamped a, so z goes to -50 only on the step that reaches or passes 1.
        helpZ_ = a >= 1 ? -50.0f : 49.0f;
    }
    if (timer1_ >= limit1_ && !alternating_) {
        alternating_ = true;
        timer1_ = timer2_ = 0;
        returnIndex_ = currentIndex();
        StartTransition(alternateIndex(), 2.0f);
    } else if (!alternating_) {
        timer1_ += delta;
    }
    if (timer2_ >= kLimit2 && alternating_) {
        alternating_ = false;
        timer1_ = timer2_ = 0;
        StartTransition(returnIndex_, 2.0f);
    } else if (alternating_) {
        timer2_ += delta;
    }
    if (running_) {
        // The preset index switches on the call after elapsed_ reaches duration_; a zero duration
        // ends on the first call without blending.
        if (elapsed_ >= duration_) {
            if (settings_) settings_->preset = toIndex_;
            running_ = false;
            elapsed_ = 0;
        } else {
            elapsed_ = std::min(elapsed_ + delta, duration_);
            // Example: duration 2, elapsed 0.5 gives l 0.25, three quarters from and one quarter
            // to.
            const float l = float(elapsed_ / duration_);
            for (size_t i = 0; i < 10; ++i)
                if (i != 5) blended_[i] = (1 - l) * from_[i] + l * to_[i];
        }
    }
    return true;
}

PresetEngine& SharedPresetEngine() {
    static PresetEngine engine;
    return engine;
}

// The grey uses Rec. 709 luma weights; saturation 0 gives pure grey. Example: v[0] 0.25 gives k
// 0.5, halving colour and alpha; v[0] 0.75 gives k 1.5, halfway to white.
Colour LightColour(const Values& v) {
    const float saturation = v[2];
    Colour c{v[6], v[7], v[8], v[9]};
    const float grey = 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b;
    c.r = grey + saturation * (c.r - grey);
    c.g = grey + saturation * (c.g - grey);
    c.b = grey + saturation * (c.b - grey);
    c.a = 1.0f;
    const float k = 2.0f * v[0];
    if (k < 0.17f || !std::isfinite(k)) {
        c = {c.r * 0.17f, c.g * 0.17f, c.b * 0.17f, 0.17f};
    } else if (k >= 1.0f) {
        const auto white = [&](float x) { return x + (k - 1.0f) * (1.0f - x); };
        c = {white(c.r), white(c.g), white(c.b), 1.0f};
    } else {
        c = {c.r * k, c.g * k, c.b * k, k};
    }
    return c;
}

// Visibility 1 gives 750, 0.5 gives 600, 0 gives 450.
float FishFogEnd(float visibility) { return 750.0f - (1.0f - visibility) * 300.0f; }

}  // namespace orv::aquarium
