// render/test/device_painter_test.cpp
#include "render/device_painter.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/gfx/null_device.h"
#include "scene/device_resources.h"
#include "scene/model_mesh.h"
#include "scene/object_drawer.h"
#include "scene/test/media_fixture.h"

namespace orv::render {
namespace {

using scene::Frame;
using scene::Matrix;

TEST(DevicePainter, DrawsModelMeshesWithTheirTexturesAndOtherMeshesNot) {
    // The .x file names the texture in upper case while the bitmap on disk is lower case. The load
    // still succeeds and resolves a texture.
    scene::test::MediaFolder media;
    scene::test::WriteSolidBmp(media / "wood.bmp", 0xFF804020);
    const std::string quad = scene::test::QuadX("WOOD.BMP");
    ASSERT_TRUE(platform::WriteWholeFile(media / "quad.x", std::vector<uint8_t>(quad.begin(), quad.end())).ok());
    gfx::NullDevice device;
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources(prompter);
    // The device is handed to the resources before loading, so textures named by the model are
    // made on it.
    resources.DeviceCreated(device);
    scene::TextureList& textures = resources.textures();
    Frame root;
    ASSERT_TRUE(scene::LoadXFile(root, "quad.x", resources).ok());
    // A plain Mesh has no device form, so the painter skips it and the single draw comes from the
    // model.
    root.child()->InsertChild(std::make_unique<Frame>("bare"))
        .SetMesh(std::make_unique<scene::Mesh>("plain mesh, no device form"));
    root.RestoreDeviceObjects();

    DevicePainter painter(device);
    scene::ObjectDrawer drawer(painter, prompter);
    Frame* objects[] = {&root};
    device.ClearCalls();
    // The frame time {2.0, 0.5} is passed into the draw. Resolving with the same values must give
    // the texture the painter bound to stage 0.
    ASSERT_TRUE(drawer.DrawObjects(objects, root.scene(), {0.0f, {2.0, 0.5}}, 0, true, Matrix::Identity()));
    // One indexed draw, with the texture on stage 0 at the mesh's place.
    ASSERT_EQ(device.Calls().size(), 1u);
    EXPECT_EQ(device.Calls()[0].kind, gfx::NullDevice::Call::Kind::DrawIndexed);
    EXPECT_EQ(device.Calls()[0].count, 2u);
    const auto* mesh = static_cast<const scene::ModelMesh*>(root.child()->mesh());
    EXPECT_EQ(device.Calls()[0].state.textures[0], textures.Resolve(mesh->textureIds[0], 2.0, 0.5));
    EXPECT_EQ(mesh->drawMatrix(), root.child()->combined());
    // The frame tree is destroyed before the resources lose their device.
    root.Destroy();
    resources.DeviceLost();
}

}  // namespace
}  // namespace orv::render

namespace orv::render {
namespace {

using gfx::RenderState;
using gfx::TextureStageState;

// A mesh that records what the device held when it was drawn.
class RecordingMesh : public scene::Mesh {
public:
    // What the device held when one mesh was drawn, plus the flags telling the mesh to use its own
    // materials and textures.
    struct Draw {
        std::string mesh;
        bool ownMaterials, ownTextures;
        uint32_t colorOp, alphaBlend, texCoordIndex;
    };
    RecordingMesh(std::string_view name, std::vector<Draw>& draws) : Mesh(name), draws_(draws) {}
    void Render(gfx::Device& device, const anim::FrameTime&, bool ownMaterials, bool ownTextures) override {
        // Reads stage 0's colour op and texture coordinate index and the blend state at the moment
        // of drawing, before the painter restores its defaults.
        draws_.push_back({meshName, ownMaterials, ownTextures, device.GetTextureStageState(0, TextureStageState::ColorOp),
                          device.GetRenderState(RenderState::AlphaBlendEnable),
                          device.GetTextureStageState(0, TextureStageState::TexCoordIndex)});
    }

private:
    // A reference into the fixture's vector, which outlives every mesh because both are fixture
    // members.
    std::vector<Draw>& draws_;
};

class MaterialPaintTest : public ::testing::Test {
protected:
    // Each object is its own root frame with a recording mesh and a material binding. The tests
    // bind slot 1 to the first material created and slot 2 to the second.
    Frame& AddObject(const char* name, int32_t slot, const scene::Vec3& at) {
        auto root = std::make_unique<Frame>(name);
        root->SetMesh(std::make_unique<RecordingMesh>(name, draws));
        root->Binding().slot = slot;
        root->Binding().use = 1;
        root->SetPosition(at.x, at.y, at.z);
        roots.push_back(std::move(root));
        return *roots.back();
    }
    void DrawAll() {
        std::vector<Frame*> objects;
        for (auto& r : roots) objects.push_back(r.get());
        // The material list is set on the painter before every draw, so materials added after a
        // previous DrawAll are seen.
        painter.SetMaterialScene({&materials, nullptr, nullptr, 6.0, 0, false, false, 1.0});
        scene::ObjectDrawer drawer(painter, prompter);
        ASSERT_TRUE(drawer.DrawObjects(objects, context, {0.0f, {1.0, 0.1}}, 0, true, Matrix::Identity()));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& d : draws) names.push_back(d.mesh);
        return names;
    }

    gfx::NullDevice device;
    platform::ScriptedPrompter prompter;
    DevicePainter painter{device};
    scene::MaterialList materials;
    scene::SceneContext context;
    std::vector<std::unique_ptr<Frame>> roots;
    std::vector<RecordingMesh::Draw> draws;
};

TEST_F(MaterialPaintTest, DrawsOncePerEnabledPassThenRestoresTheDefaults) {
    // Of the three passes, the disabled one is skipped and the other two draw once each. The wrap
    // mode set on stage 0 switches its coordinates to camera-space normals. After the draw, stage
    // 0 is back to Modulate with coordinate index 0.
    scene::Material* m = materials.CreateMaterial();
    auto* add = m->AddPass(int32_t(scene::PassKind::Texture))->fixedFunction();
    add->stages[0] = {.enabled = 1, .colorOp = int32_t(gfx::TextureOp::Add)};
    m->AddPass(int32_t(scene::PassKind::Texture))->enabled = 0;
    m->AddPass(int32_t(scene::PassKind::Null));
    Frame& frame = AddObject("box", 1, {0, 0, 5});
    frame.Binding().EditWrap(0, 0)->SetMode(1);
    DrawAll();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].colorOp, uint32_t(gfx::TextureOp::Add));
    EXPECT_FALSE(draws[0].ownMaterials);
    EXPECT_EQ(draws[0].texCoordIndex, gfx::TexCoordIndex::CameraSpaceNormal);
    EXPECT_FALSE(draws[0].ownTextures);
    EXPECT_TRUE(draws[1].ownMaterials);  // the Null pass: the mesh's own
    EXPECT_TRUE(draws[1].ownTextures);
    EXPECT_EQ(device.GetTextureStageState(0, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Modulate));
    EXPECT_EQ(device.GetTextureStageState(0, TextureStageState::TexCoordIndex), 0u);
}

// A blending first pass sends the frame to the transparent pass, after the opaque ones, unless
// it is set not to sort; then it draws in slot order.
TEST_F(MaterialPaintTest, TransparentFramesWaitUnlessNotSorted) {
    // The glass material's first pass blends. Even though glass takes slot 1, it draws after the
    // opaque wall.
    scene::Material* glass = materials.CreateMaterial();
    glass->AddPass(int32_t(scene::PassKind::Texture))->fixedFunction()->alphaBlend = 1;
    materials.CreateMaterial()->AddPass(int32_t(scene::PassKind::Texture));
    AddObject("glass", 1, {0, 0, 5});
    AddObject("wall", 2, {0, 0, 9});
    DrawAll();
    EXPECT_EQ(Names(), (std::vector<std::string>{"wall", "glass"}));
    EXPECT_EQ(draws[1].alphaBlend, 1u);

    draws.clear();
    // With noSort on the blending pass, glass draws in slot order, ahead of the wall.
    glass->pass(0)->fixedFunction()->noSort = 1;
    DrawAll();
    EXPECT_EQ(Names(), (std::vector<std::string>{"glass", "wall"}));
}

// The mesh's textures only where a stage names "Default Texture", its materials only there and
// without the pass's own colours: a pass with colours keeps the mesh's textures under them.
TEST_F(MaterialPaintTest, MeshMaterialsAndTexturesFollowThePass) {
    // The first pass has its own colours and a stage naming the mesh's textures, so it keeps the
    // mesh's textures only. The second pass has no colours and takes both from the mesh. The third
    // names texture 3 and takes neither.
    scene::Material* m = materials.CreateMaterial();
    auto* coloured = m->AddPass(int32_t(scene::PassKind::Texture))->fixedFunction();
    coloured->colors.use = 1;
    coloured->stages[0] = {.enabled = 1, .texture = scene::kMeshTexturesId};
    auto* bare = m->AddPass(int32_t(scene::PassKind::Texture))->fixedFunction();
    bare->stages[0] = {.enabled = 1, .texture = scene::kMeshTexturesId};
    auto* textured = m->AddPass(int32_t(scene::PassKind::Texture))->fixedFunction();
    textured->stages[0] = {.enabled = 1, .texture = 3};
    AddObject("statue", 1, {0, 0, 5});
    DrawAll();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_FALSE(draws[0].ownMaterials);  // its own colours
    EXPECT_TRUE(draws[0].ownTextures);    // "Default Texture"
    EXPECT_TRUE(draws[1].ownMaterials);
    EXPECT_TRUE(draws[1].ownTextures);
    EXPECT_FALSE(draws[2].ownMaterials);
    EXPECT_FALSE(draws[2].ownTextures);
}

TEST_F(MaterialPaintTest, AnUnreadyCameraTextureHoldsBackTheMaterial) {
    // The middle pass reads the first camera output, which nothing has rendered yet. The material
    // stops at that pass, so only the first Null pass draws and the third never does.
    scene::Material* m = materials.CreateMaterial();
    m->AddPass(int32_t(scene::PassKind::Null));
    auto* mirror = m->AddPass(int32_t(scene::PassKind::Texture))->fixedFunction();
    mirror->stages[0] = {.enabled = 1, .texture = scene::kFirstCameraOutputId};
    m->AddPass(int32_t(scene::PassKind::Null));
    AddObject("screen", 1, {0, 0, 5});
    DrawAll();
    EXPECT_EQ(draws.size(), 1u);  // the first pass only
}

}  // namespace
}  // namespace orv::render
