// tools/mkmedia/fish_models.h
#pragma once

#include <filesystem>
#include <string>

#include "platform/xfile/document.h"

namespace orv::mkmedia {

// The shape of one generated fish: proportions of the body and fins, whether it has pelvic fins
// and a mouth, and whether the file is written binary.
struct FishProfile {
    std::string file;
    float height = 70, thickness = 24;  // body, at its middle
    float dorsal = 25, anal = 15, tail = 35, pectoral = 18;
    bool pelvic = true, mouth = true, binary = false;
};

// A fish about 200 units long, Z up, nose toward -X, origin mid-body: "fish" holds "spine"
// (RotX 90 degrees) with the segment chain "b1" (head) .. "b5" and their fin, mouth and eye frames,
// and the meshes "_body" (skinned to 19 bones), "_pr", "_pl" (3 each) and, with pelvic fins,
// "_pbr", "_pbl" (2 each). Right parts on +Y, left on -Y.
xfile::Document FishModel(const FishProfile& profile);

// Writes the eleven fish meshes of the species table and nomouth.X into FOLDER.
bool WriteFishModels(const std::filesystem::path& folder);

}  // namespace orv::mkmedia
