// scene/test/model_mesh_test.cpp
#include "scene/model_mesh.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/gfx/null_device.h"
#include "scene/object_drawer.h"
#include "scene/object_record.h"
#include "scene/test/media_fixture.h"

namespace orv::scene {
namespace {

using test::MediaFolder;
using test::QuadX;

// Members are built in declaration order: the media folder is redirected before any load, and
// `textures` binds to the list inside `resources`, which is declared above it.
class ModelMeshTest : public ::testing::Test {
protected:
    // The status of DeviceCreated is ignored; the tests only need the resources tied to the null
    // device.
    ModelMeshTest() { (void)resources.DeviceCreated(device); }
    // Writes `text` byte for byte into the temporary media folder and stops the test at once if
    // the write fails.
    void Write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(platform::WriteWholeFile(media / name, std::vector<uint8_t>(text.begin(), text.end())).ok());
    }
    MediaFolder media;
    gfx::NullDevice device;
    platform::ScriptedPrompter prompter;
    DeviceResources resources{prompter};
    TextureList& textures = resources.textures();
};

TEST_F(ModelMeshTest, LoadsFramesMeshesMaterialsAndTextures) {
    test::WriteSolidBmp(media / "wood.bmp", 0xFF804020);
    // The material names WOOD.BMP in upper case while the file is wood.bmp; the positive texture
    // id checked below shows the name still finds it.
    Write("quad.x", QuadX("WOOD.BMP"));
    Frame root;
    // The folder in this path does not exist; the test expects the file to be found by its name in
    // the media folder, while the root keeps the full path as its source and takes the file name
    // as its frame name.
    ASSERT_TRUE(LoadXFile(root, "C:\\Models\\quad.x", resources).ok());
    EXPECT_EQ(root.frameName(), "quad.x");
    EXPECT_EQ(root.sourcePath(), "C:\\Models\\quad.x");
    Frame* frame = root.child();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frameName(), "QuadFrame");
    EXPECT_EQ(frame->depth(), 1);
    auto* mesh = dynamic_cast<ModelMesh*>(frame->mesh());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->meshName, "Quad");
    EXPECT_EQ(mesh->vertexCount, 4);
    ASSERT_EQ(mesh->subsetCount(), 1u);
    // The quad's material is white, and ambient is expected to come out equal to diffuse.
    EXPECT_EQ(mesh->materials[0].ambient, mesh->materials[0].diffuse);
    ASSERT_GT(mesh->textureIds[0], 0);
    // One subset uses the texture, so its entry is held once.
    EXPECT_EQ(textures.Entry(mesh->textureIds[0])->refCount, 1);
    EXPECT_EQ(mesh->meshBounds.min, Vec3(-1, -1, 0));
    EXPECT_EQ(mesh->meshBounds.max, Vec3(1, 1, 0));
    // The extent is the size of the bounds: max (1, 1, 0) minus min (-1, -1, 0) gives (2, 2, 0).
    EXPECT_EQ(frame->extent(), Vec3(2, 2, 0));

    // Destroying the hierarchy gives the texture back, and the list returns to the single entry it
    // holds with no model loaded, as the failure test also finds.
    root.Destroy();
    EXPECT_EQ(textures.count(), 1);
}

TEST_F(ModelMeshTest, ACacheParsesEachFileOnceAndRemembersFailures) {
    Write("quad.x", QuadX(""));
    ModelCache cache;
    // Both loads share this cache, so the second parse of "quad.x" and the remembered failure of
    // "none.x" both come from it.
    const MeshLoader loader = XFileLoader(resources, &cache);
    Frame first, second, missing, again;
    ASSERT_TRUE(loader(first, "quad.x").ok());
    Write("quad.x", "not a model any more");  // the cached parse is used, not the file
    ASSERT_TRUE(loader(second, "quad.x").ok());
    EXPECT_EQ(second.CountFrames(), first.CountFrames());
    EXPECT_NE(second.child()->mesh(), first.child()->mesh());  // each object has its own meshes
    EXPECT_FALSE(loader(missing, "none.x").ok());
    Write("none.x", QuadX(""));
    // none.x exists by now, yet the remembered failure still refuses it.
    EXPECT_FALSE(loader(again, "none.x").ok());
    // Without the cache the overwritten file is parsed again, and it fails.
    EXPECT_FALSE(LoadXFile(again, (media / "quad.x").string(), resources).ok());  // without the cache
}

TEST_F(ModelMeshTest, ExtraMeshesOfAFrameOrAtTheTopGetChildFramesOfTheirOwn) {
    // QuadFrame holds Quad and Quad2; Loose and Loose2 lie outside any frame.
    std::string text = QuadX("");
    // Takes the text from the mesh header up to, but not including, the last brace, which closes
    // QuadFrame, so the copy is the mesh block.
    const std::string second = text.substr(text.find("  Mesh Quad {"), text.rfind("}") - text.find("  Mesh Quad {"));
    std::string quad2 = second;
    // Six is the length of "Quad {", so only the name in the header changes.
    quad2.replace(quad2.find("Quad {"), 6, "Quad2 {");
    // Inserting before that closing brace puts Quad2 inside QuadFrame.
    text.insert(text.rfind("}"), quad2);
    for (const char* name : {"Loose", "Loose2"}) {
        std::string loose = second;
        loose.replace(loose.find("Quad {"), 6, std::string(name) + " {");
        // Appended after the frame, the loose meshes lie at the top level of the file.
        text += loose;
    }
    Write("many.x", text);
    Frame root;
    ASSERT_TRUE(LoadXFile(root, "many.x", resources).ok());
    // The names of a frame's children, first to last.
    const auto children = [](const Frame& f) {
        std::vector<std::string> names;
        for (const Frame* c = f.child(); c; c = c->next()) names.push_back(c->frameName());
        return names;
    };
    ASSERT_NE(root.mesh(), nullptr);
    // The first mesh outside any frame becomes the root's own mesh; the next one gets a child
    // frame named after it, beside QuadFrame.
    EXPECT_EQ(root.mesh()->meshName, "Loose");
    EXPECT_EQ(children(root), (std::vector<std::string>{"QuadFrame", "Loose2"}));
    const Frame* frame = root.child();
    EXPECT_EQ(frame->mesh()->meshName, "Quad");
    ASSERT_EQ(children(*frame), (std::vector<std::string>{"Quad2"}));
    EXPECT_EQ(frame->child()->mesh()->meshName, "Quad2");
    EXPECT_EQ(frame->child()->position(), Vec3(0.0f));  // it follows its frame as the mesh would
    EXPECT_EQ(root.child()->next()->mesh()->meshName, "Loose2");
    root.Destroy();
}

TEST_F(ModelMeshTest, FrameMatrixGivesPositionDirectionAndUpWithTheirScale) {
    std::string text = QuadX("");
    // A replace of zero characters inserts the matrix ahead of the mesh inside QuadFrame.
    text.replace(text.find("  Mesh"), 0,
                 "  FrameTransformMatrix { 2.0,0.0,0.0,0.0, 0.0,2.0,0.0,0.0, 0.0,0.0,2.0,0.0, 1.0,2.0,3.0,1.0;; }\n");
    text += "Frame Second { }\n";
    Write("scaled.x", text);
    Frame root;
    ASSERT_TRUE(LoadXFile(root, "scaled.x", resources).ok());
    // Children are inserted first: siblings end in reverse file order.
    ASSERT_NE(root.child(), nullptr);
    EXPECT_EQ(root.child()->frameName(), "Second");
    Frame* quad = root.child()->next();
    ASSERT_NE(quad, nullptr);
    // The expectations read the rows: the last row (1, 2, 3) is the position, the third row (0, 0,
    // 2) the direction and the second row (0, 2, 0) the up, so the scale of 2 stays in the
    // vectors.
    EXPECT_EQ(quad->position(), Vec3(1, 2, 3));
    EXPECT_EQ(quad->direction(), Vec3(0, 0, 2));
    EXPECT_EQ(quad->up(), Vec3(0, 2, 0));
    // An empty texture name in QuadX leaves the subset with texture id 0.
    EXPECT_EQ(dynamic_cast<ModelMesh*>(quad->mesh())->textureIds[0], 0);
}

TEST_F(ModelMeshTest, FailuresLeaveTheRootBareAndNameTheFile) {
    // The mesh declares 99999999 vertices, and the text stops after the first number.
    Write("bad.x", "xof 0303txt 0032\nFrame { Mesh { 99999999; 1.0;");
    Write("bad.obj", "not a model\n");
    for (const char* name : {"bad.x", "bad.obj", "missing.x", ""}) {
        SCOPED_TRACE(name);
        Frame root;
        const Status status = LoadXFile(root, name, resources);
        ASSERT_FALSE(status.ok());
        // An empty name gives nothing to look for in the message.
        if (*name) {
            EXPECT_NE(status.error().message.find(name), std::string::npos) << status.error().message;
        }
        // Whatever the failure, the root gets neither children nor a mesh.
        EXPECT_EQ(root.child(), nullptr);
        EXPECT_EQ(root.mesh(), nullptr);
    }
    // No texture was loaded, so the list holds only its starting entry.
    EXPECT_EQ(textures.count(), 1);
}

TEST_F(ModelMeshTest, ObjectRecordsLoadTheirModelThroughTheLoader) {
    Write("quad.x", QuadX(""));
    Frame root;
    ASSERT_TRUE(LoadXFile(root, "quad.x", resources).ok());
    // The frames are numbered before saving, since the record keeps each frame under its number.
    root.NumberFrames();
    RecordContext records;
    const auto record = SaveObjectRecord(root, records);
    Frame copy;
    // The copy starts with no model; the path in the record sends it to XFileLoader, which parses
    // quad.x again.
    ASSERT_TRUE(LoadObjectRecord(copy, record, XFileLoader(resources), records).ok());
    ASSERT_NE(copy.child(), nullptr);
    EXPECT_NE(dynamic_cast<ModelMesh*>(copy.child()->mesh()), nullptr);
}

TEST_F(ModelMeshTest, LoadFromFileMergesTheModelAndReleaseEmptiesIt) {
    test::WriteSolidBmp(media / "wood.bmp", 0xFF804020);
    Write("quad.x", QuadX("wood.bmp"));
    ModelMesh mesh("Symbol", resources);
    // Loading merges the whole model into this one mesh: one subset here, from the quad's one
    // material.
    ASSERT_TRUE(mesh.LoadFromFile("quad.x").ok());
    EXPECT_EQ(mesh.subsetCount(), 1u);
    // RestoreDeviceObjects builds the device mesh that hasDeviceMesh reports.
    mesh.RestoreDeviceObjects();
    EXPECT_TRUE(mesh.hasDeviceMesh());
    mesh.visible = 0;
    EXPECT_TRUE(mesh.Draw(device, {}, true, true));
    mesh.visible = 1;
    EXPECT_FALSE(mesh.Draw(device, {}, true, true));
    // Release drops the subsets and the device mesh and gives the texture back, which returns the
    // list to one entry.
    mesh.Release();
    EXPECT_EQ(mesh.subsetCount(), 0u);
    EXPECT_FALSE(mesh.hasDeviceMesh());
    EXPECT_TRUE(mesh.Draw(device, {}, true, true));
    EXPECT_EQ(textures.count(), 1);
    // After Release the mesh still reports a missing file as a failure.
    EXPECT_FALSE(mesh.LoadFromFile("nothing.x").ok());
}

}  // namespace
}  // namespace orv::scene
