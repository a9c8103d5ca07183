// fuzz/texture_file_fuzz.cpp
// Reads arbitrary bytes as a texture file (BMP, JPG, TGA, PNG or DDS): a decoded picture must
// hold every pixel it claims, a failure and a warning must name the file, and small pictures load
// into a device texture with and without a colour key.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/gfx/null_device.h"
#include "platform/image/texture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    auto picture = orv::image::DecodePicture(bytes, "fuzz.tex");
    if (!picture.ok()) {
        if (picture.error().message.find("fuzz.tex") == std::string::npos) std::abort();
        return 0;
    }
    if (picture->argb.size() != size_t(picture->width) * picture->height) std::abort();
    if (picture->warnings.size() > 1) std::abort();  // one line per file at most
    for (const auto& warning : picture->warnings)
        if (warning.find("fuzz.tex") == std::string::npos) std::abort();
    if (size_t(picture->width) * picture->height <= (1u << 16)) {
        orv::gfx::NullDevice device;
        orv::image::TextureLoadOptions keyed;
        keyed.colorKey = 0xFF000000u;
        (void)orv::image::CreateTextureFromFile(device, bytes, "fuzz.tex");
        (void)orv::image::CreateTextureFromFile(device, bytes, "fuzz.tex", keyed);
    }
    return 0;
}
