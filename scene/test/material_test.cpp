// scene/test/material_test.cpp
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "persist/block_store.h"
#include "platform/little_endian.h"
#include "scene/material.h"
#include "scene/texture_shader.h"
#include "scene/vertex_shader_pass.h"

namespace orv::scene {
namespace {

using Bytes = std::vector<uint8_t>;

// Four bytes of `v` in the layout platform::StoreI32 writes, for comparing with stored blocks.
Bytes I32(int32_t v) {
    Bytes b(4);
    platform::StoreI32(b.data(), v);
    return b;
}

Bytes F32(float v) {
    Bytes b(4);
    platform::StoreF32(b.data(), v);
    return b;
}

// Uses EXPECT rather than ASSERT so a helper can still return a store; a bad load shows up as a
// failure plus missing blocks.
persist::BlockStore Load(const Bytes& plain) {
    persist::BlockStore store;
    EXPECT_EQ(store.Deserialize(plain), persist::LoadError::None);
    return store;
}

// A missing block gives empty bytes, so a comparison fails instead of dereferencing nothing.
Bytes Block(const Bytes& plain, int32_t id) {
    const persist::BlockStore store = Load(plain);
    auto block = store.Get(id);
    return block ? Bytes(block->begin(), block->end()) : Bytes{};
}

// Rewrites one block and serializes again; the tests use this to make damaged records and records
// with extra passes.
Bytes Replaced(const Bytes& plain, int32_t id, const Bytes& bytes) {
    persist::BlockStore store = Load(plain);
    store.Put(id, bytes);
    return store.Serialize();
}

// Reads a seed file from the fuzz corpus beside the test data folder; a missing file gives empty
// bytes, which the callers assert against.
Bytes ReadSeed(const char* name) {
    const auto path = std::filesystem::path(ORV_TEST_DATA_DIR) / ".." / "fuzz" / "corpus" / "material" / name;
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A material of three passes: a Texture Shader with all four stages set, colours in use with a
// diffuse key, and texture-factor keys; a bump pass whose inner pass names a texture; a Null pass.
Material ThreePassMaterial() {
    // Each stage gets its own texture (10 to 13) and colour op, so a stage that is stored or
    // loaded in the wrong place shows up as a wrong number.
    Material m;
    m.SetName("Brushed steel");
    auto* shader = static_cast<TextureShader*>(m.AddPass(int32_t(PassKind::Texture)));
    for (int32_t i = 0; i < 4; ++i) {
        shader->stages[i].enabled = 1;
        shader->stages[i].texture = 10 + i;
        shader->stages[i].colorOp = int32_t(gfx::TextureOp::Add) + i;
        shader->stages[i].colorArg2 = int32_t(gfx::TextureArg::TFactor | gfx::TextureArg::Complement);
    }
    shader->alphaBlend = 1;
    shader->destBlend = int32_t(gfx::Blend::InvSrcAlpha);
    shader->texFactor = 0x80402010;
    // Two texture-factor keys, so the stored key track holds two records and reads back with size
    // 2.
    shader->texFactorTrack.SetKey(0, glm::vec4(1, 0, 0, 1));
    shader->texFactorTrack.SetKey(12, glm::vec4(0, 0, 1, 0.5f));
    shader->colors.use = 1;
    shader->colors.diffuse = {0.5f, 0.25f, 1.0f, 0.75f};
    shader->colors.diffuseTrack.SetKey(6, glm::vec4(0, 1, 0, 1));
    shader->alphaTest = 1;
    shader->alphaRef = 128.5f;
    shader->mipLodBias = -0.5f;
    shader->cullMode = int32_t(gfx::Cull::Cw);
    shader->noSort = 1;
    // AddPass returns the base pass type; the cast holds because the Bump kind builds a
    // VertexShaderPass, which the round-trip test confirms by checking the loaded kind.
    auto* bump = static_cast<VertexShaderPass*>(m.AddPass(int32_t(PassKind::Bump)));
    bump->lightSlot = 3;
    bump->inner.stages[0].enabled = 1;
    bump->inner.stages[0].texture = 11;
    m.AddPass(int32_t(PassKind::Null));
    return m;
}

TEST(Material, SavesLoadsAndSavesTheSameBytes) {
    const Material original = ThreePassMaterial();
    // Equal bytes after a load and a second save show that every stored field is read back into
    // the same place.
    const Bytes saved = original.Serialize();
    Material loaded;
    ASSERT_TRUE(loaded.Deserialize(saved));
    EXPECT_EQ(loaded.Serialize(), saved);

    ASSERT_EQ(loaded.passCount(), 3);
    EXPECT_EQ(loaded.name(), "Brushed steel");
    EXPECT_EQ(loaded.pass(0)->kind(), PassKind::Texture);
    EXPECT_EQ(loaded.pass(1)->kind(), PassKind::Bump);
    EXPECT_EQ(loaded.pass(2)->kind(), PassKind::Null);
    const auto* shader = loaded.pass(0)->fixedFunction();
    EXPECT_EQ(shader->stages[3].texture, 13);
    EXPECT_EQ(shader->stages[2].colorOp, int32_t(gfx::TextureOp::Add) + 2);
    EXPECT_EQ(shader->texFactorTrack.track()->size(), 2);
    EXPECT_EQ(shader->colors.diffuseTrack.track()->size(), 1);
    EXPECT_EQ(shader->alphaRef, 128.5f);
    EXPECT_EQ(shader->noSort, 1);
    EXPECT_EQ(static_cast<const VertexShaderPass*>(loaded.pass(1))->lightSlot, 3);
    EXPECT_EQ(loaded.pass(1)->fixedFunction()->stages[0].texture, 11);
    // Pass i is stored in block 100+2i and its kind in block 101+2i, so the Null pass's record is
    // block 104, which holds only a four-byte tag.
    EXPECT_EQ(Block(saved, 104), Bytes({'N', 'u', 'L', 'L'}));
}

TEST(Material, RecordLayoutMatchesTheStoredTables) {
    const Bytes saved = ThreePassMaterial().Serialize();
    const Bytes name = Block(saved, 0);
    ASSERT_EQ(name.size(), 20u);
    EXPECT_EQ(std::string(name.begin(), name.begin() + 13), "Brushed steel");
    // Pass kinds as stored: 101 for the Texture Shader, 102 for the bump pass and 199 for the Null
    // pass, in blocks 101, 103 and 105.
    EXPECT_EQ(Block(saved, 101), I32(101));
    EXPECT_EQ(Block(saved, 103), I32(102));
    EXPECT_EQ(Block(saved, 105), I32(199));

    const Bytes pass = Block(saved, 100);
    // A Texture Shader record keeps its main fields in block 0, colours in block 1, texture-factor
    // keys in block 2, test settings in block 3 and stage i in block 10+i.
    const Bytes main = Block(pass, 0);
    ASSERT_EQ(main.size(), 148u);
    EXPECT_EQ(platform::LoadI32(&main[0]), 1);            // enabled
    EXPECT_EQ(platform::LoadI32(&main[4]), 1);            // alphaBlend
    EXPECT_EQ(platform::LoadU32(&main[16]), 0x80402010u); // texFactor
    EXPECT_EQ(platform::LoadI32(&main[128]), 2);          // cullMode
    const Bytes tests = Block(pass, 3);
    ASSERT_EQ(tests.size(), 36u);
    EXPECT_EQ(platform::LoadF32(&tests[12]), -0.5f);      // mipLodBias
    EXPECT_EQ(platform::LoadF32(&tests[24]), 128.5f);     // alphaRef
    EXPECT_EQ(platform::LoadI32(&tests[32]), 1);          // noSort
    const Bytes stage3 = Block(pass, 13);
    ASSERT_EQ(stage3.size(), 40u);
    // Stage 3 lives in block 13 and holds its texture at byte 8; byte 28 is colorArg2, set in
    // ThreePassMaterial from TFactor with Complement.
    EXPECT_EQ(platform::LoadI32(&stage3[8]), 13);
    EXPECT_EQ(platform::LoadI32(&stage3[28]), 0x13);
    const Bytes colors = Block(Block(pass, 1), 0);
    ASSERT_EQ(colors.size(), 64u);
    EXPECT_EQ(platform::LoadF32(&colors[16]), 0.75f);     // diffuse alpha
    EXPECT_EQ(platform::LoadI32(&colors[60]), 1);
    // The texture-factor keys are a bare key track: count, keys, 24-byte colour records.
    EXPECT_EQ(Block(pass, 2).size(), 4u + 2 * (4 + 24));

    // The bump record holds its light slot and a whole Texture Shader record.
    const Bytes bump = Block(saved, 102);
    // Block 0 of the bump record is the light slot and block 1 is its inner pass as a full Texture
    // Shader record, with the same 148-byte main block.
    EXPECT_EQ(Block(bump, 0), I32(3));
    EXPECT_EQ(Block(Block(bump, 1), 0).size(), 148u);
}

TEST(Material, DisabledStagesAreNotStoredAndComeBackDisabled) {
    Material m;
    auto* shader = m.AddPass(int32_t(PassKind::Texture))->fixedFunction();
    shader->stages[2].texture = 44;  // kept in memory, but the stage is off
    const Bytes saved = m.Serialize();
    // With no stage enabled and no texture-factor keys, only blocks 0, 1 and 3 are written, so
    // blocks 2 and 10 to 13 are absent.
    EXPECT_TRUE(Load(Block(saved, 100)).Ids() == std::vector<int32_t>({0, 1, 3}));
    Material loaded;
    // Stage blocks that are absent load as disabled stages.
    loaded.Deserialize(saved);
    for (const auto& stage : loaded.pass(0)->fixedFunction()->stages) EXPECT_EQ(stage.enabled, 0);
}

TEST(Material, HoldsAtMostTwentyPassesAndReadsNoMore) {
    Material m;
    // kMaxPasses is the limit; once the material is full, AddPass returns null for any kind, the
    // unknown kind 150 included.
    for (int i = 0; i < kMaxPasses; ++i) ASSERT_NE(m.AddPass(int32_t(PassKind::Null)), nullptr);
    EXPECT_EQ(m.AddPass(int32_t(PassKind::Null)), nullptr);
    EXPECT_EQ(m.AddPass(150), nullptr);
    EXPECT_EQ(m.passCount(), kMaxPasses);

    // A record written elsewhere with a 21st pass reads back with 20.
    Bytes saved = Replaced(m.Serialize(), 140, Bytes({'N', 'u', 'L', 'L'}));
    // The 21st pass would sit in blocks 140 and 141 (100 + 2 × 20); Deserialize stops at
    // kMaxPasses and ignores it.
    saved = Replaced(saved, 141, I32(199));
    Material loaded;
    loaded.Deserialize(saved);
    EXPECT_EQ(loaded.passCount(), kMaxPasses);
}

TEST(Material, DamagedPassPositionsArePassedOver) {
    Material m;
    m.AddPass(int32_t(PassKind::Texture));
    m.AddPass(int32_t(PassKind::Null));
    m.AddPass(int32_t(PassKind::Texture));
    m.AddPass(int32_t(PassKind::Null));
    // Four passes, Texture and Null alternating; every case below damages pass 1, the Null pass in
    // blocks 102 and 103.
    const Bytes saved = m.Serialize();
    struct Case {
        const char* what;
        Bytes bytes;
    };
    persist::BlockStore withoutPassBlock;
    const persist::BlockStore all = Load(saved);
    // Copies every block except 102, leaving pass 1's kind with no pass record.
    for (const auto& b : all.Blocks())
        if (b.id != 102) withoutPassBlock.Put(b.id, b.bytes);
    // Each damage makes Deserialize skip pass 1, so three passes load and the second Texture pass
    // moves up to index 1.
    const Case cases[] = {
        {"short kind block", Replaced(saved, 103, Bytes{199, 0})},
        {"unknown kind", Replaced(saved, 103, I32(150))},
        {"kind without its pass block", withoutPassBlock.Serialize()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Material loaded;
        loaded.Deserialize(c.bytes);
        ASSERT_EQ(loaded.passCount(), 3);
        EXPECT_EQ(loaded.pass(1)->kind(), PassKind::Texture);
    }
}

TEST(Material, NamesAreCutAtNineteenCharacters) {
    Material m;
    // The name field is 20 bytes with room for 19 characters, so SetName keeps the first 19.
    m.SetName("A name of twenty-five chars");
    EXPECT_EQ(m.name(), "A name of twenty-fi");
    // Even with no terminator in the 20 bytes, the loaded name stops at 19 characters.
    Bytes field(20, 'x');  // no NUL in the stored field
    Material loaded;
    loaded.Deserialize(Replaced(m.Serialize(), 0, field));
    EXPECT_EQ(loaded.name(), std::string(19, 'x'));
    // A 19-byte name block is too short and is ignored, so the name from the previous load stays.
    loaded.Deserialize(Replaced(m.Serialize(), 0, Bytes(19, 'y')));  // short: kept
    EXPECT_EQ(loaded.name(), std::string(19, 'x'));
}

// Fields of a Texture Shader record as stored: block 0, block 3 and stage 0, each patched.
TEST(TextureShader, StoredValuesOutsideTheirRangesKeepTheDefaults) {
    TextureShader base;
    base.stages[0].enabled = 1;
    const Bytes saved = base.Serialize();
    // Copies `value` over the bytes at `offset` in block `id`, then loads a fresh shader from the
    // changed record.
    auto patched = [&](int32_t id, size_t offset, const Bytes& value) {
        Bytes block = Block(saved, id);
        std::copy(value.begin(), value.end(), block.begin() + offset);
        TextureShader s;
        s.Deserialize(Replaced(saved, id, block));
        return s;
    };
    const TextureShader d;
    // Each value written here is outside the range its field accepts, so the default-constructed
    // value stays.
    EXPECT_EQ(patched(0, 8, I32(14)).srcBlend, d.srcBlend);
    EXPECT_EQ(patched(0, 12, I32(0)).destBlend, d.destBlend);
    EXPECT_EQ(patched(0, 124, I32(4)).fillMode, d.fillMode);
    EXPECT_EQ(patched(0, 128, I32(0)).cullMode, d.cullMode);
    EXPECT_EQ(patched(3, 0, I32(6)).minFilter, d.minFilter);
    EXPECT_EQ(patched(3, 16, I32(9)).zFunc, d.zFunc);
    EXPECT_EQ(patched(3, 20, I32(0)).alphaFunc, d.alphaFunc);
    // An out-of-range stage op becomes Modulate and an out-of-range colorArg1 becomes Texture,
    // while 0x13 in colorArg2 is kept as it is.
    EXPECT_EQ(patched(10, 16, I32(25)).stages[0].colorOp, int32_t(gfx::TextureOp::Modulate));
    EXPECT_EQ(patched(10, 20, I32(0)).stages[0].alphaOp, int32_t(gfx::TextureOp::Modulate));
    EXPECT_EQ(patched(10, 24, I32(0x45)).stages[0].colorArg1, int32_t(gfx::TextureArg::Texture));
    EXPECT_EQ(patched(10, 28, I32(0x13)).stages[0].colorArg2, 0x13);  // inverted TFACTOR is fine

    // alphaRef is clamped into 0 to 255, and NaN loads as 1.
    EXPECT_EQ(patched(3, 24, F32(300.0f)).alphaRef, 255.0f);
    EXPECT_EQ(patched(3, 24, F32(-4.0f)).alphaRef, 0.0f);
    EXPECT_EQ(patched(3, 24, F32(std::numeric_limits<float>::quiet_NaN())).alphaRef, 1.0f);
}

TEST(TextureShader, ShortOrMissingBlocksLoadAsDefaults) {
    TextureShader custom;
    custom.zBuffer = 0;
    custom.zFunc = int32_t(gfx::Cmp::Greater);
    custom.alphaTest = 1;
    custom.fillMode = int32_t(gfx::Fill::Wireframe);
    custom.stages[1].enabled = 1;
    const Bytes saved = custom.Serialize();

    TextureShader noTests;
    persist::BlockStore store = Load(saved);
    // Block 3 must be a full 36 bytes; at 35 it counts as absent, so the test fields fall back,
    // while fillMode from block 0 still loads.
    store.Put(3, Bytes(35, 0));  // one byte short: missing
    noTests.Deserialize(store.Serialize());
    EXPECT_EQ(noTests.zFunc, int32_t(gfx::Cmp::Always));  // zBuffer 0 picks ALWAYS
    EXPECT_EQ(noTests.alphaTest, 0);
    EXPECT_EQ(noTests.fillMode, int32_t(gfx::Fill::Wireframe));

    TextureShader shortMain;
    // A main block one byte short is ignored entirely, so fillMode returns to Solid and enabled
    // stays 1 even though every byte is 0xff.
    shortMain.Deserialize(Replaced(saved, 0, Bytes(147, 0xff)));
    EXPECT_EQ(shortMain.fillMode, int32_t(gfx::Fill::Solid));
    EXPECT_EQ(shortMain.enabled, 1);

    TextureShader shortStage;
    shortStage.stages[1].texture = 9;
    // A 39-byte stage block counts as missing, which only clears enabled; the texture set before
    // loading stays 9.
    shortStage.Deserialize(Replaced(saved, 11, Bytes(39, 1)));
    EXPECT_EQ(shortStage.stages[1].enabled, 0);
    EXPECT_EQ(shortStage.stages[1].texture, 9);  // a missing stage only turns off
}

TEST(MaterialList, CreatesInTheLowestFreeSlotFromOne) {
    MaterialList list;
    // Slot 0 is never used, and a new material is named after its slot number.
    EXPECT_EQ(list.CreateMaterial()->name(), "Material #1");
    EXPECT_EQ(list.CreateMaterial()->name(), "Material #2");
    list.CreateMaterial();
    list.DeleteMaterial(2);
    EXPECT_EQ(list.at(2), nullptr);
    Material* again = list.CreateMaterial();
    // The deleted slot 2 is the lowest free one, so it is reused and gets a fresh default name and
    // no passes.
    EXPECT_EQ(again, list.at(2));
    EXPECT_EQ(again->name(), "Material #2");
    EXPECT_EQ(again->passCount(), 0);
    EXPECT_EQ(list.at(0), nullptr);

    MaterialList full;
    // Slots 1 to kMaterialSlots - 1 can be filled; one more create returns null.
    for (int32_t s = 1; s < kMaterialSlots; ++s) ASSERT_NE(full.CreateMaterial(), nullptr);
    EXPECT_EQ(full.CreateMaterial(), nullptr);
}

TEST(MaterialList, RoundTripsAndMergesIntoFreeSlots) {
    MaterialList list;
    // Slot 2 receives a copy of ThreePassMaterial and slot 3 is renamed; deleting slot 1 leaves
    // only those two to store.
    list.CreateMaterial();
    *list.CreateMaterial() = ThreePassMaterial();
    list.CreateMaterial()->SetName("third");
    list.DeleteMaterial(1);
    const Bytes saved = list.Serialize();
    // Slot S is stored as block 100+S.
    EXPECT_TRUE(Load(saved).Ids() == std::vector<int32_t>({102, 103}));

    MaterialList loaded;
    // With false the materials return to their stored slots; the returned vector lists the slots
    // they now occupy.
    EXPECT_EQ(loaded.Deserialize(saved, false), std::vector<int32_t>({2, 3}));
    EXPECT_EQ(loaded.Serialize(), saved);

    MaterialList scene;
    scene.CreateMaterial();
    scene.CreateMaterial();
    scene.DeleteMaterial(1);
    // With true each material takes the lowest free slot: slot 2 is taken and slot 1 is free, so
    // stored slot 2 goes to 1 and stored slot 3 to 3.
    EXPECT_EQ(scene.Deserialize(saved, true), std::vector<int32_t>({1, 3}));
    EXPECT_EQ(scene.at(1)->name(), "Brushed steel");
    EXPECT_EQ(scene.at(3)->name(), "third");
}

TEST(MaterialList, RemapsOnlyTheGivenMaterialsEachStageOnce) {
    MaterialList list;
    *list.CreateMaterial() = ThreePassMaterial();  // stages 10..13, bump inner stage 11
    *list.CreateMaterial() = ThreePassMaterial();
    // Ids 10→11→12 form a chain; each stage is rewritten at most once per call, so stage 0 stops
    // at 11, and only material 2 is touched.
    const TextureRemap remap = {{10, 11}, {11, 12}, {13, 40}};
    list.RemapTextures(remap, std::vector<int32_t>{2});
    const auto* remapped = list.at(2)->pass(0)->fixedFunction();
    EXPECT_EQ(remapped->stages[0].texture, 11);  // 10 -> 11, not on to 12
    EXPECT_EQ(remapped->stages[1].texture, 12);
    EXPECT_EQ(remapped->stages[2].texture, 12);
    EXPECT_EQ(remapped->stages[3].texture, 40);
    EXPECT_EQ(list.at(2)->pass(1)->fixedFunction()->stages[0].texture, 12);
    EXPECT_EQ(list.at(1)->pass(0)->fixedFunction()->stages[0].texture, 10);

    // Flags left from an earlier remap do not stop a later one.
    list.RemapTextures({{11, 30}}, std::vector<int32_t>{2});
    EXPECT_EQ(list.at(2)->pass(0)->fixedFunction()->stages[0].texture, 30);
}

// The fixture is written by fuzz/make_material_seeds.py from the older layout's tables.
TEST(MaterialList, ImportsTheOlderLayout) {
    // The seed is read from the fuzz corpus; an empty read means the file is missing.
    const Bytes older = ReadSeed("older-list");
    ASSERT_FALSE(older.empty());
    MaterialList list;
    list.CreateMaterial();
    // The material created beforehand does not stay beside the import: count is 2, and slot 1 now
    // holds "Brick wall".
    EXPECT_EQ(list.ImportOlder(older), std::vector<int32_t>({1, 4}));
    EXPECT_EQ(list.count(), 2);

    const Material* brick = list.at(1);
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->name(), "Brick wall");
    ASSERT_EQ(brick->passCount(), 3);
    const auto* first = brick->pass(0)->fixedFunction();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->stages[0].enabled, 1);
    EXPECT_EQ(first->stages[0].texture, 7);
    // Kept through the import unchanged.
    EXPECT_EQ(first->stages[0].reserved1, 0x5a);
    EXPECT_EQ(first->stages[0].colorArg2, int32_t(gfx::TextureArg::Diffuse));
    EXPECT_EQ(first->stages[1].texture, 12);
    EXPECT_EQ(first->stages[1].colorOp, int32_t(gfx::TextureOp::Add));
    EXPECT_EQ(first->stages[2].enabled, 0);
    EXPECT_EQ(first->texFactor, 0x80FF0000u);
    EXPECT_EQ(first->fogOff, 1);
    EXPECT_EQ(first->fillMode, int32_t(gfx::Fill::Wireframe));
    EXPECT_EQ(first->cullMode, int32_t(gfx::Cull::Cw));
    EXPECT_EQ(first->zWrite, 0);
    EXPECT_EQ(first->zBuffer, 0);
    EXPECT_EQ(first->alphaBlend, 1);
    EXPECT_EQ(first->destBlend, int32_t(gfx::Blend::InvSrcAlpha));
    EXPECT_EQ(first->zFunc, int32_t(gfx::Cmp::LessEqual));
    // A disabled pass becomes a disabled Null pass; later passes take pass 0's depth settings.
    EXPECT_EQ(brick->pass(1)->kind(), PassKind::Null);
    EXPECT_EQ(brick->pass(1)->enabled, 0);
    EXPECT_EQ(brick->pass(2)->fixedFunction()->zWrite, 0);
    EXPECT_EQ(brick->pass(2)->fixedFunction()->zBuffer, 0);

    const Material* glass = list.at(4);
    ASSERT_NE(glass, nullptr);
    // Older names are cut to 19 characters as well.
    EXPECT_EQ(glass->name(), "Glass with a very l");
    ASSERT_EQ(glass->passCount(), 1);  // its short pass record is left out
    EXPECT_EQ(glass->pass(0)->fixedFunction()->stages[0].colorOp, int32_t(gfx::TextureOp::Modulate));
}

TEST(MaterialList, DamagedRecordsLoadNothingOrDefaults) {
    const Bytes older = ReadSeed("older-list");
    persist::BlockStore shortTable = Load(older);
    // A table block one byte below the size the import expects yields no materials.
    shortTable.Put(0, Bytes(44 + 499 * 40 - 1, 'a'));
    MaterialList list;
    EXPECT_TRUE(list.ImportOlder(shortTable.Serialize()).empty());
    EXPECT_TRUE(list.ImportOlder(Bytes{1, 2, 3}).empty());
    // The first 20 bytes of a list do not load as a block store, so nothing is created.
    EXPECT_TRUE(list.Deserialize(Bytes(older.begin(), older.begin() + 20), false).empty());

    // A material record that is not a block store gives an empty material with the slot's name.
    persist::BlockStore broken;
    // Slot 5's record is three bytes that do not form a block store.
    broken.Put(105, Bytes{9, 9, 9});
    EXPECT_EQ(list.Deserialize(broken.Serialize(), false), std::vector<int32_t>({5}));
    EXPECT_EQ(list.at(5)->name(), "Material #5");
    EXPECT_EQ(list.at(5)->passCount(), 0);
}

}  // namespace
}  // namespace orv::scene
