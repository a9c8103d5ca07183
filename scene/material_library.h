// scene/material_library.h
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/prompter.h"
#include "platform/result.h"
#include "scene/material.h"
#include "scene/texture_list.h"

namespace orv::scene {

// The material library file (.qmt): a scene's materials with the textures they name.
inline constexpr std::string_view kLibraryFilter = "Material Library Files (*.qmt)|*.qmt||";
inline constexpr std::string_view kLibraryExtension = ".qmt";
inline constexpr int32_t kLibraryTexturesBlock = 0;
inline constexpr int32_t kLibraryMaterialsBlock = 1;

// The file textures (1..999) that stages 0..3 of the materials' passes name, inner passes
// included, in ascending order.
std::vector<int32_t> LibraryTextures(const MaterialList& materials);

// The packed library: block 0 the texture table of LibraryTextures, block 1 the material list.
std::vector<uint8_t> WriteLibrary(const MaterialList& materials, const TextureList& textures);

// What a merge did.
struct LibraryMerge {
    std::vector<std::pair<int32_t, int32_t>> added;  // (library slot, scene slot)
    TextureRemap remap;                              // (library texture id, scene id; 0 none)
    std::vector<int32_t> notMerged;                  // library texture ids that got no id
    int32_t libraryMaterials = 0;                    // materials the library holds
};

// Merges a packed library: its textures by file name into `textures`, its materials into the
// lowest empty slots (those that fit), and the added materials' stages remapped to the scene's
// ids. A file that does not unpack is an error "not a material library: ..." and changes nothing.
Result<LibraryMerge> MergeLibrary(MaterialList& materials, TextureList& textures, std::span<const uint8_t> packed);

// The "Save Materials" command: asks for a file ("Save", the library filter; ".qmt" added to a
// name without extension) and writes the library. Errors are shown naming the file; false when
// nothing was written.
bool SaveLibrary(const MaterialList& materials, const TextureList& textures, platform::Prompter& prompter);
// The "Merge Materials" command: asks for a file ("Open") and merges it when it exists. A full
// list says "The material list is full: %d of %d library materials were merged."; a file that
// does not unpack is reported by name. True when materials were added (the scene tree is then
// rebuilt by the caller).
bool MergeLibraryFile(MaterialList& materials, TextureList& textures, platform::Prompter& prompter);

// The message of a merge that did not fit.
std::string ListFullMessage(int32_t merged, int32_t total);

}  // namespace orv::scene
