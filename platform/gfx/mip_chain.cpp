// platform/gfx/mip_chain.cpp
#include "platform/gfx/mip_chain.h"

#include <algorithm>
#include <string>

namespace orv::gfx {

// Returns a half-size image; a source with 0 width or height still yields an image of at least 1 x
// 1, filled with zero bytes.
Image HalfSize(const Image& image) {
    Image half;
    half.width = std::max(1u, image.width / 2);
    half.height = std::max(1u, image.height / 2);
    half.rgba.resize(size_t(half.width) * half.height * 4);
    // This early return keeps the loop from indexing an empty source; resize has already
    // zero-filled `half`.
    if (image.width == 0 || image.height == 0) return half;
    for (uint32_t y = 0; y < half.height; ++y)
        for (uint32_t x = 0; x < half.width; ++x)
            for (uint32_t c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx) {
                        // Clamping repeats the last column or row on odd sizes: for a 5-wide
                        // source, x = 2 reads columns 4 and min(5, 4) = 4, so the edge column is
                        // counted twice.
                        const uint32_t sx = std::min(x * 2 + dx, image.width - 1), sy = std::min(y * 2 + dy, image.height - 1);
                        sum += image.rgba[(size_t(sy) * image.width + sx) * 4 + c];
                    }
                // Adding 2 before dividing rounds to nearest: bytes 1, 2, 2, 2 sum to 7 and give
                // (7 + 2) / 4 = 2 instead of the truncated 1.
                half.rgba[(size_t(y) * half.width + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
    return half;
}

Status FillMipLevels(Texture& texture) {
    const Format format = texture.GetFormat();
    if (format != Format::A8R8G8B8 && format != Format::X8R8G8B8)
        return Error{"mip levels can only be filled for 32-bit textures"};
    if (texture.Usage() & Usage::RenderTarget) return Error{"a render target has no mip levels to fill"};
    LockedRect top = texture.Lock(0);
    if (!top.bits) return Error{"the texture cannot be read"};
    Image above{texture.Width(0), texture.Height(0), {}};
    for (uint32_t y = 0; y < above.height; ++y) {
        // Rows are read by the lock's pitch but only width * 4 bytes are copied, so any row
        // padding is dropped and `above.rgba` is tightly packed as HalfSize expects.
        const uint8_t* row = top.bits + size_t(top.pitch) * y;
        above.rgba.insert(above.rgba.end(), row, row + size_t(above.width) * 4);
    }
    // Level 0 is unlocked before any level is written through Update.
    texture.Unlock(0);
    for (uint32_t level = 1; level < texture.LevelCount(); ++level) {
        Image below = HalfSize(above);
        // Each level must match the texture's own size for that level and is written whole; a
        // failure stops the chain, and levels already written stay written.
        if (below.width != texture.Width(level) || below.height != texture.Height(level) || !texture.Update(level, below.rgba))
            return Error{"the texture's mip level " + std::to_string(level) + " cannot be written"};
        // The next level is built from this computed image rather than read back from the texture.
        above = std::move(below);
    }
    return Status::Ok();
}

}  // namespace orv::gfx
