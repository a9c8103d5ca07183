// platform/image/dds_reader.cpp
#include "platform/image/dds_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"

namespace orv::image {

using gfx::Format;
using platform::LoadU32;

namespace {

// Offsets below count from the start of the file, so each header field sits 4 bytes past its
// header offset, e.g. the height at 12.
constexpr uint32_t kHeaderSize = 128;      // magic + 124-byte header
constexpr uint32_t kDx10HeaderSize = 20;   // the extended header after it when the FourCC is "DX10"
constexpr uint32_t kFourCcDx10 = 0x30315844;
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPixelAlphaPixels = 0x1;
constexpr uint32_t kPixelAlphaOnly = 0x2;
constexpr uint32_t kPixelFourCc = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kDx10Texture2d = 3;
constexpr uint32_t kDx10MiscCube = 0x4;

// How the stored pixels become the device format: copied, or converted pixel by pixel.
enum class Layout { Device, R8G8B8, L8, A8L8, A8, X4R4G4B4, A8B8G8R8, X8B8G8R8 };

// A header's pixel format as read: the format the device texture gets and how stored bytes reach
// it; the default, Unknown, marks a refused format.
struct PixelLayout {
    Format format = Format::Unknown;  // what the device gets
    Layout layout = Layout::Device;
};

// Bytes of one stored pixel of a converted layout.
uint32_t StoredPixelBytes(Layout layout) {
    switch (layout) {
    case Layout::R8G8B8: return 3;
    case Layout::L8: case Layout::A8: return 1;
    case Layout::A8L8: case Layout::X4R4G4B4: return 2;
    // The 32-bit layouts; Device never reaches here, since its size comes from the device format.
    default: return 4;
    }
}

// The legacy pixel format of the header; Unknown when it is not one we read.
PixelLayout PixelFormat(uint32_t flags, uint32_t fourCc, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // With the FourCC flag set, only the FourCC field is matched, against device format codes that
    // some writers store there; the bit masks are ignored.
    if (flags & kPixelFourCc) {
        switch (fourCc) {
        case uint32_t(Format::Dxt1): case uint32_t(Format::Dxt2): case uint32_t(Format::Dxt3):
        case uint32_t(Format::Dxt4): case uint32_t(Format::Dxt5):
        case uint32_t(Format::A8R8G8B8): case uint32_t(Format::X8R8G8B8): case uint32_t(Format::R5G6B5):
        case uint32_t(Format::X1R5G5B5): case uint32_t(Format::A1R5G5B5): case uint32_t(Format::A4R4G4B4):
            return {Format(fourCc)};  // the device format number, as some writers store it
        // Other device format numbers such writers store.
        case 20: return {Format::X8R8G8B8, Layout::R8G8B8};
        case 28: return {Format::A8R8G8B8, Layout::A8};
        case 30: return {Format::X8R8G8B8, Layout::X4R4G4B4};
        case 32: return {Format::A8R8G8B8, Layout::A8B8G8R8};
        case 33: return {Format::X8R8G8B8, Layout::X8B8G8R8};
        case 50: return {Format::X8R8G8B8, Layout::L8};
        case 51: return {Format::A8R8G8B8, Layout::A8L8};
        default: return {};
        }
    }
    const bool alpha = (flags & kPixelAlphaPixels) != 0;
    if (flags & kPixelLuminance) {
        if (bits == 8 && r == 0xFF) return {Format::X8R8G8B8, Layout::L8};
        if (bits == 16 && r == 0xFF && alpha && a == 0xFF00) return {Format::A8R8G8B8, Layout::A8L8};
        return {};
    }
    if (!(flags & kPixelRgb)) {
        // An 8-bit alpha-only format becomes black with the stored byte as alpha.
        if (bits == 8 && a == 0xFF && (flags & (kPixelAlphaOnly | kPixelAlphaPixels))) return {Format::A8R8G8B8, Layout::A8};
        return {};
    }
    // In the RGB cases, a missing alpha flag or a different alpha mask gives the opaque variant.
    if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
        return {alpha && a == 0xFF000000 ? Format::A8R8G8B8 : Format::X8R8G8B8};
    // Red in the low byte means memory order R, G, B, A, which Convert swaps into B, G, R, A.
    if (bits == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000)
        return alpha && a == 0xFF000000 ? PixelLayout{Format::A8R8G8B8, Layout::A8B8G8R8}
                                        : PixelLayout{Format::X8R8G8B8, Layout::X8B8G8R8};
    if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return {Format::X8R8G8B8, Layout::R8G8B8};
    if (bits == 16 && r == 0xF800 && g == 0x7E0 && b == 0x1F) return {Format::R5G6B5};
    if (bits == 16 && r == 0x7C00 && g == 0x3E0 && b == 0x1F)
        return {alpha && a == 0x8000 ? Format::A1R5G5B5 : Format::X1R5G5B5};
    if (bits == 16 && r == 0xF00 && g == 0xF0 && b == 0xF)
        return alpha && a == 0xF000 ? PixelLayout{Format::A4R4G4B4} : PixelLayout{Format::X8R8G8B8, Layout::X4R4G4B4};
    return {};
}

// The DXGI format of an extended header; Unknown when it is not one we read. The sRGB variants
// hold the same bytes; the device samples them as stored.
PixelLayout DxgiFormat(uint32_t dxgi) {
    switch (dxgi) {
    case 28: case 29: return {Format::A8R8G8B8, Layout::A8B8G8R8};  // R8G8B8A8_UNORM(_SRGB)
    case 71: case 72: return {Format::Dxt1};                        // BC1_UNORM(_SRGB)
    case 74: case 75: return {Format::Dxt3};                        // BC2_UNORM(_SRGB)
    case 77: case 78: return {Format::Dxt5};                        // BC3_UNORM(_SRGB)
    case 87: case 91: return {Format::A8R8G8B8};                    // B8G8R8A8_UNORM(_SRGB)
    case 88: case 93: return {Format::X8R8G8B8};                    // B8G8R8X8_UNORM(_SRGB)
    default: return {};
    }
}

// Stored pixels of a converted layout as the device format's bytes (4 per pixel).
std::vector<uint8_t> Convert(Layout layout, const uint8_t* p, size_t pixels) {
    // Output is 4 bytes per pixel in B, G, R, A memory order, which is A8R8G8B8 or X8R8G8B8 as a
    // little-endian word; each pixel starts as opaque black.
    std::vector<uint8_t> out(pixels * 4);
    uint8_t* o = out.data();
    for (size_t i = 0; i < pixels; ++i, o += 4) {
        uint8_t bgra[4] = {0, 0, 0, 0xFF};
        switch (layout) {
        case Layout::R8G8B8: bgra[0] = p[0], bgra[1] = p[1], bgra[2] = p[2], p += 3; break;
        case Layout::L8: bgra[0] = bgra[1] = bgra[2] = p[0], p += 1; break;
        case Layout::A8L8: bgra[0] = bgra[1] = bgra[2] = p[0], bgra[3] = p[1], p += 2; break;
        case Layout::A8: bgra[3] = p[0], p += 1; break;
        case Layout::X4R4G4B4:
            // Each 4-bit channel is multiplied by 17 so 15 becomes 255; the first byte holds blue
            // in its low nibble and green in its high one, the second red in its low nibble, and
            // its top nibble is dropped.
            bgra[0] = uint8_t((p[0] & 15) * 17), bgra[1] = uint8_t((p[0] >> 4) * 17), bgra[2] = uint8_t((p[1] & 15) * 17);
            p += 2;
            break;
        case Layout::A8B8G8R8: case Layout::X8B8G8R8:
            bgra[0] = p[2], bgra[1] = p[1], bgra[2] = p[0], bgra[3] = layout == Layout::A8B8G8R8 ? p[3] : 0xFF;
            p += 4;
            break;
        case Layout::Device: break;
        }
        std::memcpy(o, bgra, 4);
    }
    return out;
}

uint64_t LevelBytes(Format format, uint32_t w, uint32_t h) {
    // Row pitch and row count come from gfx for the format; the product is taken in 64 bits so
    // large levels do not wrap.
    return uint64_t(gfx::RowPitch(format, w)) * gfx::RowCount(format, h);
}

// Widening repeats the top bits in the low bits so the top value maps to 255: 31 gives 248 | 7, 63
// gives 252 | 3, 15 gives 255.
uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
uint32_t Expand4(uint32_t v) { return v * 17; }

// The four colours of a DXT colour block; `oneBitAlpha` allows DXT1's three-colour mode.
void BlockColors(const uint8_t* p, bool oneBitAlpha, uint32_t out[4]) {
    const uint32_t c0 = p[0] | p[1] << 8, c1 = p[2] | p[3] << 8;
    uint32_t rgb[4][3];
    for (int i = 0; i < 2; ++i) {
        const uint32_t c = i ? c1 : c0;
        rgb[i][0] = Expand5(c >> 11);
        rgb[i][1] = Expand6((c >> 5) & 63);
        rgb[i][2] = Expand5(c & 31);
    }
    // Comparing the raw 16-bit endpoints picks the mode: c0 > c1, or any non-DXT1 block, gives
    // colours at 1/3 and 2/3; otherwise the third is the midpoint and the fourth transparent
    // black.
    const bool four = c0 > c1 || !oneBitAlpha;
    for (int k = 0; k < 3; ++k) {
        if (four) {
            rgb[2][k] = (2 * rgb[0][k] + rgb[1][k]) / 3;
            rgb[3][k] = (rgb[0][k] + 2 * rgb[1][k]) / 3;
        } else {
            rgb[2][k] = (rgb[0][k] + rgb[1][k]) / 2;
            rgb[3][k] = 0;
        }
    }
    for (int i = 0; i < 4; ++i)
        out[i] = 0xFF000000u | rgb[i][0] << 16 | rgb[i][1] << 8 | rgb[i][2];
    // Clears the alpha set in the loop above so index 3 is fully transparent in three-colour mode.
    if (!four) out[3] = 0;
}

void DecodeBlock(Format format, const uint8_t* block, uint32_t out[16]) {
    const bool dxt1 = format == Format::Dxt1;
    // DXT2 to DXT5 blocks are 16 bytes, 8 bytes of alpha first and the colour block last; DXT1 is
    // the 8-byte colour block alone.
    const uint8_t* colorBlock = dxt1 ? block : block + 8;
    uint32_t colors[4];
    BlockColors(colorBlock, dxt1, colors);
    const uint32_t indices = LoadU32(colorBlock + 4);
    // A 2-bit index per texel in row order, texel 0 in the lowest bits.
    for (int i = 0; i < 16; ++i) out[i] = colors[(indices >> (2 * i)) & 3];
    if (format == Format::Dxt2 || format == Format::Dxt3) {
        for (int i = 0; i < 16; ++i) {
            // Explicit alpha: 4 bits per texel, two per byte, the even texel in the low nibble.
            const uint32_t a = (block[i / 2] >> ((i % 2) * 4)) & 15;
            out[i] = (out[i] & 0xFFFFFF) | Expand4(a) << 24;
        }
    } else if (format == Format::Dxt4 || format == Format::Dxt5) {
        const uint32_t a0 = block[0], a1 = block[1];
        uint32_t alphas[8] = {a0, a1};
        for (uint32_t i = 2; i < 8; ++i) {
            // With a0 > a1 six values step between them in sevenths, e.g. a0 = 210, a1 = 0 gives
            // alphas[2] = 6 * 210 / 7 = 180; otherwise four values in fifths, then 0 and 255.
            if (a0 > a1) alphas[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
            else if (i < 6) alphas[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
            else alphas[i] = i == 6 ? 0 : 255;
        }
        uint64_t bits = 0;
        // The 48 bits after the two endpoints hold a 3-bit alpha index per texel, texel 0 lowest.
        for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0xFFFFFF) | alphas[(bits >> (3 * i)) & 7] << 24;
    }
}

}  // namespace

// Picks a pixel layout from the DX10 header or the legacy pixel format, then copies or converts
// each level, face by face, each face's levels from largest to smallest.
Result<DdsImage> ReadDds(std::span<const uint8_t> bytes, const std::string& name) {
    auto fail = [&](const std::string& problem) { return Error{"\"" + name + "\": " + problem}; };
    if (bytes.size() < kHeaderSize) return fail("the file is too short to be a DDS texture");
    if (std::memcmp(bytes.data(), "DDS ", 4) != 0) return fail("not a DDS texture (no \"DDS \" signature)");
    const uint8_t* h = bytes.data();
    // The header must give its own size as 124 and the pixel format size as 32.
    if (LoadU32(h + 4) != 124 || LoadU32(h + 76) != 32) return fail("the DDS header is damaged");
    const uint32_t flags = LoadU32(h + 8);
    const uint32_t height = LoadU32(h + 12), width = LoadU32(h + 16);
    const uint32_t caps2 = LoadU32(h + 112);
    if (width == 0 || height == 0) return fail("the texture has no pixels");
    if (width > kMaxDdsEdge || height > kMaxDdsEdge) return fail("the texture is larger than 16384 pixels");
    if (caps2 & kCaps2Volume) return fail("volume textures are not supported");
    const uint32_t pixelFlags = LoadU32(h + 80), fourCc = LoadU32(h + 84);
    PixelLayout pixel;
    uint64_t offset = kHeaderSize;
    bool cube = (caps2 & kCaps2Cube) != 0;
    if ((pixelFlags & kPixelFourCc) && fourCc == kFourCcDx10) {
        if (bytes.size() < kHeaderSize + kDx10HeaderSize) return fail("the file is too short for its DX10 header");
        const uint8_t* x = h + kHeaderSize;
        if (LoadU32(x + 4) != kDx10Texture2d) return fail("only 2D textures and cube maps are supported");
        if (LoadU32(x + 12) != 1) return fail("texture arrays are not supported");
        pixel = DxgiFormat(LoadU32(x));
        // In a DX10 file the cube flag comes only from the extended header, replacing the caps2
        // bit, and the six-face check is skipped.
        cube = (LoadU32(x + 8) & kDx10MiscCube) != 0;
        offset += kDx10HeaderSize;
    } else {
        pixel = PixelFormat(pixelFlags, fourCc, LoadU32(h + 88), LoadU32(h + 92), LoadU32(h + 96), LoadU32(h + 100),
                            LoadU32(h + 104));
        if (cube && (caps2 & kCaps2AllFaces) != kCaps2AllFaces)
            return fail("cube maps without all six faces are not supported");
    }
    if (pixel.format == Format::Unknown) return fail("the pixel format is not supported");
    uint32_t fullChain = 1;
    // The full chain halves the larger edge down to 1: 256 x 64 gives 9 levels, 256 down to 1.
    for (uint32_t s = std::max(width, height); s > 1; s /= 2) ++fullChain;
    uint32_t levels = (flags & kFlagMipCount) ? LoadU32(h + 28) : 1;
    // The stored count is used only when its flag is set, and 0 or a count beyond the full chain
    // is clamped into 1..fullChain.
    levels = std::clamp(levels, 1u, fullChain);
    if (cube && width != height) return fail("the cube map's faces are not square");
    const uint32_t faces = cube ? 6 : 1;
    DdsImage image;
    image.format = pixel.format;
    image.width = width;
    image.height = height;
    image.levelCount = levels;
    image.faceCount = faces;
    for (uint32_t f = 0; f < faces; ++f) {
        for (uint32_t l = 0; l < levels; ++l) {
            // Each level halves both edges and stops at 1, so for 8 x 2, level 2 is 2 x 1.
            const uint32_t w = std::max(1u, width >> l), lh = std::max(1u, height >> l);
            const uint64_t size = pixel.layout == Layout::Device ? LevelBytes(pixel.format, w, lh)
                                                                 : uint64_t(w) * lh * StoredPixelBytes(pixel.layout);
            // Comparing with the remaining bytes rather than offset + size avoids overflow; offset
            // only grows by sizes that fit, so it never passes the file size.
            if (size > bytes.size() - offset) return fail("the file is truncated (mip level " + std::to_string(l) + ")");
            const uint8_t* p = bytes.data() + offset;
            if (pixel.layout == Layout::Device) image.levels.emplace_back(p, p + size);
            else image.levels.push_back(Convert(pixel.layout, p, size_t(w) * lh));
            offset += size;
        }
    }
    return image;
}

// Returns an empty vector, not an error, for any size or format it cannot decode, including a byte
// count that does not match the level size.
std::vector<uint32_t> DecodeToArgb(Format format, uint32_t width, uint32_t height, std::span<const uint8_t> bytes) {
    if (width == 0 || height == 0 || width > kMaxDdsEdge || height > kMaxDdsEdge) return {};
    if (bytes.size() != LevelBytes(format, width, height) || gfx::RowPitch(format, width) == 0) return {};
    std::vector<uint32_t> out(size_t(width) * height);
    if (gfx::IsCompressed(format)) {
        const uint32_t blockBytes = format == Format::Dxt1 ? 8 : 16;
        // Blocks cover 4 x 4 texels, so edges round up: a 5 x 3 image has 2 x 1 blocks, and texels
        // past the image are dropped.
        const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
        for (uint32_t by = 0; by < bh; ++by)
            for (uint32_t bx = 0; bx < bw; ++bx) {
                uint32_t texels[16];
                DecodeBlock(format, bytes.data() + (size_t(by) * bw + bx) * blockBytes, texels);
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    if (x < width && y < height) out[size_t(y) * width + x] = texels[i];
                }
            }
        return out;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = bytes.data() + i * (gfx::RowPitch(format, 1));
        // A pixel of any size other than 4 bytes is read as a 2-byte little-endian word; formats
        // outside the cases below give an empty result.
        const uint32_t v = gfx::RowPitch(format, 1) == 4 ? LoadU32(p) : uint32_t(p[0] | p[1] << 8);
        switch (format) {
        case Format::A8R8G8B8: out[i] = v; break;
        case Format::X8R8G8B8: out[i] = v | 0xFF000000; break;
        case Format::R5G6B5: out[i] = 0xFF000000 | Expand5(v >> 11) << 16 | Expand6((v >> 5) & 63) << 8 | Expand5(v & 31); break;
        case Format::X1R5G5B5:
        case Format::A1R5G5B5: {
            // A1R5G5B5 takes fully opaque or fully transparent alpha from bit 15; X1R5G5B5 is
            // opaque.
            const uint32_t a = format == Format::X1R5G5B5 || (v & 0x8000) ? 255 : 0;
            out[i] = a << 24 | Expand5((v >> 10) & 31) << 16 | Expand5((v >> 5) & 31) << 8 | Expand5(v & 31);
            break;
        }
        case Format::A4R4G4B4:
            out[i] = Expand4(v >> 12) << 24 | Expand4((v >> 8) & 15) << 16 | Expand4((v >> 4) & 15) << 8 | Expand4(v & 15);
            break;
        default: return {};
        }
    }
    return out;
}

Result<std::shared_ptr<gfx::BaseTexture>> CreateTextureFromDds(gfx::Device& device, const DdsImage& image) {
    // The levels must number faceCount * levelCount, as ReadDds stores them.
    if (image.levels.size() != size_t(image.faceCount) * image.levelCount || image.levelCount == 0)
        return Error{"the DDS image is incomplete"};
    // Six faces make a cube texture whose edge is the width, ReadDds having required square faces;
    // image face f goes to CubeFace(f).
    if (image.faceCount == 6) {
        auto cube = device.CreateCubeTexture(image.width, image.levelCount, 0, image.format);
        if (!cube.ok()) return cube.error();
        for (uint32_t f = 0; f < 6; ++f)
            for (uint32_t l = 0; l < image.levelCount; ++l)
                if (!(*cube)->Update(gfx::CubeFace(f), l, image.Level(f, l))) return Error{"the DDS level sizes do not match"};
        return std::shared_ptr<gfx::BaseTexture>(*cube);
    }
    auto texture = device.CreateTexture(image.width, image.height, image.levelCount, 0, image.format);
    if (!texture.ok()) return texture.error();
    for (uint32_t l = 0; l < image.levelCount; ++l)
        if (!(*texture)->Update(l, image.Level(0, l))) return Error{"the DDS level sizes do not match"};
    return std::shared_ptr<gfx::BaseTexture>(*texture);
}

}  // namespace orv::image
