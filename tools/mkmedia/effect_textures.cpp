// tools/mkmedia/effect_textures.cpp
#include "tools/mkmedia/effect_textures.h"

#include <cmath>
#include <vector>

#include "platform/image/dds_writer.h"
#include "tools/mkmedia/media_file.h"
#include "tools/mkmedia/textures.h"

namespace orv::mkmedia {
namespace {

// Returns a width x height image with every byte 255, so each texel starts opaque white. The
// size_t cast keeps width * height * 4 from wrapping in 32 bits.
gfx::Image Filled(uint32_t width, uint32_t height) {
    gfx::Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(size_t(width) * height * 4, 255);
    return image;
}

// Texel (x, y) begins at byte (y * width + x) * 4 in RGBA order. Nothing checks the coordinates,
// so callers keep x below width and y below height.
void Put(gfx::Image& image, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}

// A normal as a texel: each component from -1..1 to 0..255.
uint8_t Packed(float component) { return uint8_t(std::lround((component * 0.5f + 0.5f) * 255.0f)); }

}  // namespace

bool WriteEffectTextures(const std::filesystem::path& folder) {
    const auto textures = folder / "Textures";
    std::error_code error;
    std::filesystem::create_directories(textures, error);

    gfx::Image shade = Filled(64, 1);
    for (uint32_t x = 0; x < 64; ++x) {
        // Splits the 64 texels into three bands: 0..21 (22 texels) at 96, 22..42 at 176 and 43..63
        // at 255.
        const uint8_t level = x <= 21 ? 96 : x <= 42 ? 176 : 255;
        Put(shade, x, 0, level, level, level);
    }
    if (!WriteMediaFile(textures / "64shade.bmp", EncodeImage(shade, "bmp"))) return false;

    std::vector<std::vector<uint8_t>> levels;
    // Sizes 32, 16 and 8 give three mip levels, largest first; halving 8 gives 4, which ends the
    // loop. Each level blackens its left quarter in RGB only, so alpha stays 255 (for size 32, x
    // 0..7).
    for (uint32_t size = 32; size >= 8; size /= 2) {
        std::vector<uint8_t> level(size_t(size) * size * 4, 255);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size / 4; ++x)
                for (int c = 0; c < 3; ++c) level[(size_t(y) * size + x) * 4 + c] = 0;
        levels.push_back(std::move(level));
    }
    if (!WriteMediaFile(textures / "edgeimage.dds", image::WriteDds(gfx::Format::A8R8G8B8, 32, 32, levels))) return false;

    // (±sqrt(0.5), 0, sqrt(0.5)) is a unit normal tilted 45 degrees. It packs to (218, 128, 218)
    // on the left and (37, 128, 218) on the right.
    const float lean = std::sqrt(0.5f);
    gfx::Image flat = Filled(64, 64), halves = Filled(64, 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            // The straight-up normal (0, 0, 1) packs to (128, 128, 255).
            Put(flat, x, y, Packed(0), Packed(0), Packed(1));
            const float u = x < 32 ? lean : -lean;
            Put(halves, x, y, Packed(u), Packed(0), Packed(lean));
        }
    if (!WriteMediaFile(textures / "flatnormal.bmp", EncodeImage(flat, "bmp"))) return false;
    if (!WriteMediaFile(textures / "halvesnormal.bmp", EncodeImage(halves, "bmp"))) return false;

    gfx::Image fur = Filled(64, 64);
    // A fixed seed makes the noise the same on every run. Each step of the linear congruential
    // update feeds bits 16..23 into one texel's alpha.
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            seed = seed * 214013u + 2531011u;
            Put(fur, x, y, 255, 255, 255, uint8_t((seed >> 16) & 0xFF));
        }
    return WriteMediaFile(textures / "furnoise.tga", EncodeImage(fur, "tga"));
}

}  // namespace orv::mkmedia
