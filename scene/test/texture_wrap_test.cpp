// scene/test/texture_wrap_test.cpp
#include <cmath>

#include <gtest/gtest.h>

#include "persist/block_store.h"
#include "platform/gfx/null_device.h"
#include "platform/little_endian.h"
#include "scene/material_binding.h"
#include "scene/texture_wrap.h"

namespace orv::scene {
namespace {

using gfx::TextureStageState;

Matrix TextureMatrix(const gfx::Device& device, uint32_t stage) {
    return device.GetTransform(gfx::TransformType(uint32_t(gfx::TransformType::Texture0) + stage));
}

void ExpectNear(const Matrix& a, const Matrix& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

TEST(TextureWrap, ModesPickTheCoordinateSourceAndCount) {
    struct Case {
        int16_t mode;
        uint32_t source, flags;
    };
    const Case cases[] = {
        {0, 0, gfx::TextureTransformFlags::Disable},
        {1, gfx::TexCoordIndex::CameraSpaceNormal, gfx::TextureTransformFlags::Count2},
        {2, gfx::TexCoordIndex::CameraSpacePosition, gfx::TextureTransformFlags::Count2},
        {3, gfx::TexCoordIndex::CameraSpacePosition, gfx::TextureTransformFlags::Count2},
        {4, gfx::TexCoordIndex::CameraSpaceReflectionVector, gfx::TextureTransformFlags::Count3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        gfx::NullDevice device(8, 8);
        device.SetTransform(gfx::TransformType::Texture1, Scaling(3, 3, 3));
        TextureWrap w;
        w.SetMode(c.mode);
        w.Apply(device, 1, 0.0);
        EXPECT_EQ(device.GetTextureStageState(1, TextureStageState::TexCoordIndex), c.source);
        EXPECT_EQ(device.GetTextureStageState(1, TextureStageState::TextureTransformFlags), c.flags);
        if (c.mode == 0) ExpectNear(TextureMatrix(device, 1), Matrix::Identity());
    }
}

// Camera-space mode with tile 2: a quad 4 units wide spans two repeats of the texture.
TEST(TextureWrap, CameraModeTilesAcrossTheQuad) {
    gfx::NullDevice device(8, 8);
    TextureWrap w;
    w.SetMode(2);
    w.SetTile({2, 2});
    w.Apply(device, 0, 0.0);
    const Matrix m = TextureMatrix(device, 0);
    const Vec3 left = TransformCoord(Vec3(-2, 0, 5), m), right = TransformCoord(Vec3(2, 0, 5), m);
    EXPECT_NEAR(right.x - left.x, 2.0f, 1e-5f);
    EXPECT_NEAR(left.x, -1.25f, 1e-5f);  // (x - origin) / tile
}

// Projected mode works in object space: the matrix folds in WORLD x VIEW.
TEST(TextureWrap, ProjectedModeUndoesWorldAndView) {
    gfx::NullDevice device(8, 8);
    device.SetTransform(gfx::TransformType::World, Translation(10, 0, 0));
    device.SetTransform(gfx::TransformType::View, Translation(0, 0, 5));
    TextureWrap w(Vec3(4, 2, 1));
    w.Apply(device, 0, 0.0);
    // Object point (2, 1, 0) seen from the camera at (12, 1, 5): u = x / size + origin.
    const Vec3 uv = TransformCoord(Vec3(12, 1, 5), TextureMatrix(device, 0));
    EXPECT_NEAR(uv.x, 2.0f / 4.0f - 0.5f, 1e-5f);
    EXPECT_NEAR(uv.y, 1.0f / 2.0f - 0.5f, 1e-5f);
}

TEST(TextureWrap, ZeroTileAndSingularMatricesStayFinite) {
    TextureWrap w;
    w.SetTile({0.0f, -0.001f});
    EXPECT_EQ(w.tile(), Vec2(0.01f, -0.01f));

    // A stored zero tile is kept for writing but divides as 0.01.
    persist::BlockStore store;
    persist::BlockStore source;
    source.Deserialize(TextureWrap().Serialize());
    std::vector<uint8_t> block(source.Get(0)->begin(), source.Get(0)->end());
    platform::StoreF32(&block[60], 0.0f);
    store.Put(0, block);
    TextureWrap stored;
    ASSERT_TRUE(stored.Deserialize(store.Serialize()));
    EXPECT_EQ(stored.Serialize(), store.Serialize());
    gfx::NullDevice device(8, 8);
    stored.SetMode(1);
    stored.Apply(device, 0, 0.0);
    EXPECT_NEAR(TextureMatrix(device, 0).m[0][0], 0.01f, 1e-6f);

    // A zero size makes the matrix singular: the stage gets the identity.
    TextureWrap flat(Vec3(0.0f));
    flat.Apply(device, 0, 0.0);
    ExpectNear(TextureMatrix(device, 0), Matrix::Identity());
}

// At 60 frames a second the step rule runs one step every other frame: 30 steps in one second,
// so a velocity of 0.01 per step has moved the texture by 0.30.
TEST(TextureWrap, ScrollMovesByWholeStepsOfTheAccumulatedTime) {
    gfx::NullDevice device(8, 8);
    TextureWrap w;
    w.SetMode(2);
    w.SetScroll({0.01f, 0.0f});
    for (int frame = 0; frame < 60; ++frame) w.Apply(device, 0, 1.0 / 60.0);
    EXPECT_NEAR(w.rotation().Translation().x, 0.30f, 1e-5f);
    EXPECT_NEAR(TransformCoord(Vec3(0.5f, 0, 0), TextureMatrix(device, 0)).x, -0.30f, 1e-5f);

    // Spin steps: 0.1 s holds three.
    TextureWrap spun;
    spun.SetSpin({0, 0, 0.2f});
    spun.Apply(device, 0, 0.1);
    ExpectNear(spun.rotation(), RotationYawPitchRoll(0, 0, 0.6f));

    // A stall of years costs a handful of matrix products and leaves a finite rotation.
    spun.Apply(device, 0, 1e9);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(spun.rotation().m[r][c]));
}

TEST(TextureWrap, AquariumOriginFollowsTheSpeedFactor) {
    gfx::NullDevice device(8, 8);
    TextureWrap w;
    w.SetOrigin({TextureWrap::kAquariumOrigin, 0.5f});
    w.SetScroll({1.0f, 0.0f});
    w.Apply(device, 0, 0.02, 2.0);  // 0.04 s after the factor: one step
    EXPECT_NEAR(w.rotation().Translation().x, 1.0f, 1e-5f);
}

TEST(MaterialBinding, EditedBlocksAreRewrittenOthersKeptAsRead) {
    MaterialBinding b;
    const std::vector<uint8_t> foreignColors(76, 0);
    b.LoadBlock(MaterialBinding::kColorsId, foreignColors);
    b.LoadBlock(113, std::vector<uint8_t>{7});  // unreadable wrap: kept, reads as none
    b.LoadBlock(113, std::vector<uint8_t>{8});  // a second block under the same id: ignored
    b.LoadBlock(104, std::vector<uint8_t>{1});  // not a stage: not the binding's
    EXPECT_EQ(b.wrap(1, 3), nullptr);
    ASSERT_NE(b.colors(), nullptr);
    EXPECT_EQ(b.Records().Ids(), (std::vector<int32_t>{11, 113}));
    const persist::BlockStore records = b.Records();
    const auto colors = records.Get(MaterialBinding::kColorsId);
    EXPECT_EQ(std::vector<uint8_t>(colors->begin(), colors->end()), foreignColors);

    b.EditColors().diffuse = {1, 0, 0, 1};
    TextureWrap* w = b.EditWrap(19, 1, Vec3(3, 4, 5));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), Vec3(3, 4, 5));
    w->SetTile({2, 2});
    EXPECT_EQ(b.EditWrap(20, 0), nullptr);

    MaterialBinding loaded;
    const persist::BlockStore edited = b.Records();
    for (const auto& block : edited.Blocks()) loaded.LoadBlock(block.id, block.bytes);
    EXPECT_EQ(loaded.Records().Ids(), (std::vector<int32_t>{11, 113, 291}));
    EXPECT_EQ(loaded.colors()->diffuse, Vec4(1, 0, 0, 1));
    ASSERT_NE(loaded.wrap(19, 1), nullptr);
    EXPECT_EQ(loaded.wrap(19, 1)->tile(), Vec2(2, 2));
    EXPECT_EQ(loaded.wrap(19, 1)->Serialize(), w->Serialize());
}

TEST(MaterialBinding, SharedDefaultWrapsApplyTheScenesWrap) {
    MaterialBinding b;
    b.EditWrap(2, 0)->SetTile({TextureWrap::kSharedDefaultTile, 1});
    b.EditWrap(2, 1)->SetMode(1);
    b.EditWrap(2, 2)->SetMode(4);  // stages 2 and 3 never reach the device
    TextureWrap shared;
    shared.SetMode(4);
    gfx::NullDevice device(8, 8);
    const uint32_t stage2 = device.GetTextureStageState(2, TextureStageState::TexCoordIndex);
    b.ApplyWraps(device, 2, 0.0, &shared);
    EXPECT_EQ(device.GetTextureStageState(0, TextureStageState::TexCoordIndex),
              gfx::TexCoordIndex::CameraSpaceReflectionVector);
    EXPECT_EQ(device.GetTextureStageState(1, TextureStageState::TexCoordIndex), gfx::TexCoordIndex::CameraSpaceNormal);
    EXPECT_EQ(device.GetTextureStageState(2, TextureStageState::TexCoordIndex), stage2);

    gfx::NullDevice other(8, 8);
    b.ApplyWraps(other, 2, 0.0, nullptr);
    EXPECT_EQ(other.GetTextureStageState(0, TextureStageState::TexCoordIndex), 0u);
}

}  // namespace
}  // namespace orv::scene
