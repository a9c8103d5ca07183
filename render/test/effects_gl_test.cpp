// render/test/effects_gl_test.cpp
// Particle systems and lens flares drawn headless through the frame routine.
#include <cmath>
#include <memory>

#include "platform/file_io.h"
#include "platform/gfx/test/gl_fixture.h"
#include "platform/mesh/picking.h"
#include "platform/prompter.h"
#include "platform/random.h"
#include "project/project.h"
#include "render/frame_routine.h"
#include "scene/device_resources.h"
#include "scene/lens_flare.h"
#include "scene/particle_system.h"
#include "scene/test/media_fixture.h"
#include "scene/texture_shader.h"

namespace orv::render {
namespace {

// The back buffer size; the pixel loops of every test scan this whole area.
constexpr uint32_t kWidth = 320, kHeight = 240;

// Each test builds a project and a frame routine in saver mode on a headless GL device. When no
// device could be made, device_ stays null and each test skips itself.
class EffectsTest : public gfx::test::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        if (!device_) return;
        // The back buffer must be resized before the viewport is set to the same size, so that
        // projected points match pixel coordinates.
        ASSERT_TRUE(device_->ResizeBackBuffer(kWidth, kHeight));
        device_->SetViewport({0, 0, kWidth, kHeight, 0, 1});
        const std::string quad = scene::test::QuadX("");
        (void)platform::WriteWholeFile(media_ / "quad.x", std::vector<uint8_t>(quad.begin(), quad.end()));
        resources_ = std::make_unique<scene::DeviceResources>(prompter_);
        (void)resources_->DeviceCreated(*device_);
        project_ = std::make_unique<project::Project>(*resources_, prompter_);
        routine_ = std::make_unique<FrameRoutine>(*device_, *resources_, prompter_, RunMode::Saver);
        // With ticking set to Never, DrawFrame does not tick the project, so each frame depends
        // only on the scene the test set up.
        routine_->ticking = ProjectTicking::Never;
        Scene().Clear();
        Eye({0, 0, -20});
        Scene().SetSceneColor({0, 0, 0, 1});
    }
    void TearDown() override {
        // Teardown runs in reverse order of construction: the routine, then the project, then the
        // resources are released before the base fixture ends the device they use.
        routine_.reset();
        project_.reset();
        resources_.reset();
        GlDeviceTest::TearDown();
    }

    scene::Scene& Scene() { return project_->current(); }
    void Eye(const scene::Vec3& at) {
        // Camera 0 is created on first use. It always looks along +z with y up, so x grows to the
        // right on the screen.
        if (!Scene().camera(0)) Scene().AddCamera(0);
        Scene().camera(0)->SetPosition(at.x, at.y, at.z);
        Scene().camera(0)->SetDirectionAndUp({0, 0, 1}, {0, 1, 0});
    }

    // Puts a special object made by `make` at `position` into the first free slot.
    template <typename Kind>
    Kind& Add(std::unique_ptr<scene::ObjectExtension> extension, const scene::Vec3& position) {
        // The extension is wrapped in a new root frame. Slots are scanned from 0 until the first
        // empty one. The returned reference is an unchecked cast, so Kind must match what
        // `extension` actually is.
        auto root = std::make_unique<scene::Frame>();
        root->SetExtension(std::move(extension));
        root->SetPosition(position.x, position.y, position.z);
        int32_t slot = 0;
        while (Scene().object(slot)) ++slot;
        Scene().PutObject(slot, std::move(root));
        return *static_cast<Kind*>(Scene().object(slot)->extension());
    }

    gfx::Image Draw(double now) {
        routine_->DrawFrame(*project_, now);
        return device_->ReadBackBuffer();
    }
    // The pixels are RGBA rows, top to bottom, so byte 0 of a pixel is its red channel.
    static uint32_t Red(const gfx::Image& image, uint32_t x, uint32_t y) { return image.rgba[(size_t(y) * image.width + x) * 4]; }
    static bool Lit(const gfx::Image& image, uint32_t x, uint32_t y) {
        const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
        // A channel counts as lit only above 8, which lets near-black noise over the black scene
        // colour pass as unlit.
        return p[0] > 8 || p[1] > 8 || p[2] > 8;
    }
    // The screen position of a world point through the active camera.
    scene::Vec3 Screen(const scene::Vec3& p) {
        const scene::Camera& camera = *Scene().camera(0);
        // The world matrix is the identity, so p is projected exactly as given, into pixel x and y
        // of the viewport.
        return mesh::Project(p, device_->GetViewport(), camera.projection(), camera.view(), math::Matrix::Identity());
    }

    scene::test::MediaFolder media_;
    platform::ScriptedPrompter prompter_;
    std::unique_ptr<scene::DeviceResources> resources_;
    std::unique_ptr<project::Project> project_;
    std::unique_ptr<FrameRoutine> routine_;
};

TEST_F(EffectsTest, ParticleColumnCoversItsProjectedAreaAndNothingElse) {
    if (!device_) GTEST_SKIP();
    Eye({0, 5, -20});
    // The seed fixes the emission, so the particle count and positions are the same on every run.
    platform::ProcessRandom().Seed(1);
    auto& system = Add<scene::ParticleSystem>(scene::MakeParticleSystem(), {0, 0, 0});
    system.SetSizeStart(0.5f), system.SetSizeMiddle(0.5f), system.SetSizeEnd(0.5f);
    const gfx::Image image = Draw(0);
    ASSERT_GT(system.liveCount(), 70);
    // The column is taken as 1 unit wide and reaching from y = -0.5 to 10.5, which matches
    // particles of size 0.5 around an emitter at the origin. Screen y grows downward, so high.y is
    // the top edge.
    const scene::Vec3 low = Screen({-0.5f, -0.5f, 0}), high = Screen({0.5f, 10.5f, 0});
    const float area = std::abs(high.x - low.x) * std::abs(high.y - low.y);
    int32_t inside = 0, outside = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            if (!Lit(image, x, y)) continue;
            // A margin of 1 pixel on each side absorbs rasterisation at the edges of the
            // rectangle.
            const bool in = float(x) >= low.x - 1 && float(x) <= high.x + 1 && float(y) >= high.y - 1 && float(y) <= low.y + 1;
            (in ? inside : outside) += 1;
        }
    EXPECT_NEAR(float(inside), area, area * 0.1f);
    EXPECT_EQ(outside, 0);
}

TEST_F(EffectsTest, EqualSeedsDrawEqualSpraysAndOthersDoNot) {
    if (!device_) GTEST_SKIP();
    Eye({0, 5, -20});
    // Each spray clears the scene, reseeds the random source and draws a single frame, so two
    // sprays with the same seed must produce the same bytes.
    const auto spray = [&](uint32_t seed) {
        Scene().Clear();
        Eye({0, 5, -20});
        platform::ProcessRandom().Seed(seed);
        auto& system = Add<scene::ParticleSystem>(scene::MakeParticleSystem(), {0, 0, 0});
        system.SetTheta(30);
        gfx::Image image = Draw(0);
        // Every particle keeps to its cone.
        for (const scene::Particle& p : system.particles()) {
            if (!p.alive()) continue;
            // The factor 0.01745328 turns degrees into radians. A velocity at most 30 degrees from
            // +y has a normalised y of at least cos 30°, about 0.866.
            EXPECT_GE(math::Normalize(p.velocity).y, std::cos(30.0f * 0.01745328f) - 1e-4f);
        }
        return image.rgba;
    };
    const auto first = spray(1);
    EXPECT_EQ(spray(1), first);
    EXPECT_NE(spray(2), first);
}

// A lit white material whose alpha comes from the diffuse colour, blended over what is there.
int32_t BlendedWhite(scene::Scene& scene) {
    // The new material's slot is found by comparing pointers from slot 1 upward. The function
    // returns 0 when no slot holds the material.
    scene::Material* material = scene.materials().CreateMaterial();
    auto* pass = static_cast<scene::TextureShader*>(material->AddPass(int32_t(scene::PassKind::Texture)));
    pass->colors.use = 1;
    pass->colors.diffuse = {1, 1, 1, 1};
    pass->cullMode = int32_t(gfx::Cull::None);
    // Stage 0 takes both colour and alpha from the diffuse colour, so the pass ignores any
    // texture. The blend below then mixes by that alpha.
    pass->stages[0] = {.enabled = 1, .colorOp = int32_t(gfx::TextureOp::SelectArg1),
                       .alphaOp = int32_t(gfx::TextureOp::SelectArg1), .colorArg1 = int32_t(gfx::TextureArg::Diffuse),
                       .alphaArg1 = int32_t(gfx::TextureArg::Diffuse)};
    pass->alphaBlend = 1;
    pass->srcBlend = int32_t(gfx::Blend::SrcAlpha);
    pass->destBlend = int32_t(gfx::Blend::InvSrcAlpha);
    for (int32_t slot = 1; slot < scene::kMaterialSlots; ++slot)
        if (scene.materials().at(slot) == material) return slot;
    return 0;
}

TEST_F(EffectsTest, FlareKeepsItsScreenSizeAndBurnsOutTowardsTheCentre) {
    if (!device_) GTEST_SKIP();
    // The lit width is counted along the middle row. A flare keeps its screen size, so the width
    // at distance 20 must equal the width at distance 40 from the eye, within 1 pixel.
    const auto width = [&](const scene::Vec3& at) {
        Scene().Clear();
        Eye({0, 0, -20});
        Add<scene::LensFlare>(scene::MakeLensFlare(), at);
        const gfx::Image image = Draw(0);
        int32_t lit = 0;
        for (uint32_t x = 0; x < kWidth; ++x) lit += Lit(image, x, kHeight / 2);
        return lit;
    };
    const int32_t near = width({0, 0, 0});
    EXPECT_GT(near, 20);
    EXPECT_LT(near, int32_t(kWidth));
    EXPECT_NEAR(width({0, 0, 20}), near, 1);

    const auto corner = [&](const scene::Vec3& at) {
        Scene().Clear();
        Eye({0, 0, -20});
        auto& flare = Add<scene::LensFlare>(scene::MakeLensFlare(), at);
        scene::LensFlareSettings s;
        s.burnout = 1;
        s.burnoutStrength = 0.5f;
        EXPECT_TRUE(flare.LoadSettings(scene::EncodeLensFlareSettings(s)));
        scene::Frame& owner = *flare.Owner();
        owner.Binding().slot = BlendedWhite(Scene());
        owner.Binding().use = 1;
        // The flare's frame binds the blended white material, and the red channel of the top-left
        // corner shows how much burnout spread there.
        return Red(Draw(0), 0, 0);
    };
    // With burnoutStrength 0.5 and the flare at the screen centre, the corner reaches about half
    // of 255, so 128.
    EXPECT_NEAR(double(corner({0, 0, 0})), 128.0, 3.0);
    // A point at z = 0 lies 20 units in front of the eye. It projects to the right edge when
    // m[0][0] * x / 20 = 1, so x = 20 / m[0][0]. There the burnout is gone and the corner stays
    // black.
    const float edge = 20.0f / Scene().camera(0)->projection().m[0][0];
    EXPECT_EQ(corner({edge, 0, 0}), 0u);
}

TEST_F(EffectsTest, OnlyWhatLiesOnTheSightLineHidesAFlare) {
    if (!device_) GTEST_SKIP();
    // The sight line from the eye (0, 0, -20) to the flare (5, 0, 0) crosses z = -10 at x = 2.5.
    // So a wall at x = 2.5 blocks it, and a wall at x = 5 does not.
    for (const auto& [blocker, hidden] : {std::pair{scene::Vec3(2.5f, 0, -10), true}, {scene::Vec3(5, 0, -10), false}}) {
        SCOPED_TRACE(blocker.x);
        Scene().Clear();
        Eye({0, 0, -20});
        const int32_t slot = Scene().AddMeshObject((media_ / "quad.x").string(), 0);
        // The cleared scene has no objects, so the mesh takes slot 0 and the flare takes the next
        // free slot.
        ASSERT_EQ(slot, 0);
        scene::Frame& wall = *Scene().object(0);
        wall.SetPosition(blocker.x, blocker.y, blocker.z);
        wall.SetScale(0.5f, 0.5f, 1);
        wall.SetDirectionAndUp({0, 0, 1}, {0, 1, 0});
        auto& flare = Add<scene::LensFlare>(scene::MakeLensFlare(), {5, 0, 0});
        // Ten frames 0.05 apart let visibility and fade settle, to fade 0 when hidden and fade 1
        // when seen.
        for (int i = 0; i < 10; ++i) Draw(i * 0.05);
        EXPECT_EQ(flare.settings().visible, hidden ? 0 : 1);
        EXPECT_NEAR(flare.settings().fade, hidden ? 0.0f : 1.0f, 1e-5f);
        for (int i = 10; i < 30; ++i) {
            // Emptying slot 0 removes the wall before frame 10. The next twenty frames must fade
            // the flare fully back in.
            if (i == 10) Scene().PutObject(0, nullptr);
            Draw(i * 0.05);
        }
        EXPECT_NEAR(flare.settings().fade, 1.0f, 1e-5f);  // back in twenty frames
    }
}

}  // namespace
}  // namespace orv::render
