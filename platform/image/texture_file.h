// platform/image/texture_file.h
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/result.h"

namespace orv::image {

// A decoded picture: A8R8G8B8 pixels, top row first.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    // Damage the decoder worked around (a truncated or partly corrupt file), at most one line per
    // file, naming it; for the caller's log. Empty for a sound file.
    std::vector<std::string> warnings;
};

// Largest edge a texture file may have.
constexpr uint32_t kMaxPictureEdge = 8192;

// Decodes a BMP (also run-length coded), JPG (also CMYK and YCCK), TGA or PNG file, by content,
// not by name; the first level of a DDS file is decoded too. A JPEG file with recoverable damage
// decodes as far as its data goes, with a warning; only what cannot be decoded at all fails.
// Errors name `name` and the problem.
Result<Picture> DecodePicture(std::span<const uint8_t> bytes, const std::string& name);

// Pixels whose colour equals `colorKey` (alpha ignored) become transparent black.
void ApplyColorKey(Picture& picture, uint32_t colorKey);

struct TextureLoadOptions {
    std::optional<uint32_t> colorKey;  // A8R8G8B8; none: no colour is transparent
    bool mipmaps = true;               // a full chain of box-filtered levels
    // Receives the picture's warnings (Picture::warnings); none: they are dropped.
    std::function<void(const std::string&)> warn;
};

// A device texture from a texture file's bytes. DDS files keep their format and levels (a colour
// key makes them A8R8G8B8); the other formats load as A8R8G8B8.
Result<std::shared_ptr<gfx::BaseTexture>> CreateTextureFromFile(gfx::Device& device, std::span<const uint8_t> bytes,
                                                                const std::string& name,
                                                                const TextureLoadOptions& options = {});

}  // namespace orv::image
