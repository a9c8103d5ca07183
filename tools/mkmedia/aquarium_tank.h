// tools/mkmedia/aquarium_tank.h
#pragma once

#include <filesystem>

namespace orv::mkmedia {

// Writes FOLDER/tank.x2 (the models and textures it uses beside it) and FOLDER/aquarium.p3 (saver
// identifier 1763, the tank as its one scene): objects for the aquarium's 16 marked material names
// (glass, reef, back water farthest with wrap origin X 69, caustic layers, bubbles, fog carrier,
// help panels), equal cameras in slots 0 and 1 seeing the whole tank, light 1, and the aquarium
// object with the tank's corner at its origin. False after the first failure.
bool WriteAquariumTank(const std::filesystem::path& folder);

}  // namespace orv::mkmedia
