// platform/gfx/mip_chain.cpp
#include "platform/gfx/mip_chain.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace orv::gfx {

Status FillMipLevels(Texture& texture) {
    const Format format = texture.GetFormat();
    if (format != Format::A8R8G8B8 && format != Format::X8R8G8B8)
        return Error{"mip levels can only be filled for 32-bit textures"};
    if (texture.Usage() & Usage::RenderTarget) return Error{"a render target has no mip levels to fill"};
    LockedRect top = texture.Lock(0);
    if (!top.bits) return Error{"the texture cannot be read"};
    std::vector<uint8_t> above(top.bits, top.bits + size_t(top.pitch) * texture.Height(0));
    texture.Unlock(0);
    for (uint32_t level = 1; level < texture.LevelCount(); ++level) {
        const uint32_t pw = texture.Width(level - 1), ph = texture.Height(level - 1);
        const uint32_t w = texture.Width(level), h = texture.Height(level);
        std::vector<uint8_t> below(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (uint32_t c = 0; c < 4; ++c) {
                    uint32_t sum = 0;
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx) {
                            const uint32_t sx = std::min(2 * x + dx, pw - 1), sy = std::min(2 * y + dy, ph - 1);
                            sum += above[(size_t(sy) * pw + sx) * 4 + c];
                        }
                    below[(size_t(y) * w + x) * 4 + c] = uint8_t((sum + 2) / 4);
                }
        if (!texture.Update(level, below)) return Error{"the texture's mip level " + std::to_string(level) + " cannot be written"};
        above = std::move(below);
    }
    return Status::Ok();
}

}  // namespace orv::gfx
