// tools/mkmedia/aquarium_textures.h
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/gfx/types.h"

namespace orv::mkmedia {

// The body colour (0..255 RGB) and hue in degrees of the texture of species `index` (2..42).
std::array<uint8_t, 3> SpeciesColour(int32_t index);
float SpeciesHue(int32_t index);

// A DXT5 file of the image with its full mip chain (alpha kept in the interpolated alpha blocks).
std::vector<uint8_t> Dxt5File(const gfx::Image& image);
// An uncompressed 32-bit TGA that keeps the alpha channel.
std::vector<uint8_t> Tga32(const gfx::Image& image);

// Writes the 41 species textures (256x128: u 0-0.75 the body from the side, 0.75-1 the fins with
// alpha fading from the root), species.json with each texture's body colour, caust00..15.png,
// water.png, sand.png, bubble.tga, help1.png and help2.png into FOLDER.
bool WriteAquariumTextures(const std::filesystem::path& folder);

}  // namespace orv::mkmedia
