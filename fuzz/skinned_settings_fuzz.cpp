// fuzz/skinned_settings_fuzz.cpp
// Loads arbitrary bytes as the settings record of a skinned mesh object: a record it takes saves
// a record that loads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "scene/skinned_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::scene::SkinnedMeshObject object;
    if (!object.LoadSettings(std::span<const uint8_t>(data, size))) return 0;
    const std::vector<uint8_t> saved = object.SaveSettings();
    orv::scene::SkinnedMeshObject again;
    if (!again.LoadSettings(saved) || again.SaveSettings() != saved) std::abort();
    return 0;
}
