// tools/mkmedia/textures.cpp
#include "tools/mkmedia/textures.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gfx/types.h"
#include "platform/image/dds_writer.h"
#include "tools/mkmedia/media_file.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace orv::mkmedia {

using gfx::Image;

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
            const float heat = 0.5f + 0.5f * std::sin(float(x) * 0.7f + float(y) * 0.3f + float(frame) * 0.9f);
            uint8_t* p = &image.rgba[(size_t(y) * size + x) * 4];
            p[0] = 255;
            p[1] = uint8_t(heat * 200.0f);
            p[2] = uint8_t(frame * 19);
            p[3] = 255;
        }
    return image;
}

void Collect(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> EncodeImage(const Image& image, const std::string& extension) {
    std::vector<uint8_t> out;
    const int w = int(image.width), h = int(image.height);
    // BMP, JPG and TGA without alpha: three channels.
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < image.rgba.size(); i += 4) rgb.insert(rgb.end(), {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]});
    if (extension == "bmp") stbi_write_bmp_to_func(Collect, &out, w, h, 3, rgb.data());
    if (extension == "tga") stbi_write_tga_to_func(Collect, &out, w, h, 3, rgb.data());
    if (extension == "jpg") stbi_write_jpg_to_func(Collect, &out, w, h, 3, rgb.data(), 90);
    if (extension == "png") stbi_write_png_to_func(Collect, &out, w, h, 4, image.rgba.data(), w * 4);
    return out;
}

bool WriteTextures(const std::filesystem::path& folder) {
    const Image checker = CheckerImage(64, 8);
    for (const char* extension : {"bmp", "jpg", "tga", "png"})
        if (!WriteMediaFile(folder / (std::string("checker.") + extension), EncodeImage(checker, extension))) return false;
    if (!WriteMediaFile(folder / "checker.dds", image::WriteDds(checker, gfx::Format::A8R8G8B8, true))) return false;
    if (!WriteMediaFile(folder / "checker_dxt1.dds", image::WriteDds(checker, gfx::Format::Dxt1, true))) return false;
    if (!WriteMediaFile(folder / "ground.png", EncodeImage(CheckerImage(32, 16), "png"))) return false;
    for (uint32_t frame = 0; frame <= 12; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "fire%02u.bmp", frame);
        if (!WriteMediaFile(folder / name, EncodeImage(Flame(16, frame), "bmp"))) return false;
    }
    return true;
}

}  // namespace orv::mkmedia
