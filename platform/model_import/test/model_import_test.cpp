// platform/model_import/test/model_import_test.cpp
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/model_import/model_import.h"
#include "platform/testing/temp_dir.h"

namespace {

using namespace orv::model_import;
using orv::xfile::Frame;
using orv::xfile::MeshObject;
using orv::xfile::Model;
namespace fs = std::filesystem;

// kMedia holds the shared models and images; kData is the test/data folder under the test data
// root.
const fs::path kMedia = ORV_MEDIA_DIR;
const fs::path kData = fs::path(ORV_TEST_DATA_DIR) / "test" / "data";

// A failed load is recorded as a test failure with its message, but an empty ImportedModel is
// still returned so the test goes on; later .at() calls on its empty frames then throw, and gtest
// reports that as a failure too.
ImportedModel Load(const fs::path& path) {
    auto model = LoadAnyModel(path);
    EXPECT_TRUE(model) << model.error().message;
    return model ? std::move(*model) : ImportedModel{};
}

// Gives an empty string when the read fails, so the failure shows up in the caller's own find
// checks.
std::string Text(const fs::path& path) {
    auto bytes = orv::platform::ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// ASSERT_TRUE in a void helper returns only from the helper, so the calling test keeps running
// after a failed write.
void Write(const fs::path& path, const std::string& text) {
    ASSERT_TRUE(orv::platform::WriteWholeFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

// The frame tree as text: names, matrices rounded to 1e-4, mesh names and bones.
void Describe(const Frame& f, std::string& out) {
    // Each element is multiplied by 1e4 and rounded, so 0.70710677 is written as "7071": matrices
    // from different readers compare to four decimals instead of bit for bit.
    out += f.name + "[";
    for (float v : f.matrix.Elements()) out += std::to_string(std::lround(v * 1e4f)) + " ";
    for (const MeshObject& m : f.meshes) {
        out += "mesh(";
        // Only the bone names are written, in order, so the comparison also checks that every
        // reader keeps the bones in the same order.
        for (const auto& w : m.skinWeights) out += w.boneName + " ";
        out += ")";
    }
    // Children are written inside their parent's brackets, so the nesting must match as well as
    // the names.
    for (const Frame& c : f.children) Describe(c, out);
    out += "]";
}

// Follows the first child from the first root frame until it reaches a frame with a mesh; .at()
// throws on an empty list, which gtest reports as a failure instead of reading past the end.
const MeshObject& FirstMesh(const Model& model) {
    const Frame* f = &model.frames.at(0);
    while (f->meshes.empty()) f = &f->children.at(0);
    return f->meshes.at(0);
}

// Last tick of every set by name.
std::map<std::string, uint32_t> LastTicks(const Model& model) {
    std::map<std::string, uint32_t> out;
    for (const auto& set : model.animationSets) {
        // Starts at 0, so a set without keys maps to 0; a later set with the same name overwrites
        // the earlier entry.
        uint32_t last = 0;
        for (const auto& a : set.animations) {
            for (const auto& k : a.rotationKeys) last = std::max(last, k.tick);
            for (const auto& k : a.positionKeys) last = std::max(last, k.tick);
        }
        out[set.name] = last;
    }
    return out;
}

// The text .X file is the reference: the binary .X, glTF and .glb forms must give the same frame
// text, last ticks, positions, normals, winding, bone offsets and material colours.
TEST(ModelImport, TheFourFormsOfTheSkinnedBarConvertAlike) {
    const ImportedModel x = Load(kMedia / "bar2bone.x");
    EXPECT_EQ(x.format, ModelFormat::X);
    std::string expected;
    Describe(x.model.frames.at(0), expected);
    const MeshObject& bar = FirstMesh(x.model);
    for (const char* file : {"bar2bone_bin.x", "bar2bone.gltf", "bar2bone.glb"}) {
        SCOPED_TRACE(file);
        const ImportedModel other = Load(kMedia / file);
        // An ASSERT inside the loop ends the whole test, not just this file's round.
        ASSERT_EQ(other.model.frames.size(), 1u);
        std::string got;
        Describe(other.model.frames[0], got);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(LastTicks(other.model), LastTicks(x.model));
        const MeshObject& mesh = FirstMesh(other.model);
        ASSERT_EQ(mesh.mesh.VertexCount(), bar.mesh.VertexCount());
        for (uint32_t v = 0; v < bar.mesh.VertexCount(); ++v) {
            // Compared vertex by vertex, so the readers must also keep the vertex order, not just
            // the same set of points.
            EXPECT_NEAR(glm::length(mesh.mesh.Position(v) - bar.mesh.Position(v)), 0.0f, 1e-5f) << v;
            EXPECT_NEAR(glm::length(mesh.mesh.Normal(v) - bar.mesh.Normal(v)), 0.0f, 1e-5f) << v;
        }
        // Same triangles turning the same way (their corners may start elsewhere).
        ASSERT_EQ(mesh.mesh.FaceCount(), bar.mesh.FaceCount());
        for (uint32_t f = 0; f < bar.mesh.FaceCount(); ++f) {
            // The cross product of two edges from the first corner; its sign along z shows the
            // winding whichever corner the face starts at.
            const auto normal = [](const MeshObject& m, uint32_t face) {
                const auto i = m.mesh.Indices().subspan(size_t(face) * 3, 3);
                return glm::cross(m.mesh.Position(i[1]) - m.mesh.Position(i[0]), m.mesh.Position(i[2]) - m.mesh.Position(i[0]));
            };
            EXPECT_LT(normal(mesh, f).z, 0.0f) << f;  // towards a viewer at -z, as the .X bar's
        }
        // The loop runs over the reference's weights; .at() on the other mesh turns a missing bone
        // into a reported failure.
        for (size_t b = 0; b < bar.skinWeights.size(); ++b) {
            EXPECT_EQ(mesh.skinWeights.at(b).boneName, bar.skinWeights[b].boneName);
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(mesh.skinWeights[b].offset.Elements()[i], bar.skinWeights[b].offset.Elements()[i], 1e-5f);
        }
        EXPECT_NEAR(mesh.materials.at(0).diffuse.g, 0.6f, 1e-6f);
        EXPECT_NEAR(mesh.materials.at(0).emissive.r, 0.2f, 1e-6f);
    }
    // glTF's rotation key at tick 2400 reads as the .X file stores it.
    const ImportedModel gltf = Load(kMedia / "bar2bone.gltf");
    EXPECT_EQ(gltf.format, ModelFormat::Gltf);
    EXPECT_EQ(Load(kMedia / "bar2bone.glb").format, ModelFormat::Glb);
    // The first set must be "Bend", and the first animation's middle rotation key must fall at
    // tick 2400 with z = -√0.5 and w = √0.5.
    const auto& bend = gltf.model.animationSets.at(0);
    ASSERT_EQ(bend.name, "Bend");
    const auto& keys = bend.animations.at(0).rotationKeys;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].tick, 2400u);
    EXPECT_NEAR(keys[1].rotation.z, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(keys[1].rotation.w, std::sqrt(0.5f), 1e-5f);
}

// Each form must keep a white diffuse and its texture: the .X and OBJ files name the PNG, while
// glTF names its first embedded image "<model>#0".
TEST(ModelImport, TheRedTopQuadKeepsItsTextureTheRightWayUp) {
    struct Case {
        const char* file;
        ModelFormat format;
        std::string texture;
    } cases[] = {
        {"quad_redblue.x", ModelFormat::X, "redblue.png"},
        {"quad_redblue.obj", ModelFormat::Obj, "redblue.png"},
        {"quad_redblue.gltf", ModelFormat::Gltf, "quad_redblue.gltf#0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ImportedModel m = Load(kMedia / c.file);
        EXPECT_EQ(m.format, c.format);
        const MeshObject& quad = FirstMesh(m.model);
        EXPECT_EQ(quad.materials.at(0).textureFilename, c.texture);
        EXPECT_EQ(quad.materials[0].diffuse, glm::vec4(1.0f));
        // The material library is read beside the OBJ file and travels with it.
        EXPECT_EQ(m.sideFiles, c.format == ModelFormat::Obj ? std::vector<std::string>{(kMedia / "quad_redblue.mtl").string()}
                                                            : std::vector<std::string>{});
        // v must be 0 for vertices above y = 0 and 1 for the rest, so the top row of the image
        // lands on the top of the quad.
        for (uint32_t v = 0; v < quad.mesh.VertexCount(); ++v)  // top of the quad, top of the image
            EXPECT_NEAR(quad.mesh.TexCoord(v, 0).y, quad.mesh.Position(v).y > 0 ? 0.0f : 1.0f, 1e-6f) << v;
    }
    // Embedded image 0 must equal redblue.png byte for byte; index 1 does not exist and must fail.
    auto bytes = orv::platform::ReadWholeFile(kMedia / "quad_redblue.gltf");
    ASSERT_TRUE(bytes);
    auto image = EmbeddedImage(*bytes, "quad_redblue.gltf", 0);
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ(*image, *orv::platform::ReadWholeFile(kMedia / "redblue.png"));
    EXPECT_FALSE(EmbeddedImage(*bytes, "quad_redblue.gltf", 1));
    // The folder stays part of the model name. "a.png#1" is not split either, although it has a
    // numeric suffix, and "a.gltf#x" is not split because its index is not a number.
    EXPECT_EQ(SplitEmbeddedImageName("dir/a.glb#12"), (std::pair<std::string, uint32_t>{"dir/a.glb", 12}));
    EXPECT_FALSE(SplitEmbeddedImageName("a.png#1"));
    EXPECT_FALSE(SplitEmbeddedImageName("a.gltf#x"));
}

// Normals must be exactly (0, 0, -1), the largest x and y exactly 3, and every triangle's cross
// product must point towards -z.
TEST(ModelImport, TheIndependentLFacesTheViewerTheRightWayRound) {
    const ImportedModel l = Load(kData / "l_shape.gltf");
    const MeshObject& mesh = FirstMesh(l.model);
    // The foot reaches +x (3) and the upright +y (3): a mirror image would put the foot at -x.
    float maxX = -1, maxY = -1;
    for (uint32_t v = 0; v < mesh.mesh.VertexCount(); ++v) {
        maxX = std::max(maxX, mesh.mesh.Position(v).x);
        maxY = std::max(maxY, mesh.mesh.Position(v).y);
        EXPECT_EQ(mesh.mesh.Normal(v), glm::vec3(0, 0, -1));
    }
    EXPECT_EQ(maxX, 3.0f);
    EXPECT_EQ(maxY, 3.0f);
    for (uint32_t f = 0; f < mesh.mesh.FaceCount(); ++f) {
        const auto i = mesh.mesh.Indices().subspan(size_t(f) * 3, 3);
        const glm::vec3 n = glm::cross(mesh.mesh.Position(i[1]) - mesh.mesh.Position(i[0]), mesh.mesh.Position(i[2]) - mesh.mesh.Position(i[0]));
        EXPECT_LT(n.z, 0.0f) << f;  // clockwise seen from -z: a front face
    }
}

// Each refused name replaces the glTF's data: buffer URI. The model must still load, with one
// warning naming the model and the quoted name, and all its positions zero because no buffer bytes
// were read.
TEST(ModelImport, SideFilesOutsideTheModelsFolderAreRefusedAndTheModelStillLoads) {
    const orv::testing::TempDir dir;
    fs::create_directories(dir / "models");
    // Filled with 0x7f bytes, so positions read from it would not be zero.
    Write(dir / "x.bin", std::string(1024, '\x7f'));  // must never be read
    const std::string l = Text(kData / "l_shape.gltf");
    // From the start of the URI to its closing quote; the two substr pieces rebuild the JSON with
    // only that URI swapped.
    const size_t uri = l.find("data:application");
    ASSERT_NE(uri, std::string::npos);
    const size_t end = l.find('"', uri);
    // A climb to the parent folder, an absolute path, a file: URI, an http: URI, and a climb
    // hidden after a subfolder.
    for (const std::string& name : std::vector<std::string>{"../x.bin", (dir / "x.bin").string(), "file:///etc/passwd", "http://example.com/x.bin", "sub/../../x.bin"}) {
        SCOPED_TRACE(name);
        Write(dir / "models" / "hostile.gltf", l.substr(0, uri) + name + l.substr(end));
        auto model = LoadAnyModel(dir / "models" / "hostile.gltf");
        ASSERT_TRUE(model) << model.error().message;
        ASSERT_EQ(model->warnings.size(), 1u);
        EXPECT_NE(model->warnings[0].find("hostile.gltf"), std::string::npos) << model->warnings[0];
        EXPECT_NE(model->warnings[0].find("\"" + name + "\""), std::string::npos) << model->warnings[0];
        for (uint32_t v = 0; v < FirstMesh(model->model).mesh.VertexCount(); ++v)
            EXPECT_EQ(FirstMesh(model->model).mesh.Position(v), glm::vec3(0.0f));
    }
    // The same buffer beside the model is read.
    Write(dir / "models" / "fine.gltf", l);
    // The unchanged text keeps its data: URI and must load without warnings.
    EXPECT_TRUE(LoadAnyModel(dir / "models" / "fine.gltf").value().warnings.empty());

    const std::string obj = Text(kMedia / "quad_redblue.obj");
    Write(dir / "abs.mtl", "newmtl Quad\nKd 0 1 0\n");
    std::string hostile = obj;
    // 16 is the length of "quad_redblue.mtl", so only the library name is replaced by the absolute
    // path.
    hostile.replace(hostile.find("quad_redblue.mtl"), 16, (dir / "abs.mtl").string());
    Write(dir / "models" / "hostile.obj", hostile);
    auto model = LoadAnyModel(dir / "models" / "hostile.obj");
    ASSERT_TRUE(model) << model.error().message;
    ASSERT_FALSE(model->warnings.empty());
    EXPECT_NE(model->warnings[0].find("\"" + (dir / "abs.mtl").string() + "\""), std::string::npos) << model->warnings[0];
    // The refused library would have set a green diffuse; the mesh must not get it.
    EXPECT_NE(FirstMesh(model->model).materials.at(0).diffuse, glm::vec4(0, 1, 0, 1));
}

// The format comes from the content, not the extension. Each bad file must fail with a message
// containing the listed text.
TEST(ModelImport, TheReaderIsChosenByContent) {
    const orv::testing::TempDir dir;
    // An .X file named .obj is read as .X; glTF named .dat as glTF.
    fs::copy_file(kMedia / "bar2bone.x", dir / "bar.obj");
    fs::copy_file(kMedia / "bar2bone.gltf", dir / "bar.dat");
    EXPECT_EQ(Load(dir / "bar.obj").format, ModelFormat::X);
    EXPECT_EQ(Load(dir / "bar.dat").format, ModelFormat::Gltf);
    struct Bad {
        const char* name;
        std::string content;
        const char* message;
    } bad[] = {
        {"garbage.obj", std::string("\x01\x02 not a model \0\xff", 17), "not a model this program reads"},
        {"words.obj", "just some words\nand more\n", "not a model this program reads"},
        {"broken.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 7}}]}]", "broken.gltf"},
        {"empty.gltf", "{\"asset\": {\"version\": \"2.0\"}}", "empty.gltf"},
        {"thing.bin", "hello", "not a .X file"},
    };
    // garbage.obj gets an explicit length of 17, so its embedded NUL and 0xff bytes reach the
    // reader; words.obj is plain text under an OBJ name and still fails.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Write(dir / b.name, b.content);
        auto model = LoadAnyModel(dir / b.name);
        ASSERT_FALSE(model);
        EXPECT_NE(model.error().message.find(b.message), std::string::npos) << model.error().message;
    }
}

}  // namespace
