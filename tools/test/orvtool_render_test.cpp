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
#include "platform/testing/temp_dir.h"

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

}  // namespace
