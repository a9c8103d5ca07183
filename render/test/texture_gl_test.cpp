// scene/test/texture_gl_test.cpp
// Textures and model meshes drawn headless through the GL device, against colours computed on
// the CPU.
#include <filesystem>

#include "platform/file_io.h"
#include "platform/gfx/test/gl_fixture.h"
#include "platform/image/texture_file.h"
#include "render/device_painter.h"
#include "scene/model_mesh.h"
#include "scene/object_drawer.h"
#include "scene/test/media_fixture.h"

namespace orv::render {
namespace {

using namespace scene;

using gfx::test::ColorNear;
namespace fs = std::filesystem;

// Directory of the generated media that the format test reads in place; the other tests write
// their files into the fixture's `media` folder instead.
const fs::path kMedia = ORV_MEDIA_DIR;

class TextureGlTest : public gfx::test::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        // Returns before touching the device when the base fixture left `device_` null.
        if (!device_) return;
        ASSERT_TRUE(resources.DeviceCreated(*device_).ok());
        // Lighting, culling and depth testing are switched off, so a textured quad shows its
        // texels whichever way it is wound and whatever was drawn before it.
        device_->SetRenderState(gfx::RenderState::Lighting, 0);
        device_->SetRenderState(gfx::RenderState::CullMode, uint32_t(gfx::Cull::None));
        device_->SetRenderState(gfx::RenderState::ZEnable, 0);
    }
    void TearDown() override {
        // Device objects are dropped while the device still exists, before the base fixture tears
        // it down.
        resources.DeviceLost();
        // The fixture's prompter must have logged nothing during the test. The first entry is
        // streamed only when the expectation fails, so an empty log is never indexed.
        EXPECT_TRUE(prompter.Log().empty()) << prompter.Log()[0];
        GlDeviceTest::TearDown();
    }
    // Draws `root` so that the quad of QuadX fills the back buffer; returns its centre pixel.
    uint32_t DrawQuadObject(Frame& root) {
        // Clears to opaque black, so any pixel the quad does not cover differs from the colours
        // under test.
        device_->Clear(gfx::ClearFlags::Target, 0xFF000000, 1.0f);
        device_->SetTransform(gfx::TransformType::View, Translation(0, 0, 0.5f));
        device_->SetTransform(gfx::TransformType::Projection, gfx::Matrix::Identity());
        DevicePainter painter(*device_);
        // The drawer reports to this local prompter, not to the fixture's one that TearDown
        // checks.
        platform::ScriptedPrompter prompter;
        ObjectDrawer drawer(painter, prompter);
        Frame* objects[] = {&root};
        // Draws at the fixture's `frame`, so a test sets `frame` before calling this.
        EXPECT_TRUE(drawer.DrawObjects(objects, root.scene(), {0.0f, frame}, 0, true, Matrix::Identity()));
        return device_->ReadBackBuffer().At(kSize / 2, kSize / 2);
    }
    void Write(const std::string& name, const std::string& text) {
        // An ASSERT inside this void helper ends only the helper, not the calling test.
        ASSERT_TRUE(platform::WriteWholeFile(media / name, std::vector<uint8_t>(text.begin(), text.end())).ok());
    }
    test::MediaFolder media;
    platform::ScriptedPrompter prompter;
    DeviceResources resources{prompter};
    // Declared after `resources`, so it binds to an already constructed object.
    TextureList& textures = resources.textures();
    anim::FrameTime frame;  // the frame DrawQuadObject draws
};

TEST_F(TextureGlTest, SharedTextureSurvivesTheReleaseOfOneUser) {
    test::WriteSolidBmp(media / "Wood.bmp", 0xFF306090);
    Write("one.x", test::QuadX("Wood.bmp"));
    // The upper-case spelling must resolve to the same texture as "Wood.bmp": one id, referenced
    // twice.
    Write("two.x", test::QuadX("WOOD.BMP"));
    auto first = std::make_unique<Frame>(), second = std::make_unique<Frame>();
    ASSERT_TRUE(LoadXFile(*first, "one.x", resources).ok());
    ASSERT_TRUE(LoadXFile(*second, "two.x", resources).ok());
    const int32_t id = dynamic_cast<ModelMesh*>(first->child()->mesh())->textureIds[0];
    EXPECT_EQ(dynamic_cast<ModelMesh*>(second->child()->mesh())->textureIds[0], id);
    EXPECT_EQ(textures.Entry(id)->refCount, 2);
    second->RestoreDeviceObjects();
    // Only the first user is destroyed and released; the draw below shows that the shared texture
    // is still alive for the second.
    first->Destroy();
    first.reset();
    EXPECT_TRUE(ColorNear(DrawQuadObject(*second), 0xFF306090, 3));
}

TEST_F(TextureGlTest, NumberedSequenceShowsItsImagesInOrder) {
    const uint32_t colors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    for (int i = 0; i < 4; ++i) test::WriteSolidBmp(media / ("glow0" + std::to_string(i) + ".bmp"), colors[i]);
    Write("glow.x", test::QuadX("glow00.bmp"));
    Frame root;
    ASSERT_TRUE(LoadXFile(root, "glow.x", resources).ok());
    root.RestoreDeviceObjects();
    // One animation step is 1/30 s. At 50 + k/30 s the expected image is (50·30 + k) mod 4 = k mod
    // 4, because 1500 is a multiple of 4. For example, k = 5 expects colors[1], green.
    frame.delta = 1.0 / 30.0;
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        frame.animationTime = 50.0 + k / 30.0;
        EXPECT_TRUE(ColorNear(DrawQuadObject(root), colors[k % 4], 3));
    }
}

// Every texture format of the generated media, drawn one texel to one pixel.
TEST_F(TextureGlTest, EveryImageFormatDrawsItsSourceColoursUnflipped) {
    // The lossless PNG is the reference for the centre check of every format.
    auto source = image::DecodePicture(*platform::ReadWholeFile(kMedia / "checker.png"), "checker.png");
    ASSERT_TRUE(source.ok()) << source.error().message;
    struct Case { const char* file; int tolerance; };  // against the lossless source
    // The lossy formats, DXT1 and JPEG, get looser tolerances for the comparison with the source.
    for (const Case c : {Case{"checker.bmp", 3}, Case{"checker.tga", 3}, Case{"checker.png", 3}, Case{"checker.dds", 3},
                         Case{"checker_dxt1.dds", 24}, Case{"checker.jpg", 40}}) {
        SCOPED_TRACE(c.file);
        const int32_t id = textures.Acquire((kMedia / c.file).string());
        ASSERT_GT(id, 0);
        // Each file is decoded by the same decoder, giving the exact colours the drawn pixels must
        // match.
        auto own = image::DecodePicture(*platform::ReadWholeFile(kMedia / c.file), c.file);
        ASSERT_TRUE(own.ok());
        device_->SetTexture(0, textures.Resolve(id, 0.0, 0.0));
        device_->SetTextureStageState(0, gfx::TextureStageState::MipFilter, uint32_t(gfx::TextureFilter::Point));
        // Covers the whole kSize × kSize back buffer, one texel to one pixel.
        DrawRhwQuad(0, 0, kSize, kSize, 0xFFFFFFFF);
        const gfx::Image drawn = device_->ReadBackBuffer();
        int bad = 0;
        // Stops after three bad pixels, so that one broken format does not flood the output.
        for (uint32_t y = 0; y < kSize && bad < 3; ++y)
            for (uint32_t x = 0; x < kSize && bad < 3; ++x) {
                // The decoder's own colours everywhere; the source's well inside each cell.
                const uint32_t at = drawn.At(x, y);
                // Both images are indexed row by row (y * kSize + x), so a vertically flipped
                // upload fails here.
                auto r = ColorNear(at, own->argb[y * kSize + x], 3);
                // Only the inner 4 × 4 pixels of each 8-pixel cell are checked against the source,
                // away from the cell edges where lossy coding blends neighbours.
                if (r && x % 8 >= 2 && x % 8 <= 5 && y % 8 >= 2 && y % 8 <= 5)
                    r = ColorNear(at, source->argb[y * kSize + x], c.tolerance);
                // The comma operator counts the pixel as bad only when the failure is reported.
                if (!r) ADD_FAILURE() << "pixel " << x << "," << y << ": " << r.message(), ++bad;
            }
        // Each case releases its reference before the next one acquires a texture.
        textures.Release(id);
    }
}

}  // namespace
}  // namespace orv::render
