// scene/test/device_resources_test.cpp
#include "scene/device_resources.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/file_io.h"
#include "scene/model_mesh.h"
#include "scene/test/media_fixture.h"
#include "scene/test/recording_device.h"

namespace orv::scene {
namespace {

using test::RecordingDevice;

// One device destroyed and another created under a loaded model, its texture and the symbols:
// nothing of the first survives it, and everything works on the second.
TEST(DeviceResources, EverythingMadeOnALostDeviceGoesAndComesBackOnTheNext) {
    // Two solid textures and one quad model written under four names, so the three symbol files
    // load as the same quad.
    test::MediaFolder media;
    test::WriteSolidBmp(media / "wood.bmp", 0xFF804020);
    test::WriteSolidBmp(media / "stone.bmp", 0xFF808080);
    const std::string quad = test::QuadX("wood.bmp");
    for (const char* name : {"quad.x", "camera.x", "spot.x", "point.x"})
        ASSERT_TRUE(platform::WriteWholeFile(media / name, std::vector<uint8_t>(quad.begin(), quad.end())).ok());
    platform::ScriptedPrompter prompter;
    DeviceResources resources(prompter);

    // Loaded and restored before there is a device: the copy and the symbols follow the first.
    Frame root;
    // Everything here happens before any device exists: the mesh and the symbol folder are
    // registered, but the symbols are not ready.
    ASSERT_TRUE(LoadXFile(root, "quad.x", resources).ok());
    auto* mesh = dynamic_cast<ModelMesh*>(root.child()->mesh());
    ASSERT_NE(mesh, nullptr);
    root.RestoreDeviceObjects();
    ASSERT_TRUE(resources.LoadSymbols(media.path()).ok());
    EXPECT_FALSE(resources.symbols().ready());

    auto first = std::make_unique<RecordingDevice>();
    // Creating the device builds buffers for the registered mesh, loads the symbols from the
    // remembered folder and makes the quad's texture on this device.
    ASSERT_TRUE(resources.DeviceCreated(*first).ok());
    EXPECT_TRUE(mesh->hasDeviceMesh());
    EXPECT_TRUE(resources.symbols().ready());
    EXPECT_EQ(resources.meshesWithBuffers(), 1u);
    EXPECT_TRUE(first->Made(resources.textures().Resolve(mesh->textureIds[0], 0.0, 0.0)));

    resources.DeviceLost();
    // Alive() of 0 means no resource of the first device survives DeviceLost, checked before the
    // device itself is destroyed.
    EXPECT_EQ(first->Alive(), 0u);
    EXPECT_EQ(resources.device(), nullptr);
    EXPECT_EQ(resources.textures().GetDevice(), nullptr);
    EXPECT_FALSE(mesh->hasDeviceMesh());
    EXPECT_FALSE(resources.symbols().ready());
    EXPECT_EQ(resources.meshesWithBuffers(), 0u);
    first.reset();

    RecordingDevice second;
    ASSERT_TRUE(resources.DeviceCreated(second).ok());
    EXPECT_TRUE(mesh->hasDeviceMesh());
    EXPECT_TRUE(resources.symbols().ready());
    // A texture acquired after the second device exists is made on that device too.
    const int32_t stone = resources.textures().Acquire("stone.bmp");
    EXPECT_TRUE(second.Made(resources.textures().Resolve(stone, 0.0, 0.0)));
    second.ClearCalls();
    EXPECT_FALSE(mesh->Draw(second, {}, true, true));
    ASSERT_EQ(second.Calls().size(), 1u);
    // The single recorded draw binds a texture that the second device made, not a leftover from
    // the first.
    EXPECT_TRUE(second.Made(second.Calls()[0].state.textures[0]));

    // A destroyed mesh is forgotten; a mesh that let its copy go is not restored for it.
    root.Destroy();
    // Destroying the frame tree unregisters its mesh, so the count of meshes with buffers drops to
    // 0.
    EXPECT_EQ(resources.meshesWithBuffers(), 0u);
    ModelMesh released("Released", resources);
    ASSERT_TRUE(released.LoadFromFile("quad.x").ok());
    released.RestoreDeviceObjects();
    // Invalidating after a restore lets the copy go, so the next DeviceCreated does not restore
    // this mesh.
    released.InvalidateDeviceObjects();
    ASSERT_TRUE(resources.DeviceCreated(second).ok());
    EXPECT_FALSE(released.hasDeviceMesh());
    // No step in this sequence produced a prompt.
    EXPECT_TRUE(prompter.Log().empty());
    resources.DeviceLost();
}

TEST(DeviceResources, ASymbolFolderThatFailsOnTheNewDeviceSaysSo) {
    orv::testing::TempDir folder;
    // A one-byte "spot.x" passes the folder check, so loading without a device succeeds; on the
    // device, "camera.x" is the first file tried and it is missing.
    ASSERT_TRUE(platform::WriteWholeFile(folder.path() / "spot.x", std::vector<uint8_t>{'x'}).ok());
    platform::ScriptedPrompter prompter;
    DeviceResources resources(prompter);
    ASSERT_TRUE(resources.LoadSymbols(folder.path()).ok());  // no device yet
    gfx::NullDevice device;
    const Status status = resources.DeviceCreated(device);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message.find("camera.x"), std::string::npos) << status.error().message;
    EXPECT_FALSE(resources.symbols().ready());
}

#ifndef NDEBUG
TEST(DeviceResourcesDeathTest, TheProcessWideTexturesBelongToTheMainThread) {
    // The threadsafe style re-runs the test binary for the death check, which is needed because
    // the checked call happens on a second thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    (void)Textures();
    EXPECT_DEATH(std::thread([] { (void)Textures(); }).join(), "main thread");
}
#endif

}  // namespace
}  // namespace orv::scene
