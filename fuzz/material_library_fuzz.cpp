// fuzz/material_library_fuzz.cpp
// Merges arbitrary bytes as a material library into a fresh scene's materials and textures (no
// device). Whatever merges must save to a library that merges into another fresh scene and saves
// to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/prompter.h"
#include "scene/material_library.h"

using namespace orv;
using namespace orv::scene;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

struct FreshScene {
    FreshScene() : textures(prompter) {}
    platform::ScriptedPrompter prompter;
    TextureList textures;
    MaterialList materials;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FreshScene first;
    auto merged = MergeLibrary(first.materials, first.textures, std::span<const uint8_t>(data, size));
    if (!merged.ok()) {
        Check(first.materials.count() == 0);
        return 0;
    }
    Check(int32_t(merged->added.size()) == first.materials.count());
    const std::vector<uint8_t> saved = WriteLibrary(first.materials, first.textures);
    FreshScene second;
    auto again = MergeLibrary(second.materials, second.textures, saved);
    Check(again.ok() && again->remap.empty());
    Check(WriteLibrary(second.materials, second.textures) == saved);
    return 0;
}
