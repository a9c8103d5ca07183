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
    scene::test::MediaFolder media;
    scene::test::WriteSolidBmp(media / "wood.bmp", 0xFF804020);
    const std::string quad = scene::test::QuadX("WOOD.BMP");
    ASSERT_TRUE(platform::WriteWholeFile(media / "quad.x", std::vector<uint8_t>(quad.begin(), quad.end())).ok());
    gfx::NullDevice device;
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources(prompter);
    resources.DeviceCreated(device);
    scene::TextureList& textures = resources.textures();
    Frame root;
    ASSERT_TRUE(scene::LoadXFile(root, "quad.x", resources).ok());
    root.child()->InsertChild(std::make_unique<Frame>("bare"))
        .SetMesh(std::make_unique<scene::Mesh>("plain mesh, no device form"));
    root.RestoreDeviceObjects();

    DevicePainter painter(device);
    scene::ObjectDrawer drawer(painter, prompter);
    Frame* objects[] = {&root};
    device.ClearCalls();
    ASSERT_TRUE(drawer.DrawObjects(objects, root.scene(), {0.0f, {2.0, 0.5}}, 0, true, Matrix::Identity()));
    // One indexed draw, with the texture on stage 0 at the mesh's place.
    ASSERT_EQ(device.Calls().size(), 1u);
    EXPECT_EQ(device.Calls()[0].kind, gfx::NullDevice::Call::Kind::DrawIndexed);
    EXPECT_EQ(device.Calls()[0].count, 2u);
    const auto* mesh = static_cast<const scene::ModelMesh*>(root.child()->mesh());
    EXPECT_EQ(device.Calls()[0].state.textures[0], textures.Resolve(mesh->textureIds[0], 2.0, 0.5));
    EXPECT_EQ(mesh->drawMatrix(), root.child()->combined());
    root.Destroy();
    resources.DeviceLost();
}

}  // namespace
}  // namespace orv::render
