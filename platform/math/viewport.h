// platform/math/viewport.h
#pragma once

#include <cstdint>

namespace orv::math {

// The rectangle of the render target that clip space maps to, in pixels, and its depth range.
struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0, maxZ = 1;
    bool operator==(const Viewport&) const = default;
};

}  // namespace orv::math
