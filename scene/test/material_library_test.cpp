// scene/test/material_library_test.cpp
#include <filesystem>

#include <gtest/gtest.h>

#include "persist/block_store.h"
#include "platform/file_io.h"
#include "platform/little_endian.h"
#include "platform/prompter.h"
#include "scene/material_library.h"
#include "scene/scene_file.h"
#include "scene/texture_shader.h"
#include "scene/vertex_shader_pass.h"

namespace orv::scene {
namespace {

// A scene's materials and textures, without a device.
struct Side {
    // The texture list is built on the prompter, and members are constructed in declaration order,
    // so `prompter` must stay declared before `textures`.
    Side() : textures(prompter) {}
    // A material whose first pass's stage 0 names `texture`.
    Material& AddMaterial(const std::string& name, int32_t texture, int32_t kind = 101) {
        // Takes the lowest free slot, so in a fresh Side the materials land in slots 1, 2, 3 in
        // the order they are added.
        Material& m = *materials.CreateMaterial();
        m.SetName(name);
        // Kind 101 builds a Texture Shader pass; for a bump kind, fixedFunction() returns the
        // pass's inner shader instead, so stage 0 is set either way.
        TextureShader* shader = m.AddPass(kind)->fixedFunction();
        shader->stages[0] = {.enabled = 1, .texture = texture};
        return m;
    }
    // Returns the id the file actually ends up on; in an empty list that is the requested id.
    int32_t Texture(const std::string& file, int32_t id) { return textures.Acquire(file, id); }

    platform::ScriptedPrompter prompter;
    TextureList textures;
    MaterialList materials;
};

// Reads the texture id of stage 0 in the first pass of the material in `slot`.
int32_t Stage0(const MaterialList& list, int32_t slot) { return list.at(slot)->pass(0)->fixedFunction()->stages[0].texture; }

TEST(MaterialLibrary, TexturesKeepTheirIdsAndColourKeysInAnEmptyScene) {
    Side source;
    ASSERT_EQ(source.Texture("wood.bmp", 3), 3);
    ASSERT_EQ(source.Texture("glass.bmp", 5), 5);
    source.textures.ReloadWithColorKey(5, 0xFF00FF00);
    source.AddMaterial("Wood", 3);
    source.AddMaterial("Glass", 5);
    // Lists the texture ids the materials refer to, here in ascending order with each id once.
    EXPECT_EQ(LibraryTextures(source.materials), (std::vector<int32_t>{3, 5}));

    Side target;
    auto merged = MergeLibrary(target.materials, target.textures, WriteLibrary(source.materials, source.textures));
    ASSERT_TRUE(merged.ok());
    // Both ids are free in the empty target, so no id has to move and the remap stays empty.
    EXPECT_TRUE(merged->remap.empty());
    // Each pair is a library slot and the target slot it went to; with an empty target they match.
    EXPECT_EQ(merged->added, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}}));
    EXPECT_EQ(target.textures.Entry(3)->fileName, "wood.bmp");
    EXPECT_EQ(target.textures.Entry(5)->colorKey, std::optional<uint32_t>(0xFF00FF00));
    EXPECT_EQ(Stage0(target.materials, 2), 5);
    EXPECT_EQ(target.materials.at(2)->name(), "Glass");
}

TEST(MaterialLibrary, TakenIdsAreRemappedInTheAddedMaterialsOnly) {
    Side source;
    source.Texture("wood.bmp", 3);
    source.Texture("glass.bmp", 5);
    source.AddMaterial("Wood", 3);
    source.AddMaterial("Glass", 5);
    Material& bump = source.AddMaterial("Bumpy", 0, 102);
    // The bump pass's inner stage 1 also names id 3, so the remap has to reach inner passes as
    // well as the top-level stage.
    static_cast<VertexShaderPass*>(bump.pass(0))->inner.stages[1] = {.enabled = 1, .texture = 3};

    // The scene holds the two files the other way round, and a material of its own on id 3.
    Side target;
    // The target has the same two files on swapped ids, so wood must move 3 to 5 and glass 5 to 3.
    target.Texture("glass.bmp", 3);
    target.Texture("wood.bmp", 5);
    target.AddMaterial("Mine", 3);
    // Taken before the merge to show that the target's own material on id 3 is not remapped.
    const auto before = target.materials.at(1)->Serialize();
    auto merged = MergeLibrary(target.materials, target.textures, WriteLibrary(source.materials, source.textures));
    ASSERT_TRUE(merged.ok());
    EXPECT_EQ(merged->remap, (TextureRemap{{3, 5}, {5, 3}}));
    EXPECT_EQ(target.materials.at(1)->Serialize(), before);
    // The added materials follow "Mine" in slots 2, 3 and 4, with their ids rewritten to the
    // target's copies of the same files.
    EXPECT_EQ(Stage0(target.materials, 2), 5);  // wood
    EXPECT_EQ(Stage0(target.materials, 3), 3);  // glass
    EXPECT_EQ(static_cast<VertexShaderPass*>(target.materials.at(4)->pass(0))->inner.stages[1].texture, 5);

    // A third file on a taken id takes a new one.
    Side other;
    // Id 3 holds a different file here, so wood cannot keep it; the test only checks that it moved
    // and still points at "wood.bmp".
    other.Texture("stone.bmp", 3);
    auto again = MergeLibrary(other.materials, other.textures, WriteLibrary(source.materials, source.textures));
    ASSERT_TRUE(again.ok());
    EXPECT_NE(Stage0(other.materials, 1), 3);
    EXPECT_EQ(other.textures.Entry(Stage0(other.materials, 1))->fileName, "wood.bmp");
}

TEST(MaterialLibrary, MergingIntoItsSourceAddsCopiesAndSaveMergeSaveIsIdentical) {
    Side source;
    source.Texture("wood.bmp", 3);
    source.AddMaterial("Wood", 3);
    source.AddMaterial("Toon", 0, 103);
    // Kept as bytes so the same library can be merged twice and compared with a later write.
    const auto library = WriteLibrary(source.materials, source.textures);

    Side empty;
    ASSERT_TRUE(MergeLibrary(empty.materials, empty.textures, library).ok());
    // Merging into an empty scene and writing again gives back the identical bytes.
    EXPECT_EQ(WriteLibrary(empty.materials, empty.textures), library);

    const auto first = source.materials.at(1)->Serialize();
    // Merging into its own source finds both files already on their ids, so the two materials are
    // appended as copies in slots 3 and 4, and slot 3 serializes byte for byte like slot 1.
    auto merged = MergeLibrary(source.materials, source.textures, library);
    ASSERT_TRUE(merged.ok());
    EXPECT_EQ(source.materials.count(), 4);
    EXPECT_EQ(source.materials.at(1)->Serialize(), first);
    EXPECT_EQ(source.materials.at(3)->Serialize(), first);
}

TEST(MaterialLibrary, EmptyLibraryAndForeignWriter) {
    Side none;
    persist::BlockStore store;
    // Even an empty library unpacks, and its material list block (block 1) is four zero bytes.
    ASSERT_EQ(store.Unpack(WriteLibrary(none.materials, none.textures)), persist::LoadError::None);
    EXPECT_EQ(std::vector<uint8_t>(store.Get(1)->begin(), store.Get(1)->end()), (std::vector<uint8_t>{0, 0, 0, 0}));

    // Written from the tables by hand: texture 7 "rock.bmp", material 4 "Rock" with one Texture
    // Shader pass on it.
    persist::BlockStore table, list, material, library;
    // The texture table holds the highest id in block 0 and texture id N in block 100+N, so
    // "rock.bmp" on id 7 goes in block 107; the name is written at byte 0 and again at byte 255.
    std::vector<uint8_t> highest(4), record(520, 0);
    platform::StoreI32(highest.data(), 7);
    table.Put(0, highest);
    const std::string path = "rock.bmp";
    std::copy(path.begin(), path.end(), record.begin());
    std::copy(path.begin(), path.end(), record.begin() + 255);
    table.Put(107, record);
    // A material record holds its 20-byte name in block 0, pass 0 in block 100 and that pass's
    // kind in block 101; the list keeps slot S in block 100+S, so slot 4 is block 104.
    std::vector<uint8_t> name(20, 0), kind(4);
    std::copy_n("Rock", 4, name.begin());
    platform::StoreI32(kind.data(), 101);
    TextureShader pass;
    pass.stages[0] = {.enabled = 1, .texture = 7};
    material.Put(0, name);
    material.Put(100, pass.Serialize());
    material.Put(101, kind);
    list.Put(104, material.Serialize());
    library.Put(0, table.Serialize());
    library.Put(1, list.Serialize());
    Side target;
    auto merged = MergeLibrary(target.materials, target.textures, library.Pack());
    ASSERT_TRUE(merged.ok());
    // The library's slot 4 goes to the target's lowest free slot, 1.
    EXPECT_EQ(merged->added, (std::vector<std::pair<int32_t, int32_t>>{{4, 1}}));
    EXPECT_EQ(target.materials.at(1)->name(), "Rock");
    // Looks up the file through whatever id stage 0 was given, since the merge may renumber it.
    EXPECT_EQ(target.textures.Entry(Stage0(target.materials, 1))->fileName, "rock.bmp");
}

TEST(MaterialLibrary, FullListBadFilesAndFailedWrites) {
    // The process id in the folder name keeps concurrent runs from sharing files.
    const auto folder = std::filesystem::temp_directory_path() / ("orv_library_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Side source;
    for (int i = 0; i < 3; ++i) source.AddMaterial("M" + std::to_string(i), 0);
    const std::string file = (folder / "three").string();
    // The queued answer is taken as the file name when SaveLibrary asks; the saved file gets
    // ".qmt" added, as the next check shows.
    source.prompter.Answer(file);
    ASSERT_TRUE(SaveLibrary(source.materials, source.textures, source.prompter));
    ASSERT_TRUE(platform::FileExists(file + ".qmt"));

    Side target;
    // Slots run from 1 to kMaterialSlots - 1, so creating kMaterialSlots - 2 materials leaves
    // exactly one free slot, the last one.
    for (int i = 0; i < kMaterialSlots - 2; ++i) target.materials.CreateMaterial();
    target.prompter.Answer(file + ".qmt");
    // A merge that fits only part of the library still reports success, adds what fits in library
    // order and then posts the list-full message.
    EXPECT_TRUE(MergeLibraryFile(target.materials, target.textures, target.prompter));
    EXPECT_EQ(target.materials.count(), kMaterialSlots - 1);
    EXPECT_EQ(target.materials.at(kMaterialSlots - 1)->name(), "M0");
    // Prompter log entries read as kind, title and text joined by '|'.
    EXPECT_EQ(target.prompter.Log().back(), "message|Message|" + ListFullMessage(1, 3));

    // A file that does not unpack changes nothing and is reported by name.
    const std::string junk = (folder / "junk.qmt").string();
    // Three bytes cannot unpack as a block store, so this file is rejected before anything is
    // merged.
    ASSERT_TRUE(platform::WriteWholeFile(junk, std::vector<uint8_t>{1, 2, 3}).ok());
    Side clean;
    clean.prompter.Answer(junk);
    EXPECT_FALSE(MergeLibraryFile(clean.materials, clean.textures, clean.prompter));
    EXPECT_EQ(clean.materials.count(), 0);
    ASSERT_FALSE(clean.prompter.Log().empty());
    // Searched for rather than matched exactly, so only the path and reason have to appear in the
    // message.
    EXPECT_NE(clean.prompter.Log().back().find(junk + ": not a material library"), std::string::npos);

    // A write that fails is reported by name.
    source.prompter.Answer((folder / "missing" / "x.qmt").string());
    // The "missing" folder is never created, so writing into it fails and the failure message
    // names the file.
    EXPECT_FALSE(SaveLibrary(source.materials, source.textures, source.prompter));
    EXPECT_NE(source.prompter.Log().back().find("x.qmt"), std::string::npos);
    // Only reached when every ASSERT above has passed; an early failure leaves the folder behind.
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orv::scene
