// platform/gfx/mip_chain.h
#pragma once

#include "platform/gfx/device.h"
#include "platform/result.h"

namespace orv::gfx {

// The next mip level of a 4-byte-per-pixel image: half the size in each direction (at least 1),
// each byte the rounded average of the 2 x 2 bytes above it, edges repeating on odd sizes. The
// channels are averaged alike, so their order does not matter.
Image HalfSize(const Image& image);

// Fills levels 1.. of a 32-bit texture (A8R8G8B8 or X8R8G8B8) from level 0 through HalfSize.
// Other formats and render targets give an error and leave the texture as it was.
Status FillMipLevels(Texture& texture);

}  // namespace orv::gfx
