// tools/mkmedia/effect_textures.h
#pragma once

#include <filesystem>

namespace orv::mkmedia {

// Writes the textures of the shader effects into FOLDER/Textures: the toon ramp "64shade.bmp"
// (64 x 1: 96 for texels 0..21, 176 to 42, 255 to 63), the toon edge "edgeimage.dds" (32 x 32,
// three mip levels, black below u = 0.25 and white above), the normal maps "flatnormal.bmp" and
// "halvesnormal.bmp" (the left half leaning 45 degrees to +u, the right half to -u) and
// "furnoise.tga" (white with alpha noise). Prints each file written; false after a failure.
bool WriteEffectTextures(const std::filesystem::path& folder);

}  // namespace orv::mkmedia
