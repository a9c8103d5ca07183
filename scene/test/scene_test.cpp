// scene/test/scene_test.cpp
#include "scene/scene.h"

#include <fstream>

#include <gtest/gtest.h>

#include "scene/object_drawer.h"
#include "scene/object_kind.h"
#include "scene/test/media_fixture.h"
#include "scene/test/recording_painter.h"

namespace orv::scene {
namespace {

void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class SceneTest : public ::testing::Test {
protected:
    // Every test starts from Reset's defaults: one default camera in slot 0 and no objects or
    // lights.
    SceneTest() { scene_.Reset(); }

    // Writes `text` as raw bytes into the test media folder and returns the full path, ready for
    // AddMeshObject.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(media_ / name, std::ios::binary) << text;
        return (media_ / name).string();
    }
    // The exact line the scripted prompter logs for one message box.
    std::string Message(const std::string& text) { return "message|Message|" + text + "\r\n"; }

    test::MediaFolder media_;
    platform::ScriptedPrompter prompter_;
    DeviceResources resources_{prompter_};
    Scene scene_{resources_, prompter_};
};

// Changes made before Reset, including camera 1 and its activation, must all be undone. The
// context's active camera matrix is rebuilt from the default camera.
TEST_F(SceneTest, ResetMakesAnUntitledSceneWithTheDefaultCamera) {
    scene_.SetColor(1, 0xFF102030);
    scene_.SetRenderSize(64);
    scene_.SetName("old.x2");
    ASSERT_EQ(scene_.AddCamera(), 1);
    scene_.SetActiveCamera(1);
    scene_.Reset();

    EXPECT_EQ(scene_.name(), "Untitled Scene");
    EXPECT_EQ(math::PackColor(scene_.sceneColor()), 0x22000000u);
    EXPECT_EQ(math::PackColor(scene_.ambientLight()), 0x00888888u);
    EXPECT_EQ(math::PackColor(scene_.fogColor()), 0xFF000000u);
    EXPECT_EQ(scene_.fogEnd(), 150.0f);
    EXPECT_EQ(scene_.clock().time, 0.0);
    EXPECT_EQ(scene_.clock().end, 30.0);
    EXPECT_EQ(scene_.renderSize(), 512);
    EXPECT_EQ(scene_.renderInterval(), 1);
    EXPECT_EQ(scene_.activeCamera(), 0);
    EXPECT_EQ(scene_.camera(1), nullptr);
    const Camera* camera = scene_.camera(0);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->name(), "Default Cam");
    ExpectNear(camera->position(), {-10, 3, 0});
    ExpectNear(camera->direction(), {1, 0, 0});
    ASSERT_TRUE(scene_.context()->activeCamera);
    ExpectNear(scene_.context()->activeCamera->Translation(), {-10, 3, 0});
}

TEST_F(SceneTest, FullTablesRefuseWithTheirMessages) {
    // All but the last object slot are filled. A mesh file that does not exist still takes that
    // last slot, and the next add finds the table full.
    for (int32_t i = 0; i < kObjectSlots - 1; ++i) scene_.PutObject(i, std::make_unique<Frame>());
    EXPECT_EQ(scene_.AddMeshObject("missing.x"), kObjectSlots - 1);
    EXPECT_EQ(scene_.AddMeshObject("missing.x"), -1);

    // Slot 0 holds the default camera, so additions count from 1. The first added camera is named
    // "Camera 0".
    for (int32_t i = 1; i < kCameraSlots - 1; ++i) ASSERT_EQ(scene_.AddCamera(), i);
    EXPECT_EQ(scene_.camera(1)->name(), "Camera 0");
    EXPECT_EQ(scene_.AddCamera(), kCameraSlots - 1);
    EXPECT_EQ(scene_.AddCamera(), -1);

    // Only kAddableLights can be added; light slot 8 stays empty and is filled only from files.
    for (int32_t i = 0; i < kAddableLights; ++i) ASSERT_EQ(scene_.AddLight(gfx::LightType::Point), i);
    EXPECT_EQ(scene_.light(3)->name(), "Light 3");
    EXPECT_TRUE(scene_.light(3)->enabled());
    EXPECT_EQ(scene_.AddLight(gfx::LightType::Point), -1);  // slot 8 stays for files only
    EXPECT_EQ(scene_.light(8), nullptr);

    RecordingPainter painter;
    ObjectDrawer drawer(painter, prompter_);
    // Special objects use the object table, which is still full, so the object message appears a
    // second time.
    EXPECT_EQ(scene_.AddSpecialObject(int32_t(ObjectKind::PlaneMirror), drawer), -1);

    EXPECT_EQ(prompter_.Log(), (std::vector<std::string>{
                                   Message("Maximum number of Objects is 500!"),
                                   Message("Maximum number of Cameras is 20!"),
                                   Message("Maximum number of lights is 8!"),
                                   Message("Maximum number of Objects is 500!"),
                               }));
}

TEST_F(SceneTest, NewThingsArePlacedInFrontOfTheActiveCameraOrTheOrigin) {
    const std::string quad = Write("quad.x", test::QuadX(""));
    // Looking along +x from (-10,3,0), the object goes 10 ahead to (0,3,0). The quad, 2 wide, is
    // scaled by 5 to span 10.
    ASSERT_EQ(scene_.AddMeshObject(quad), 0);
    // The default camera at (-10, 3, 0) looks along +x; the quad is 2 wide and scaled to 10.
    ExpectNear(scene_.object(0)->position(), {0, 3, 0});
    ExpectNear(scene_.object(0)->scale(), {5, 5, 5});
    // A light goes 12 ahead of the camera, at (2,3,0).
    ASSERT_EQ(scene_.AddLight(gfx::LightType::Spot), 0);
    ExpectNear(scene_.light(0)->position(), {2, 3, 0});

    // Activating an empty slot is accepted but leaves no camera matrix. New things then sit on +z
    // from the origin: an object at 10 and a camera at 12.
    ASSERT_TRUE(scene_.SetActiveCamera(5));  // an empty slot: no camera views the scene
    EXPECT_FALSE(scene_.context()->activeCamera);
    ASSERT_EQ(scene_.AddMeshObject(quad), 1);
    ExpectNear(scene_.object(1)->position(), {0, 0, 10});
    ASSERT_EQ(scene_.AddCamera(), 1);
    ExpectNear(scene_.camera(1)->position(), {0, 0, 12});
}

TEST_F(SceneTest, SpecialObjectsThatCreateNothingLeaveTheSlotEmpty) {
    RecordingPainter painter;
    ObjectDrawer drawer(painter, prompter_);
    // Kind 111 creates nothing, so -1 is returned and slot 0 is not taken.
    EXPECT_EQ(scene_.AddSpecialObject(111, drawer), -1);
    EXPECT_EQ(scene_.object(0), nullptr);
    EXPECT_EQ(scene_.AddSpecialObject(int32_t(ObjectKind::PlaneMirror), drawer), 0);
    ASSERT_NE(scene_.object(0), nullptr);
    // A created special object shares the scene's context.
    EXPECT_EQ(scene_.object(0)->sharedScene(), scene_.context());
}

TEST_F(SceneTest, DeletingClearsTheSelectionAndThePickedFrame) {
    const std::string quad = Write("quad.x", test::QuadX(""));
    ASSERT_EQ(scene_.AddMeshObject(quad), 0);
    ASSERT_EQ(scene_.AddMeshObject(quad), 1);
    // The picked frame is a child of object 0, so deleting object 0 must clear it as well as the
    // selection.
    scene_.SetPickedFrame(scene_.object(0)->child());
    scene_.Select(int32_t(SelectionKind::Object), 0);
    scene_.DeleteSelected();
    EXPECT_EQ(scene_.object(0), nullptr);
    EXPECT_EQ(scene_.pickedFrame(), nullptr);
    EXPECT_EQ(scene_.selectedIndex(), -1);
    EXPECT_EQ(scene_.selectionKind(), 0);

    // A selection of an empty or out-of-range slot selects nothing, so nothing is deleted.
    scene_.Select(int32_t(SelectionKind::Object), 0);
    EXPECT_EQ(scene_.selectionKind(), 0);
    scene_.Select(int32_t(SelectionKind::Object), 500);
    scene_.DeleteSelected();
    EXPECT_NE(scene_.object(1), nullptr);

    // The picked frame also goes with a reset.
    scene_.SetPickedFrame(scene_.object(1));
    scene_.Reset();
    EXPECT_EQ(scene_.pickedFrame(), nullptr);

    // The active camera stays; another camera and a light go.
    scene_.Select(int32_t(SelectionKind::Camera), 0);
    scene_.DeleteSelected();
    EXPECT_NE(scene_.camera(0), nullptr);
    ASSERT_EQ(scene_.AddCamera(), 1);
    scene_.Select(int32_t(SelectionKind::Camera), 1);
    scene_.DeleteSelected();
    EXPECT_EQ(scene_.camera(1), nullptr);
    ASSERT_EQ(scene_.AddLight(gfx::LightType::Point), 0);
    scene_.Select(int32_t(SelectionKind::Light), 0);
    scene_.DeleteSelected();
    EXPECT_EQ(scene_.light(0), nullptr);
}

TEST_F(SceneTest, TheCameraTrackNeverActivatesAnEmptySlot) {
    ASSERT_EQ(scene_.AddCamera(), 1);
    // At the default 6 keys per second, key 6 is 1 s and key 12 is 2 s.
    scene_.cameraTrack().Paint(6, 1);   // 1 s: camera 1
    scene_.cameraTrack().Paint(12, 7);  // 2 s: an empty slot
    scene_.EvaluateFrame(1.0);
    EXPECT_EQ(scene_.activeCamera(), 1);
    // Key 12 names empty slot 7, so camera 1 stays active and the context follows camera 1's
    // position.
    scene_.EvaluateFrame(2.0);
    EXPECT_EQ(scene_.activeCamera(), 1);
    ExpectNear(scene_.context()->activeCamera->Translation(), scene_.camera(1)->position());

    scene_.SetActiveCamera(1);
    scene_.PutCamera(0, nullptr);
    // Camera 0 is now gone, and camera 1 stays active.
    scene_.EvaluateFrame(3.0);  // no key, camera 0 empty: camera 1 stays
    EXPECT_EQ(scene_.activeCamera(), 1);
}

TEST_F(SceneTest, ParametersAnimateColoursAndKeepTheFogOrdered) {
    auto params = scene_.ListAnimatedParameters();
    EXPECT_STREQ(params[0].name, "Scene Color");
    EXPECT_STREQ(params[4].name, "Fog End");
    scene_.sceneColorTrack().SetKey(0, glm::vec4(1, 0, 0, 1));
    // Fog begin is keyed above fog end; once fog is applied, begin is held down to end, giving 100
    // and 100.
    scene_.fogBeginTrack().SetKey(0, glm::vec4(200, 0, 0, 0));
    scene_.fogEndTrack().SetKey(0, glm::vec4(100, 0, 0, 0));
    scene_.EvaluateFrame(0.5);
    EXPECT_EQ(math::PackColor(scene_.sceneColor()), 0xFFFF0000u);
    // Fog tracks are ignored until applyFog is set, so begin keeps its reset value.
    EXPECT_EQ(scene_.fogBegin(), 0.0f);  // fog tracks wait for applyFog
    scene_.SetApplyFog(true);
    scene_.EvaluateFrame(0.5);
    EXPECT_EQ(scene_.fogBegin(), 100.0f);
    EXPECT_EQ(scene_.fogEnd(), 100.0f);
}

TEST_F(SceneTest, SwapExchangesContentAndContext) {
    Scene other(resources_, prompter_);
    other.Reset();
    ASSERT_EQ(other.AddCamera(), 1);
    const auto context = other.context();
    // Swap moves both the tables and the shared context, and the moved cameras point at the
    // context that came with them.
    scene_.Swap(other);
    ASSERT_NE(scene_.camera(1), nullptr);
    EXPECT_EQ(scene_.context(), context);
    EXPECT_EQ(scene_.camera(1)->sharedScene(), context);
    EXPECT_EQ(other.camera(1), nullptr);
}

TEST_F(SceneTest, CameraOutputsForwardToTheConnectedScene) {
    scene_.ConnectCameraOutputs();
    // Nothing is rendered yet, so the first camera texture id resolves to nothing.
    EXPECT_EQ(resources_.textures().Resolve(TextureList::kFirstCameraId, 0, 0), nullptr);
    {
        Scene gone(resources_, prompter_);
        gone.ConnectCameraOutputs();
    }
    // The scene that went took its forwarding with it.
    EXPECT_EQ(resources_.textures().Resolve(TextureList::kFirstCameraId, 0, 0), nullptr);
}

}  // namespace
}  // namespace orv::scene
