// scene/material_library.cpp
#include "scene/material_library.h"

#include <filesystem>
#include <set>

#include "persist/block_store.h"
#include "platform/file_io.h"
#include "scene/scene_file.h"
#include "scene/texture_shader.h"

namespace orv::scene {
namespace {

void Say(platform::Prompter& prompter, const std::string& text) {
    // Every message here uses the texture list's caption, a warning icon and an OK button.
    prompter.ShowMessage(TextureList::kMessageCaption, text, platform::MessageIcon::Warning, platform::MessageButtons::Ok);
}

// The lowest empty slot of the list; 0 when it is full.
int32_t LowestEmptySlot(const MaterialList& materials) {
    // Slot 0 is never used, so the scan starts at 1; the slot found is the one CreateMaterial
    // fills, which is what lets MergeLibrary record it before creating.
    for (int32_t slot = 1; slot < kMaterialSlots; ++slot)
        if (!materials.at(slot)) return slot;
    return 0;
}

}  // namespace

std::vector<int32_t> LibraryTextures(const MaterialList& materials) {
    // The set drops duplicates and sorts, so a texture named by several stages or materials is
    // listed once.
    std::set<int32_t> ids;
    for (int32_t slot = 1; slot < kMaterialSlots; ++slot) {
        const Material* material = materials.at(slot);
        if (!material) continue;
        for (int32_t p = 0; p < material->passCount(); ++p) {
            // Passes whose fixedFunction() is null name no stage textures and are skipped.
            const TextureShader* shader = material->pass(p)->fixedFunction();
            if (!shader) continue;
            for (const TextureStage& stage : shader->stages)
                if (stage.texture >= 1 && stage.texture <= TextureList::kMaxFileId) ids.insert(stage.texture);
        }
    }
    return {ids.begin(), ids.end()};
}

std::vector<uint8_t> WriteLibrary(const MaterialList& materials, const TextureList& textures) {
    persist::BlockStore store;
    // The table holds only the textures the materials name, not the whole texture list.
    store.Put(kLibraryTexturesBlock, WriteTextureTable(textures, LibraryTextures(materials)));
    store.Put(kLibraryMaterialsBlock, materials.Serialize());
    return store.Pack();
}

Result<LibraryMerge> MergeLibrary(MaterialList& materials, TextureList& textures, std::span<const uint8_t> packed) {
    persist::BlockStore store;
    // An unpack failure returns before the lists are touched, so the scene is unchanged.
    if (const persist::LoadError error = store.Unpack(packed); error != persist::LoadError::None)
        return Error{"not a material library: " + std::string(persist::Describe(error))};
    persist::BlockStore list;
    const auto listBytes = store.Get(kLibraryMaterialsBlock);
    // A library without a material block is not an error: the list stays empty, textures still
    // merge and no materials are added.
    if (listBytes && list.Deserialize(*listBytes) != persist::LoadError::None)
        return Error{"not a material library: the material list is not a block store"};

    LibraryMerge merge;
    // Textures merge first so the remap is ready for the added materials below; library ids that
    // got no scene id go to notMerged.
    if (const auto table = store.Get(kLibraryTexturesBlock))
        merge.remap = MergeTextureTable(textures, *table, merge.notMerged);
    std::vector<int32_t> slots;
    // Records are taken in library slot order: library slots 3 and 7 go to, say, scene slots 2 and
    // 5 when those are the lowest empty ones.
    for (int32_t from = 1; from < kMaterialSlots; ++from) {
        const auto record = list.Get(kFirstMaterialRecord + from);
        if (!record) continue;
        // Counted before the slot check, so libraryMaterials is the library's total even when the
        // scene list fills up.
        ++merge.libraryMaterials;
        const int32_t slot = LowestEmptySlot(materials);
        if (slot == 0) continue;
        Material* material = materials.CreateMaterial();
        // CreateMaterial gives an empty material, which is the empty pass list Deserialize reads
        // into.
        material->Deserialize(*record);
        merge.added.emplace_back(from, slot);
        slots.push_back(slot);
    }
    // Only the slots just filled are remapped; materials already in the scene keep ids that refer
    // to the scene's own table.
    if (!merge.remap.empty()) materials.RemapTextures(merge.remap, slots);
    return merge;
}

std::string ListFullMessage(int32_t merged, int32_t total) {
    // Worked example: (3, 5) gives "The material list is full: 3 of 5 library materials were
    // merged."
    return "The material list is full: " + std::to_string(merged) + " of " + std::to_string(total) +
           " library materials were merged.";
}

bool SaveLibrary(const MaterialList& materials, const TextureList& textures, platform::Prompter& prompter) {
    auto chosen = prompter.SaveFileName("Save", kLibraryFilter, {});
    if (!chosen || chosen->empty()) return false;
    std::string path = *chosen;
    // The extension is added only when the name has none: "lib" becomes "lib.qmt", "lib.dat" stays
    // as it is.
    if (std::filesystem::path(path).extension().empty()) path += kLibraryExtension;
    if (Status written = platform::WriteWholeFile(path, WriteLibrary(materials, textures)); !written.ok()) {
        Say(prompter, path + ": the material library could not be written: " + written.error().message);
        return false;
    }
    return true;
}

bool MergeLibraryFile(MaterialList& materials, TextureList& textures, platform::Prompter& prompter) {
    auto chosen = prompter.OpenFileName("Open", kLibraryFilter, {});
    // A cancelled dialog, an empty name or a file that does not exist returns false without a
    // message.
    if (!chosen || chosen->empty() || !platform::FileExists(*chosen)) return false;
    auto bytes = platform::ReadWholeFile(*chosen);
    if (!bytes.ok()) {
        Say(prompter, *chosen + ": " + bytes.error().message);
        return false;
    }
    auto merged = MergeLibrary(materials, textures, *bytes);
    if (!merged.ok()) {
        Say(prompter, *chosen + ": " + merged.error().message);
        return false;
    }
    // The warning follows a merge that already happened; the materials and textures added are
    // kept.
    if (int32_t(merged->added.size()) < merged->libraryMaterials)
        Say(prompter, ListFullMessage(int32_t(merged->added.size()), merged->libraryMaterials));
    // Merged textures alone do not count: the result is true only when a material was added.
    return !merged->added.empty();
}

}  // namespace orv::scene
