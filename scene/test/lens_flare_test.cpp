// scene/test/lens_flare_test.cpp
#include "scene/lens_flare.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/null_device.h"
#include "platform/little_endian.h"
#include "platform/prompter.h"
#include "scene/device_resources.h"
#include "scene/object_drawer.h"
#include "scene/test/recording_painter.h"

namespace orv::scene {
namespace {

// A painter on a NullDevice whose occlusion test answers as told; world matrices go to the device.
class FlarePainter : public RecordingPainter {
public:
    // Returns whatever the fixture assigned; it stays null until the LensFlareTest constructor
    // points it at the fixture's DeviceResources.
    DeviceResources* resources() override { return resources_; }
    // Keeps the matrix and also hands it to the device, so each draw the NullDevice records
    // carries this world transform in its state (the burnout test reads draws[1].state.world).
    void SetWorld(const Matrix& m) override {
        world = m;
        resources_->device()->SetTransform(gfx::TransformType::World, m);
    }
    // Logs every point the flare asks about, so tests can count the queries. It answers with the
    // `closeness` and `visible` fields, which is how tests steer fading and burnout without real
    // occlusion.
    bool PointVisible(const Vec3& point, float& c) override {
        tested.push_back(point);
        c = closeness;
        return visible;
    }
    DeviceResources* resources_ = nullptr;
    bool visible = true;
    float closeness = 1.0f;
    std::vector<Vec3> tested;
};

class LensFlareTest : public ::testing::Test {
protected:
    // Order matters: the device is registered before the painter gets the resources. The owner is
    // placed at (5, 0, 0) and its combined matrices are refreshed, so the flare's first visibility
    // query is at that point.
    LensFlareTest() {
        (void)resources_.DeviceCreated(device_);
        painter_.resources_ = &resources_;
        owner_.SetExtension(MakeLensFlare());
        owner_.SetPosition(5, 0, 0);
        owner_.UpdateCombinedMatrices({}, Matrix::Identity(), true);
    }
    // Valid only because the constructor installed a LensFlare as the owner's extension.
    LensFlare& flare() { return *static_cast<LensFlare*>(owner_.extension()); }
    // One frame at animation time `t`; returns the draws it made.
    size_t Frame(double t, int32_t row = 0) {
        // Clears earlier calls so the count below covers this one Update only.
        device_.ClearCalls();
        DrawTime time;
        // The frame starts at `t` with a 1/60 second step; the fade tests rely on distinct `t`
        // values to count frames.
        time.frame = {t, 1.0 / 60};
        flare().Update(drawer_, time, row, 1, 1);
        size_t draws = 0;
        // Adds the bool as 0 or 1, counting only Draw calls and skipping state changes.
        for (const auto& c : device_.Calls()) draws += c.kind == gfx::NullDevice::Call::Kind::Draw;
        return draws;
    }

    gfx::NullDevice device_;
    platform::ScriptedPrompter prompter_;
    // Members are built in declaration order, so prompter_ must come before resources_, and
    // painter_ before drawer_, which take them by reference.
    DeviceResources resources_{prompter_};
    FlarePainter painter_;
    ObjectDrawer drawer_{painter_, prompter_};
    scene::Frame owner_;
};

TEST_F(LensFlareTest, BuildsAnInvisibleBoxDrawnLast) {
    EXPECT_EQ(owner_.frameName(), "Lens Flare");
    // The first frame builds the box and draws once.
    EXPECT_EQ(Frame(1), 1u);
    ASSERT_NE(owner_.mesh(), nullptr);
    EXPECT_EQ(owner_.mesh()->meshName, "Settings");
    EXPECT_EQ(owner_.mesh()->visible, 0);
    EXPECT_EQ(owner_.renderOrderCode(), 2);
    // The owner's world position was queried exactly once in that frame.
    ASSERT_EQ(painter_.tested.size(), 1u);
    EXPECT_EQ(painter_.tested[0], Vec3(5, 0, 0));  // the owner's position, placed once

    // A box that cannot be made is reported once, however often the flare builds again.
    scene::Frame other;
    other.SetExtension(MakeLensFlare());
    // Makes every build attempt of the second flare fail.
    painter_.canMakeBoxes = false;
    auto& again = *static_cast<LensFlare*>(other.extension());
    for (int i = 0; i < 3; ++i) {
        again.Update(drawer_, {}, 0, 1, 1);
        // A settings round trip clears built() (see the 24-byte test), so each pass forces a fresh
        // failed build; the log must still hold one message.
        ASSERT_TRUE(again.LoadSettings(again.SaveSettings()));
    }
    EXPECT_EQ(prompter_.Log().size(), 1u);
}

TEST_F(LensFlareTest, FadesOutInTenFramesAndBackInTwentyOncePerFrame) {
    Frame(0);
    EXPECT_EQ(flare().settings().fade, 1.0f);
    painter_.visible = false;
    // Ten distinct hidden frame times take fade from 1 to 0, about a tenth each. Repeating a time,
    // or using row 1, must not fade again.
    for (int i = 1; i <= 10; ++i) {
        Frame(i);
        Frame(i, 1);  // an effect row of the same frame only draws
        Frame(i);     // and so does a mirror's pass
    }
    EXPECT_NEAR(flare().settings().fade, 0.0f, 1e-6f);
    EXPECT_EQ(flare().settings().visible, 0);
    // With fade 0 and visible 0 the flare makes no draw at all.
    EXPECT_EQ(Frame(11), 0u);
    EXPECT_EQ(flare().settings().fade, 0.0f);
    painter_.visible = true;
    // Frames 12 to 30 are 19 visible frames and leave fade below 1. Frame 31 is the 20th and
    // reaches 1, about a twentieth per frame. Frame 32 shows fade does not overshoot.
    for (int i = 12; i < 31; ++i) Frame(i);
    EXPECT_LT(flare().settings().fade, 1.0f);
    Frame(31);
    EXPECT_NEAR(flare().settings().fade, 1.0f, 1e-5f);
    Frame(32);
    EXPECT_LE(flare().settings().fade, 1.0f);
}

TEST_F(LensFlareTest, SquareKeepsItsApparentSizeAndBurnoutStaysInRange) {
    // Camera at z = -20 and owner at the origin: 20 units apart, size 4. Moving the owner to z =
    // 20 doubles the distance to 40 and the size to 8, so the size grows with distance.
    auto camera = std::make_shared<SceneContext>();
    camera->activeCamera = Translation(0, 0, -20);
    owner_.SetSceneForTree(camera);
    owner_.SetPosition(0, 0, 0);
    owner_.UpdateCombinedMatrices({}, Matrix::Identity(), true);
    Frame(1);
    EXPECT_FLOAT_EQ(flare().size(), 4.0f);
    owner_.SetPosition(0, 0, 20);
    owner_.UpdateCombinedMatrices({}, Matrix::Identity(), true);
    Frame(2);
    EXPECT_FLOAT_EQ(flare().size(), 8.0f);

    LensFlareSettings s;
    s.burnout = 1;
    s.burnoutStrength = 7;  // closeness x strength x fade beyond 1 is drawn at 1
    ASSERT_TRUE(flare().LoadSettings(EncodeLensFlareSettings(s)));
    // A known material and depth test are set first, to check the flare restores them afterwards.
    gfx::Material kept;
    kept.diffuse = {0.2f, 0.4f, 0.6f, 1};
    device_.SetMaterial(kept);
    device_.SetRenderState(gfx::RenderState::ZFunc, uint32_t(gfx::Cmp::Less));
    // Two draws: the box, then the burnout square.
    ASSERT_EQ(Frame(3), 2u);
    std::vector<gfx::NullDevice::Call> draws;
    for (const auto& c : device_.Calls())
        if (c.kind == gfx::NullDevice::Call::Kind::Draw) draws.push_back(c);
    EXPECT_EQ(draws[0].state.material.diffuse, (math::ColorValue{0.2f, 0.4f, 0.6f, 1}));
    EXPECT_EQ(draws[0].state.renderStates[uint32_t(gfx::RenderState::ZFunc)], uint32_t(gfx::Cmp::Always));
    EXPECT_EQ(draws[0].state.renderStates[uint32_t(gfx::RenderState::ZWriteEnable)], 0u);
    // Closeness 1 x strength 7 x fade 1 = 7, clamped to alpha 1.
    EXPECT_EQ(draws[1].state.material.diffuse.a, 1.0f);
    EXPECT_EQ(draws[1].state.textures[0], nullptr);
    EXPECT_NEAR(draws[1].state.world.m[0][0], 8000.0f, 1e-2f);
    // The device is left as it was found.
    EXPECT_EQ(device_.GetMaterial(), kept);
    EXPECT_EQ(device_.GetRenderState(gfx::RenderState::ZFunc), uint32_t(gfx::Cmp::Less));
    EXPECT_EQ(device_.GetRenderState(gfx::RenderState::ZWriteEnable), 1u);

    // -0.4 x 7 x 1 = -2.8, clamped to alpha 0.
    painter_.closeness = -0.4f;  // towards a corner: no burnout at all
    Frame(4);
    EXPECT_EQ(device_.Calls().back().state.material.diffuse.a, 0.0f);
}

TEST_F(LensFlareTest, RecordsAreExactlyTwentyFourBytes) {
    LensFlareSettings s;
    // Six 4-byte fields give the 24 bytes.
    s.fade = 0.25f, s.visible = 1, s.burnout = 1, s.burnoutStrength = 0.75f, s.fadeIn = 0.5f, s.fadeOut = 0.125f;
    const std::vector<uint8_t> bytes = EncodeLensFlareSettings(s);
    ASSERT_EQ(bytes.size(), 24u);
    Frame(1);
    ASSERT_TRUE(flare().built());
    ASSERT_TRUE(flare().LoadSettings(bytes));
    // Loading settings drops the built box, so the next Update rebuilds it.
    EXPECT_FALSE(flare().built());
    EXPECT_EQ(flare().SaveSettings(), bytes);
    // Only exactly 24 bytes load; one byte short or over is rejected.
    for (size_t size : {0, 23, 25}) EXPECT_FALSE(flare().LoadSettings(std::vector<uint8_t>(size, 1))) << size;
    std::vector<uint8_t> odd = bytes;
    // Offset 16 holds fadeIn: NaN there is replaced by 0.05. Infinity at offset 0 (fade) becomes
    // 1, and fadeOut keeps its 0.125.
    platform::StoreF32(&odd[16], NAN);
    platform::StoreF32(&odd[0], INFINITY);
    ASSERT_TRUE(flare().LoadSettings(odd));
    EXPECT_EQ(flare().settings().fadeIn, 0.05f);
    EXPECT_EQ(flare().settings().fade, 1.0f);
    EXPECT_EQ(flare().settings().fadeOut, 0.125f);
}

}  // namespace
}  // namespace orv::scene
