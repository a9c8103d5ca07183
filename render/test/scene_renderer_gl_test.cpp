// render/test/scene_renderer_gl_test.cpp
// Whole frames of small scenes drawn headless, checked against colours computed by hand.
#include <cmath>
#include <memory>

#include "platform/file_io.h"
#include "platform/gfx/test/gl_fixture.h"
#include "platform/prompter.h"
#include "project/project.h"
#include "render/frame_routine.h"
#include "scene/device_resources.h"
#include "scene/scene_file.h"
#include "scene/test/media_fixture.h"
#include "scene/texture_shader.h"

namespace orv::render {
namespace {

using gfx::test::ColorNear;

// The colours are ARGB as 0xAARRGGBB. Pixel builds the same layout from the read-back RGBA bytes,
// with alpha forced to 0xFF.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
                   kYellow = 0xFFFFFF00;

// The resources, project and routine are held by unique_ptr, so they are made only after the base
// fixture provides a device and can be destroyed before it.
class SceneRendererTest : public gfx::test::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        // With no GL device, SetUp stops here and leaves every pointer null. Each test therefore
        // checks device_ and skips before doing anything else.
        if (!device_) return;
        (void)platform::WriteWholeFile(media_ / "quad.x", QuadBytes(""));
        resources_ = std::make_unique<scene::DeviceResources>(prompter_);
        (void)resources_->DeviceCreated(*device_);
        project_ = std::make_unique<project::Project>(*resources_, prompter_);
        routine_ = std::make_unique<FrameRoutine>(*device_, *resources_, prompter_, RunMode::Saver);
        routine_->ticking = ProjectTicking::Never;
        // Camera 0 is at z = -10 looking along +z, so a quad centred at z = 0 is 10 units in front
        // of it, across the centre pixel.
        LookAlongZ(Scene(), 0, {0, 0, -10});
    }
    // Teardown runs in the reverse order of construction, and every object built on the device is
    // released before the base fixture's TearDown.
    void TearDown() override {
        routine_.reset();
        project_.reset();
        resources_.reset();
        GlDeviceTest::TearDown();
    }

    static std::vector<uint8_t> QuadBytes(const std::string& texture) {
        const std::string text = scene::test::QuadX(texture);
        return {text.begin(), text.end()};
    }

    scene::Scene& Scene() { return project_->current(); }

    // Camera `slot` (made when missing) at `position`, looking along +z.
    static void LookAlongZ(scene::Scene& scene, int32_t slot, const scene::Vec3& position) {
        if (!scene.camera(slot)) scene.AddCamera(slot);
        scene.camera(slot)->SetPosition(position.x, position.y, position.z);
        scene.camera(slot)->SetDirectionAndUp({0, 0, 1}, {0, 1, 0});
    }

    // A material that paints `argb` (alpha included) without light or texture, blended with
    // source alpha when `blend` is set; returns its slot.
    static int32_t FlatMaterial(scene::Scene& scene, uint32_t argb, bool blend, int32_t textureId = 0) {
        scene::Material* material = scene.materials().CreateMaterial();
        auto* pass = static_cast<scene::TextureShader*>(material->AddPass(int32_t(scene::PassKind::Texture)));
        pass->colors.use = 0;
        pass->lighting = 0;
        pass->cullMode = int32_t(gfx::Cull::None);
        pass->texFactor = argb;
        const uint32_t arg = textureId ? gfx::TextureArg::Texture : gfx::TextureArg::TFactor;
        pass->stages[0] = {.enabled = 1, .texture = textureId, .colorOp = int32_t(gfx::TextureOp::SelectArg1),
                           .alphaOp = int32_t(gfx::TextureOp::SelectArg1), .colorArg1 = int32_t(arg),
                           .alphaArg1 = int32_t(gfx::TextureArg::TFactor)};
        if (blend) {
            pass->alphaBlend = 1;
            // Source-alpha blending gives result = src * a + dst * (1 - a).
            pass->srcBlend = int32_t(gfx::Blend::SrcAlpha);
            pass->destBlend = int32_t(gfx::Blend::InvSrcAlpha);
        }
        for (int32_t slot = 1; slot < 500; ++slot)
            if (scene.materials().at(slot) == material) return slot;
        return 0;
    }

    // A quad of half-size `half` centred at `centre`, facing -z, in object slot `slot`, painted
    // by material `material`.
    scene::Frame* Quad(scene::Scene& scene, int32_t slot, const scene::Vec3& centre, float half, int32_t material,
                       scene::RenderOrder order = scene::RenderOrder::Middle) {
        // A slot other than the one asked for yields nullptr, which the callers' ASSERT_TRUE
        // catches.
        if (scene.AddMeshObject((media_ / "quad.x").string(), slot) != slot) return nullptr;
        scene::Frame* root = scene.object(slot);
        root->SetPosition(centre.x, centre.y, centre.z);
        root->SetScale(half, half, 1);
        root->SetDirectionAndUp({0, 0, 1}, {0, 1, 0});
        root->SetRenderOrder(int32_t(order));
        // Every frame under the root is bound, so whichever frame carries the mesh uses
        // `material`.
        root->ForEach([&](scene::Frame& f) {
            f.Binding().slot = material;
            f.Binding().use = 1;
        });
        return root;
    }

    uint32_t Draw(double now = 0) {
        routine_->DrawFrame(*project_, now);
        return Centre();
    }
    uint32_t Pixel(uint32_t x, uint32_t y) {
        // The whole back buffer is read on each call. Each row holds width * 4 bytes, ordered R,
        // G, B, A.
        const gfx::Image image = device_->ReadBackBuffer();
        const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
        return 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    uint32_t Centre() { return Pixel(kSize / 2, kSize / 2); }

    scene::test::MediaFolder media_;
    platform::ScriptedPrompter prompter_;
    std::unique_ptr<scene::DeviceResources> resources_;
    std::unique_ptr<project::Project> project_;
    std::unique_ptr<FrameRoutine> routine_;
};

// An opaque red quad sits at z = 0, and a green quad with alpha 0x80 sits nearer, at z = -2.
// Blending gives green 255 * 128/255 = 0x80 and red 255 * 127/255 = 0x7F, within the tolerance of
// 0xFF808000. The result is the same in either slot order.
TEST_F(SceneRendererTest, TranslucentFramesBlendOverOpaqueOnesInEitherSlotOrder) {
    if (!device_) GTEST_SKIP();
    for (bool greenFirst : {false, true}) {
        SCOPED_TRACE(greenFirst ? "green in slot 0" : "red in slot 0");
        Scene().Clear();
        Scene().materials().Clear();
        LookAlongZ(Scene(), 0, {0, 0, -10});
        const int32_t red = FlatMaterial(Scene(), kRed, false);
        const int32_t green = FlatMaterial(Scene(), 0x8000FF00, true);
        ASSERT_TRUE(Quad(Scene(), greenFirst ? 1 : 0, {0, 0, 0}, 3, red));
        ASSERT_TRUE(Quad(Scene(), greenFirst ? 0 : 1, {0, 0, -2}, 3, green));
        EXPECT_TRUE(ColorNear(Draw(), 0xFF808000, 3));
    }
}

// Both quads share the plane z = 0. In either slot order the blue quad with the Last order must
// win.
TEST_F(SceneRendererTest, TheLastRenderOrderDrawsOverTheMiddleOneOnTheSamePlane) {
    if (!device_) GTEST_SKIP();
    for (bool lastFirst : {false, true}) {
        SCOPED_TRACE(lastFirst ? "Last in slot 0" : "Middle in slot 0");
        Scene().Clear();
        Scene().materials().Clear();
        LookAlongZ(Scene(), 0, {0, 0, -10});
        const int32_t yellow = FlatMaterial(Scene(), kYellow, false);
        const int32_t blue = FlatMaterial(Scene(), kBlue, false);
        ASSERT_TRUE(Quad(Scene(), lastFirst ? 1 : 0, {0, 0, 0}, 3, yellow, scene::RenderOrder::Middle));
        ASSERT_TRUE(Quad(Scene(), lastFirst ? 0 : 1, {0, 0, 0}, 3, blue, scene::RenderOrder::Last));
        EXPECT_TRUE(ColorNear(Draw(), kBlue, 3));
    }
}

// The quad is 60 units from the camera. With fog running from 10 to 110, the fog share is (60 -
// 10) / 100 = 0.5, so half white and half blue gives 0xFF8080FF.
TEST_F(SceneRendererTest, LinearFogFollowsTheDistanceAndKeepsItsRangeOrdered) {
    if (!device_) GTEST_SKIP();
    const int32_t white = FlatMaterial(Scene(), kWhite, false);
    Scene().SetApplyFog(true);
    Scene().SetFogColor(math::UnpackColor(kBlue));
    Scene().SetFog(10, 110);
    scene::Frame* quad = Quad(Scene(), 0, {0, 0, 50}, 20, white);  // 60 in front of the camera
    ASSERT_TRUE(quad);
    EXPECT_TRUE(ColorNear(Draw(), 0xFF8080FF, 3));

    // Begin 200, end 100 draw as both at 100: nearer is clear, farther is all fog.
    Scene().SetFog(200, 100);
    EXPECT_TRUE(ColorNear(Draw(), kWhite, 3));
    // At z = 140 the quad is 150 units away, beyond the end at 100, so it is all fog. The scale of
    // 60 keeps it covering the centre at that distance.
    quad->SetPosition(0, 0, 140);
    quad->SetScale(60, 60, 1);
    EXPECT_TRUE(ColorNear(Draw(), kBlue, 3));
}

// At 6 keys per second, 2.5 s is key 15, inside the painted keys 10 to 20, so camera 2 shows
// green. At 4.0 s (key 24), past the painted range, camera 0 is active and shows red.
TEST_F(SceneRendererTest, TheCameraTrackSwitchesViewsAndNeverToAnEmptySlot) {
    if (!device_) GTEST_SKIP();
    // Camera 0 sees a red quad, camera 2 a green one far to the side.
    ASSERT_TRUE(Quad(Scene(), 0, {0, 0, 0}, 3, FlatMaterial(Scene(), kRed, false)));
    ASSERT_TRUE(Quad(Scene(), 1, {100, 0, 0}, 3, FlatMaterial(Scene(), kGreen, false)));
    LookAlongZ(Scene(), 2, {100, 0, -10});
    Scene().SetKeysPerSecond(6);
    for (int32_t key = 10; key <= 20; ++key) Scene().cameraTrack().Paint(key, 2);

    Scene().clock().SetTime(2.5);
    EXPECT_TRUE(ColorNear(Draw(), kGreen, 3));
    EXPECT_EQ(Scene().activeCamera(), 2);
    Scene().clock().SetTime(4.0);
    EXPECT_TRUE(ColorNear(Draw(), kRed, 3));
    EXPECT_EQ(Scene().activeCamera(), 0);

    Scene().clock().SetTime(2.5);
    Draw();
    // Once camera 0 is deleted, the frame at 4.0 s must stay on camera 2 instead of switching to
    // the empty slot.
    Scene().Select(int32_t(scene::SelectionKind::Camera), 0);
    Scene().DeleteSelected();
    ASSERT_EQ(Scene().camera(0), nullptr);
    Scene().clock().SetTime(4.0);
    EXPECT_TRUE(ColorNear(Draw(), kGreen, 3));
    EXPECT_EQ(Scene().activeCamera(), 2);
}

TEST_F(SceneRendererTest, AFrameWithoutAnyCameraShowsTheSceneColour) {
    if (!device_) GTEST_SKIP();
    Scene().Clear();
    Scene().SetSceneColor(math::UnpackColor(0xFF336699));
    EXPECT_TRUE(ColorNear(Draw(), 0xFF336699, 1));
}

// The quad spans x from -3.5 to -0.5 at z = 0, so the pixel 10 left of the centre starts inside
// it.
TEST_F(SceneRendererTest, MotionBlurFadesThePreviousFrameByTheSceneColoursAlpha) {
    if (!device_) GTEST_SKIP();
    scene::Frame* quad = Quad(Scene(), 0, {-2, 0, 0}, 1.5f, FlatMaterial(Scene(), kWhite, false));
    ASSERT_TRUE(quad);
    Scene().SetMotionBlur(true);

    // Alpha 255 is a plain clear: the same picture as without blur.
    Scene().SetSceneColor(math::UnpackColor(0xFF000000));
    Draw();
    const gfx::Image blurred = device_->ReadBackBuffer();
    Scene().SetMotionBlur(false);
    Draw();
    EXPECT_EQ(device_->ReadBackBuffer().rgba, blurred.rgba);

    // Alpha 34: where the quad was, the last frame fades toward black by 34/255.
    Scene().SetMotionBlur(true);
    Scene().SetSceneColor(math::UnpackColor(0x22000000));
    const uint32_t left = kSize / 2 - 10, right = kSize / 2 + 10;
    Draw();
    ASSERT_TRUE(ColorNear(Pixel(left, kSize / 2), kWhite, 3));
    quad->SetPosition(2, 0, 0);
    Draw();
    // A previous white of 255 fades by 34/255 to 255 - 34 = 221. The pixel on the right is covered
    // by the moved quad and stays white.
    const int faded = int(std::lround(255.0 * (1.0 - 34.0 / 255.0)));
    EXPECT_TRUE(ColorNear(Pixel(left, kSize / 2), 0xFF000000u | uint32_t(faded) * 0x010101u, 3));
    EXPECT_TRUE(ColorNear(Pixel(right, kSize / 2), kWhite, 3));
}

TEST_F(SceneRendererTest, AQuadShowsAnotherScenesTargetAlsoAfterAResize) {
    if (!device_) GTEST_SKIP();
    // Scene 1 renders its background, opaque blue, into its target.
    {
        scene::Scene other(*resources_, prompter_);
        other.Reset();
        other.SetSceneColor(math::UnpackColor(kBlue));
        other.SetRenderToTexture(true);
        ASSERT_TRUE(scene::SaveScene(other, (media_ / "other.x2").string()).ok());
    }
    ASSERT_EQ(project_->OpenNewScene((media_ / "other.x2").string()), 1);
    project_->SetActiveScene(0);
    // The quad samples texture id 2001, and the blue centre shows that it carries scene 1's
    // background.
    ASSERT_TRUE(Quad(Scene(), 0, {0, 0, 0}, 3, FlatMaterial(Scene(), kWhite, false, 2001)));
    EXPECT_TRUE(ColorNear(Draw(), kBlue, 3));

    // The render targets are released before the back buffer is halved. The next frame's pixel at
    // (kSize/4, kSize/4) is the centre of the smaller buffer, and no message may be logged.
    SceneRenderer::ReleaseRenderTargets(*project_);
    ASSERT_TRUE(device_->ResizeBackBuffer(kSize / 2, kSize / 2));
    routine_->DrawFrame(*project_, 0.1);
    EXPECT_TRUE(ColorNear(Pixel(kSize / 4, kSize / 4), kBlue, 3));
    EXPECT_TRUE(prompter_.Log().empty());
}

TEST_F(SceneRendererTest, ACameraOutputShowsWhatThatCameraSees) {
    if (!device_) GTEST_SKIP();
    // Camera 1 films a green quad far away; camera 0 sees a quad showing camera 1's output.
    ASSERT_TRUE(Quad(Scene(), 1, {100, 0, 0}, 3, FlatMaterial(Scene(), kGreen, false)));
    LookAlongZ(Scene(), 1, {100, 0, -10});
    // The first frame produces camera 1's output while it draws, so only the second frame shows
    // green. The active camera stays 0 throughout.
    Scene().camera(1)->SetRenderToTexture(true);
    ASSERT_TRUE(Quad(Scene(), 0, {0, 0, 0}, 3, FlatMaterial(Scene(), kWhite, false, scene::kCameraTextureBase + 1)));
    Draw();  // the output is made while this frame draws; the quad shows it from then on
    EXPECT_TRUE(ColorNear(Draw(0.05), kGreen, 3));
    EXPECT_EQ(Scene().activeCamera(), 0);
}

}  // namespace
}  // namespace orv::render
