// saver/saver_overlay.h
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/types.h"
#include "saver/saver_input.h"
#include "saver/saver_settings.h"

namespace orv::saver {

// The one line an aquarium saver shows over its picture: the help hint until F1 was pressed, else
// the key's message while it has time left, else the frame rate when it is shown; empty for none.
// `framesPerSecond` is the measured rate.
std::string OverlayText(const SaverInput& input, const AquariumSettings& aquarium, bool showFrameRate,
                        double framesPerSecond);

// The contrast as a gamma ramp, the same for red, green and blue: level i becomes
// clamp(i - contrast * 128 / 255 + 128, 0, 255) * 256. The default contrast 256 keeps every level.
gfx::GammaRamp ContrastRamp(int32_t contrast);

}  // namespace orv::saver
