// platform/xfile/test/model_test.cpp
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/xfile/model.h"

namespace {

using namespace orv::xfile;
using orv::mesh::AttributeRange;
namespace fvf = orv::mesh::fvf;
namespace fs = std::filesystem;

// Directory of the sample .x files, given by the build through ORV_MEDIA_DIR.
const fs::path kMedia = ORV_MEDIA_DIR;

// Records the load failure but still returns an empty Model, so the calling test keeps running and
// the comparisons that follow show what differs.
Model Load(const std::string& file) {
    auto model = LoadModel(kMedia / file);
    EXPECT_TRUE(model) << model.error().message;
    return model ? std::move(*model) : Model{};
}

// Views the text's bytes without copying them; the name "t.x" is the prefix the error checks below
// expect.
orv::Result<Model> FromText(const std::string& text) {
    return LoadModel(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), "t.x");
}

// Compares vertex data byte for byte, so any float difference between the file forms makes the
// check fail, not just differences in counts.
void ExpectSameMesh(const MeshObject& a, const MeshObject& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.mesh.Format(), b.mesh.Format());
    EXPECT_TRUE(std::ranges::equal(a.mesh.VertexBytes(), b.mesh.VertexBytes()));
    EXPECT_TRUE(std::ranges::equal(a.mesh.Indices(), b.mesh.Indices()));
    EXPECT_EQ(a.mesh.AttributeTable(), b.mesh.AttributeTable());
    EXPECT_EQ(a.materials, b.materials);
    EXPECT_EQ(a.sourceVertex, b.sourceVertex);
    EXPECT_EQ(a.skinHeader, b.skinHeader);
    EXPECT_EQ(a.skinWeights, b.skinWeights);
}

// Recurses through the children in order; an ASSERT failure here returns only from this helper, so
// the other frames are still compared.
void ExpectSameFrame(const Frame& a, const Frame& b) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.matrix, b.matrix);
    ASSERT_EQ(a.meshes.size(), b.meshes.size());
    for (size_t i = 0; i < a.meshes.size(); ++i) ExpectSameMesh(a.meshes[i], b.meshes[i]);
    ASSERT_EQ(a.children.size(), b.children.size());
    for (size_t i = 0; i < a.children.size(); ++i) ExpectSameFrame(a.children[i], b.children[i]);
}

// Frames are compared as trees, and animations are compared key by key within each set, pairing
// them by position.
void ExpectSameModel(const Model& a, const Model& b) {
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i) ExpectSameFrame(a.frames[i], b.frames[i]);
    ASSERT_EQ(a.animationSets.size(), b.animationSets.size());
    for (size_t i = 0; i < a.animationSets.size(); ++i) {
        ASSERT_EQ(a.animationSets[i].animations.size(), b.animationSets[i].animations.size());
        for (size_t k = 0; k < a.animationSets[i].animations.size(); ++k) {
            const Animation& x = a.animationSets[i].animations[k];
            const Animation& y = b.animationSets[i].animations[k];
            EXPECT_EQ(x.frameName, y.frameName);
            EXPECT_EQ(x.rotationKeys, y.rotationKeys);
            EXPECT_EQ(x.scaleKeys, y.scaleKeys);
            EXPECT_EQ(x.positionKeys, y.positionKeys);
            EXPECT_EQ(x.matrixKeys, y.matrixKeys);
        }
    }
}

TEST(Model, AllFormsOfAGeneratedModelGiveTheSameResult) {
    for (const char* name : {"cube", "hierarchy"}) {
        SCOPED_TRACE(name);
        const Model text = Load(std::string(name) + ".x");
        // Each of the four encoded copies (32-bit binary, 64-bit binary, compressed text,
        // compressed binary) must load to exactly the text model.
        for (const char* form : {"_bin", "_bin64", "_tzip", "_bzip"}) {
            SCOPED_TRACE(form);
            ExpectSameModel(text, Load(std::string(name) + form + ".x"));
        }
        // ReadDocument exposes the document level, where the bzip file reports that it is
        // compressed and that its content is binary.
        auto compressed = ReadDocument(kMedia / (std::string(name) + "_bzip.x"));
        ASSERT_TRUE(compressed);
        EXPECT_TRUE(compressed->compressed);
        EXPECT_EQ(compressed->format, Document::Format::Binary);
    }
}

TEST(Model, CubeSplitsVerticesByNormalAndGroupsFacesByMaterial) {
    const Model model = Load("cube.x");
    ASSERT_EQ(model.frames.size(), 1u);
    ASSERT_EQ(model.frames[0].meshes.size(), 1u);
    const MeshObject& cube = model.frames[0].meshes[0];
    EXPECT_EQ(cube.mesh.Format(), fvf::kXyz | fvf::kNormal | fvf::kTex1);
    // The file has 8 corners, but each corner belongs to three sides with different normals, so 8
    // * 3 = 24 vertices are loaded.
    EXPECT_EQ(cube.fileVertexCount, 8u);
    EXPECT_EQ(cube.mesh.VertexCount(), 24u);  // each corner meets three sides
    EXPECT_EQ(cube.mesh.FaceCount(), 12u);    // six quads
    // Sides 0, 2, 4 use material 0: corners 0, 4, 6, 2 keep their indices, the -y and -z sides
    // get copies 8..11 and 16..19; sides 1, 3, 5 use 1, 3, 7, 5 and copies 12..15, 20..23.
    const std::vector<AttributeRange> table = {{0, 0, 6, 0, 20}, {1, 6, 6, 1, 23}, {2, 12, 0, 0, 0}};
    EXPECT_EQ(cube.mesh.AttributeTable(), table);
    // Copy 8 was made from file corner 0, so sourceVertex maps it back to 0.
    EXPECT_EQ(cube.sourceVertex[8], 0u);
    ASSERT_EQ(cube.materials.size(), 3u);
    EXPECT_EQ(cube.materials[0].name, "Red");
    EXPECT_EQ(cube.materials[0].textureFilename, "checker.bmp");
    EXPECT_EQ(cube.materials[0].diffuse, glm::vec4(0.8f, 0.1f, 0.1f, 1.0f));
    EXPECT_EQ(cube.materials[0].ambient, glm::vec4(0.0f));
    EXPECT_EQ(cube.materials[1].power, 5.0f);
    EXPECT_EQ(cube.materials[1].specular, glm::vec4(0.5f, 0.5f, 0.5f, 0.0f));
    // Every triangle's corners carry its side's normal.
    const auto idx = cube.mesh.Indices();
    for (uint32_t f = 0; f < 12; ++f) {
        const glm::vec3 n = cube.mesh.Normal(idx[f * 3]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(cube.mesh.Normal(idx[f * 3 + k]), n);
            // Every corner lies on its side's plane at distance 1 along the normal, so the cube
            // spans -1 to 1 on each axis.
            EXPECT_EQ(glm::dot(cube.mesh.Position(idx[f * 3 + k]), n), 1.0f);
        }
    }
    EXPECT_EQ(cube.mesh.TexCoord(3, 0), glm::vec4(1, 0, 0, 0));
}

TEST(Model, HierarchyFramesMatricesSkinAndAnimations) {
    const Model model = Load("hierarchy.x");
    struct Row { std::string path; Matrix matrix; size_t meshes; };
    const Row rows[] = {
        {"Root", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}, 1},
        {"Root/Body", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, 0},
        {"Root/Body/Arm", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1}, 1},
        {"Root/Body/Leg", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -2, 0, 1}, 0},
        {"Second", Matrix::Identity(), 0},
    };
    std::vector<std::pair<std::string, const Frame*>> walked;
    // The lambda takes itself as a parameter so that it can recurse; it records each frame before
    // its children, giving the depth-first order that the rows list.
    auto walk = [&](auto& self, const Frame& f, const std::string& prefix) -> void {
        walked.emplace_back(prefix + f.name, &f);
        for (const Frame& c : f.children) self(self, c, prefix + f.name + "/");
    };
    for (const Frame& f : model.frames) walk(walk, f, "");
    ASSERT_EQ(walked.size(), std::size(rows));
    for (size_t i = 0; i < walked.size(); ++i) {
        SCOPED_TRACE(rows[i].path);
        EXPECT_EQ(walked[i].first, rows[i].path);
        EXPECT_EQ(walked[i].second->matrix, rows[i].matrix);
        EXPECT_EQ(walked[i].second->meshes.size(), rows[i].meshes);
    }

    const MeshObject& root = model.frames[0].meshes[0];
    // Only the root mesh carries skin weights; the arm mesh below is checked to be unskinned.
    EXPECT_TRUE(root.Skinned());
    ASSERT_EQ(root.skinWeights.size(), 2u);
    EXPECT_EQ(root.skinWeights[1].boneName, "Arm");
    EXPECT_EQ(root.skinWeights[1].vertices, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(root.skinWeights[1].offset.m[3][0], -3.0f);
    EXPECT_EQ(root.skinHeader->boneCount, 2u);

    const MeshObject& arm = model.frames[0].children[0].children[0].meshes[0];
    EXPECT_FALSE(arm.Skinned());
    ASSERT_EQ(arm.materials.size(), 1u);
    // The arm's material list refers to a top-level material, and the reference is followed so
    // that its name and power are filled in.
    EXPECT_EQ(arm.materials[0].name, "Shiny");  // by reference to a top-level material
    EXPECT_EQ(arm.materials[0].power, 40.0f);
    // The quad has two triangles over four vertices, all using material 0.
    EXPECT_EQ(arm.mesh.AttributeTable(), (std::vector<AttributeRange>{{0, 0, 2, 0, 4}}));

    ASSERT_EQ(model.animationSets.size(), 1u);
    const AnimationSet& walk0 = model.animationSets[0];
    EXPECT_EQ(walk0.name, "Walk");
    ASSERT_EQ(walk0.animations.size(), 2u);
    const Animation& body = walk0.animations[0];
    EXPECT_EQ(body.frameName, "Body");
    ASSERT_EQ(body.rotationKeys.size(), 2u);
    const float s = std::sqrt(0.5f);
    EXPECT_EQ(body.rotationKeys[1].tick, 4800u);
    EXPECT_EQ(body.rotationKeys[1].rotation, glm::vec4(0, s, 0, s));  // file w x y z, kept x y z w
    EXPECT_EQ(body.scaleKeys[1].value, glm::vec3(2, 2, 2));
    EXPECT_EQ(body.positionKeys.size(), 3u);
    EXPECT_EQ(body.positionKeys[1].value, glm::vec3(0, 1, 0));
    // openClosed is read from the animation's own data; here it is 1.
    EXPECT_EQ(body.openClosed, 1u);
    const Animation& armAnimation = walk0.animations[1];
    EXPECT_EQ(armAnimation.frameName, "Arm");
    ASSERT_EQ(armAnimation.matrixKeys.size(), 2u);
    // Matrix keys have their own tick values; key 1 is at tick 100 and moves by 1 in y.
    EXPECT_EQ(armAnimation.matrixKeys[1].tick, 100u);
    EXPECT_EQ(armAnimation.matrixKeys[1].value.m[3][1], 1.0f);
}

TEST(Model, PolygonsAreFannedAndAMeshWithoutMaterialsGetsWhite) {
    auto model = FromText(R"(xof 0303txt 0032
Mesh Pentagon { 5; 0;0;0;, 1;0;0;, 2;1;0;, 1;2;0;, 0;1;0;; 1; 5; 0,1,2,3,4;;
  MeshVertexColors { 2; 0; 1.0;0.5;0.0;1.0;;, 3; 0.0;0.0;2.0;0.0;;; }
}
)");
    ASSERT_TRUE(model) << model.error().message;
    ASSERT_EQ(model->meshes.size(), 1u);
    const MeshObject& m = model->meshes[0];
    EXPECT_EQ(m.mesh.Format(), fvf::kXyz | fvf::kDiffuse);
    // A five-corner face is fanned from its first corner: (0,1,2), (0,2,3), (0,3,4).
    EXPECT_TRUE(std::ranges::equal(m.mesh.Indices(), std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    ASSERT_EQ(m.materials.size(), 1u);
    // With no material list, one white material with zero power is added so that every face still
    // has a material.
    EXPECT_EQ(m.materials[0].diffuse, glm::vec4(1.0f));
    EXPECT_EQ(m.materials[0].ambient, glm::vec4(1.0f));
    EXPECT_EQ(m.materials[0].power, 0.0f);
    // The colour (1.0, 0.5, 0.0, 1.0) packs as alpha ff, red ff, green 0.5 * 255 rounded to 0x80,
    // blue 00, giving 0xffff8000.
    EXPECT_EQ(m.mesh.Diffuse(0), 0xffff8000u);
    EXPECT_EQ(m.mesh.Diffuse(1), 0xffffffffu);  // no colour given
    // The colour (0, 0, 2, 0) clamps blue to ff and keeps alpha at 0, giving 0x000000ff.
    EXPECT_EQ(m.mesh.Diffuse(3), 0x000000ffu);
}

TEST(Model, BadIndicesAndCountsAreErrorsNamingTheObject) {
    // The Mesh is left open so that each case can append one child object and the closing brace.
    const std::string head = "xof 0303txt 0032\nMesh Tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;;\n";
    struct Case { const char* what; std::string body; const char* message; };
    // In the last case Mesh is redeclared with only a DWORD, so the data holds just 4, and the
    // model reader then finds no vertex values after nVertices.
    const Case cases[] = {
        {"vertex index", "xof 0303txt 0032\nMesh Tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,3;; }", "Mesh 'Tri': face 0 uses vertex 3 of 3"},
        {"two-corner face", "xof 0303txt 0032\nMesh Tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 2; 0,1;; }", "fewer than 3 vertices"},
        {"normal index", head + "MeshNormals { 1; 0;0;1;; 1; 3; 0,0,1;; } }", "MeshNormals: face 0 uses normal 1 of 1"},
        {"normal face count", head + "MeshNormals { 1; 0;0;1;; 2; 3; 0,0,0;, 3; 0,0,0;; } }", "2 face normals for 1 faces"},
        {"normal corners", head + "MeshNormals { 1; 0;0;1;; 1; 4; 0,0,0,0;; } }", "has 3 vertices but 4 normals"},
        {"texture coordinates", head + "MeshTextureCoords { 2; 0;0;, 1;1;; } }", "2 texture coordinates for 3 vertices"},
        {"material index", head + "MeshMaterialList { 1; 1; 1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }", "face 0 uses material 1 of 1"},
        {"missing materials", head + "MeshMaterialList { 2; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }", "2 materials announced, 1 found"},
        {"skin vertex", head + "SkinWeights { \"Bone\"; 1; 5; 1.0; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1;; } }", "weight of vertex 5 of 3"},
        {"key values", "xof 0303txt 0032\nAnimation A { AnimationKey { 2; 1; 0; 4; 1;2;3;4;;; } }", "has 4 values instead of 3"},
        {"redeclared layout", "xof 0303txt 0032\ntemplate Mesh { <3D82AB44-62DA-11CF-AB39-0020AF71E433> DWORD n; }\nMesh M { 4; }", "nVertices is 4, but only 0 values follow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = FromText(c.body);
        ASSERT_FALSE(model);
        EXPECT_EQ(model.error().message.rfind("t.x: ", 0), 0u) << model.error().message;
        EXPECT_NE(model.error().message.find(c.message), std::string::npos) << model.error().message;
    }
}

// A strip of `faces` triangles over faces + 2 vertices, with normals indexed like the corners;
// `corners(f)` gives face f's index list as written.
std::string Strip(int faces, const std::function<std::string(int)>& corners, const std::string& normalFace = {}) {
    std::string vertices, lists, normalLists;
    // Vertex v sits at (v/2, v%2, 0); the separator is "," for every vertex except the last of
    // faces + 2, which gets ";".
    for (int v = 0; v < faces + 2; ++v) vertices += std::to_string(v / 2) + ";" + std::to_string(v % 2) + ";0;" + (v + 3 < faces + 4 ? "," : ";");
    for (int f = 0; f < faces; ++f) {
        lists += corners(f) + (f + 1 < faces ? "," : ";");
        // Only the normal list of face 20 is swapped for normalFace, so the normal lists can be
        // made to differ from the corners at that one face.
        normalLists += (f == 20 && !normalFace.empty() ? normalFace : corners(f)) + (f + 1 < faces ? "," : ";");
    }
    std::string normals;
    for (int v = 0; v < faces + 2; ++v) normals += std::string("0;0;1;") + (v + 3 < faces + 4 ? "," : ";");
    const std::string n = std::to_string(faces + 2);
    return "xof 0303txt 0032\nMesh Strip { " + n + "; " + vertices + " " + std::to_string(faces) + "; " + lists +
           " MeshNormals { " + n + "; " + normals + " " + std::to_string(faces) + "; " + normalLists + " } }";
}

// Face f uses vertices f, f+1 and f+2; for example, Triangle(2) gives "3;2,3,4;".
std::string Triangle(int f) { return "3;" + std::to_string(f) + "," + std::to_string(f + 1) + "," + std::to_string(f + 2) + ";"; }

TEST(Model, LongRunsOfEqualFacesReadLikeAnyOther) {
    // Forty triangles read as one run; with a quad first, the run starts later.
    auto strip = FromText(Strip(40, Triangle));
    ASSERT_TRUE(strip) << strip.error().message;
    const auto& indices = strip->meshes[0].mesh.Indices();
    ASSERT_EQ(indices.size(), 120u);
    // Face f's third corner is f + 2, so every face keeps its own indices across the run.
    for (uint32_t f = 0; f < 40; ++f) EXPECT_EQ(indices[f * 3 + 2], f + 2) << f;

    // The quad at face 0 is fanned into two triangles, giving 41 faces in all.
    auto quadFirst = FromText(Strip(40, [](int f) { return f == 0 ? std::string("4;0,1,2,3;") : Triangle(f); }));
    ASSERT_TRUE(quadFirst) << quadFirst.error().message;
    EXPECT_EQ(quadFirst->meshes[0].mesh.FaceCount(), 41u);
    // Skipping the quad's two triangles (6 indices) and the plain strip's first triangle (3
    // indices) leaves faces 1 to 39, which must match.
    EXPECT_TRUE(std::ranges::equal(quadFirst->meshes[0].mesh.Indices().subspan(6), indices.subspan(3)));

    // A bad list in the middle of a run is reported like one read alone.
    struct Case { const char* what; std::string text; const char* message; };
    // Builds a corner function that replaces only face 25, in the middle of the run of equal
    // triangles.
    const auto with = [](const std::string& bad) { return [bad](int f) { return f == 25 ? bad : Triangle(f); }; };
    const Case cases[] = {
        {"index too big", Strip(40, with("3;25,99,27;")), "Mesh 'Strip': face 25 uses vertex 99 of 42"},
        {"negative index", Strip(40, with("3;25,-1,27;")), "faceVertexIndices is not a non-negative integer"},
        {"float index", Strip(40, with("3;25,1.5,27;")), "is not an integer"},
        {"longer normal list", Strip(40, Triangle, "4;20,21,22,23;"), "face 20 has 3 vertices but 4 normals"},
        {"normal index", Strip(40, Triangle, "3;20,21,77;"), "MeshNormals: face 20 uses normal 77 of 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = FromText(c.text);
        ASSERT_FALSE(model);
        EXPECT_NE(model.error().message.find(c.message), std::string::npos) << model.error().message;
    }
}

TEST(Model, LoadMeshMergesEveryMeshThroughItsFrames) {
    auto bytes = orv::platform::ReadWholeFile(kMedia / "hierarchy.x");
    ASSERT_TRUE(bytes);
    auto merged = LoadMesh(*bytes, "hierarchy.x");
    ASSERT_TRUE(merged) << merged.error().message;
    // The merged mesh holds the root's 24 box vertices plus the arm's 4 quad vertices.
    EXPECT_EQ(merged->mesh.VertexCount(), 24u + 4u);  // box and quad
    EXPECT_EQ(merged->mesh.FaceCount(), 12u + 2u);
    EXPECT_EQ(merged->mesh.Format(), fvf::kXyz | fvf::kNormal | fvf::kTex1);
    EXPECT_EQ(merged->materials.size(), 2u);
    // The quad's corner (-0.5, 0.5, 0): Arm moves it by 3 in x, Body doubles it, Root lifts it by 1.
    EXPECT_EQ(merged->mesh.Position(24), glm::vec3(5, 2, 0));
    EXPECT_EQ(merged->mesh.Normal(24), glm::vec3(0, 0, -1));
    // Subset 1 is the quad's material, which covers its two faces.
    EXPECT_EQ(merged->mesh.Subset(1).faceCount, 2u);

    const std::string none = "xof 0303txt 0032\nFrame Empty { }\n";
    // A file with frames but no meshes gives an error instead of an empty mesh.
    EXPECT_FALSE(LoadMesh(std::span(reinterpret_cast<const uint8_t*>(none.data()), none.size()), "e.x"));
}

}  // namespace
