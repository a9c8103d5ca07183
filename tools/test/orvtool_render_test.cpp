// tools/test/orvtool_render_test.cpp
// orvtool render-mesh run as a user would, headless through EGL.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/image/texture_file.h"
#include "platform/prompter.h"
#include "platform/testing/temp_dir.h"
#include "scene/device_resources.h"
#include "scene/scene.h"
#include "scene/scene_file.h"
#include "scene/skinned_model.h"

namespace {

namespace fs = std::filesystem;

int Orvtool(const std::string& args, std::string* err) {
    orv::testing::TempDir dir;
    const std::string command = std::string(ORVTOOL) + " " + args + " >/dev/null 2>" + (dir / "err").string();
    const int status = std::system(command.c_str());
    if (auto bytes = orv::platform::ReadWholeFile(dir / "err")) err->assign(bytes->begin(), bytes->end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A quad facing the viewer, lit head-on, with a texture of one colour.
constexpr const char* kQuad =
    "xof 0303txt 0032\n"
    "Mesh Quad {\n"
    "  4; -1.0;-1.0;0.0;, -1.0;1.0;0.0;, 1.0;1.0;0.0;, 1.0;-1.0;0.0;;\n"
    "  2; 3;0,1,2;, 3;0,2,3;;\n"
    "  MeshNormals { 1; 0.0;0.0;-1.0;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
    "  MeshMaterialList { 1; 2; 0,0;; Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;;\n"
    "    TextureFilename { \"C:\\\\Art\\\\SOLID.BMP\"; } } }\n"
    "  MeshTextureCoords { 4; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;; }\n"
    "}\n";

// A 2 x 2 24-bit BMP of one colour.
std::vector<uint8_t> SolidBmp(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                                1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int row = 0; row < 2; ++row) bmp.insert(bmp.end(), {b, g, r, b, g, r, 0, 0});
    return bmp;
}

TEST(OrvtoolRenderMesh, DrawsTheModelWithItsTextureFromTheFront) {
    orv::testing::TempDir dir;
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir / "quad.x", std::vector<uint8_t>(kQuad, kQuad + std::strlen(kQuad))));
    // The texture lies beside the model, named in other letter case than the model asks for.
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir / "solid.bmp", SolidBmp(200, 120, 40)));
    std::string err;
    const std::string out = (dir / "quad.png").string();
    ASSERT_EQ(Orvtool("render-mesh " + (dir / "quad.x").string() + " --out " + out + " --size 96x64", &err), 0) << err;
    auto png = orv::image::DecodePicture(*orv::platform::ReadWholeFile(out), out);
    ASSERT_TRUE(png.ok()) << png.error().message;
    EXPECT_EQ(png->width, 96u);
    EXPECT_EQ(png->height, 64u);
    EXPECT_EQ(png->argb[0], 0xFF202830u);  // background in the corner
    // The centre shows the texture's colour, lit fully.
    const uint32_t centre = png->argb[32 * 96 + 48];
    EXPECT_NEAR(int((centre >> 16) & 0xFF), 200, 3);
    EXPECT_NEAR(int((centre >> 8) & 0xFF), 120, 3);
    EXPECT_NEAR(int(centre & 0xFF), 40, 3);
}

TEST(OrvtoolRenderMesh, BadUsageAndMissingModels) {
    orv::testing::TempDir dir;
    const std::string out = (dir / "x.png").string();
    struct Case { std::string args; int exitCode; const char* says; };
    const Case cases[] = {
        {"render-mesh --help", 0, ""},
        {"render-mesh", 2, "no file given"},
        {"render-mesh model.x", 2, "no --out"},
        {"render-mesh model.x --out " + out + " --size 0x5", 2, "bad size"},
        {"render-mesh model.x --out " + out + " --size 12", 2, "bad size"},
        {"render-mesh model.x --out", 2, "needs a value"},
        {"render-mesh " + (dir / "missing.x").string() + " --out " + out, 1, "missing.x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string err;
        EXPECT_EQ(Orvtool(c.args, &err), c.exitCode);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    EXPECT_FALSE(fs::exists(out));
}

uint32_t PixelOf(const std::string& png, uint32_t x, uint32_t y) {
    auto image = orv::image::DecodePicture(*orv::platform::ReadWholeFile(png), png);
    if (!image.ok() || x >= image->width || y >= image->height) return 0;
    return image->argb[size_t(y) * image->width + x];
}

::testing::AssertionResult Near(uint32_t actual, uint32_t expected) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((actual >> shift) & 255) - int((expected >> shift) & 255)) > 3)
            return ::testing::AssertionFailure() << std::hex << actual << " is not " << expected;
    }
    return ::testing::AssertionSuccess();
}

// A scene written by another implementation: its camera in slot 0 looks at a box whose model and
// texture are named by Windows paths and lie beside the scene in other letter case.
TEST(OrvtoolRender, ShowsAnIndependentlyWrittenSceneThroughItsCamera) {
    orv::testing::TempDir dir;
    const std::string out = (dir / "box.png").string();
    std::string err;
    ASSERT_EQ(Orvtool("render " + std::string(ORV_SOURCE_DIR) + "/scene/test/fixtures/render/render_box.x2 --out " + out,
                      &err), 0) << err;
    EXPECT_TRUE(Near(PixelOf(out, 320, 240), 0xFFE6B41E));  // the box's texture
    EXPECT_TRUE(Near(PixelOf(out, 10, 10), 0xFF102030));    // the scene colour
}

TEST(OrvtoolRender, WritesNumberedImagesAndAVideoOfAProject) {
    orv::testing::TempDir dir;
    std::string err;
    const std::string project = std::string(ORV_SOURCE_DIR) + "/scene/test/fixtures/project/independent.p3";
    ASSERT_EQ(Orvtool("render " + project + " --out " + (dir / "shot%02d.png").string() + " --frames 3 --step 0.1" +
                          " --size 64x48 --video " + (dir / "clip.webm").string(), &err), 0) << err;
    for (const char* name : {"shot00.png", "shot01.png", "shot02.png", "clip.webm"})
        EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
    EXPECT_FALSE(fs::exists(dir / "shot03.png"));
}

// The demo across its scene switch: 100 frames of 640x480 into a video, every render target and
// the mirror drawn, with nothing on stderr (a sanitizer report would be there).
TEST(OrvtoolRender, PlaysTheDemoProjectIntoAVideo) {
    orv::testing::TempDir dir;
    std::string err;
    const std::string demo = std::string(ORV_MEDIA_DIR) + "/demo/demo.p3";
    ASSERT_EQ(Orvtool("render " + demo + " --frames 100 --step 0.1 --size 640x480 --video " + (dir / "demo.mp4").string(),
                      &err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_GT(fs::file_size(dir / "demo.mp4"), 10000u);
    // Scene 1 (the garden) is current at 10 s; the intro at 4 s shows it through a window.
    const std::string intro = (dir / "intro.png").string(), garden = (dir / "garden.png").string();
    ASSERT_EQ(Orvtool("render " + demo + " --time 4 --out " + intro, &err), 0) << err;
    ASSERT_EQ(Orvtool("render " + demo + " --time 10 --out " + garden, &err), 0) << err;
    EXPECT_NE(*orv::platform::ReadWholeFile(intro), *orv::platform::ReadWholeFile(garden));
}

TEST(OrvtoolRender, BadUsageAndUnreadableFiles) {
    orv::testing::TempDir dir;
    const std::string out = (dir / "x.png").string();
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir / "junk.x2", std::vector<uint8_t>{1, 2, 3}));
    struct Case { std::string args; int exitCode; const char* says; };
    const Case cases[] = {
        {"render --help", 0, ""},
        {"render", 2, "no file given"},
        {"render scene.x2", 2, "no --out or --video"},
        {"render model.x --out " + out, 2, "neither a scene"},
        {"render scene.x2 --out " + out + " --time 1 --frames 3", 2, "--time draws one frame"},
        {"render scene.x2 --out " + out + " --step 2", 2, "at most 0.5"},
        {"render scene.x2 --out " + out + " --camera 20", 2, "camera slot"},
        {"render scene.x2 --video clip.avi", 2, "clip.avi"},
        {"render " + (dir / "missing.x2").string() + " --out " + out, 1, "missing.x2"},
        {"render " + (dir / "junk.x2").string() + " --out " + out, 1, "junk.x2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string err;
        EXPECT_EQ(Orvtool(c.args, &err), c.exitCode);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace

// The skinned bar at 320 x 240: its outer bone turns up about the joint by 0.5 s and back by 1 s.
class OrvtoolRenderSkinned : public ::testing::Test {
protected:
    // The image of `model` (in the media folder) at `seconds`, as ARGB pixels.
    std::vector<uint32_t> Pose(const std::string& model, const std::string& seconds) {
        const std::string out = (dir_ / (model + "_" + seconds + ".png")).string();
        std::string err;
        EXPECT_EQ(Orvtool("render-mesh " + std::string(ORV_MEDIA_DIR) + "/" + model + " --out " + out +
                              " --size 320x240 --time " + seconds,
                          &err),
                  0)
            << err;
        auto png = orv::image::DecodePicture(*orv::platform::ReadWholeFile(out), out);
        return png.ok() ? png->argb : std::vector<uint32_t>();
    }
    orv::testing::TempDir dir_;
};

bool Background(uint32_t argb) { return Near(argb, 0xFF202830u); }
uint32_t At(const std::vector<uint32_t>& image, int x, int y) { return image.size() == 320 * 240 ? image[y * 320 + x] : 0; }

TEST_F(OrvtoolRenderSkinned, TheOuterHalfTurnsUpAndTheInnerHalfStays) {
    const auto still = Pose("bar2bone.x", "0"), bent = Pose("bar2bone.x", "0.5");
    // The outer end, the point 1.5 above the joint and a point of the inner half.
    const int endX = 255, endY = 120, upX = 160, upY = 42, innerX = 80, innerY = 120;
    EXPECT_FALSE(Background(At(still, endX, endY)));
    EXPECT_TRUE(Background(At(still, upX, upY)));
    EXPECT_TRUE(Background(At(bent, endX, endY)));
    EXPECT_FALSE(Background(At(bent, upX, upY)));
    EXPECT_EQ(At(still, innerX, innerY), At(bent, innerX, innerY));
    EXPECT_EQ(Pose("bar2bone.x", "1"), still);
    // The pose repeats every second.
    const auto quarter = Pose("bar2bone.x", "0.25");
    EXPECT_NE(quarter, still);
    EXPECT_EQ(Pose("bar2bone.x", "1.25"), quarter);
    EXPECT_EQ(Pose("bar2bone.x", "6.25"), quarter);
}

TEST_F(OrvtoolRenderSkinned, TextBinaryGltfAndGlbFormsDrawAlike) {
    for (const char* seconds : {"0", "0.25", "0.5"}) {
        SCOPED_TRACE(seconds);
        const auto text = Pose("bar2bone.x", seconds);
        for (const char* other : {"bar2bone_bin.x", "bar2bone.gltf", "bar2bone.glb"}) {
            SCOPED_TRACE(other);
            const auto image = Pose(other, seconds);
            ASSERT_EQ(text.size(), image.size());
            int worst = 0;
            for (size_t i = 0; i < text.size(); ++i)
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(int((text[i] >> shift) & 255) - int((image[i] >> shift) & 255)));
            EXPECT_LE(worst, 2);
        }
    }
}

// Models drawn as a mesh object, at 160 x 120.
class OrvtoolRenderModel : public ::testing::Test {
protected:
    std::vector<uint32_t> Draw(const fs::path& model, std::string* err = nullptr) {
        const std::string out = (dir_ / (model.filename().string() + ".png")).string();
        std::string messages;
        EXPECT_EQ(Orvtool("render-mesh " + model.string() + " --out " + out + " --size 160x120", &messages), 0) << messages;
        if (err) *err = messages;
        auto png = orv::image::DecodePicture(*orv::platform::ReadWholeFile(out), out);
        return png.ok() ? png->argb : std::vector<uint32_t>();
    }
    static uint32_t Pixel(const std::vector<uint32_t>& image, int x, int y) {
        return image.size() == 160 * 120 ? image[size_t(y) * 160 + x] : 0;
    }
    orv::testing::TempDir dir_;
};

TEST_F(OrvtoolRenderModel, TheQuadShowsRedOnTopInEveryFormat) {
    for (const char* file : {"quad_redblue.x", "quad_redblue.gltf", "quad_redblue.obj"}) {
        SCOPED_TRACE(file);
        std::string err;
        const auto image = Draw(fs::path(ORV_MEDIA_DIR) / file, &err);
        EXPECT_EQ(err, "");  // the texture was found, inside the glTF file too
        const uint32_t top = Pixel(image, 80, 45), bottom = Pixel(image, 80, 75);
        EXPECT_GT(int((top >> 16) & 255), 200) << std::hex << top;
        EXPECT_LT(int(top & 255), 40) << std::hex << top;
        EXPECT_GT(int(bottom & 255), 200) << std::hex << bottom;
        EXPECT_LT(int((bottom >> 16) & 255), 40) << std::hex << bottom;
    }
}

TEST_F(OrvtoolRenderModel, AnLWrittenByAnotherProgramReadsTheRightWayRound) {
    // The L's upright stands on the left, its foot reaches right: seen from the front as glTF
    // viewers show it. A mirrored import would put the foot on the left, a wrong winding would
    // cull the whole L.
    const auto image = Draw(fs::path(ORV_SOURCE_DIR) / "platform/model_import/test/data/l_shape.gltf");
    const auto green = [](uint32_t argb) { return ((argb >> 8) & 255) > 100 && ((argb >> 16) & 255) < 100; };
    // The L spans 3 x 3 units around the middle of the image: the upright's left column, the
    // foot's right end, and the empty top right.
    int left = 0, right = 0, topRight = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            if (!green(Pixel(image, x, y))) continue;
            if (x < 80 && y < 50) ++left;
            if (x >= 95 && y >= 70) ++right;
            if (x >= 95 && y < 50) ++topRight;
        }
    EXPECT_GT(left, 50);
    EXPECT_GT(right, 50);
    EXPECT_EQ(topRight, 0);
}

TEST_F(OrvtoolRenderModel, ASideFileOutsideTheModelsFolderIsRefusedOnceAndTheModelStillDraws) {
    auto l = orv::platform::ReadWholeFile(fs::path(ORV_SOURCE_DIR) / "platform/model_import/test/data/l_shape.gltf");
    ASSERT_TRUE(l);
    std::string text(l->begin(), l->end());
    const size_t uri = text.find("data:application");
    ASSERT_NE(uri, std::string::npos);
    text.replace(uri, text.find('"', uri) - uri, "../x.bin");
    fs::create_directories(dir_ / "m");
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir_ / "m" / "l.gltf", std::vector<uint8_t>(text.begin(), text.end())));
    std::string err;
    (void)Draw(dir_ / "m" / "l.gltf", &err);
    EXPECT_EQ(err, (dir_ / "m" / "l.gltf").string() + ": side file \"../x.bin\" refused: it leaves the model's folder\n");
}

TEST_F(OrvtoolRenderModel, TexturesInAFolderBesideTheModelAreFoundThereFirst) {
    // The model names "Tex\\Solid.bmp": the file in the folder wins over one of the bare name
    // beside the model; a name that is nowhere is reported with '/' between its folders.
    std::string quad = kQuad;
    quad.replace(quad.find("C:\\\\Art\\\\SOLID.BMP"), std::strlen("C:\\\\Art\\\\SOLID.BMP"), "Tex\\Solid.bmp");
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir_ / "quad.x", std::vector<uint8_t>(quad.begin(), quad.end())));
    fs::create_directories(dir_ / "tex");
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir_ / "tex" / "solid.bmp", SolidBmp(220, 30, 30)));
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir_ / "solid.bmp", SolidBmp(30, 30, 220)));
    const uint32_t centre = Pixel(Draw(dir_ / "quad.x"), 80, 60);
    EXPECT_GT(int((centre >> 16) & 255), 200) << std::hex << centre;

    quad.replace(quad.find("Tex\\Solid.bmp"), std::strlen("Tex\\Solid.bmp"), "gone\\none.bmp");
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir_ / "gone.x", std::vector<uint8_t>(quad.begin(), quad.end())));
    std::string err;
    (void)Draw(dir_ / "gone.x", &err);
    EXPECT_NE(err.find("gone/none.bmp: texture file not found"), std::string::npos) << err;
}

TEST_F(OrvtoolRenderModel, SeveralMeshesInOneFrameAndAtTheTopAllShow) {
    // Two meshes in one frame, one outside any frame: three quads side by side.
    std::string x = "xof 0303txt 0032\n";
    const auto quad = [](const std::string& name, float left) {
        const auto n = [](float f) { return std::to_string(f); };
        return "Mesh " + name + " { 4; " + n(left) + ";-1;0;, " + n(left) + ";1;0;, " + n(left + 2) + ";1;0;, " + n(left + 2) +
               ";-1;0;; 1; 4;0,1,2,3;; MeshNormals { 1; 0;0;-1;; 1; 4;0,0,0,0;; } }\n";
    };
    x += "Frame Both {\n" + quad("Left", -5) + quad("Middle", -1) + "}\n" + quad("Right", 3);
    ASSERT_TRUE(orv::platform::WriteWholeFile(dir_ / "three.x", std::vector<uint8_t>(x.begin(), x.end())));
    const auto image = Draw(dir_ / "three.x");
    const auto lit = [](uint32_t argb) { return (argb & 0xFFFFFF) != 0x202830; };
    EXPECT_TRUE(lit(Pixel(image, 30, 60)));
    EXPECT_TRUE(lit(Pixel(image, 80, 60)));
    EXPECT_TRUE(lit(Pixel(image, 130, 60)));
    EXPECT_FALSE(lit(Pixel(image, 80, 20)));
}

TEST_F(OrvtoolRenderSkinned, KeysAtTheEdgesGiveAPicture) {
    // One key per bone: the bind pose at any time, never a blank image from a NaN.
    const auto one = Pose("onekey.x", "0.7");
    EXPECT_FALSE(Background(At(one, 255, 120)));
    // Matrix keys at ticks 0 and 100: 60 shows the later key, 50 the earlier.
    const auto first = Pose("matkeys.x", "0");
    EXPECT_NE(Pose("matkeys.x", "0.0125"), first);
    EXPECT_EQ(Pose("matkeys.x", "0.0104166"), first);
    // A model around (0, 50, 0) is drawn in the middle.
    const auto off = Pose("offcentre.x", "0");
    EXPECT_FALSE(Background(At(off, 160, 120)));
    EXPECT_TRUE(Background(At(off, 2, 2)));
}

// Writes DIR/skinned.x2: a scene whose only object is a skinned mesh of `model` (copied beside
// it from the media folder) at (0, 3, 0) playing at `speed`, facing the default camera, which
// stands at (-10, 3, 0) looking along +x.
void WriteSkinnedScene(const fs::path& dir, const std::string& model, double speed) {
    fs::copy_file(std::string(ORV_MEDIA_DIR) + "/" + model, dir / model);
    orv::platform::ScriptedPrompter prompter;
    orv::scene::DeviceResources resources(prompter);
    orv::scene::Scene scene(resources, prompter);
    scene.Reset();
    auto root = std::make_unique<orv::scene::Frame>();
    root->SetExtension(orv::scene::MakeSkinnedMeshObject());
    auto& object = static_cast<orv::scene::SkinnedMeshObject&>(*root->extension());
    object.SetFile(model);
    object.SetSpeed(speed);
    root->SetPosition(0, 3, 0);
    root->SetDirectionAndUp({1, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(scene.PutObject(0, std::move(root)));
    ASSERT_TRUE(orv::scene::SaveScene(scene, (dir / "skinned.x2").string()).ok());
}

// The skinned bar at speed index 2: its own clock turns it once every 0.5 s of scene time.
TEST(OrvtoolRender, ASkinnedMeshPlaysAtItsSpeedIndexInAScene) {
    orv::testing::TempDir dir;
    WriteSkinnedScene(dir.path(), "bar2bone.x", 2);
    std::string err;
    ASSERT_EQ(Orvtool("render " + (dir / "skinned.x2").string() + " --out " + (dir / "f%d.png").string() +
                          " --frames 4 --step 0.125 --size 160x120",
                      &err),
              0)
        << err;
    const auto frame = [&](int i) { return *orv::platform::ReadWholeFile(dir / ("f" + std::to_string(i) + ".png")); };
    EXPECT_NE(frame(0), frame(1));
    EXPECT_NE(frame(0), frame(2));
    // 0.125 s and 0.375 s: a quarter turn either side of the bent pose.
    EXPECT_EQ(frame(1), frame(3));
    EXPECT_EQ(Orvtool("scene " + (dir / "skinned.x2").string(), &err), 0) << err;
}

// A model whose vertices lie around (0, 50, 0) is drawn centred on its object's position.
TEST(OrvtoolRender, ASkinnedMeshIsCentredOnItsObject) {
    orv::testing::TempDir dir;
    WriteSkinnedScene(dir.path(), "offcentre.x", 1);
    const std::string out = (dir / "off.png").string();
    std::string err;
    ASSERT_EQ(Orvtool("render " + (dir / "skinned.x2").string() + " --out " + out + " --size 160x120", &err), 0) << err;
    const uint32_t corner = PixelOf(out, 2, 2);
    EXPECT_FALSE(Near(PixelOf(out, 80, 60), corner));
    EXPECT_TRUE(Near(PixelOf(out, 80, 5), corner));
}

namespace {

// The project whose scene A shows scene B's red cube, and whose C and D show each other.
TEST(OrvtoolRender, ALinkShowsItsSceneFromTheFirstFrameUntilItGoesOffline) {
    orv::testing::TempDir dir;
    const std::string embed = std::string(ORV_MEDIA_DIR) + "/embed/embed.p3";
    std::string err;
    const std::string first = (dir / "first.png").string(), offline = (dir / "offline.png").string(),
                      pair = (dir / "pair.png").string();
    ASSERT_EQ(Orvtool("render " + embed + " --size 160x120 --out " + first, &err), 0) << err;
    ASSERT_EQ(Orvtool("render " + embed + " --size 160x120 --time 6 --out " + offline, &err), 0) << err;
    ASSERT_EQ(Orvtool("render " + embed + " --size 160x120 --time 12 --out " + pair, &err), 0) << err;
    // The default camera looks level from 3 units up: the cubes show low in the view.
    const uint32_t centre = PixelOf(first, 80, 105);
    EXPECT_GT(int((centre >> 16) & 0xFF), 200) << std::hex << centre;
    EXPECT_LT(int((centre >> 8) & 0xFF), 40) << std::hex << centre;
    EXPECT_TRUE(Near(PixelOf(offline, 80, 105), 0xFF000000));
    // C's green cube and D's blue one, each to its side of the view.
    bool green = false, blue = false;
    for (uint32_t x = 0; x < 160; x += 2) {
        const uint32_t p = PixelOf(pair, x, 105);
        green = green || ((p >> 8) & 0xFF) > 200;
        blue = blue || (p & 0xFF) > 200;
    }
    EXPECT_TRUE(green);
    EXPECT_TRUE(blue);
}

std::string Text(const fs::path& path) {
    const auto bytes = orv::platform::ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace

// The effects scene: the state after the last frame names each special object with its
// simulation state, the same for the same seed and different for another; the scene listing
// shows each kind with its settings.
TEST(OrvtoolRender, EffectsStateFollowsTheSeed) {
    orv::testing::TempDir dir;
    const std::string effects = std::string(ORV_MEDIA_DIR) + "/effects.x2";
    std::string err;
    const auto state = [&](int seed, const char* name) {
        const fs::path json = dir / name;
        EXPECT_EQ(Orvtool("render " + effects + " --out " + (dir / "e.png").string() + " --frames 3 --step 0.1" +
                              " --size 160x120 --seed " + std::to_string(seed) + " --state " + json.string(),
                          &err),
                  0)
            << err;
        return Text(json);
    };
    const std::string first = state(7, "a.json");
    EXPECT_NE(first.find("{\"objects\": [{\"slot\": 0, \"name\": \"Sparks\", \"kind\": 103, \"liveCount\": "),
              std::string::npos) << first;
    EXPECT_NE(first.find("\"emitAccumulator\": "), std::string::npos);
    EXPECT_NE(first.find("\"particles\": [{\"age\": "), std::string::npos);
    EXPECT_NE(first.find("\"name\": \"Flare\", \"kind\": 104, \"fade\": 1, \"visible\": true}"), std::string::npos)
        << first;
    EXPECT_EQ(state(7, "b.json"), first);
    EXPECT_NE(state(8, "c.json"), first);
    EXPECT_EQ(Orvtool("render " + effects + " --out x.png --seed -1", &err), 2);
    EXPECT_NE(err.find("--seed"), std::string::npos) << err;

    const fs::path listing = dir / "scene.json";
    const std::string command = std::string(ORVTOOL) + " scene " + effects + " > " + listing.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string scene = Text(listing);
    EXPECT_NE(scene.find("\"kind\": 103, \"settings\": {\"emissionRate\": 150, \"sizeStart\": 0.5"), std::string::npos)
        << scene;
    EXPECT_NE(scene.find("\"kind\": 104, \"settings\": {\"fade\": 1, \"visible\": 0, \"burnout\": 0"), std::string::npos)
        << scene;
}
