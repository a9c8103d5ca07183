// platform/math/color.h
#pragma once

#include <cstdint>

namespace orv::math {

// A colour as float channels, nominally 0..1.
struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const ColorValue&) const = default;
};

// One channel as a byte: 255 at 1 and above, 0 at 0 and below, floor(c * 255 + 0.5) between; a
// non-finite channel (NaN, either infinity) gives 0.
uint8_t ColorByte(float c);

// The colour as A8R8G8B8, each channel through ColorByte.
uint32_t PackColor(const ColorValue& c);
// A8R8G8B8 as float channels, each byte / 255.
ColorValue UnpackColor(uint32_t argb);

}  // namespace orv::math
