// tools/mkmedia/effects_media.h
#pragma once

#include <filesystem>

namespace orv::mkmedia {

// Writes the effects media into FOLDER: "spark.tga" (a soft white dot whose alpha falls to the
// rim), "flare.png" (a glow with four rays) and "effects.x2", a scene with an orange particle
// column at the origin seen from (0, 5, -20) and a lens flare above it, both drawn with those
// textures. Prints each file written; false after the first failure.
bool WriteEffectsMedia(const std::filesystem::path& folder);

}  // namespace orv::mkmedia
