// platform/image/dds_writer.cpp
#include "platform/image/dds_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/mip_chain.h"
#include "platform/little_endian.h"

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace orv::image {
namespace {

using gfx::Format;
using gfx::Image;
using platform::StoreU32;

// Header flag bits from the DDS format, ORed into the flags field at offset 8. Pitch and linear
// size are mutually exclusive here: uncompressed files get kPitch, block-compressed files get
// kLinearSize.
constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000,
                   kMipMapCount = 0x20000, kLinearSize = 0x80000;
// Pixel-format flag bits for the field at offset 80: colour masks (kRgb), a valid alpha mask
// (kAlphaPixels), or a FourCC code instead of masks.
constexpr uint32_t kAlphaPixels = 0x1, kFourCc = 0x4, kRgb = 0x40;
// Caps bits for offset 108. Complex and MipMap are added only when more than one level is written.
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;

// The level as B, G, R, A bytes, the memory order of A8R8G8B8.
std::vector<uint8_t> Argb(const Image& level) {
    // Four bytes in, four bytes out, so reserving the input size is exact.
    std::vector<uint8_t> out;
    out.reserve(level.rgba.size());
    // The `i + 3 < size` test drops a trailing partial pixel rather than reading past the buffer.
    for (size_t i = 0; i + 3 < level.rgba.size(); i += 4)
        out.insert(out.end(), {level.rgba[i + 2], level.rgba[i + 1], level.rgba[i], level.rgba[i + 3]});
    return out;
}

// The level as DXT1 blocks, row by row; cells past the edge repeat its last texels.
std::vector<uint8_t> Dxt1(const Image& level) {
    std::vector<uint8_t> out;
    // Block rows and columns round up, so a 6-pixel edge gives 2 blocks and the last block covers
    // texels 4..7.
    for (uint32_t by = 0; by < (level.height + 3) / 4; ++by) {
        for (uint32_t bx = 0; bx < (level.width + 3) / 4; ++bx) {
            // Sixteen RGBA texels, 4 bytes each, in row order: the input layout
            // stb_compress_dxt_block takes.
            uint8_t block[64];
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    // Clamping to the last column or row fills cells past the edge. For width 3, x
                    // = 3 reads sx = 2. This needs width and height above zero, which the Image
                    // overload checks before calling.
                    const uint32_t sx = std::min(bx * 4 + x, level.width - 1), sy = std::min(by * 4 + y, level.height - 1);
                    std::memcpy(&block[(y * 4 + x) * 4], &level.rgba[(size_t(sy) * level.width + sx) * 4], 4);
                }
            uint8_t packed[8];
            // An alpha argument of 0 asks stb for a colour-only 8-byte DXT1 block, so source alpha
            // is dropped.
            stb_compress_dxt_block(packed, block, 0, STB_DXT_HIGHQUAL);
            out.insert(out.end(), packed, packed + 8);
        }
    }
    return out;
}

}  // namespace

// Writes the 128-byte header and then appends each level's bytes unchanged. Level sizes are not
// checked against format and size here; the caller must pass levels laid out as ReadDds returns
// them.
std::vector<uint8_t> WriteDds(Format format, uint32_t width, uint32_t height,
                              std::span<const std::vector<uint8_t>> levels) {
    // Uncompressed formats describe their channels with bit masks; compressed formats leave the
    // masks at zero and name themselves by FourCC.
    uint32_t pixelFlags = 0, fourCc = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
    switch (format) {
    case Format::A8R8G8B8: pixelFlags = kRgb | kAlphaPixels; bits = 32; r = 0xFF0000; g = 0xFF00; b = 0xFF; a = 0xFF000000; break;
    case Format::X8R8G8B8: pixelFlags = kRgb; bits = 32; r = 0xFF0000; g = 0xFF00; b = 0xFF; break;
    case Format::R5G6B5: pixelFlags = kRgb; bits = 16; r = 0xF800; g = 0x7E0; b = 0x1F; break;
    case Format::X1R5G5B5: pixelFlags = kRgb; bits = 16; r = 0x7C00; g = 0x3E0; b = 0x1F; break;
    case Format::A1R5G5B5: pixelFlags = kRgb | kAlphaPixels; bits = 16; r = 0x7C00; g = 0x3E0; b = 0x1F; a = 0x8000; break;
    case Format::A4R4G4B4: pixelFlags = kRgb | kAlphaPixels; bits = 16; r = 0xF00; g = 0xF0; b = 0xF; a = 0xF000; break;
    default:
        // Any uncompressed format not listed above is refused with an empty file.
        if (!gfx::IsCompressed(format)) return {};
        pixelFlags = kFourCc;
        // The Format value itself is stored as the FourCC. Compressed Format values must therefore
        // equal their FourCC codes for a reader to recognise them.
        fourCc = uint32_t(format);
    }
    const bool compressed = gfx::IsCompressed(format);
    const bool chain = levels.size() > 1;
    // The "DDS " magic takes 4 bytes and the header 124. Fields not set below (depth, reserved
    // words, caps2 at 112) stay zero, so the file is always a plain 2D texture.
    std::vector<uint8_t> out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    StoreU32(&out[4], 124);
    // For compressed formats the size field at offset 20 holds the top level's byte size;
    // otherwise it holds the row pitch. The matching flag is set here.
    StoreU32(&out[8], kCaps | kHeight | kWidth | kPixelFormat | (compressed ? kLinearSize : kPitch) | (chain ? kMipMapCount : 0));
    StoreU32(&out[12], height);
    StoreU32(&out[16], width);
    // The row pitch, or for compressed formats the size of the top level.
    StoreU32(&out[20], gfx::RowPitch(format, width) * (compressed ? gfx::RowCount(format, height) : 1));
    // The level count is written even for a single level; only the flag marking it valid depends
    // on `chain`.
    StoreU32(&out[28], uint32_t(levels.size()));
    StoreU32(&out[76], 32);  // pixel format size
    StoreU32(&out[80], pixelFlags);
    StoreU32(&out[84], fourCc);
    StoreU32(&out[88], bits);
    StoreU32(&out[92], r);
    StoreU32(&out[96], g);
    StoreU32(&out[100], b);
    StoreU32(&out[104], a);
    // Caps2 at offset 112 is left zero, so no cube or volume bits are ever set. Tests patch that
    // word to make cube files.
    StoreU32(&out[108], kCapsTexture | (chain ? kCapsComplex | kCapsMipMap : 0));
    // Levels follow the header back to back in the order given, top level first.
    for (const auto& level : levels) out.insert(out.end(), level.begin(), level.end());
    return out;
}

std::vector<uint8_t> WriteDds(const Image& image, Format format, bool mipmaps) {
    // Only these three formats have a converter below (Argb or Dxt1); any other format gives an
    // empty file.
    if (format != Format::A8R8G8B8 && format != Format::X8R8G8B8 && format != Format::Dxt1) return {};
    // This check guards the per-texel indexing in Argb and Dxt1. It also rules out the zero edge
    // that would underflow `width - 1` in Dxt1.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != size_t(image.width) * image.height * 4) return {};
    std::vector<std::vector<uint8_t>> levels;
    Image level = image;
    // Each pass encodes one level and halves it until 1x1. For example, 3x2 gives levels 3x2 and
    // 1x1.
    for (;;) {
        levels.push_back(format == Format::Dxt1 ? Dxt1(level) : Argb(level));
        if (!mipmaps || (level.width == 1 && level.height == 1)) break;
        level = gfx::HalfSize(level);
    }
    // The header takes the top level's size; the smaller levels are implied by halving.
    return WriteDds(format, image.width, image.height, levels);
}

}  // namespace orv::image
