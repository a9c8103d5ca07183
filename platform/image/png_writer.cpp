// platform/image/png_writer.cpp
#include "platform/image/png_writer.h"

#include "platform/file_io.h"

// The only compiled copy of the stb image writers.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace orv::image {
namespace {

// stb output callback. stb may call it several times per image, and each call appends its chunk to
// the vector passed as context.
void Collect(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> EncodeImage(const gfx::Image& image, EncodedFormat format) {
    std::vector<uint8_t> out;
    // stb takes int sizes and strides; larger images are not ours to write.
    constexpr uint32_t kMaxEdge = 1u << 15;
    if (image.width == 0 || image.height == 0 || image.width > kMaxEdge || image.height > kMaxEdge ||
        image.rgba.size() != size_t(image.width) * image.height * 4)
        return out;
    const int w = int(image.width), h = int(image.height);
    if (format == EncodedFormat::Png) {
        // A failed encode may have already appended bytes, so the output is cleared and the caller
        // sees only an empty result.
        if (!stbi_write_png_to_func(Collect, &out, w, h, 4, image.rgba.data(), w * 4)) out.clear();
        return out;
    }
    // BMP, TGA and JPEG are written with 3 components, so alpha is stripped into a tightly packed
    // RGB copy.
    std::vector<uint8_t> rgb;
    rgb.reserve(image.rgba.size() / 4 * 3);
    for (size_t i = 0; i < image.rgba.size(); i += 4) rgb.insert(rgb.end(), {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]});
    int ok = 0;
    switch (format) {
    case EncodedFormat::Bmp: ok = stbi_write_bmp_to_func(Collect, &out, w, h, 3, rgb.data()); break;
    case EncodedFormat::Tga: ok = stbi_write_tga_to_func(Collect, &out, w, h, 3, rgb.data()); break;
    case EncodedFormat::Jpeg: ok = stbi_write_jpg_to_func(Collect, &out, w, h, 3, rgb.data(), 90); break;
    // PNG has already returned above, so this case leaves `ok` at 0 and is never reached.
    case EncodedFormat::Png: break;
    }
    if (!ok) out.clear();
    return out;
}

Status WritePng(const std::filesystem::path& path, const gfx::Image& image) {
    const std::vector<uint8_t> png = EncodeImage(image, EncodedFormat::Png);
    // An empty encoding covers both a malformed image and an encoder failure. The message gives
    // the path and the dimensions, and no file is written.
    if (png.empty())
        return Error{path.string() + ": cannot encode a " + std::to_string(image.width) + "x" +
                     std::to_string(image.height) + " image as PNG"};
    return platform::WriteWholeFile(path, png);
}

}  // namespace orv::image
