// render/test/picking_test.cpp
#include "render/picking.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/mesh/picking.h"
#include "render/test/box_frames.h"
#include "scene/test/media_fixture.h"

namespace orv::render {
namespace {

using test::BoxFrame;

const Viewport kViewport{0, 0, 640, 480};

// A scene whose active camera stands at the origin looking along +z.
class PickingTest : public ::testing::Test {
protected:
    PickingTest() {
        scene_.Reset();
        scene_.camera(0)->SetPosition(0, 0, 0);
        scene_.camera(0)->SetDirectionAndUp({0, 0, 1}, {0, 1, 0});
        scene_.PublishContext();
    }

    // Puts `object` into `slot` with its matrices composed, as a frame's update leaves them.
    scene::Frame& Put(int32_t slot, std::unique_ptr<scene::Frame> object) {
        scene::Frame& frame = *object;
        scene_.PutObject(slot, std::move(object));
        frame.UpdateCombinedMatrices({}, Matrix::Identity(), true);
        return frame;
    }
    std::optional<Pick> Click(float x, float y) { return picker_.PickAtCursor(scene_, {x, y, kViewport}); }
    ViewSetup View() { return *ActiveCameraView(scene_, kViewport); }

    scene::test::MediaFolder media_;
    platform::ScriptedPrompter prompter_;
    scene::DeviceResources resources_{prompter_};
    scene::Scene scene_{resources_, prompter_};
    Picker picker_;
};

TEST(PickRay, GoesFromTheEyeThroughThePixel) {
    // An eye away from the origin, turned and tilted, so rows and columns cannot be confused.
    const Matrix eye = math::RotationYawPitchRoll(0.6f, -0.3f, 0.2f) * math::Translation(4, -2, 7);
    const Matrix view = math::Inverse(eye);
    const Matrix projection = math::PerspectiveFovLH(0.8f, 1.6f, 0.1f, 500.0f);
    const Viewport viewport{0, 0, 800, 500};
    struct Case { float x, y; };
    for (const Case c : {Case{400, 250}, Case{0, 0}, Case{800, 500}, Case{120, 430}}) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        const Ray ray = PickRay(c.x, c.y, viewport, projection, eye);
        EXPECT_NEAR(glm::length(ray.origin - Vec3(4, -2, 7)), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
        const Vec3 screen = mesh::Project(ray.origin + ray.direction * 50.0f, viewport, projection, view, {});
        EXPECT_NEAR(screen.x, c.x, 1e-2f);
        EXPECT_NEAR(screen.y, c.y, 1e-2f);
    }
    // The centre pixel looks along the eye's forward axis.
    const Ray centre = PickRay(400, 250, viewport, projection, eye);
    EXPECT_NEAR(glm::length(centre.direction - math::Normalize(eye.Row(2))), 0.0f, 1e-5f);
}

TEST_F(PickingTest, CentrePixelOfTheDefaultCameraLooksAlongPlusX) {
    scene_.Reset();  // "Default Cam" at (-10, 3, 0) looking along +x
    const ViewSetup view = View();
    const Ray centre = PickRay(320, 240, kViewport, view.projection, math::Inverse(view.view));
    EXPECT_NEAR(glm::length(centre.origin - Vec3(-10, 3, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(centre.direction - Vec3(1, 0, 0)), 0.0f, 1e-5f);
    // The top left corner lies to the camera's left (+z for a camera looking along +x) and up.
    const Ray corner = PickRay(0, 0, kViewport, view.projection, math::Inverse(view.view));
    EXPECT_GT(corner.direction.z, 0.1f);
    EXPECT_GT(corner.direction.y, 0.1f);
    EXPECT_GT(corner.direction.x, 0.5f);
}

TEST_F(PickingTest, ClickSelectsTheObjectUnderTheCursor) {
    Put(4, BoxFrame({0, 0, 10}));
    Put(2, BoxFrame({5, 0, 10}));  // right of the centre, off the ray

    const std::optional<Pick> pick = Click(320, 240);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->slot, 4);
    EXPECT_EQ(pick->kind, 1);
    EXPECT_NEAR(pick->distance, 9.0f, 1e-4f);  // the front face of the 2-unit box
    EXPECT_EQ(scene_.selectionKind(), 1);
    EXPECT_EQ(scene_.selectedIndex(), 4);
    EXPECT_EQ(scene_.pickedFrame(), scene_.object(4));
}

TEST_F(PickingTest, RepeatedClicksCycleThroughOverlappingObjectsNearestFirst) {
    // Slot order is the reverse of distance order, so only the sort makes the nearer one first.
    Put(1, BoxFrame({0, 0, 20}));
    Put(3, BoxFrame({0, 0, 10}));

    std::vector<int32_t> picked;
    for (int i = 0; i < 3; ++i) {
        const std::optional<Pick> pick = Click(320, 240);
        ASSERT_TRUE(pick);
        picked.push_back(scene_.selectedIndex());
    }
    EXPECT_EQ(picked, (std::vector<int32_t>{3, 1, 3}));
}

TEST_F(PickingTest, ClicksThatHitNothingLeaveTheSelection) {
    scene::Frame& box = Put(0, BoxFrame({0, 0, 10}));
    Put(1, BoxFrame({0, 0, 1500}));  // on the ray but beyond the pick range
    Put(2, BoxFrame({0, 0, -10}));   // behind the camera
    ASSERT_TRUE(Click(320, 240));
    ASSERT_EQ(scene_.selectedIndex(), 0);

    scene_.object(0)->SetPosition(50, 0, 10);
    box.UpdateCombinedMatrices({}, Matrix::Identity(), true);
    EXPECT_FALSE(Click(320, 240));
    EXPECT_FALSE(Click(5, 5));
    EXPECT_EQ(scene_.selectionKind(), 1);
    EXPECT_EQ(scene_.selectedIndex(), 0);
    EXPECT_EQ(scene_.pickedFrame(), &box);
}

TEST_F(PickingTest, NothingIsPickedWhileDrawingForAnotherSceneOrWithoutCamera) {
    Put(0, BoxFrame({0, 0, 10}));
    {
        Picker::DrawingPass pass(picker_);
        EXPECT_FALSE(Click(320, 240));
    }
    EXPECT_FALSE(picker_.PickAtCursor(scene_, {320, 240, kViewport, false}));
    scene_.SetActiveCamera(5);  // an empty slot
    scene_.PublishContext();
    EXPECT_FALSE(Click(320, 240));
    EXPECT_EQ(scene_.selectionKind(), 0);
    EXPECT_EQ(scene_.pickedFrame(), nullptr);

    scene_.SetActiveCamera(0);
    scene_.PublishContext();
    EXPECT_TRUE(Click(320, 240));
}

TEST_F(PickingTest, SelectsTheSpecialKindAndTheFrameHit) {
    // A special object whose root has no mesh and is scaled; the mesh is on a child, moved with
    // the root's matrix: a box of edge 8 around z = 14.
    auto root = std::make_unique<scene::Frame>();
    root->SetExtension(std::make_unique<scene::OpaqueExtension>(int32_t(scene::ObjectKind::LensFlare)));
    root->SetPosition(0, 0, 10);
    root->SetScale(4, 4, 4);
    scene::Frame& child = root->InsertChild(BoxFrame({0, 0, 1}));
    Put(7, std::move(root));

    const std::optional<Pick> pick = Click(320, 240);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->kind, 104);
    EXPECT_EQ(pick->object, scene_.object(7));
    EXPECT_EQ(pick->frame, &child);
    EXPECT_NEAR(pick->distance, 10.0f, 1e-3f);  // in world units along the ray
    EXPECT_EQ(scene_.selectionKind(), 104);
    EXPECT_EQ(scene_.selectedIndex(), 7);
    EXPECT_EQ(scene_.pickedFrame(), &child);
}

TEST_F(PickingTest, LoadedModelsArePickedByTheirTriangles) {
    std::ofstream(media_ / "quad.x") << scene::test::QuadX("");
    const int32_t slot = scene_.AddMeshObject((media_ / "quad.x").string());
    ASSERT_GE(slot, 0);
    scene_.object(slot)->UpdateCombinedMatrices({}, Matrix::Identity(), true);
    const std::optional<Pick> pick = Click(320, 240);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->slot, slot);
    EXPECT_NEAR(pick->distance, 10.0f, 1e-3f);
}

TEST_F(PickingTest, ObjectBeyondTheFrameListIsReportedOncePerPick) {
    auto root = std::make_unique<scene::Frame>();
    for (int i = 0; i < 1200; ++i) root->InsertChild(std::make_unique<scene::Frame>("part"));
    root->InsertChild(BoxFrame({0, 0, 0}));  // inserted last: first in the walk
    root->SetPosition(0, 0, 10);
    Put(0, std::move(root));
    // A frame past the list is never tested.
    auto late = std::make_unique<scene::Frame>();
    scene::Frame* last = &late->InsertChild(BoxFrame({0, 0, 0}));
    for (int i = 0; i < 1200; ++i) late->InsertChild(std::make_unique<scene::Frame>("part"));
    late->SetPosition(0, 0, 5);
    Put(1, std::move(late));

    const std::optional<Pick> pick = Click(320, 240);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->slot, 0);
    EXPECT_NE(scene_.pickedFrame(), last);
    const std::string message = "message|Message|" + std::string(kTooManyFramesMessage) + "\r\n";
    EXPECT_EQ(prompter_.Log(), (std::vector<std::string>{message, message}));

    float closeness = 0;
    EXPECT_FALSE(picker_.PointVisible(scene_, {0, 0, 30}, View(), closeness));
    EXPECT_EQ(prompter_.Log().size(), 2u);  // the visibility test runs every frame and stays quiet
}

TEST_F(PickingTest, PointVisibilityAndClosenessFollowTheScreenPosition) {
    const ViewSetup view = View();
    const Matrix eye = math::Inverse(view.view);
    // The world point 20 units out through a pixel.
    const auto through = [&](float x, float y) {
        const Ray ray = PickRay(x, y, kViewport, view.projection, eye);
        return ray.origin + ray.direction * 20.0f;
    };
    struct Case { const char* what; Vec3 point; bool visible; float closeness; };
    Put(0, BoxFrame({0, 0, 10}));
    const Case cases[] = {
        {"behind the box at the centre", {0, 0, 20}, false, 1.0f},
        {"before the box", {0, 0, 5}, true, 1.0f},
        {"half way to the right edge", through(480, 240), true, 0.5f},
        {"half way to the top edge", through(320, 120), true, 0.5f},
        {"at a corner", through(0, 0), true, 1.0f - std::sqrt(2.0f)},
        {"left of the viewport", through(-40, 240), true, 1.0f - 1.125f},
        {"below the viewport", through(320, 600), true, 1.0f - 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float closeness = -7;
        EXPECT_EQ(picker_.PointVisible(scene_, c.point, view, closeness), c.visible);
        EXPECT_NEAR(closeness, c.closeness, 1e-3f);
    }
    // Off the screen counts as seen even with something in the way.
    Put(1, BoxFrame(through(-40, 240) * 0.5f));
    float closeness = 0;
    EXPECT_TRUE(picker_.PointVisible(scene_, through(-40, 240), view, closeness));
}

TEST_F(PickingTest, OnlyOccludersBeforeTheEndOfTheTestHideAPoint) {
    const Vec3 point(0, 0, 20);
    struct Case {
        const char* what;
        std::function<void(scene::Frame& root, scene::Frame& box)> mark;
        bool visible;
    };
    const Case cases[] = {
        {"a plain mesh", [](scene::Frame&, scene::Frame&) {}, false},
        {"not an occluder", [](scene::Frame&, scene::Frame& box) { box.SetOccluder(false); }, true},
        {"an invisible mesh", [](scene::Frame&, scene::Frame& box) { box.mesh()->visible = 0; }, true},
        {"the test ends before it", [](scene::Frame& root, scene::Frame&) { root.SetEndsOcclusionTest(true); }, true},
        {"drawn in the transparent pass", [](scene::Frame&, scene::Frame& box) { box.mesh()->MarkDrawn({}, true); },
         true},
        {"the test ends after it", [](scene::Frame&, scene::Frame& box) {
             box.InsertChild(std::make_unique<scene::Frame>()).SetEndsOcclusionTest(true);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = std::make_unique<scene::Frame>();
        scene::Frame& box = root->InsertChild(BoxFrame({0, 0, 10}));
        c.mark(*root, box);
        Put(0, std::move(root));
        float closeness = 0;
        EXPECT_EQ(picker_.PointVisible(scene_, point, View(), closeness), c.visible);
    }
}

}  // namespace
}  // namespace orv::render
