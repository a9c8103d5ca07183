// render/test/overlays_gl_test.cpp
// The editor's grid, selection box, statistics text and the motion-blur quad on the GL device,
// read back pixel by pixel from known views.
#include <cmath>
#include <functional>
#include <numbers>

#include "platform/gfx/test/gl_fixture.h"
#include "render/editor_overlays.h"
#include "render/motion_blur.h"
#include "render/stats_text.h"
#include "scene/frame.h"
#include "scene/texture_shader.h"

namespace orv::render {
namespace {

using gfx::test::ColorNear;
using math::Vec3;

constexpr uint32_t kBackground = 0xFF101010;

class OverlaysGlTest : public gfx::test::GlDeviceTest {
protected:
    // An orthographic view of 128 x 128 units on the 64 x 64 target, so one pixel is two units
    // and even coordinates fall on pixel centres. Looking down -y (x right, z up on the screen):
    // pixel (32 + x / 2, 32 - z / 2). Looking along +z: pixel (32 + x / 2, 32 - y / 2).
    void LookDown() { Look(Vec3(0, 500, 0), Vec3(0, 0, 1)); }
    void LookAlongZ() { Look(Vec3(0, 0, -500), Vec3(0, 1, 0)); }
    void Look(const Vec3& eye, const Vec3& up) {
        scene::ResetDeviceStates(*device_, 0, false);
        device_->SetTransform(gfx::TransformType::View, math::LookAtLH(eye, Vec3(0), up));
        device_->SetTransform(gfx::TransformType::Projection, math::OrthoLH(128, 128, 1, 2000));
        device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, kBackground, 1.0f);
    }
    // Whether the pixel has the colour `rgb` (alpha ignored).
    ::testing::AssertionResult Is(const gfx::Image& image, uint32_t x, uint32_t y, uint32_t rgb) {
        return ColorNear(image.At(x, y), rgb, 1) << " at (" << x << ", " << y << ")";
    }
};

TEST_F(OverlaysGlTest, GridLinesInTheGridColourStopShortOfTheFarEdge) {
    if (!device_) GTEST_SKIP();
    EditorDisplay display;
    display.gridSize = 100;
    display.gridCount = 10;  // lines at -50, -40, ..., 40: pixels 7, 12, ..., 52
    display.gridColor = {1.0f, 0.5f, 0.25f, 1.0f};
    const uint32_t color = 0xFF8040;
    EditorGrid grid;
    ASSERT_TRUE(grid.Create(*device_, display).ok());
    LookDown();
    device_->SetTransform(gfx::TransformType::World, math::Translation(3, 4, 5));
    const gfx::DeviceState before = device_->State();
    grid.Draw(*device_, display, std::nullopt);
    EXPECT_EQ(device_->State().renderStates, before.renderStates);
    EXPECT_EQ(device_->State().stageStates, before.stageStates);
    EXPECT_EQ(device_->State().world, before.world);

    const gfx::Image image = device_->ReadBackBuffer();
    struct Case {
        const char* what;
        uint32_t x, y;
        bool lit;
    };
    const Case cases[] = {
        {"first line along z (x = -50)", 7, 40, true},
        {"last line along z (x = 40)", 52, 40, true},
        {"no line at x = +50", 57, 40, false},
        {"between lines", 9, 40, false},
        {"first line along x (z = -50)", 20, 57, true},
        {"last line along x (z = 40)", 20, 12, true},
        {"no line at z = +50", 20, 7, false},
        {"lines along z end at z = 40", 12, 10, false},
        {"x axis marker beyond the grid", 60, 32, true},
        {"z axis marker beyond the grid", 32, 3, true},
        {"beside the axis marker", 60, 40, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Is(image, c.x, c.y, c.lit ? color : kBackground));
    }
}

TEST_F(OverlaysGlTest, GridIsDrawnAtThreeHeights) {
    if (!device_) GTEST_SKIP();
    EditorDisplay display;
    display.gridSize = 100;
    display.gridCount = 10;
    display.gridDist = 16;  // rows 24, 32, 40 seen from the side
    const uint32_t color = 0x00B400;
    EditorGrid grid;
    ASSERT_TRUE(grid.Create(*device_, display).ok());
    LookAlongZ();
    grid.Draw(*device_, display, std::nullopt);
    const gfx::Image image = device_->ReadBackBuffer();
    for (uint32_t row : {24u, 32u, 40u}) EXPECT_TRUE(Is(image, 20, row, color));
    for (uint32_t row : {20u, 28u, 36u, 44u}) EXPECT_TRUE(Is(image, 20, row, kBackground));
}

TEST_F(OverlaysGlTest, GridFollowsTheCameraInSpacingStepsAndRebuildsOnNewSettings) {
    if (!device_) GTEST_SKIP();
    EditorDisplay display;
    display.gridSize = 100;
    display.gridCount = 10;
    const uint32_t color = 0x00B400;
    EditorGrid grid;
    ASSERT_TRUE(grid.Create(*device_, display).ok());
    LookDown();
    // Centre (20, -10): lines along z at x = -30..60 (pixels 17..62), ending at z = 30 (row 17).
    grid.Draw(*device_, display, Vec3(23, 99, -17));
    gfx::Image image = device_->ReadBackBuffer();
    EXPECT_TRUE(Is(image, 17, 40, color));
    EXPECT_TRUE(Is(image, 62, 40, color));
    EXPECT_TRUE(Is(image, 12, 40, kBackground));
    EXPECT_TRUE(Is(image, 17, 14, kBackground));

    // Half the density: the buffer is rebuilt with lines every 20 units.
    display.gridCount = 5;
    LookDown();
    grid.Draw(*device_, display, std::nullopt);
    image = device_->ReadBackBuffer();
    EXPECT_TRUE(Is(image, 7, 40, color));
    EXPECT_TRUE(Is(image, 12, 40, kBackground));
    EXPECT_TRUE(Is(image, 17, 40, color));
}

TEST_F(OverlaysGlTest, SelectionBoxOutlinesTheObjectThenMarksItsMatrixInWhite) {
    if (!device_) GTEST_SKIP();
    SelectionBox box;
    ASSERT_TRUE(box.Create(*device_).ok());
    // Bounds of size 9.5 around (0, 0, 8), object scale 2: a box of half-extent 9.5 / 1.9 * 2 =
    // 10 around the world centre (0, 0, 16), so pixels 27..37 across and rows 19..29; then the
    // box of half-extent 1 at the object's matrix (scale 2): pixels 31..33.
    math::Bounds bounds = math::Bounds::Empty();
    bounds.Add(Vec3(-4.75f, -4.75f, 3.25f));
    bounds.Add(Vec3(4.75f, 4.75f, 12.75f));
    LookDown();
    const gfx::DeviceState before = device_->State();
    box.Draw(*device_, bounds, Vec3(2), math::Scaling(2, 2, 2));
    EXPECT_EQ(device_->State().renderStates, before.renderStates);
    EXPECT_EQ(device_->State().stageStates, before.stageStates);
    EXPECT_EQ(device_->State().world, before.world);

    const gfx::Image image = device_->ReadBackBuffer();
    EXPECT_TRUE(Is(image, 27, 24, SelectionBox::kColor));
    EXPECT_TRUE(Is(image, 37, 24, SelectionBox::kColor));
    EXPECT_TRUE(Is(image, 32, 19, SelectionBox::kColor));
    EXPECT_TRUE(Is(image, 32, 29, SelectionBox::kColor));
    EXPECT_TRUE(Is(image, 30, 25, kBackground));  // inside, off the face diagonals
    EXPECT_TRUE(Is(image, 25, 24, kBackground));
    EXPECT_TRUE(Is(image, 31, 32, 0xFFFFFF));
    EXPECT_TRUE(Is(image, 33, 32, 0xFFFFFF));
    EXPECT_TRUE(Is(image, 29, 32, kBackground));
}

// A frame's box comes from its object's merged bounds (at a root) or its own mesh's bounds; a
// frame below the root without a mesh has no box.
TEST_F(OverlaysGlTest, SelectionBoxOfAFrameUsesItsBounds) {
    if (!device_) GTEST_SKIP();
    SelectionBox box;
    ASSERT_TRUE(box.Create(*device_).ok());
    scene::Frame root;
    auto part = std::make_unique<scene::Frame>("part");
    part->SetMesh(std::make_unique<scene::Mesh>("part"));
    part->mesh()->meshBounds.Add(Vec3(-9.5f, -9.5f, -9.5f));
    part->mesh()->meshBounds.Add(Vec3(9.5f, 9.5f, 9.5f));
    scene::Frame& mesh = root.InsertChild(std::move(part));
    scene::Frame& bare = root.InsertChild(std::make_unique<scene::Frame>("bare"));
    root.ComputeBounds();
    struct Case {
        const char* what;
        const scene::Frame& frame;
        uint32_t edge;
    };
    const Case cases[] = {
        {"root", root, SelectionBox::kColor},
        {"frame with a mesh", mesh, SelectionBox::kColor},
        {"frame without a mesh", bare, kBackground},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LookDown();
        box.Draw(*device_, c.frame);
        const gfx::Image image = device_->ReadBackBuffer();
        EXPECT_TRUE(Is(image, 27, 30, c.edge));  // half-extent 19 / 1.9 = 10
        EXPECT_TRUE(Is(image, 37, 30, c.edge));
    }
}

// A view that sees the quad at 1.0 along z without a camera.
void FrontView(gfx::Device& device) {
    scene::ResetDeviceStates(device, 0, false);
    device.SetRenderState(gfx::RenderState::Ambient, 0);
    device.SetTransform(gfx::TransformType::View, math::Matrix::Identity());
    device.SetTransform(gfx::TransformType::Projection,
                        math::PerspectiveFovLH(std::numbers::pi_v<float> / 4, 1, 0.1f, 100));
}

TEST_F(OverlaysGlTest, OpaqueMotionBlurIsAPlainClear) {
    if (!device_) GTEST_SKIP();
    MotionBlurQuad quad;
    ASSERT_TRUE(quad.Create(*device_).ok());
    FrontView(*device_);
    device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFFFF0000, 0.0f);
    const math::ColorValue sceneColor{0.2f, 0.4f, 0.6f, 1.0f};
    quad.Draw(*device_, sceneColor, std::nullopt);
    const gfx::Image image = device_->ReadBackBuffer();
    for (uint32_t y = 0; y < kSize; y += 7)
        for (uint32_t x = 0; x < kSize; x += 7) ASSERT_EQ(image.At(x, y), math::PackColor(sceneColor));
    // The depth buffer was cleared too: a quad at depth 0.9 shows.
    DrawRhwQuad(0, 0, kSize, kSize, 0xFF00FF00, 0.9f);
    EXPECT_TRUE(ColorNear(device_->ReadBackBuffer().At(32, 32), 0xFF00FF00, 1));
}

TEST_F(OverlaysGlTest, MotionBlurBlendsThePreviousFrameTowardTheSceneColour) {
    if (!device_) GTEST_SKIP();
    MotionBlurQuad quad;
    ASSERT_TRUE(quad.Create(*device_).ok());
    const uint32_t previous = 0xFF204080;
    const math::ColorValue sceneColor{0.9f, 0.6f, 0.1f, 34 / 255.0f};
    const float a = 34 / 255.0f;
    const auto expected = [&] {
        const float scene[3] = {sceneColor.r, sceneColor.g, sceneColor.b};
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) {
            const float before = float((previous >> (16 - 8 * i)) & 255) / 255.0f;
            out |= uint32_t(std::lround((before * (1 - a) + scene[i] * a) * 255)) << (16 - 8 * i);
        }
        return out;
    }();

    struct Case {
        const char* what;
        std::optional<BlurCamera> camera;
        math::Matrix view;
        float nearPlane;
    };
    // A camera turned to look along +x with its near plane at 2: the quad lies 2.2 in front of
    // it, past a projection whose near plane (2.1) would cut it at 1.0, and beside the view
    // were the camera's turn ignored.
    const math::Matrix turned = math::RotationYawPitchRoll(std::numbers::pi_v<float> / 2, 0, 0);
    const Case cases[] = {
        {"no camera", std::nullopt, math::Matrix::Identity(), 0.1f},
        {"turned camera", BlurCamera{turned, 2.0f}, math::Transpose(turned), 2.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrontView(*device_);
        device_->SetTransform(gfx::TransformType::View, c.view);
        device_->SetTransform(gfx::TransformType::Projection,
                              math::PerspectiveFovLH(std::numbers::pi_v<float> / 4, 1, c.nearPlane, 100));
        device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, previous, 0.0f);
        const math::Matrix world = math::Translation(7, 8, 9);
        device_->SetTransform(gfx::TransformType::World, world);
        quad.Draw(*device_, sceneColor, c.camera);
        const gfx::Image image = device_->ReadBackBuffer();
        EXPECT_TRUE(ColorNear(image.At(2, 2), expected, 3));
        EXPECT_TRUE(ColorNear(image.At(32, 32), expected, 3));
        EXPECT_TRUE(ColorNear(image.At(61, 60), expected, 3));
        EXPECT_EQ(device_->GetRenderState(gfx::RenderState::AlphaBlendEnable), 0u);
        EXPECT_EQ(device_->GetRenderState(gfx::RenderState::ZWriteEnable), 1u);
        EXPECT_EQ(device_->GetRenderState(gfx::RenderState::ZFunc), uint32_t(gfx::Cmp::LessEqual));
        EXPECT_EQ(device_->GetTransform(gfx::TransformType::World), world);
    }
}

TEST_F(OverlaysGlTest, StatisticsTextIsDrawnInItsColours) {
    if (!device_) GTEST_SKIP();
    gfx::TextFont font("Arial", 11, gfx::TextFont::kBold);
    ASSERT_TRUE(font.CreateDeviceObjects(*device_).ok());
    // Whether some pixel in [x0, x1) x [y0, y1) has exactly the colour `rgb`.
    const auto found = [&](uint32_t rgb, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        const gfx::Image image = device_->ReadBackBuffer();
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                if (ColorNear(image.At(x, y), rgb, 2)) return true;
        return false;
    };
    struct Case {
        const char* what;
        std::function<void()> draw;
        uint32_t rgb;
        uint32_t x0, y0;
    };
    const Case cases[] = {
        {"editor line", [&] { DrawEditorStats(font, 59.9, 1000000); }, 0xFFDD00, 11, 31},
        {"saver line", [&] { DrawSaverStats(font, 60); }, 0xFFFFFF, 10, 20},
        {"recording", [&] { DrawRecording(font); }, 0xFF0000, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene::ResetDeviceStates(*device_, 0, false);
        device_->Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, 0xFF808080, 1.0f);
        c.draw();
        EXPECT_TRUE(found(c.rgb, c.x0, c.y0, c.x0 + 20, c.y0 + 14));
        EXPECT_FALSE(found(c.rgb, 0, 0, kSize, c.y0));  // nothing above the line
    }
}

}  // namespace
}  // namespace orv::render
