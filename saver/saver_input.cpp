// saver/saver_input.cpp
#include "saver/saver_input.h"

#include <algorithm>
#include <cstdio>

namespace orv::saver {
namespace {

// The text is cut to the 96-byte buffer; formats that use fewer numbers ignore the extra
// arguments.
std::string Format(const char* format, int a, int b = 0, int c = 0) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

}  // namespace

// Each call shrinks the counter by 2%; it asks for an end only when the counter is past the
// threshold, mouse exit applies (always without an aquarium, by setting with one) and no
// transition is running.
bool SaverInput::Decay() {
    counter_ *= 0.98f;
    const bool exitOnMouse = !aquarium_ || settings_.exitOnMouse;
    return counter_ > kMouseThreshold && exitOnMouse && RequestExit();
}

// With no frames between them, moves from zero give 0.98, 1.94, 2.88, 3.80, 4.71, 5.59, so the
// sixth one ends a plain saver.
bool SaverInput::OnMouseMove() {
    counter_ += 1.0f;
    if (aquarium_ && aquarium_->TransitionRunning()) {
        aquarium_->UserActivity();
        // During a transition the counter is pushed down to -5, so moving the mouse then never
        // ends the run.
        counter_ = -5.0f;
    }
    return Decay();
}

// The decay is per call, not per second, so it depends on the frame rate; the message is cleared
// once its time runs out.
void SaverInput::OnFrame(double seconds) {
    counter_ *= 0.98f;
    messageTime_ = std::max(0.0, messageTime_ - seconds);
    if (messageTime_ == 0) message_.clear();
}

void SaverInput::Show(std::string text) {
    message_ = std::move(text);
    messageTime_ = 1.5;
}

// Decay runs first, so a key pressed while the mouse counter is already past the threshold ends
// the run even with an aquarium.
bool SaverInput::OnKey(int key) {
    if (Decay()) return true;
    if (!aquarium_) return true;  // a plain saver ends on any key or button
    aquarium_->UserActivity();
    // A key the table knows keeps the saver running; any other key ends it unless a transition is
    // running.
    if (OnAquariumKey(key)) return false;
    return RequestExit();
}

bool SaverInput::OnAquariumKey(int key) {
    AquariumControl& a = *aquarium_;
    const bool still = !a.TransitionRunning();
    // Out-of-range values leave the volume unchanged but still show it; for example 32512 shows as
    // 32512*100/65025, cut down to 49%.
    const auto volume = [&](float v) {
        if (v > 0 && v < 65280) {
            settings_.volumeFirst = settings_.volumeSecond = v;
            settings_.muted = false;
            // Both channels receive the same value, which is below 65280 and so fits in each
            // 16-bit half.
            a.VolumeChanged(uint32_t(v) | uint32_t(v) << 16);
        }
        Show(Format("Sound Volume: %d%%", int(settings_.volumeFirst * 100 / 65025)));
    };
    AquariumPreset& p = settings_.active();
    // The step applies only when the result stays within low..high; the percent is
    // (value-offset)*100/scale, so caustics 0.56 shows (0.44*100/0.88)=50%, and anything above 97
    // shows as 100.
    const auto edit = [&](float& value, float step, float low, float high, bool lowOpen, const char* format,
                          float offset, float scale) {
        const float v = value + step;
        if ((lowOpen ? v > low : v >= low) && v <= high) value = v;
        int percent = int((value - offset) * 100 / scale);
        if (percent > 97) percent = 100;
        Show(Format(format, percent));
    };
    // Presets are chosen even while a transition is running.
    if (key >= '1' && key <= '9') {
        a.StartTransition(key - '0');
        Show(Format("Settings Preset #%d", key - '0'));
        return true;
    }
    switch (key) {
        case 'A': volume(settings_.volumeFirst - 768); return true;
        case 'Q': volume(settings_.volumeFirst + 768); return true;
        case 'Z':
            settings_.muted = !settings_.muted;
            // Unmuting sends the stored channel volumes again, so A and Q settings survive a mute.
            a.VolumeChanged(settings_.muted ? 0 : uint32_t(settings_.volumeFirst) | uint32_t(settings_.volumeSecond) << 16);
            Show(settings_.muted ? "Sounds OFF" : "Sounds ON");
            return true;
        case vk::kF1:
            a.ToggleHelp();
            settings_.helpDismissed = true;
            return true;
        default: break;
    }
    if (!still) return true;  // table keys do nothing during a transition
    switch (key) {
        case 'D':
        case 'E': {
            // The speed stays strictly between 0.12 and 2.1 in steps of 0.09; for example 1.11
            // shows (0.99*100/1.98)=50%, and a share under 5 shows as 0.
            const float v = p.flowSpeed() + (key == 'E' ? 0.09f : -0.09f);
            if (v > 0.12f && v < 2.1f) p.flowSpeed() = v;
            int percent = int((p.flowSpeed() - 0.12f) * 100 / 1.98f);
            percent = percent > 97 ? 100 : percent < 5 ? 0 : percent;
            a.FlowSpeedChanged(p.flowSpeed());
            Show(Format("Water Flow Speed:  %d%%", percent));
            return true;
        }
        case 'O':
        case 'P': {
            // O raises the contrast by 7 and P lowers it, keeping it within -254..511; for example
            // 128 shows (383*100/767)=49%.
            const int32_t c = settings_.contrast + (key == 'O' ? 7 : -7);
            if (c > -255 && c < 512) settings_.contrast = c;
            a.ContrastChanged(settings_.contrast);
            Show(Format("Contrast:  %d%%", (settings_.contrast + 255) * 100 / 767));
            return true;
        }
        case 'S': edit(p.causticsIntensity(), -0.02f, 0.12f, 1.0f, true, "Caustics Light Intensity:  %d%%", 0.12f, 0.88f); return true;
        case 'W': edit(p.causticsIntensity(), 0.02f, 0.12f, 1.0f, true, "Caustics Light Intensity:  %d%%", 0.12f, 0.88f); return true;
        case vk::kNumpad0: edit(p.saturation(), -0.02f, 0.0f, 1.0f, true, "Saturation of Light Color:  %d%%", 0, 1); return true;
        case vk::kNumpad0 + 1: edit(p.saturation(), 0.02f, 0.0f, 1.0f, true, "Saturation of Light Color:  %d%%", 0, 1); return true;
        case vk::kAdd:
        case vk::kSubtract:
            // The clamp pulls a stored value that is out of range back within 0.17..1 first;
            // otherwise edit would refuse every step from it.
            p.lightIntensity() = std::clamp(p.lightIntensity(), 0.17f, 1.0f);
            edit(p.lightIntensity(), key == vk::kAdd ? 0.012f : -0.012f, 0.17f, 1.0f, true, "Light Intensity:  %d%%", 0.17f, 0.83f);
            return true;
        // Returning false makes OnKey treat the key as a request to end.
        default: return false;
    }
}

}  // namespace orv::saver
