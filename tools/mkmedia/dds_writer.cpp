// tools/mkmedia/dds_writer.cpp
#include "tools/mkmedia/dds_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace orv::mkmedia {
namespace {

// These are header flag bits. The compressed form sets the linear-size flag and the uncompressed
// form sets the pitch flag.
constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000,
                   kMipMapCount = 0x20000, kLinearSize = 0x80000;
constexpr uint32_t kAlphaPixels = 0x1, kFourCc = 0x4, kRgb = 0x40;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;

// Levels halve until both sides are 1, so 8x2 gives 8x2, 4x1, 2x1 and 1x1. Without mipmaps, only
// the original image is returned.
std::vector<Image> Chain(const Image& image, bool mipmaps) {
    std::vector<Image> levels = {image};
    while (mipmaps && (levels.back().width > 1 || levels.back().height > 1)) levels.push_back(HalfSize(levels.back()));
    return levels;
}

std::vector<uint8_t> Header(const Image& image, uint32_t levels, bool dxt1) {
    // The 128 bytes hold the four-byte "DDS " tag followed by the header. Fields not set stay
    // zero.
    std::vector<uint8_t> out(128, 0);
    auto put = [&](size_t offset, uint32_t v) { platform::StoreU32(&out[offset], v); };
    std::memcpy(out.data(), "DDS ", 4);
    put(4, 124);
    uint32_t flags = kCaps | kHeight | kWidth | kPixelFormat | (dxt1 ? kLinearSize : kPitch);
    if (levels > 1) flags |= kMipMapCount;
    put(8, flags);
    put(12, image.height);
    put(16, image.width);
    // This is the top level's size. For DXT1 it is the 8-byte blocks covering the image, so
    // 256x128 gives 64 * 32 * 8 = 16384; otherwise it is the row pitch, width * 4.
    put(20, dxt1 ? std::max(1u, (image.width + 3) / 4) * std::max(1u, (image.height + 3) / 4) * 8 : image.width * 4);
    put(28, levels);
    put(76, 32);  // pixel format size
    if (dxt1) {
        put(80, kFourCc);
        std::memcpy(&out[84], "DXT1", 4);
    } else {
        put(80, kRgb | kAlphaPixels);
        put(88, 32);
        // The masks place blue in the lowest byte of each little-endian pixel word. This matches
        // the B, G, R, A byte order that WriteDdsArgb writes.
        put(92, 0x00ff0000);
        put(96, 0x0000ff00);
        put(100, 0x000000ff);
        put(104, 0xff000000);
    }
    // The complex and mipmap caps are set only when more than one level is stored.
    put(108, kCapsTexture | (levels > 1 ? kCapsComplex | kCapsMipMap : 0));
    return out;
}

}  // namespace

Image HalfSize(const Image& image) {
    Image half;
    half.width = std::max(1u, image.width / 2);
    half.height = std::max(1u, image.height / 2);
    half.rgba.resize(size_t(half.width) * half.height * 4);
    for (uint32_t y = 0; y < half.height; ++y)
        for (uint32_t x = 0; x < half.width; ++x)
            for (uint32_t c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx) {
                        // Clamping reuses the last row or column when a side is 1. An odd side's
                        // last row or column is dropped instead: width 3 halves to 1, averaged
                        // from columns 0 and 1 only.
                        const uint32_t sx = std::min(x * 2 + dx, image.width - 1), sy = std::min(y * 2 + dy, image.height - 1);
                        sum += image.rgba[(size_t(sy) * image.width + sx) * 4 + c];
                    }
                // Adding 2 before dividing rounds the mean to the nearest value: samples 1, 2, 2,
                // 2 sum to 7, giving 2 rather than 1.
                half.rgba[(size_t(y) * half.width + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
    return half;
}

std::vector<uint8_t> WriteDdsArgb(const Image& image, bool mipmaps) {
    const auto levels = Chain(image, mipmaps);
    std::vector<uint8_t> out = Header(image, uint32_t(levels.size()), false);
    // Levels follow one another without padding, top level first, with each pixel written as B, G,
    // R, A.
    for (const Image& level : levels)
        for (size_t i = 0; i < level.rgba.size(); i += 4)
            out.insert(out.end(), {level.rgba[i + 2], level.rgba[i + 1], level.rgba[i], level.rgba[i + 3]});
    return out;
}

std::vector<uint8_t> WriteDdsDxt1(const Image& image, bool mipmaps) {
    const auto levels = Chain(image, mipmaps);
    std::vector<uint8_t> out = Header(image, uint32_t(levels.size()), true);
    for (const Image& level : levels) {
        for (uint32_t by = 0; by < (level.height + 3) / 4; ++by) {
            for (uint32_t bx = 0; bx < (level.width + 3) / 4; ++bx) {
                uint8_t block[64];
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x) {
                        // Pixels past the right or bottom edge repeat the last column or row, so
                        // levels smaller than 4x4 still fill whole blocks.
                        const uint32_t sx = std::min(bx * 4 + x, level.width - 1), sy = std::min(by * 4 + y, level.height - 1);
                        std::memcpy(&block[(y * 4 + x) * 4], &level.rgba[(size_t(sy) * level.width + sx) * 4], 4);
                    }
                uint8_t packed[8];
                // Passing 0 for alpha makes stb encode only the colour, producing the 8-byte DXT1
                // block from the RGBA pixels.
                stb_compress_dxt_block(packed, block, 0, STB_DXT_HIGHQUAL);
                out.insert(out.end(), packed, packed + 8);
            }
        }
    }
    return out;
}

}  // namespace orv::mkmedia
