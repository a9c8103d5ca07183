// tools/mkmedia/textures.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/types.h"

namespace orv::mkmedia {

// A `size` x `size` checkerboard of `cell`-pixel squares: light squares shaded across, dark ones
// blue-grey.
gfx::Image CheckerImage(uint32_t size, uint32_t cell);

// Encodes the image in the format its extension names ("bmp", "tga", "png", "jpg"); empty for
// any other extension.
std::vector<uint8_t> EncodeImage(const gfx::Image& image, const std::string& extension);

// Writes the test textures into FOLDER: "checker" as .bmp, .jpg, .tga and .png, "checker.dds"
// (A8R8G8B8 with mipmaps), "checker_dxt1.dds" (DXT1 with mipmaps), "ground.png", and the
// numbered sequence "fire00.bmp" .. "fire12.bmp". Prints each file written; false after the
// first failure.
bool WriteTextures(const std::filesystem::path& folder);

}  // namespace orv::mkmedia
