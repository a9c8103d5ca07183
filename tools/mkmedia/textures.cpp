// tools/mkmedia/textures.cpp
#include "tools/mkmedia/textures.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gfx/types.h"
#include "platform/image/dds_writer.h"
#include "platform/image/png_writer.h"
#include "tools/mkmedia/media_file.h"

namespace orv::mkmedia {

using gfx::Image;

// `cell` is the square's edge in pixels, and a pixel is dark when its cell column plus cell row is
// odd. With cell 8, pixel (9, 0) gives 1 + 0 = 1 and is dark. Light pixels shade green with x and
// blue with y.
Image CheckerImage(uint32_t size, uint32_t cell) {
    Image image{size, size, std::vector<uint8_t>(size_t(size) * size * 4)};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const bool dark = ((x / cell) + (y / cell)) % 2 == 1;
            uint8_t* p = &image.rgba[(size_t(y) * size + x) * 4];
            p[0] = dark ? 40 : 230;
            p[1] = dark ? 60 : uint8_t(128 + x);
            p[2] = dark ? 120 : uint8_t(y * 2);
            p[3] = 255;
        }
    return image;
}

namespace {

Image Flame(uint32_t size, uint32_t frame) {
    Image image{size, size, std::vector<uint8_t>(size_t(size) * size * 4)};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // heat stays in 0..1 and is a sine wave shifted 0.9 radians per frame, so the pattern
            // moves between frames. Green then runs 0..200.
            const float heat = 0.5f + 0.5f * std::sin(float(x) * 0.7f + float(y) * 0.3f + float(frame) * 0.9f);
            uint8_t* p = &image.rgba[(size_t(y) * size + x) * 4];
            p[0] = 255;
            p[1] = uint8_t(heat * 200.0f);
            // Blue steps by 19 per frame, so frame 12 gives 228.
            p[2] = uint8_t(frame * 19);
            p[3] = 255;
        }
    return image;
}

}  // namespace

// The extension comes without a dot. Any other extension returns an empty vector, which
// WriteMediaFile rejects as a failed encoding.
std::vector<uint8_t> EncodeImage(const Image& image, const std::string& extension) {
    using orv::image::EncodedFormat;
    if (extension == "bmp") return orv::image::EncodeImage(image, EncodedFormat::Bmp);
    if (extension == "tga") return orv::image::EncodeImage(image, EncodedFormat::Tga);
    if (extension == "jpg") return orv::image::EncodeImage(image, EncodedFormat::Jpeg);
    if (extension == "png") return orv::image::EncodeImage(image, EncodedFormat::Png);
    return {};
}

bool WriteTextures(const std::filesystem::path& folder) {
    const Image checker = CheckerImage(64, 8);
    for (const char* extension : {"bmp", "jpg", "tga", "png"})
        if (!WriteMediaFile(folder / (std::string("checker.") + extension), EncodeImage(checker, extension))) return false;
    if (!WriteMediaFile(folder / "checker.dds", image::WriteDds(checker, gfx::Format::A8R8G8B8, true))) return false;
    if (!WriteMediaFile(folder / "checker_dxt1.dds", image::WriteDds(checker, gfx::Format::Dxt1, true))) return false;
    if (!WriteMediaFile(folder / "ground.png", EncodeImage(CheckerImage(32, 16), "png"))) return false;
    // The range is inclusive, so this writes 13 frames.
    for (uint32_t frame = 0; frame <= 12; ++frame) {
        char name[32];
        // %02u zero-pads the frame number, so frame 3 becomes fire03.bmp.
        std::snprintf(name, sizeof name, "fire%02u.bmp", frame);
        if (!WriteMediaFile(folder / name, EncodeImage(Flame(16, frame), "bmp"))) return false;
    }
    return true;
}

}  // namespace orv::mkmedia
