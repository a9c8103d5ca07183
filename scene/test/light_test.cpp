// scene/test/light_test.cpp
#include "scene/light.h"

#include <gtest/gtest.h>

#include "anim/animation_clock.h"
#include "persist/block_store.h"
#include "platform/file_io.h"
#include "platform/gfx/null_device.h"
#include "platform/little_endian.h"
#include "platform/testing/temp_dir.h"
#include "scene/camera.h"
#include "scene/scene_context.h"
#include "scene/symbol_meshes.h"

namespace orv::scene {
namespace {

using gfx::LightType;

// A symbol that counts its draws and remembers the texture factor it was drawn with.
class CountingSymbol : public SymbolMesh {
public:
    // Holds the log by reference, so the caller's vector must outlive every symbol the loader
    // makes.
    CountingSymbol(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void Draw(gfx::Device& device) const override {
        char text[64];
        // Writes e.g. "point.x ffdddddd": the file name, then the device's texture factor as 8 hex
        // digits. snprintf cuts the text at 63 characters.
        std::snprintf(text, sizeof(text), "%s %08x", name_.c_str(), device.GetRenderState(gfx::RenderState::TextureFactor));
        log_.push_back(text);
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Reads no file and ignores the device. Any path yields a symbol named after the file's name, so
// only whether a file exists matters to SymbolMeshes.
SymbolMeshLoader CountingLoader(std::vector<std::string>& log) {
    return [&log](gfx::Device&, const std::filesystem::path& path) -> Result<std::unique_ptr<SymbolMesh>> {
        return std::unique_ptr<SymbolMesh>(new CountingSymbol(path.filename().string(), log));
    };
}

TEST(Light, DefaultsAndTypes) {
    Light light;
    EXPECT_EQ(light.type(), LightType::Directional);
    EXPECT_FALSE(light.enabled());
    EXPECT_FLOAT_EQ(light.lastColorTime(), -1);
    const gfx::Light& d = light.d3dLight();
    EXPECT_FLOAT_EQ(d.diffuse.r, 0xDD / 255.0f);
    EXPECT_FLOAT_EQ(d.range, 100000);
    EXPECT_FLOAT_EQ(d.attenuation2, 0.0005f);
    EXPECT_FLOAT_EQ(d.theta, 0.2f);
    EXPECT_FLOAT_EQ(d.phi, 1.2f);

    light.SetName("Light 1");
    // Display names end in " (Type) " with a trailing space. Types 7 and 0, outside the named
    // ones, display as Directional.
    const std::pair<LightType, const char*> names[] = {{LightType::Point, "Light 1 (Point) "},
                                                       {LightType::Spot, "Light 1 (Spot) "},
                                                       {LightType::Directional, "Light 1 (Directional) "},
                                                       {LightType(7), "Light 1 (Directional) "},
                                                       {LightType(0), "Light 1 (Directional) "}};
    for (const auto& [type, name] : names) {
        light.SetType(type);
        EXPECT_EQ(light.DisplayName(), name);
    }
}

TEST(Light, UpdateAppliesTheDirectionalGainAndPlacesTheDeviceLight) {
    Light directional(LightType::Directional), point(LightType::Point);
    for (Light* light : {&directional, &point}) {
        light->SetDiffuse({0.1f, 0.2f, 0.3f, 0.5f});
        light->SetSpecular({0.4f, 0.5f, 0.6f, 1});
        light->SetPosition(1, 2, 3);
        light->SetDirectionAndUp({0, 0, 2}, {0, 1, 0});
    }
    const Matrix world = Translation(10, 0, 0);
    // Update returns the placed matrix. The light's (1, 2, 3) moved by the world's (10, 0, 0)
    // gives (11, 2, 3).
    const Matrix placed = directional.Update(0.25f, {}, world);
    point.Update(0.25f, {}, world);
    EXPECT_EQ(placed.Translation(), Vec3(11, 2, 3));
    const gfx::Light& d = directional.d3dLight();
    // The directional light's diffuse rgb is multiplied by ten: 0.1 becomes 1 and 0.3 becomes 3.
    // Alpha 0.5 and the specular are unchanged.
    EXPECT_FLOAT_EQ(d.diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(d.diffuse.b, 3.0f);
    EXPECT_FLOAT_EQ(d.diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(d.specular.g, 0.5f);  // no gain on specular
    EXPECT_EQ(d.position, (gfx::Vector3{11, 2, 3}));
    // The (0, 0, 2) direction arrives normalised.
    EXPECT_EQ(d.direction, (gfx::Vector3{0, 0, 1}));
    // The point light gets no gain.
    EXPECT_FLOAT_EQ(point.d3dLight().diffuse.r, 0.1f);
    EXPECT_FLOAT_EQ(directional.lastColorTime(), 0.25f);
}

TEST(Light, AWorldSpinTurnsTheDeviceLight) {
    Light light(LightType::Spot);
    light.SetWorldSpin(0, 0, 0);
    persist::BlockStore store;
    ASSERT_EQ(store.Deserialize(light.SaveRecord()), persist::LoadError::None);
    // Copies block 0 out so the spin field at offset 140 can be patched and the block stored again
    // alone.
    std::vector<uint8_t> block(store.Get(0)->begin(), store.Get(0)->end());
    platform::StoreF32(block.data() + 140, 1.5707964f);  // a quarter turn a second about y
    persist::BlockStore record;
    record.Put(0, block);
    ASSERT_TRUE(light.LoadRecord(record.Serialize()));
    // After one second at a quarter turn a second, the direction has swung onto the x axis.
    light.Update(1, {1.0, 1.0}, Matrix::Identity());
    const gfx::Vector3 d = light.d3dLight().direction;
    EXPECT_NEAR(std::abs(d.x), 1, 1e-5);
    EXPECT_NEAR(d.z, 0, 1e-5);
}

TEST(Light, ColourTracksAnimateAndEditsRecordKeys) {
    auto context = std::make_shared<SceneContext>();
    Light light(LightType::Point);
    light.SetScene(context);
    // RecordMode is global. While on, SetColor writes keys at the context time: time 0 gives key 0
    // and time 2 gives key 12, six keys a second.
    anim::RecordMode = true;
    context->time = 0;
    light.SetColor(1, 0xff000000);  // black diffuse at key 0
    context->time = 2;
    light.SetColor(1, 0xffffffff);  // white at key 12
    light.SetColor(2, 0xff00ff00);  // green specular
    // Index 3 is ignored; only 1 (diffuse) and 2 (specular) are colours of the light.
    light.SetColor(3, 0xffff0000);  // not a colour of the light
    // Switched off again so later tests do not record.
    anim::RecordMode = false;
    // Time 1 lies halfway between the black and white keys, so each channel interpolates to 0.5.
    light.Update(1.0f, {}, Matrix::Identity());  // halfway
    EXPECT_NEAR(light.diffuse().r, 0.5f, 1e-5);
    EXPECT_NEAR(light.d3dLight().diffuse.g, 0.5f, 1e-5);
    EXPECT_EQ(light.specular(), Vec4(0, 1, 0, 1));
}

TEST(Light, RecordIsByteExactAndColoursReloadThroughBytes) {
    Light light(LightType::Spot);
    light.SetEnabled(true);
    light.SetDiffuse({0, 1, 0, 1});
    light.SetSpecular({0.5f, 0.5f, 0.5f, 1});
    light.SetPosition(1, 2, 3);
    light.SetDirectionAndUp({0, -1, 0}, {0, 0, 1});
    light.SetWorldSpin(0, 0.5f, 0);
    light.colorTrack().SetKey(3, Vec4(1, 0, 0, 1));
    const auto saved = light.SaveRecord();

    persist::BlockStore store;
    ASSERT_EQ(store.Deserialize(saved), persist::LoadError::None);
    // Block 2 holds the specular packed to bytes: 0.5 becomes 0x80, so reloading gives 128/255
    // rather than 0.5.
    EXPECT_EQ(store.Ids(), (std::vector<int32_t>{0, 1, 2, 12, 13}));
    const auto block = *store.Get(0);
    ASSERT_EQ(block.size(), 160u);
    const uint8_t* p = block.data();
    EXPECT_EQ(platform::LoadU32(p), 2u);                       // type
    EXPECT_FLOAT_EQ(platform::LoadF32(p + 8), 1.0f);            // diffuse g
    EXPECT_FLOAT_EQ(platform::LoadF32(p + 76), 100000.0f);      // range
    EXPECT_EQ(platform::LoadI32(p + 104), 1);                   // enabled
    EXPECT_EQ(platform::LoadI32(p + 108), 1);                   // world spinning
    EXPECT_FLOAT_EQ(platform::LoadF32(p + 116), 2.0f);          // position y
    EXPECT_FLOAT_EQ(platform::LoadF32(p + 128), -1.0f);         // direction y
    EXPECT_FLOAT_EQ(platform::LoadF32(p + 140), 0.5f);          // world spin y
    EXPECT_EQ(platform::LoadU32(p + 148), 0xff00ff00u);         // diffuse
    EXPECT_FLOAT_EQ(platform::LoadF32(p + 152), 6.0f);          // key rate
    EXPECT_EQ(platform::LoadI32(p + 156), 1);                   // colour flag
    EXPECT_EQ(platform::LoadU32(store.Get(2)->data()), 0xff808080u);

    Light again;
    ASSERT_TRUE(again.LoadRecord(saved));
    // Saving the reloaded light reproduces the original bytes exactly.
    EXPECT_EQ(again.SaveRecord(), saved);
    EXPECT_EQ(again.type(), LightType::Spot);
    EXPECT_EQ(again.diffuse(), Vec4(0, 1, 0, 1));
    EXPECT_FLOAT_EQ(again.specular().r, 128 / 255.0f);
    EXPECT_EQ(again.direction(), Vec3(0, -1, 0));
    EXPECT_EQ(again.worldSpin(), Vec3(0, 0.5f, 0));
    EXPECT_TRUE(again.colorTrack().track()->Contains(3));
}

TEST(Light, LightBlockAloneRestoresPlacementAndABadTypeBecomesDirectional) {
    Light source(LightType::Point);
    source.SetPosition(4, 5, 6);
    persist::BlockStore full;
    ASSERT_EQ(full.Deserialize(source.SaveRecord()), persist::LoadError::None);
    std::vector<uint8_t> block(full.Get(0)->begin(), full.Get(0)->end());
    // Overwrites the type field with 7, a value outside the named types.
    platform::StoreU32(block.data(), 7);
    persist::BlockStore only;
    only.Put(0, block);
    // Recording is on during the load to show that LoadRecord writes no track keys even then.
    anim::RecordMode = true;
    Light light;
    ASSERT_TRUE(light.LoadRecord(only.Serialize()));
    anim::RecordMode = false;
    EXPECT_EQ(light.type(), LightType::Directional);
    EXPECT_EQ(light.position(), Vec3(4, 5, 6));
    EXPECT_FALSE(light.positionTrack().hasTrack());  // loading writes no keys
    EXPECT_FLOAT_EQ(light.lastColorTime(), -1);
    // Three bytes are not a valid record and are rejected.
    EXPECT_FALSE(light.LoadRecord(std::vector<uint8_t>{1, 2, 3}));
}

TEST(ApplyLights, SetsEnabledLightsSwitchesOffTheRestAndRestoresTheWorld) {
    gfx::NullDevice device;
    const gfx::Matrix world = gfx::Translation(0, 1, 0);
    device.SetTransform(gfx::TransformType::World, world);
    // All nine slots start enabled, so the test can see ApplyLights switch off the slots it is not
    // given.
    for (uint32_t i = 0; i < 9; ++i) device.LightEnable(i, true);
    Light on(LightType::Point), off(LightType::Spot);
    on.SetEnabled(true);
    on.SetPosition(0, 0, 5);
    // Slot 1 holds an enabled light, slot 2 a disabled one, and slot 8 the same enabled light
    // again; the rest are null.
    Light* lights[kLightSlots] = {nullptr, &on, &off};
    lights[8] = &on;

    std::vector<std::string> log;
    SymbolMeshes symbols;
    orv::testing::TempDir folder;
    ASSERT_TRUE(symbols.Load(device, folder.path(), CountingLoader(log)).ok());
    // An empty folder loads without error but leaves the symbols unready, and ApplyLights then
    // draws none.
    EXPECT_FALSE(symbols.ready());  // no spot.x there
    ApplyLights(device, lights, {}, &symbols);
    EXPECT_TRUE(log.empty());

    // An empty file is enough, because the counting loader never reads it.
    ASSERT_TRUE(platform::WriteWholeFile(folder.path() / "spot.x", std::vector<uint8_t>{}).ok());
    ASSERT_TRUE(symbols.Load(device, folder.path(), CountingLoader(log)).ok());
    ASSERT_TRUE(symbols.ready());
    ApplyLights(device, lights, {}, &symbols);
    // Only the slots holding the enabled light end up on.
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(device.GetLightEnable(i), i == 1 || i == 8) << i;
    gfx::Light set;
    ASSERT_TRUE(device.GetLight(1, &set));
    // The device light sits at (0, 1, 5): the light's (0, 0, 5) offset by the (0, 1, 0) world
    // already on the device.
    EXPECT_EQ(set.position, (gfx::Vector3{0, 1, 5}));
    EXPECT_EQ(device.GetTransform(gfx::TransformType::World), world);
    // One symbol per non-null slot in slot order, including the disabled spot, each drawn with the
    // same texture factor.
    EXPECT_EQ(log, (std::vector<std::string>{"point.x ffdddddd", "spot.x ffdddddd", "point.x ffdddddd"}));
    EXPECT_EQ(device.GetTextureStageState(0, gfx::TextureStageState::ColorOp),
              gfx::DefaultDeviceState(true).stageStates[0][uint32_t(gfx::TextureStageState::ColorOp)]);
}

TEST(SymbolMeshes, AFailedLoadLeavesNoSymbols) {
    gfx::NullDevice device;
    orv::testing::TempDir folder;
    // A one-byte spot.x that the default loader is given; the load fails with a message naming
    // camera.x.
    ASSERT_TRUE(platform::WriteWholeFile(folder.path() / "spot.x", std::vector<uint8_t>{'x'}).ok());
    SymbolMeshes symbols;
    const Status status = symbols.Load(device, folder.path());
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message.find("camera.x"), std::string::npos) << status.error().message;
    // A failed load leaves no symbol behind, not even camera.
    EXPECT_FALSE(symbols.ready());
    EXPECT_EQ(symbols.camera(), nullptr);
}

}  // namespace
}  // namespace orv::scene
