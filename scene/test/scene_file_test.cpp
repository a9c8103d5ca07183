// scene/test/scene_file_test.cpp
#include "scene/scene_file.h"

#include <cmath>
#include <filesystem>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "persist/media_lookup.h"
#include "platform/little_endian.h"
#include "scene/model_mesh.h"
#include "scene/test/media_fixture.h"
#include "scene/texture_shader.h"

namespace orv::scene {
namespace {

using Bytes = std::vector<uint8_t>;
using persist::BlockStore;

// A failed read returns an empty vector instead of failing the test, so byte comparisons below
// treat an unreadable file like an empty one.
Bytes ReadAll(const std::string& path) {
    auto bytes = platform::ReadWholeFile(path);
    return bytes.ok() ? *bytes : Bytes{};
}

// Records a non-fatal failure when the packed bytes do not unpack, but still returns the store, so
// the test goes on with whatever blocks it holds.
BlockStore Unpacked(const Bytes& packed) {
    BlockStore store;
    EXPECT_EQ(store.Unpack(packed), persist::LoadError::None);
    return store;
}

// Returns an empty vector both when the block is absent and when it is stored empty, so callers
// cannot tell those two cases apart.
Bytes Block(const BlockStore& store, int32_t id) {
    const auto b = store.Get(id);
    return b ? Bytes(b->begin(), b->end()) : Bytes{};
}

// Builds a serialized store that is not packed. It is used as the content of nested blocks, and in
// the "not packed" case as a whole file that LoadScene must refuse.
Bytes Plain(std::initializer_list<std::pair<int32_t, Bytes>> blocks) {
    BlockStore store;
    for (const auto& [id, bytes] : blocks) store.Put(id, bytes);
    return store.Serialize();
}

// Members are built in declaration order: prompter_ first, then resources_, which takes it, then
// scene_, which takes both. Any extra Scene a test builds shares the same texture list and
// prompter log.
class SceneFileTest : public ::testing::Test {
protected:
    // Every test starts from a reset scene, the same state the header test checks byte by byte.
    SceneFileTest() { scene_.Reset(); }

    std::string PathOf(const std::string& name) const { return (media_ / name).string(); }
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the path is returned and read back.
    std::string WriteFile(const std::string& name, const Bytes& bytes) {
        std::ofstream(media_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             std::streamsize(bytes.size()));
        return PathOf(name);
    }
    // The packed store of a reset scene with `edit` applied to its blocks, written as `name`.
    std::string EditedFile(const std::string& name, const std::function<void(BlockStore&)>& edit) {
        // Starts from its own freshly reset scene rather than scene_, so the edited file does not
        // depend on what a test has already changed in scene_.
        Scene reset(resources_, prompter_);
        reset.Reset();
        // Unpacking the scene's packed bytes exposes the blocks to `edit`. Pack then re-wraps
        // them, so LoadScene sees a well-formed container.
        BlockStore store = Unpacked(WriteSceneStore(reset));
        edit(store);
        return WriteFile(name, store.Pack());
    }

    test::MediaFolder media_;
    platform::ScriptedPrompter prompter_;
    DeviceResources resources_{prompter_};
    Scene scene_{resources_, prompter_};
};

TEST_F(SceneFileTest, AResetSceneHasTheBlocksAndHeaderOfTheFile) {
    const BlockStore store = Unpacked(WriteSceneStore(scene_));
    // The expected ids are not in ascending order, so this checks the order Ids reports as well as
    // which blocks exist.
    EXPECT_EQ(store.Ids(), (std::vector<int32_t>{0, 1, 10, 11, 12, 13, 14, 102, 101, 1900, 20}));
    const Bytes header = Block(store, kHeaderBlock);
    // Stops the test here, so the fixed offsets up to 48 are never read from a shorter block.
    ASSERT_EQ(header.size(), 140u);
    EXPECT_EQ(platform::LoadU32(&header[0]), 0x22000000u);
    EXPECT_EQ(platform::LoadU32(&header[4]), 0x00888888u);
    EXPECT_EQ(platform::LoadU32(&header[8]), 0xFF000000u);
    EXPECT_EQ(platform::LoadF32(&header[20]), 150.0f);
    EXPECT_EQ(platform::LoadF32(&header[24]), 0.0f);   // time
    EXPECT_EQ(platform::LoadF32(&header[28]), -1.0f);  // lastAppTime
    EXPECT_EQ(platform::LoadF32(&header[32]), 30.0f);
    EXPECT_EQ(platform::LoadF32(&header[36]), 6.0f);
    EXPECT_EQ(platform::LoadF32(&header[40]), 1.0f);
    EXPECT_EQ(platform::LoadI32(&header[44]), 3);
    // Read as three little-endian 32-bit words, these bytes are 0, 1 and 512.
    EXPECT_EQ(Block(store, kRenderTargetBlock), (Bytes{0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0}));
    // The texture table is itself a serialized store whose only block, 0, holds four zero bytes;
    // the media path list is an empty serialized store.
    EXPECT_EQ(Block(store, kTextureTableBlock), Plain({{0, Bytes{0, 0, 0, 0}}}));
    EXPECT_EQ(Block(store, kMediaPathsBlock), Plain({}));
}

TEST_F(SceneFileTest, SaveLoadSaveIsByteIdentical) {
    test::WriteSolidBmp(media_ / "wood.bmp", 0xFF804020);
    std::ofstream(media_ / "quad.x") << test::QuadX("wood.bmp");
    scene_.SetColor(1, 0x80102030);
    scene_.SetColor(3, 0xFF405060);
    scene_.SetApplyFog(true);
    scene_.SetFog(5, 90);
    scene_.SetRenderToTexture(true);
    scene_.SetRenderSize(128);
    scene_.SetRenderInterval(7);
    scene_.SetMotionBlur(true);
    scene_.SetKeysPerSecond(12);
    scene_.clock().SetTime(2.5);
    scene_.fogEndTrack().SetKey(4, glm::vec4(80, 0, 0, 0));
    scene_.cameraTrack().Paint(3, 1);
    // Slot 0 already holds the reset scene's default camera, so the new camera gets slot 1.
    ASSERT_EQ(scene_.AddCamera(), 1);
    ASSERT_EQ(scene_.AddLight(gfx::LightType::Point), 0);
    // The object is asked for slot 4 and must land there; the loaded scene is checked at the same
    // slot.
    ASSERT_EQ(scene_.AddMeshObject(PathOf("quad.x"), 4), 4);
    Material* material = scene_.materials().CreateMaterial();
    ASSERT_NE(material->AddPass(int32_t(PassKind::Texture)), nullptr);

    const std::string first = PathOf("first.x2"), second = PathOf("second.x2");
    // A successful save renames the scene to the file name and records the full path.
    ASSERT_TRUE(SaveScene(scene_, first).ok());
    EXPECT_EQ(scene_.name(), "first.x2");
    EXPECT_EQ(scene_.path(), first);
    const double time = scene_.clock().time;

    Scene loaded(resources_, prompter_);
    loaded.Reset();
    // The streamed message calls LoadScene a second time only when the first call failed, to
    // report its error text.
    ASSERT_TRUE(LoadScene(loaded, first).ok()) << LoadScene(loaded, first).error().message;
    EXPECT_EQ(loaded.name(), "first.x2");
    EXPECT_EQ(math::PackColor(loaded.sceneColor()), 0x80102030u);
    EXPECT_EQ(math::PackColor(loaded.fogColor()), 0xFF405060u);
    EXPECT_TRUE(loaded.applyFog());
    EXPECT_EQ(loaded.fogBegin(), 5.0f);
    EXPECT_TRUE(loaded.renderToTexture());
    EXPECT_EQ(loaded.renderSize(), 128);
    EXPECT_EQ(loaded.renderInterval(), 7);
    EXPECT_TRUE(loaded.motionBlur());
    EXPECT_EQ(loaded.keysPerSecond(), 12.0);
    EXPECT_EQ(loaded.clock().time, 2.5);
    EXPECT_EQ(loaded.cameraTrack().SlotAt(3), 1);
    ASSERT_NE(loaded.camera(1), nullptr);
    EXPECT_EQ(loaded.camera(0)->name(), "Default Cam");
    ASSERT_NE(loaded.object(4), nullptr);
    EXPECT_EQ(loaded.object(4)->CountFrames(), scene_.object(4)->CountFrames());
    EXPECT_NE(loaded.light(0), nullptr);
    EXPECT_NE(loaded.materials().at(1), nullptr);

    // Saving the loaded scene must reproduce the first file exactly, so every value the loader
    // reads has to be written back unchanged.
    ASSERT_TRUE(SaveScene(loaded, second).ok());
    EXPECT_EQ(ReadAll(first), ReadAll(second));
    EXPECT_EQ(scene_.clock().time, time);  // saving moves no clock

    // The model and its texture are listed once each, under 2 and 4.
    const BlockStore paths = Unpacked(ReadAll(second));
    // The media-paths block holds a nested serialized store, one block per listed file.
    BlockStore list;
    ASSERT_EQ(list.Deserialize(Block(paths, kMediaPathsBlock)), persist::LoadError::None);
    EXPECT_EQ(list.Ids(), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(Block(list, 2).back(), 0);
}

TEST_F(SceneFileTest, AModelsSideFilesAreListedAndItsEmbeddedImagesAreNot) {
    // The OBJ names a material library through mtllib, so both files belong to the model.
    std::ofstream(media_ / "tri.obj") << "mtllib tri.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nusemtl A\nf 1 2 3\n";
    std::ofstream(media_ / "tri.mtl") << "newmtl A\nKd 1 0 0\n";
    std::filesystem::copy_file(std::filesystem::path(ORV_MEDIA_DIR) / "quad_redblue.gltf", media_ / "quad.gltf");
    ASSERT_GE(scene_.AddMeshObject(PathOf("tri.obj")), 0);
    ASSERT_GE(scene_.AddMeshObject(PathOf("quad.gltf")), 0);
    ASSERT_TRUE(SaveScene(scene_, PathOf("models.x2")).ok());
    BlockStore list;
    ASSERT_EQ(list.Deserialize(Block(Unpacked(ReadAll(PathOf("models.x2"))), kMediaPathsBlock)), persist::LoadError::None);
    std::vector<std::string> names;
    for (int32_t id : list.Ids()) names.emplace_back(persist::FileNamePart(reinterpret_cast<const char*>(Block(list, id).data())));
    // The OBJ brings its .mtl along, but nothing is listed for images embedded inside the glTF.
    EXPECT_EQ(names, (std::vector<std::string>{"tri.obj", "tri.mtl", "quad.gltf"}));
}

TEST_F(SceneFileTest, ObjectsInTheirSlotsFindWindowsPathsAndTexturesMove) {
    test::WriteSolidBmp(media_ / "wood.bmp", 0xFF804020);
    std::ofstream(media_ / "box.x") << test::QuadX("");
    // Slot 5 of the texture manager already holds another image when the table is read.
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"}) {
        test::WriteSolidBmp(media_ / name, 0xFF000000);
        // These five images are acquired so that texture 5 is already taken when the file's table
        // is read.
        resources_.textures().Acquire(PathOf(name));
    }
    const std::string path = EditedFile("slots.x2", [&](BlockStore& store) {
        Frame object;
        object.SetSourcePath("C:\\Work\\Objects\\BOX.X");
        const Bytes record = SaveObjectRecord(object, {});
        store.Put(kFirstObjectBlock + 3, record);
        store.Put(kFirstObjectBlock + 7, record);
        Bytes texture(kTextureRecordSize, 0);
        // The record is zero-filled, so the name copied at offset 0 and the path copied at offset
        // 255 each end in a zero byte without an explicit terminator.
        std::memcpy(&texture[0], "wood", 4);
        const std::string image = "D:\\Old\\WOOD.BMP";
        std::memcpy(&texture[255], image.data(), image.size());
        store.Put(kTextureTableBlock, Plain({{0, Bytes{5, 0, 0, 0}}, {105, texture}}));
        MaterialList materials;
        TextureStage& stage = materials.CreateMaterial()->AddPass(int32_t(PassKind::Texture))->fixedFunction()->stages[0];
        stage.enabled = 1;
        stage.texture = 5;
        // The material's first stage names texture 5, the slot the table claims and the one
        // already in use.
        store.Put(kMaterialsBlock, materials.Serialize());
    });
    ASSERT_TRUE(LoadScene(scene_, path).ok());
    for (int32_t i = 0; i < kObjectSlots; ++i) EXPECT_EQ(scene_.object(i) != nullptr, i == 3 || i == 7) << i;
    // More than one frame shows the model was found as box.x beside the scene, despite the Windows
    // folder and upper case.
    EXPECT_GT(scene_.object(3)->CountFrames(), 1);  // the model was found beside the scene
    const int32_t moved = scene_.materials().at(1)->pass(0)->fixedFunction()->stages[0].texture;
    // Texture 5 was taken, so the image loads at 6 and the stage is rewritten to follow it.
    EXPECT_EQ(moved, 6);
    ASSERT_NE(resources_.textures().Entry(moved), nullptr);
    EXPECT_EQ(resources_.textures().Entry(moved)->fileName, "WOOD.BMP");
}

// Each case must fail with a message that contains the path, and must leave the scene as it was:
// camera 1 still present and the reset name kept.
TEST_F(SceneFileTest, BadFilesAreRefusedNamingTheFileAndTheSceneStays) {
    ASSERT_EQ(scene_.AddCamera(), 1);
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing", PathOf("none.x2")},
        {"not packed", WriteFile("plain.x2", Plain({{0, Bytes(140)}}))},
        {"no header", EditedFile("noheader.x2", [](BlockStore& s) { s.Put(kHeaderBlock, {}); })},
        {"short header", EditedFile("short.x2", [](BlockStore& s) { s.Put(kHeaderBlock, Bytes(139)); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Status status = LoadScene(scene_, c.path);
        ASSERT_FALSE(status.ok());
        EXPECT_NE(status.error().message.find(c.path), std::string::npos) << status.error().message;
        EXPECT_NE(scene_.camera(1), nullptr);
        EXPECT_EQ(scene_.name(), "Untitled Scene");
    }
}

TEST_F(SceneFileTest, StoredValuesOutOfRangeFallBack) {
    const std::string path = EditedFile("range.x2", [](BlockStore& s) {
        Bytes header = Block(s, kHeaderBlock);
        // Header offsets as the trailing comments name them; each value is outside its range or
        // not a number.
        platform::StoreI32(&header[52], 25);           // activeCamera
        platform::StoreF32(&header[36], 1000.0f);      // keysPerSecond
        platform::StoreF32(&header[24], std::nanf(""));  // time
        s.Put(kHeaderBlock, header);
        s.Put(kRenderTargetBlock, Bytes{1, 0, 0, 0, 99, 0, 0, 0, 100, 0, 0, 0});
        // An older-format material list, zero except for the name "Old" at offset 44.
        Bytes older(44 + 499 * 40, 0);
        std::memcpy(&older[44], "Old", 3);
        s.Put(kOlderMaterialsBlock, Plain({{0, older}}));
        MaterialList materials;
        materials.CreateMaterial();
        materials.CreateMaterial()->SetName("New");
        s.Put(kMaterialsBlock, materials.Serialize());
    });
    // A file with out-of-range values still loads; each value falls back instead of the load being
    // refused.
    ASSERT_TRUE(LoadScene(scene_, path).ok());
    EXPECT_EQ(scene_.activeCamera(), 0);
    EXPECT_EQ(scene_.keysPerSecond(), 100.0);
    EXPECT_EQ(scene_.clock().time, 0.0);
    EXPECT_EQ(scene_.renderSize(), 512);
    EXPECT_EQ(scene_.renderInterval(), 50);
    // The older material list is applied after the current one.
    ASSERT_NE(scene_.materials().at(1), nullptr);
    // The older list replaces the current one, so material 1 is "Old" and the current list's
    // second material, "New", is gone.
    EXPECT_EQ(scene_.materials().at(1)->name(), "Old");
    EXPECT_EQ(scene_.materials().at(2), nullptr);
}

TEST_F(SceneFileTest, SavingReplacesLongerFilesAndReportsFailedWrites) {
    // Saving over a 100000-byte file must leave a file that still loads, so the new bytes cannot
    // be followed by leftovers of the old ones.
    const std::string path = WriteFile("long.x2", Bytes(100000, 0x5a));
    ASSERT_TRUE(SaveScene(scene_, path).ok());
    Scene loaded(resources_, prompter_);
    EXPECT_TRUE(LoadScene(loaded, path).ok());

    const Status failed = SaveScene(scene_, PathOf("no/such/folder/x.x2"));
    EXPECT_FALSE(failed.ok());
    // The failed save keeps the name and path from the last successful save.
    EXPECT_EQ(scene_.name(), "long.x2");
    EXPECT_EQ(scene_.path(), path);
}

// Builds an older-format object record of 680 zero bytes: position floats at 640, direction z at
// 660, up y at 668, a step at 676, then the model path with a zero terminator. It is wrapped in a
// serialized store under id 0.
Bytes OldObject(const Vec3& position, float step, const std::string& model) {
    Bytes record(680, 0);
    for (int i = 0; i < 3; ++i) platform::StoreF32(&record[640 + 4 * size_t(i)], position[i]);
    platform::StoreF32(&record[652 + 8], 1.0f);  // direction +z
    platform::StoreF32(&record[664 + 4], 1.0f);  // up +y
    platform::StoreF32(&record[676], step);
    record.insert(record.end(), model.begin(), model.end());
    record.push_back(0);
    return Plain({{0, record}});
}

TEST_F(SceneFileTest, OlderScenesImportAtATenth) {
    std::ofstream(media_ / "quad.x") << test::QuadX("");
    const std::string model = PathOf("quad.x");
    // The records are put under ids 9, 4 and 6; the checks show slots 0, 1 and 2 take them in that
    // order.
    const std::string path = WriteFile("old.vsn", Plain({{0, Plain({{9, OldObject({10, 20, 30}, 1.5f, model)},
                                                                    {4, OldObject({0, 0, 0}, -0.5f, model)},
                                                                    {6, OldObject({0, 0, 0}, 0.0f, model)}})}}));
    // ImportOldScene returns 1 on success and 0 on failure.
    ASSERT_EQ(ImportOldScene(scene_, path), 1);
    ASSERT_NE(scene_.object(2), nullptr);
    // Positions come in at a tenth: (10, 20, 30) becomes (1, 2, 3).
    EXPECT_NEAR(scene_.object(0)->position().y, 2.0f, 1e-5f);
    EXPECT_NEAR(scene_.object(0)->position().z, 3.0f, 1e-5f);
    // A step of 1.5 gives 0.1·1.02², a step of -0.5 gives 0.1·0.98, and a step of 0 leaves 0.1.
    EXPECT_NEAR(scene_.object(0)->scale().x, 0.1f * 1.02f * 1.02f, 1e-6f);
    EXPECT_NEAR(scene_.object(1)->scale().x, 0.1f * 0.98f, 1e-6f);
    EXPECT_NEAR(scene_.object(2)->scale().x, 0.1f, 1e-6f);

    EXPECT_EQ(ImportOldScene(scene_, PathOf("none.vsn")), 0);
    // Each failed import shows one message through the prompter, and the log holds exactly those
    // two.
    EXPECT_EQ(ImportOldScene(scene_, WriteFile("bad.vsn", Bytes{0x44, 0x40, 0x5F, 0, 0, 0, 0})), 0);
    EXPECT_EQ(prompter_.Log(), (std::vector<std::string>{"message|Message|Scene not found\r\n",
                                                         "message|Message|ERR\r\n"}));
}

// Files written from the record tables by a separate writer (fuzz/make_scene_seeds.py); their
// README.txt lists what a reader must find.
const std::filesystem::path kFixtures = std::filesystem::path(ORV_TEST_DATA_DIR) / "test" / "fixtures";

// Copies every file of a fixture folder into `to` and returns that folder as a string; copy_file
// throws if a file of that name is already there.
std::string CopyFixtures(const std::string& folder, const std::filesystem::path& to) {
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures / folder))
        std::filesystem::copy_file(entry.path(), to / entry.path().filename());
    return to.string();
}

TEST_F(SceneFileTest, AFileFromAnotherWriterLoadsWithItsMeshesFoundAndMaterialsRemapped) {
    CopyFixtures("independent", media_.path());
    // Slot 7 already holds another image, so the file's texture lands elsewhere and the
    // materials that name it must follow.
    test::WriteSolidBmp(media_ / "other.bmp", 0xFF102030);
    // Acquire with slot 7 returns 7, confirming the slot is taken before the file is read.
    ASSERT_EQ(resources_.textures().Acquire("other.bmp", 7), 7);

    ASSERT_TRUE(LoadScene(scene_, PathOf("independent.x2")).ok());
    EXPECT_EQ(scene_.keysPerSecond(), 12.0);
    EXPECT_EQ(scene_.renderSize(), 256);
    EXPECT_EQ(scene_.renderInterval(), 3);
    EXPECT_TRUE(scene_.applyFog());
    EXPECT_EQ(scene_.fogEnd(), 200.0f);
    EXPECT_EQ(math::PackColor(scene_.sceneColor()), 0x22336699u);
    EXPECT_EQ(scene_.clock().end, 45.0);

    for (int32_t slot = 0; slot < kObjectSlots; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(scene_.object(slot) != nullptr, slot == 3 || slot == 7);
    }
    for (int32_t slot = 0; slot < kCameraSlots; ++slot) EXPECT_EQ(scene_.camera(slot) != nullptr, slot == 0);
    ASSERT_NE(scene_.camera(0), nullptr);
    EXPECT_EQ(scene_.camera(0)->name(), "Main Cam");
    ASSERT_NE(scene_.light(1), nullptr);
    EXPECT_EQ(scene_.light(1)->name(), "Sun");

    // Windows paths found beside the scene, ignoring case, each model with its one mesh.
    for (int32_t slot : {3, 7}) {
        const Frame& root = *scene_.object(slot);
        SCOPED_TRACE(root.sourcePath());
        ASSERT_NE(root.child(), nullptr);
        EXPECT_NE(dynamic_cast<const ModelMesh*>(root.child()->mesh()), nullptr);
    }
    // The source path is kept as stored in the file; it is not replaced by the path where the
    // model was found.
    EXPECT_EQ(scene_.object(3)->sourcePath(), "C:\\Work\\Objects\\BOX.X");
    EXPECT_EQ(scene_.object(7)->renderOrder(), RenderOrder::Last);

    // wood.bmp took the lowest free slot; both materials' first stages name it now.
    const TextureList& textures = resources_.textures();
    ASSERT_NE(textures.Entry(1), nullptr);
    // storedName and storedSlot keep what the file said: the name from the last record copied in
    // and the file's own slot 12, while the image itself now lives at 1.
    EXPECT_EQ(textures.Entry(1)->storedName, "WOOD.BMP");  // the last record copied into it
    EXPECT_EQ(textures.Entry(1)->storedSlot, 12);
    EXPECT_TRUE(textures.Entry(1)->found);  // beside the scene (no device here to load it on)
    const Material* wood = scene_.materials().at(1);
    const Material* again = scene_.materials().at(2);
    ASSERT_TRUE(wood && again);
    EXPECT_EQ(wood->name(), "Wood");
    EXPECT_EQ(wood->pass(0)->fixedFunction()->stages[0].texture, 1);
    EXPECT_EQ(again->pass(0)->fixedFunction()->stages[0].texture, 1);
    // The mesh-textures id is not a texture-list slot, so it passes through the remapping
    // unchanged.
    EXPECT_EQ(again->pass(0)->fixedFunction()->stages[1].texture, kMeshTexturesId);
    EXPECT_EQ(again->pass(1)->kind(), PassKind::Null);

    // What it saves loads and saves to the same bytes.
    ASSERT_TRUE(SaveScene(scene_, PathOf("resaved.x2")).ok());
    const Bytes first = ReadAll(PathOf("resaved.x2"));
    ASSERT_TRUE(LoadScene(scene_, PathOf("resaved.x2")).ok());
    ASSERT_TRUE(SaveScene(scene_, PathOf("resaved.x2")).ok());
    EXPECT_EQ(ReadAll(PathOf("resaved.x2")), first);
}

TEST_F(SceneFileTest, AnOlderSceneFromAnotherWriterImportsAtATenth) {
    CopyFixtures("vsn", media_.path());
    ASSERT_EQ(ImportOldScene(scene_, PathOf("older.vsn")), 1);
    struct Expected { Vec3 position; float scale; };
    // 0.10404 is 0.1·1.02², and 0.0941192 is 0.1·0.98³.
    const Expected expected[] = {{{10, -2, 5}, 0.10404f}, {{0, 0, -3.5f}, 0.0941192f}, {{1.25f, 0.75f, 0}, 0.1f}};
    for (int32_t slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        const Frame* object = scene_.object(slot);
        ASSERT_NE(object, nullptr);
        EXPECT_NEAR(glm::length(object->position() - expected[slot].position), 0, 1e-5);
        EXPECT_NEAR(object->scale().x, expected[slot].scale, 1e-6);
        EXPECT_NE(object->child(), nullptr) << "its model, found beside the older scene";
    }
    // The fixture holds three objects, so the next slot stays empty.
    EXPECT_EQ(scene_.object(3), nullptr);
}

}  // namespace
}  // namespace orv::scene
