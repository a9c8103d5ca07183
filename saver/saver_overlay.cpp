// saver/saver_overlay.cpp
#include "saver/saver_overlay.h"

#include <algorithm>
#include <cstdio>

namespace orv::saver {

// The help hint outranks everything, even a fresh key message, until F1 sets helpDismissed.
std::string OverlayText(const SaverInput& input, const AquariumSettings& aquarium, bool showFrameRate,
                        double framesPerSecond) {
    if (!aquarium.helpDismissed) return "Press F1 for help";
    if (input.messageTime() > 0 && !input.message().empty()) return input.message();
    if (!showFrameRate) return {};
    char text[48];
    // %.0f rounds the rate to a whole number, so 59.6 shows as "FPS: 60".
    std::snprintf(text, sizeof text, "FPS: %.0f", framesPerSecond);
    return text;
}

gfx::GammaRamp ContrastRamp(int32_t contrast) {
    // Stored contrasts are kept within -255..511 by the keys; a file may hold anything.
    const int64_t shift = int64_t(std::clamp(contrast, -1000000, 1000000)) * 128 / 255;
    gfx::GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        // Example: contrast 256 gives shift 32768 / 255 = 128, so level i stays i (times 256).
        // Contrast 0 gives shift 0 and raises level i to i + 128, stopping at 255. Multiplying by
        // 256 spreads 0..255 over the 16-bit ramp, topping out at 65280.
        const auto level = uint16_t(std::clamp<int64_t>(i - shift + 128, 0, 255) * 256);
        ramp.red[size_t(i)] = ramp.green[size_t(i)] = ramp.blue[size_t(i)] = level;
    }
    return ramp;
}

}  // namespace orv::saver
