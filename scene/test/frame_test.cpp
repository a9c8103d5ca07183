// scene/test/frame_test.cpp
#include "scene/frame.h"

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "anim/animation_clock.h"
#include "scene/object_drawer.h"
#include "scene/object_placement.h"
#include "scene/plane_mirror.h"
#include "scene/scene_context.h"
#include "scene/test/matchers.h"
#include "scene/test/recording_painter.h"

namespace orv::scene {
namespace {

using ::testing::ElementsAre;

// Test roots are owned by `owned_`. `slots_` holds raw pointers to them in draw order and may also
// hold nullptr entries, as the object drawer receives them.
class FrameTest : public ::testing::Test {
protected:
    // Advances the animation clock. Spinning objects turn by `delta` each drawn frame.
    void NextFrame(double delta) {
        frame_.animationTime += delta;
        frame_.delta = delta;
    }
    // A root in a slot of its own, in the test's scene, placed at `z` in front of the camera.
    Frame& AddObject(std::unique_ptr<Frame> root, float z = 0) {
        // The scene is set before positioning so the whole tree can reach the camera. The returned
        // reference stays valid because the frame lives behind a unique_ptr.
        root->SetSceneForTree(scene_);
        root->SetPosition(0, 0, z);
        owned_.push_back(std::move(root));
        slots_.push_back(owned_.back().get());
        return *owned_.back();
    }
    // Publishes the camera, as the scene does once per frame.
    void PublishCamera() { scene_->activeCamera = camera_; }
    // Each call publishes the camera and draws every slot with a fresh ObjectDrawer, the current
    // frame time and an identity parent matrix.
    void Draw(Painter& painter) {
        PublishCamera();
        ObjectDrawer drawer(painter, prompter_);
        drawer.DrawObjects(slots_, *scene_, {0, frame_}, 0, true, Matrix::Identity());
    }
    void Draw() { Draw(painter_); }

    // Resetting this leaves the scene with no active camera once PublishCamera runs.
    std::optional<Matrix> camera_ = Matrix::Identity();
    std::shared_ptr<SceneContext> scene_ = std::make_shared<SceneContext>();
    anim::FrameTime frame_;
    platform::ScriptedPrompter prompter_;
    RecordingPainter painter_;
    std::vector<std::unique_ptr<Frame>> owned_;
    std::vector<Frame*> slots_;
};

TEST_F(FrameTest, ChildrenGoFirstAndAreNumberedInPreOrder) {
    Frame root("model.x");
    // InsertChild puts each new child at the front, so the children read C, B, A. A1 sits under A.
    Frame& a = root.InsertChild(MeshFrame("A"));
    a.InsertChild(MeshFrame("A1"));
    root.InsertChild(std::make_unique<Frame>("B"));
    root.InsertChild(MeshFrame("C"));
    // Ids are handed out in pre-order from 0. Only frames made by MeshFrame carry a mesh; B is a
    // bare Frame, so the mesh ids go C = 1, A = 2, A1 = 3.
    root.NumberFrames();

    std::vector<std::string> names;
    std::vector<int32_t> ids, depths, meshIds;
    root.ForEach([&](Frame& f) {
        names.push_back(f.frameName());
        ids.push_back(f.frameId());
        depths.push_back(f.depth());
    });
    root.ForEachWithMesh([&](Frame& f) { meshIds.push_back(f.mesh()->meshId()); });
    EXPECT_THAT(names, ElementsAre("model.x", "C", "B", "A", "A1"));
    EXPECT_THAT(ids, ElementsAre(0, 1, 2, 3, 4));
    EXPECT_THAT(depths, ElementsAre(0, 1, 1, 1, 2));
    EXPECT_THAT(meshIds, ElementsAre(1, 2, 3));
    EXPECT_EQ(root.frameCounter(), 5);
    EXPECT_EQ(root.meshCounter(), 3);
    EXPECT_EQ(root.CountFrames(), 5);
}

TEST_F(FrameTest, BoundsMergeEveryMesh) {
    Frame root;
    // The comma operator runs ComputeBounds first, so the check shows that a tree with no meshes
    // leaves its bounds empty.
    EXPECT_TRUE((root.ComputeBounds(), root.bounds().empty()));
    auto a = MeshFrame("a");
    // The fields are centre, min, max, size and radius. This box spans -1 to 1 on every axis.
    a->mesh()->meshBounds = {{0, 0, 0}, {-1, -1, -1}, {1, 1, 1}, {2, 2, 2}, 1.7f};
    auto b = MeshFrame("b");
    b->mesh()->meshBounds = {{3, 0, 0}, {2, -2, 0}, {4, 0, 1}, {2, 2, 1}, 4.2f};
    root.InsertChild(std::move(a));
    root.InsertChild(std::move(b));
    // The merged box spans min (-1,-2,-1) to max (4,1,1). That gives size (5,3,2), which
    // ComputeBounds returns, and centre (1.5,-0.5,0). The radius 4.2 is the larger of the two mesh
    // radii.
    ExpectNear(root.ComputeBounds(), {5, 3, 2});
    ExpectNear(root.bounds().min, {-1, -2, -1});
    ExpectNear(root.bounds().max, {4, 1, 1});
    ExpectNear(root.bounds().centre, {1.5f, -0.5f, 0});
    ExpectNear(root.bounds().size, {5, 3, 2});
    EXPECT_FLOAT_EQ(root.bounds().radius, 4.2f);
}

TEST_F(FrameTest, ChildrenFollowTheirParentOrTheCamera) {
    camera_ = Translation(0, 0, 100);
    Frame root;
    root.SetPosition(10, 0, 0);
    Frame& follower = root.InsertChild(std::make_unique<Frame>("follower"));
    follower.SetPosition(1, 0, 0);
    Frame& fixed = root.InsertChild(std::make_unique<Frame>("fixed"));
    fixed.SetPosition(1, 0, 0);
    fixed.SetParentMode(ParentMode::Camera);
    root.SetSceneForTree(scene_);
    PublishCamera();
    // The root's (10,0,0) is added to the parent translation (0,5,0), and the follower adds its
    // own (1,0,0) to that. The camera-parented child ignores both and is offset from the camera at
    // z = 100 instead.
    root.UpdateCombinedMatrices({0, frame_}, Translation(0, 5, 0), true);
    ExpectNear(root.combined().Translation(), {10, 5, 0});
    ExpectNear(follower.combined().Translation(), {11, 5, 0});
    ExpectNear(fixed.combined().Translation(), {1, 0, 100});
}

TEST_F(FrameTest, PassesDrawFirstThenMiddleThenLast) {
    AddObject(MeshFrame("last")).SetRenderOrder(int32_t(RenderOrder::Last));
    AddObject(MeshFrame("middle"));
    // An empty slot must be skipped without drawing or restoring anything.
    slots_.push_back(nullptr);
    AddObject(MeshFrame("first")).SetRenderOrder(int32_t(RenderOrder::First));
    Draw();
    EXPECT_THAT(painter_.Only("draw"), ElementsAre("draw first", "draw middle", "draw last"));
    // The default state before each object drawn and after each order and the transparent pass;
    // objects of the other orders cost nothing.
    EXPECT_EQ(painter_.restores, 3 + 3 + 1);
}

TEST_F(FrameTest, TranslucentFramesDrawLastFarthestFirst) {
    auto near = MeshFrame("near");
    // Binding slot 2 marks a frame as translucent, so it is deferred to the blended pass after the
    // opaque draws.
    near->Binding().slot = 2;
    auto far = MeshFrame("far");
    far->Binding().slot = 2;
    // A deferred frame draws with all its children, and its siblings draw in the main pass.
    Frame& glass = far->InsertChild(MeshFrame("pane 1"));
    far->InsertChild(MeshFrame("pane 2"));
    glass.InsertChild(MeshFrame("pane 1.1"));
    auto opaque = MeshFrame("opaque");
    opaque->Binding().slot = 1;
    AddObject(std::move(near), 5);
    AddObject(std::move(far), 50);
    AddObject(std::move(opaque), 20);
    Draw();
    // The opaque frame at z = 20 draws in the main pass. After the blend state, the deferred roots
    // draw by distance, so far (z = 50) goes before near (z = 5). Far's children follow in child
    // order: pane 2, then pane 1 and its child.
    EXPECT_THAT(painter_.log, ElementsAre("draw* opaque", "blend", "draw* far", "draw pane 2", "draw pane 1",
                                          "draw pane 1.1", "draw* near"));
    // Drawing clears the deferred flag, so the next frame starts clean. The mesh of the frame that
    // drew late reports it.
    EXPECT_FALSE(slots_[0]->deferred());
    EXPECT_TRUE(slots_[1]->mesh()->drawnLate());
}

TEST_F(FrameTest, EffectRowsDrawTheMeshAndChildrenEachAndMayDefer) {
    auto shaded = MeshFrame("shaded");
    shaded->Binding().slot = 3;
    shaded->InsertChild(MeshFrame("child"));
    auto deferring = MeshFrame("deferring");
    deferring->Binding().slot = 4;
    AddObject(std::move(shaded));
    AddObject(std::move(deferring), 3);
    Draw();
    // Slot 3 draws its mesh and child once per effect row (rows 0 and 1). Slot 4 enters row 0 in
    // the main pass but draws nothing there; it draws only when row 0 runs again after the blend.
    EXPECT_THAT(painter_.log, ElementsAre("row 0 shaded", "draw* shaded", "draw child", "row 1 shaded",
                                          "draw* shaded", "draw child", "row 0 deferring", "blend",
                                          "row 0 deferring", "draw* deferring"));
}

TEST_F(FrameTest, AFullQueueDrawsInPlaceAndWithoutACameraInDeferralOrder) {
    for (size_t i = 0; i < TransparencyQueue::kCapacity + 1; ++i) {
        // There is one more translucent frame than the queue holds, placed at z = i, so glass 0 is
        // nearest.
        AddObject(MeshFrame("glass " + std::to_string(i)), float(i)).Binding().slot = 2;
    }
    Draw();
    const auto log = painter_.log;
    // The log holds kCapacity + 1 draws plus one blend entry.
    ASSERT_EQ(log.size(), TransparencyQueue::kCapacity + 2);
    EXPECT_EQ(log[0], "draw* glass 1000");  // the one that found the queue full
    EXPECT_EQ(log[1], "blend");
    // With a camera, the queued frames draw farthest first, so the last one queued (999) leads.
    EXPECT_EQ(log[2], "draw* glass 999");

    painter_.log.clear();
    camera_.reset();
    Draw();
    ASSERT_EQ(painter_.log.size(), TransparencyQueue::kCapacity + 2);
    EXPECT_EQ(painter_.log[1], "blend");
    // With no camera there is no distance, so the queued frames draw in the order they were
    // deferred.
    EXPECT_EQ(painter_.log[2], "draw* glass 0");
    EXPECT_EQ(painter_.log.back(), "draw* glass 999");
    for (Frame* f : slots_) EXPECT_FALSE(f->deferred());
}

TEST_F(FrameTest, AMirrorDrawsTheSceneAgainClippedAndKeepsTheOuterQueue) {
    auto glass = MeshFrame("glass");
    glass->Binding().slot = 2;
    AddObject(std::move(glass), 30);
    auto mirror = std::make_unique<Frame>();
    mirror->SetExtension(MakePlaneMirror());
    Frame& m = AddObject(std::move(mirror), 10);
    Draw();
    EXPECT_THAT(painter_.Only("draw"), ElementsAre("draw CObj",    // the mirror's square in its reflection
                                                   "draw* glass",  // the reflection's deferred frame
                                                   "draw CObj",    // the mirror's square
                                                   "draw* glass"));  // the outer pass's deferred frame
    // Each reflection sets 4 clip planes and then clears them with an empty set.
    EXPECT_THAT(painter_.Only("clip"), ElementsAre("clip 4", "clip 0"));
    // The mirror builds its own mesh and frame name when it is first drawn, and the square is 2 by
    // 2 and flat.
    EXPECT_EQ(m.mesh()->meshName, "Mesh Object");
    EXPECT_EQ(m.frameName(), "CObj");
    ExpectNear(m.size(), {2, 2, 0});
    // The world transform is back to identity once the reflection has finished.
    EXPECT_EQ(painter_.world, Matrix::Identity());
}

TEST_F(FrameTest, MirrorPlanesPassThroughTheEyeAndTheEdges) {
    camera_ = Translation(0, 0, -10);
    auto mirror = std::make_unique<Frame>();
    mirror->SetExtension(MakePlaneMirror());
    AddObject(std::move(mirror), 0);
    // Catch the planes while they are set.
    struct Catcher : RecordingPainter {
        std::vector<Plane> set;
        void SetClipPlanes(std::span<const Plane> planes) override {
            // The clearing call passes an empty span; skipping it keeps the planes from the last
            // set.
            if (!planes.empty()) set.assign(planes.begin(), planes.end());
        }
    } catcher;
    Draw(catcher);
    ASSERT_EQ(catcher.set.size(), 4u);
    const Vec3 points[] = {{0, 0, -10}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
    for (int i = 0; i < 4; ++i) {
        const Plane& p = catcher.set[i];
        // The plane normals are normalised, so the distance test below is in world units.
        EXPECT_NEAR(glm::length(Vec3(p)), 1, 1e-5);
        for (const Vec3& q : {points[0], points[1 + i], points[1 + (i + 1) % 4]}) {
            // The eye at (0,0,-10) and two neighbouring corners of the 2-by-2 square lie on each
            // plane. Plane i holds corners i and i+1 around the square.
            EXPECT_NEAR(glm::dot(Vec3(p), q) + p.w, 0, 1e-4);
        }
        // The mirror's centre lies on the same side of every plane.
        EXPECT_GT(p.w * catcher.set[0].w, 0);
    }
}

TEST_F(FrameTest, FacingMirrorsStopAtTheNestingLimit) {
    for (int i = 0; i < 3; ++i) {
        auto mirror = std::make_unique<Frame>();
        mirror->SetExtension(MakePlaneMirror());
        AddObject(std::move(mirror), float(10 + i));
    }
    Draw();
    // Each mirror shows the other two, and each of those shows the one left: reflections go two
    // deep and never into a mirror's own.
    EXPECT_EQ(painter_.Only("clip 4").size(), 3u + 3u * 2u);
    EXPECT_EQ(painter_.Only("clip 0").size(), 3u + 3u * 2u);
}

TEST_F(FrameTest, AMirrorWithoutItsBoxSaysSoOnce) {
    painter_.canMakeBoxes = false;
    auto mirror = std::make_unique<Frame>();
    mirror->SetExtension(MakePlaneMirror());
    AddObject(std::move(mirror));
    Draw();
    Draw();
    // The message appears only once over two draws, and no reflection is drawn without the box.
    EXPECT_THAT(prompter_.Log(), ElementsAre("message|Message|errfdsfds\r\n"));
    EXPECT_TRUE(painter_.Only("clip").empty());
}

TEST_F(FrameTest, SixtyFramesTurnBySpinOnceEvenWithAMirror) {
    Frame& spinner = AddObject(MeshFrame("spinner"), 20);
    spinner.SetObjectSpin(0, 1, 0);
    auto mirror = std::make_unique<Frame>();
    mirror->SetExtension(MakePlaneMirror());
    AddObject(std::move(mirror), 10);
    for (int i = 0; i < 60; ++i) {
        NextFrame(1.0 / 60);
        Draw();
    }
    // With the mirror, the spinner draws twice per frame, once in the reflection and once
    // directly: 60 × 2 = 120 draws.
    EXPECT_EQ(painter_.Only("draw spinner").size(), 120u);
    // The spin still runs once per frame. Sixty frames of 1/60 s turn (0,0,1) by one radian about
    // y, giving (sin 1, 0, cos 1).
    ExpectNear(spinner.direction(), {std::sin(1.0f), 0, std::cos(1.0f)}, 1e-4f);
}

TEST_F(FrameTest, NewObjectsArePlacedInFrontOfTheCamera) {
    // The camera stands at (0,0,-5) with a quarter-turn yaw, so it faces +x.
    camera_ = RotationYawPitchRoll(1.5707964f, 0, 0) * Translation(0, 0, -5);
    Frame model;
    auto part = MeshFrame("part");
    part->mesh()->meshBounds = {{0, 0, 0}, {-2, 0, 0}, {2, 1, 0}, {4, 1, 0}, 2};
    model.InsertChild(std::move(part));
    model.SetDirectionAndUp({1, 0, 0}, {0, 1, 0});
    model.SetSceneForTree(scene_);
    PublishCamera();
    PlaceMeshObject(model);
    ExpectNear(model.scale(), {2.5f, 2.5f, 2.5f});
    ExpectNear(model.direction(), {0, 0, 1});
    // The object is placed 10 units in front of the camera, (0,0,-5) + 10 × (1,0,0). Its own
    // direction is reset to (0,0,1), and placing it also numbers its frames.
    ExpectNear(model.position(), {10, 0, -5});
    EXPECT_EQ(model.child()->frameId(), 1);

    Frame flat;
    PlaceMeshObject(flat);  // in no scene: no camera
    ExpectNear(flat.scale(), {1, 1, 1});
    // With no scene there is no camera, so the object goes 10 units along +z from the origin at
    // unit scale.
    ExpectNear(flat.position(), {0, 0, 10});

    ObjectDrawer drawer(painter_, prompter_);
    Frame mirror;
    ASSERT_TRUE(MakeSpecialObject(mirror, int32_t(ObjectKind::PlaneMirror), drawer, frame_));
    EXPECT_EQ(mirror.frameName(), "CObj");
    ASSERT_NE(mirror.mesh(), nullptr);
    EXPECT_EQ(mirror.mesh()->meshName, "Mesh Object");
    ExpectNear(mirror.position(), {0, 0, 12});
    for (int32_t code : {111, 110, 0}) {
        Frame bare;
        bare.SetSceneForTree(scene_);
        // None of these codes makes a special object, and a rejected code attaches no extension.
        EXPECT_FALSE(MakeSpecialObject(bare, code, drawer, frame_)) << code;
        EXPECT_EQ(bare.extension(), nullptr);
    }
}

TEST_F(FrameTest, DeviceObjectsAndDestructionWalkTheTree) {
    std::vector<std::string> log;
    struct LoggedExtension : ObjectExtension {
        std::vector<std::string>* log;
        explicit LoggedExtension(std::vector<std::string>* l) : log(l) {}
        ObjectKind kind() const override { return ObjectKind::LensFlare; }
        void RestoreDeviceObjects() override { log->push_back("restore extension"); }
        void InvalidateDeviceObjects() override { log->push_back("invalidate extension"); }
        void Destroy() override { log->push_back("destroy extension"); }
    };
    Frame root("root");
    root.SetMesh(std::make_unique<LoggedMesh>("root", &log));
    root.InsertChild(MeshFrame("b", &log));
    root.InsertChild(MeshFrame("a", &log));
    root.SetExtension(std::make_unique<LoggedExtension>(&log));
    root.InvalidateDeviceObjects();
    root.RestoreDeviceObjects();
    root.Destroy();
    // Invalidate visits the meshes in pre-order (a before b, because a was inserted last) and then
    // the extension. Restore does the extension first. Destroy releases every mesh before
    // destroying the extension.
    EXPECT_THAT(log, ElementsAre("invalidate root", "invalidate a", "invalidate b", "invalidate extension",
                                 "restore extension", "restore root", "restore a", "restore b", "release root",
                                 "release a", "release b", "destroy extension"));
    // Destroy also detaches the children, the mesh and the extension.
    EXPECT_EQ(root.child(), nullptr);
    EXPECT_EQ(root.mesh(), nullptr);
    EXPECT_EQ(root.extension(), nullptr);
}

}  // namespace
}  // namespace orv::scene
