// tools/mkmedia/aquarium_media.h
#pragma once

#include <filesystem>

namespace orv::mkmedia {

inline constexpr const char* kAquariumFolder = "aquarium";

// Writes FOLDER/aquarium: the fish meshes and nomouth.X, the species textures and species.json,
// the decor textures, and settings fixtures ssconf2_NAME.bin (each a settings file with the
// aquarium entry under key 3763): defaults, bright9 (a brighter preset 9), fadeon0, zeros,
// indices (fish -3, 43, 1000, 5), dim (intensity 0.05), nowater (water and bubbles off), nan
// (every float NaN) and short (a truncated aquarium block). False after the first failure.
bool WriteAquariumMedia(const std::filesystem::path& folder);

}  // namespace orv::mkmedia
