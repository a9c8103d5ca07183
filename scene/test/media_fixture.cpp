// scene/test/media_fixture.cpp
#include "scene/test/media_fixture.h"

#include <vector>

#include "platform/file_io.h"
#include "platform/image/png_writer.h"

namespace orv::scene::test {

void WriteSolidBmp(const std::filesystem::path& path, uint32_t argb) {
    // Sixteen pixels of a 4×4 image, each taking red, green and blue from bits 16–23, 8–15 and 0–7
    // of `argb`; alpha is always written as 255.
    gfx::Image solid{4, 4, {}};
    for (int i = 0; i < 16; ++i) solid.rgba.insert(solid.rgba.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), 255});
    // The write result is discarded, so a failed write shows up only when a test later reads the
    // file.
    const std::vector<uint8_t> out = image::EncodeImage(solid, image::EncodedFormat::Bmp);
    (void)platform::WriteWholeFile(path, out);
}

std::string QuadX(const std::string& texture) {
    // One white material that both faces use (indices 0,0); a TextureFilename entry is added only
    // when a texture name is given.
    std::string material = "Material White { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; ";
    if (!texture.empty()) material += "TextureFilename { \"" + texture + "\"; } ";
    material += "}";
    // A text-format .x file: a quad of four corners split into two triangles, with texture
    // coordinates running 0 to 1 across it.
    return "xof 0303txt 0032\n"
           "Frame QuadFrame {\n"
           "  Mesh Quad {\n"
           "    4; -1.0;-1.0;0.0;, -1.0;1.0;0.0;, 1.0;1.0;0.0;, 1.0;-1.0;0.0;;\n"
           "    2; 3;0,1,2;, 3;0,2,3;;\n"
           "    MeshMaterialList { 1; 2; 0,0;; " + material + " }\n"
           "    MeshTextureCoords { 4; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;; }\n"
           "  }\n"
           "}\n";
}

}  // namespace orv::scene::test
