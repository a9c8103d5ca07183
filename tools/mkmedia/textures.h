// tools/mkmedia/textures.h
#pragma once

#include <filesystem>

namespace orv::mkmedia {

// Writes the test textures into FOLDER: "checker" as .bmp, .jpg, .tga and .png, "checker.dds"
// (A8R8G8B8 with mipmaps), "checker_dxt1.dds" (DXT1 with mipmaps), "ground.png", and the
// numbered sequence "fire00.bmp" .. "fire12.bmp". Prints each file written; false after the
// first failure.
bool WriteTextures(const std::filesystem::path& folder);

}  // namespace orv::mkmedia
