// platform/gfx/mip_chain.h
#pragma once

#include "platform/gfx/device.h"
#include "platform/result.h"

namespace orv::gfx {

// Fills levels 1.. of a 32-bit texture (A8R8G8B8 or X8R8G8B8) from level 0, each texel the
// average of the 2 x 2 texels above it (edges repeat on odd sizes). Other formats and render
// targets give an error and leave the texture as it was.
Status FillMipLevels(Texture& texture);

}  // namespace orv::gfx
