// fuzz/dds_fuzz.cpp
// Reads arbitrary bytes as a DDS texture; whatever reads must decode every level and load into a
// device texture, and a failure must name the file.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/gfx/null_device.h"
#include "platform/image/dds_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto image = orv::image::ReadDds(std::span<const uint8_t>(data, size), "fuzz.dds");
    if (!image.ok()) {
        if (image.error().message.find("fuzz.dds") == std::string::npos) std::abort();
        return 0;
    }
    // Decoding a huge image is slow and says nothing new: the first level of small ones only.
    const uint64_t pixels = uint64_t(image->width) * image->height;
    for (uint32_t f = 0; f < image->faceCount && pixels <= (1u << 16); ++f)
        for (uint32_t l = 0; l < image->levelCount; ++l) {
            const uint32_t w = std::max(1u, image->width >> l), h = std::max(1u, image->height >> l);
            if (orv::image::DecodeToArgb(image->format, w, h, image->Level(f, l)).size() != size_t(w) * h) std::abort();
        }
    if (pixels <= (1u << 20)) {
        orv::gfx::NullDevice device;
        if (!orv::image::CreateTextureFromDds(device, *image).ok() && image->width <= device.Caps().maxTextureWidth &&
            image->height <= device.Caps().maxTextureHeight)
            std::abort();
    }
    return 0;
}
