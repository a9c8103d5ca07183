// platform/math/color.cpp
#include "platform/math/color.h"

#include <cmath>

namespace orv::math {

// NaN fails every comparison, so the isfinite test comes first; adding 0.5 before truncation
// rounds to nearest, e.g. 0.5 gives 128 and 0.2 gives 51.
uint8_t ColorByte(float c) {
    if (!std::isfinite(c) || c <= 0.0f) return 0;
    if (c >= 1.0f) return 255;
    return uint8_t(c * 255.0f + 0.5f);
}

uint32_t PackColor(const ColorValue& c) {
    return uint32_t(ColorByte(c.a)) << 24 | uint32_t(ColorByte(c.r)) << 16 | uint32_t(ColorByte(c.g)) << 8 |
           ColorByte(c.b);
}

// The channels come back in r, g, b, a order, though the bytes sit as a, r, g, b.
ColorValue UnpackColor(uint32_t argb) {
    return {float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f, float(argb & 255) / 255.0f,
            float(argb >> 24) / 255.0f};
}

}  // namespace orv::math
