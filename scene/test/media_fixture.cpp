// scene/test/media_fixture.cpp
#include "scene/test/media_fixture.h"

#include <vector>

#include "platform/file_io.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace orv::scene::test {

void WriteSolidBmp(const std::filesystem::path& path, uint32_t argb) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16; ++i) rgb.insert(rgb.end(), {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)});
    std::vector<uint8_t> out;
    stbi_write_bmp_to_func(
        [](void* context, void* data, int size) {
            auto* o = static_cast<std::vector<uint8_t>*>(context);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, 4, 4, 3, rgb.data());
    (void)platform::WriteWholeFile(path, out);
}

std::string QuadX(const std::string& texture) {
    std::string material = "Material White { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; ";
    if (!texture.empty()) material += "TextureFilename { \"" + texture + "\"; } ";
    material += "}";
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
