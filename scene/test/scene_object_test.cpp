// scene/test/scene_object_test.cpp
#include "scene/scene_object.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "anim/animation_clock.h"
#include "persist/block_store.h"
#include "platform/little_endian.h"
#include "scene/frame.h"
#include "scene/scene_context.h"
#include "scene/test/matchers.h"

namespace orv::scene {
namespace {

// A quarter turn in radians, used as yaw, pitch or spin rate below.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

// Each test starts outside record mode, at animation time 0, in a scene of its own.
class SceneObjectTest : public ::testing::Test {
protected:
    // RecordMode is a global that tests turn on. It is cleared both before and after each test, so
    // a failing test cannot leave it set for the next.
    void SetUp() override {
        anim::RecordMode = false;
    }
    void TearDown() override { anim::RecordMode = false; }
    // The start of a new frame that advanced by `delta` seconds.
    void NextFrame(double delta) {
        frame_.animationTime += delta;
        frame_.delta = delta;
    }
    std::shared_ptr<SceneContext> scene_ = std::make_shared<SceneContext>();
    anim::FrameTime frame_;
};

// The first three rows must be finite, unit length and pairwise perpendicular. A failed ASSERT
// returns only from this helper, not from the test.
void ExpectOrthonormal(const Matrix& m) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(IsFinite(m.Row(i)));
        EXPECT_NEAR(glm::length(m.Row(i)), 1, 1e-5) << "row " << i;
        for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(glm::dot(m.Row(i), m.Row(j)), 0, 1e-5) << i << "," << j;
    }
    // Left-handed: right = up x direction.
    ExpectNear(glm::cross(m.Row(1), m.Row(2)), m.Row(0));
}

// Each case builds a Frame with identity or given parent and checks the combined matrix and that
// composing clears the dirty mark.
TEST_F(SceneObjectTest, ComposesPositionScaleOrientationPivotAndParentInOrder) {
    struct Case {
        const char* what;
        Vec3 position, scale, direction, up, pivot;
        Matrix parent;
        Matrix expected;  // worked out by hand from the composition steps
    };
    const Matrix I = Matrix::Identity();
    // Worked example for the pivot case: direction +x with up +y gives right = up x direction =
    // (0,0,-1). The pivot (0,0,1) times the rows is row 2 = (1,0,0), plus position 5 gives 6. In
    // the parent case, local x 1 is doubled by the parent's scale to 2, and the parent's y 10 is
    // added.
    const Case cases[] = {
        {"position", {1, 2, 3}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, I,
         Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}})},
        {"scale, then position", {1, 0, 0}, {2, 3, 4}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, I,
         Rows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 0, 0, 1}})},
        {"direction along x: right is -z; scale on the object's own x", {0, 0, 0}, {2, 1, 1}, {1, 0, 0}, {0, 1, 0},
         {0, 0, 0}, I, Rows({{0, 0, -2, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}})},
        {"pivot turned with the object, then the position", {5, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, I,
         Rows({{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {6, 0, 0, 1}})},
        {"the pivot is not scaled", {0, 0, 0}, {2, 2, 2}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, I,
         Rows({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 0, 0, 1}})},
        {"direction and up are normalized", {0, 0, 0}, {1, 1, 1}, {0, 0, 2}, {0, 3, 0}, {0, 0, 0}, I, I},
        {"up is made perpendicular to the direction", {0, 0, 0}, {1, 1, 1}, {0, 0, 1}, {0, 1, 1}, {0, 0, 0}, I, I},
        {"parent applies after the local matrix", {1, 0, 0}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0},
         Rows({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 10, 0, 1}}),
         Rows({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {2, 10, 0, 1}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frame frame;
        frame.SetPosition(c.position.x, c.position.y, c.position.z);
        frame.SetScale(c.scale.x, c.scale.y, c.scale.z);
        frame.SetDirectionAndUp(c.direction, c.up);
        frame.SetPivot(c.pivot.x, c.pivot.y, c.pivot.z);
        // The final argument asks for the combined matrix to be rebuilt even though nothing marks
        // it stale.
        frame.UpdateCombinedMatrices({0, frame_}, c.parent, true);
        ExpectNear(frame.combined(), c.expected);
        EXPECT_FALSE(frame.dirty());
    }
}

// Parallel, opposite, zero and non-finite inputs must all still yield an orthonormal left-handed
// basis and finite stored vectors.
TEST_F(SceneObjectTest, DegenerateVectorsGiveAValidBasis) {
    struct Case { const char* what; Vec3 direction, up; };
    const Case cases[] = {
        {"direction parallel to up", {0, 1, 0}, {0, 1, 0}},
        {"direction opposite to up", {0, -2, 0}, {0, 5, 0}},
        {"zero direction", {0, 0, 0}, {0, 1, 0}},
        {"zero up", {1, 0, 0}, {0, 0, 0}},
        {"both zero", {0, 0, 0}, {0, 0, 0}},
        {"not a number", {NAN, 0, 1}, {0, INFINITY, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject object;
        object.SetDirectionAndUp(c.direction, c.up);
        ExpectOrthonormal(object.ComputeLocalMatrix(0, frame_));
        EXPECT_TRUE(IsFinite(object.direction()) && IsFinite(object.up()));
    }
}

TEST_F(SceneObjectTest, SettersStoreAndMarkDirty) {
    SceneObject object;
    // A zero scale component from the setter becomes 1; the 2 is kept.
    object.SetScale(0, 2, 0);
    ExpectNear(object.scale(), {1, 2, 1});
    object.ComputeLocalMatrix(0, frame_);
    EXPECT_FALSE(object.dirty());

    object.SetVelocity(0, 0, 0, ReferenceAxes::ActiveCamera);
    EXPECT_TRUE(object.dirty());
    // A zero velocity means not moving, and the axes fall back to World even though ActiveCamera
    // was asked for; zero world spin does the same below.
    EXPECT_FALSE(object.moving());
    EXPECT_EQ(object.moveAxes(), ReferenceAxes::World);
    object.SetWorldSpin(0, 1, 0, ReferenceAxes::ActiveCamera);
    EXPECT_TRUE(object.worldSpinning());
    EXPECT_EQ(object.worldSpinAxes(), ReferenceAxes::ActiveCamera);
    object.SetWorldSpin(0, 0, 0, ReferenceAxes::ActiveCamera);
    EXPECT_EQ(object.worldSpinAxes(), ReferenceAxes::World);

    // A yaw of a quarter turn carries the default +z direction to +x and leaves up at +y.
    object.SetDirectionAngles(kHalfPi, 0, 0);
    ExpectNear(object.direction(), {1, 0, 0});
    ExpectNear(object.up(), {0, 1, 0});

    // Placing in front of a camera writes no key and keeps the dirty mark.
    object.ComputeLocalMatrix(0, frame_);
    // Yawed a quarter turn, the camera's z axis points to world +x. So the point 10 ahead of it is
    // (10,0,0), plus the camera's (0,0,-5), which gives (10,0,-5).
    const Matrix camera = RotationYawPitchRoll(kHalfPi, 0, 0) * Translation(0, 0, -5);
    object.SetPositionFrom(camera, 0, 0, 10);
    ExpectNear(object.position(), {10, 0, -5});
    EXPECT_FALSE(object.dirty());
}

TEST_F(SceneObjectTest, RecordModeWritesKeysAtTheSceneKeyIndex) {
    // 6 keys per second at 2 s puts every recorded key at index 12.
    scene_->keysPerSecond = 6;
    scene_->time = 2.0;
    anim::RecordMode = true;
    SceneObject object;
    object.SetScene(scene_);
    object.SetPosition(1, 2, 3);
    object.SetDirectionAndUp({1, 0, 0}, {0, 1, 0});
    object.SetScale(2, 2, 2);
    object.SetWorldSpin(1, 0, 0);
    object.SetPivot(1, 1, 1);
    // Position, direction, up and scale each hold exactly one key, at 12.
    for (const anim::AnimatedValue* track :
         {&object.positionTrack(), &object.directionTrack(), &object.upTrack(), &object.scaleTrack()}) {
        ASSERT_TRUE(track->hasTrack());
        EXPECT_EQ(track->track()->Keys(), std::vector<int32_t>{12});
    }

    SceneObject quiet;
    quiet.SetScene(scene_);
    // With recording switched off for this object, neither the setter nor an explicit commit
    // creates a track, even in record mode.
    quiet.SetRecordKeys(false);
    quiet.SetPosition(1, 2, 3);
    quiet.CommitPositionKey();
    EXPECT_FALSE(quiet.positionTrack().hasTrack());

    // A commit writes the current value, and the next composition reads it back.
    scene_->time = 3.0;
    // At 3 s the key index is 18. The commit writes 7,7,7 there, and once record mode is off the
    // composition reads it back from the track.
    object.ComputeLocalMatrix(3.0f, frame_);
    object.SetPosition(7, 7, 7);
    object.CommitPositionKey();
    EXPECT_TRUE(object.positionTrack().track()->Contains(18));
    anim::RecordMode = false;
    object.ComputeLocalMatrix(3.0f, frame_);
    ExpectNear(object.position(), {7, 7, 7});
}

TEST_F(SceneObjectTest, TracksDriveTheComponents) {
    SceneObject object;
    // A single key at 40 holds at every time tested, before and after it.
    object.positionTrack().SetKey(40, Vec4(1, 2, 3, 0));
    object.scaleTrack().SetKey(0, Vec4(0, 2, 0, 0));
    object.directionTrack().SetKey(0, Vec4(1, 0, 0, 0));
    object.upTrack().SetKey(0, Vec4(0, 1, 0, 0));
    for (float t : {0.0f, 6.0f, 6.6667f, 100.0f}) {
        SCOPED_TRACE(t);
        object.ComputeLocalMatrix(t, frame_);
        ExpectNear(object.position(), {1, 2, 3});
        ExpectNear(object.scale(), {0, 2, 0});  // only the setter replaces zeros
        ExpectNear(object.direction(), {1, 0, 0});
    }
}

// A spin of 1 rad/s about y for 60 frames of 1/60 s turns the direction by 1 rad, to (sin 1, 0,
// cos 1).
TEST_F(SceneObjectTest, SpinsAndVelocityIntegrateOncePerFrame) {
    SceneObject spinning;
    spinning.SetObjectSpin(0, 1, 0);
    SceneObject moving;
    // The camera is yawed a quarter turn, so its x axis is world (0,0,-1); the translation does
    // not affect the direction of motion.
    scene_->activeCamera = RotationYawPitchRoll(kHalfPi, 0, 0) * Translation(9, 9, 9);
    moving.SetScene(scene_);
    moving.SetVelocity(1, 0, 0, ReferenceAxes::ActiveCamera);
    for (int i = 0; i < 60; ++i) {
        NextFrame(1.0 / 60);
        // A second composition in the same frame (a nested pass) moves nothing.
        for (int pass = 0; pass < 2; ++pass) {
            spinning.ComputeLocalMatrix(0, frame_);
            moving.ComputeLocalMatrix(0, frame_);
        }
    }
    ExpectNear(spinning.direction(), {std::sin(1.0f), 0, std::cos(1.0f)}, 1e-4f);
    ExpectNear(spinning.up(), {0, 1, 0}, 1e-4f);
    ExpectNear(moving.position(), {0, 0, -1}, 1e-4f);  // x in the camera's axes

    // Without an active camera the same axes are the world's.
    scene_->activeCamera.reset();
    SceneObject plain;
    plain.SetScene(scene_);
    plain.SetVelocity(1, 0, 0, ReferenceAxes::ActiveCamera);
    NextFrame(1.0);
    plain.ComputeLocalMatrix(0, frame_);
    ExpectNear(plain.position(), {1, 0, 0}, 1e-4f);
}

// A quarter turn about world z in 1 s leaves the direction (0,0,1), which lies on the axis. It
// carries up (0,1,0) to (-1,0,0).
TEST_F(SceneObjectTest, WorldSpinTurnsAboutTheReferenceAxes) {
    SceneObject object;
    scene_->activeCamera = RotationYawPitchRoll(0, kHalfPi, 0);  // its y axis is the world's z
    object.SetScene(scene_);
    object.SetWorldSpin(0, kHalfPi, 0, ReferenceAxes::ActiveCamera);
    NextFrame(1.0);
    object.ComputeLocalMatrix(0, frame_);
    ExpectNear(object.direction(), {0, 0, 1});
    ExpectNear(object.up(), {-1, 0, 0});
}

// Facing the camera replaces the rotation rows with the camera's and overrides the object spin;
// the translation stays the object's own position.
TEST_F(SceneObjectTest, FacingTheCameraTakesItsOrientation) {
    const Matrix camera = RotationYawPitchRoll(0.5f, 0.2f, 0) * Translation(3, 0, 0);
    scene_->activeCamera = camera;
    SceneObject object;
    object.SetScene(scene_);
    object.SetPosition(1, 2, 3);
    object.SetObjectSpin(0, 1, 0);
    object.SetFacingMode(FacingMode::Camera);
    for (int i = 0; i < 3; ++i) {
        NextFrame(0.1);
        const Matrix& local = object.ComputeLocalMatrix(0, frame_);
        for (int r = 0; r < 3; ++r) ExpectNear(local.Row(r), camera.Row(r));
        ExpectNear(local.Translation(), {1, 2, 3});
    }
}

// After 0.5 s of 1 rad/s spin the stored direction is half a radian round. Reloading and spinning
// 0.5 s more reaches 1 rad, so the spin continues from the loaded direction.
TEST_F(SceneObjectTest, TransformRecordRoundTripsAndKeepsTurning) {
    SceneObject object;
    object.SetName("Spinner");
    object.SetPosition(1, 2, 3);
    object.SetObjectSpin(0, 1, 0);
    object.SetVelocity(0, 0, 0);
    object.SetPivot(0.5f, 0, 0);
    object.SetParentMode(ParentMode::Camera);
    object.SetFacingMode(FacingMode::Camera);
    object.positionTrack().SetKey(4, Vec4(1, 2, 3, 0));
    NextFrame(0.5);
    object.ComputeLocalMatrix(0, frame_);
    const std::vector<uint8_t> saved = object.SaveTransformRecord();

    SceneObject loaded;
    ASSERT_TRUE(loaded.LoadTransformRecord(saved));
    // Load then save reproduces the bytes exactly.
    EXPECT_EQ(loaded.SaveTransformRecord(), saved);
    EXPECT_EQ(loaded.name(), "Spinner");
    EXPECT_EQ(loaded.parentMode(), ParentMode::Camera);
    EXPECT_EQ(loaded.facingMode(), FacingMode::Camera);
    EXPECT_TRUE(loaded.objectSpinning());
    ExpectNear(loaded.direction(), {std::sin(0.5f), 0, std::cos(0.5f)}, 1e-5f);

    // It turns on from the saved direction.
    loaded.SetFacingMode(FacingMode::Own);
    NextFrame(0.5);
    loaded.ComputeLocalMatrix(0, frame_);
    ExpectNear(loaded.direction(), {std::sin(1.0f), 0, std::cos(1.0f)}, 1e-5f);
}

// A hand-built record with a NaN position, zero scale parts, parallel direction and up, a 256-byte
// name without terminator, a short parent block and a damaged track. It still loads, keeping what
// is usable.
TEST_F(SceneObjectTest, TransformRecordReadsWhatItCanTrust) {
    using platform::StoreF32;
    using platform::StoreI32;
    std::vector<uint8_t> components(kComponentBlockSize, 0);
    StoreF32(&components[0], NAN);          // position.x
    StoreF32(&components[12], 2);           // scale 2, 0, 0: zeros from a file stay
    StoreF32(&components[28], 1);           // direction (0, 1, 0)
    StoreF32(&components[40], 1);           // up (0, 1, 0): parallel
    StoreF32(&components[64], 3);           // worldSpin.y
    // Stored as not world-spinning, but worldSpin.y is 3, so the loaded flag says spinning.
    StoreI32(&components[100], 0);          // stored worldSpinning is recomputed
    StoreI32(&components[96], 1);           // moving as stored
    std::fill(components.begin() + 104, components.begin() + 360, 'n');  // name without NUL
    persist::BlockStore store;
    store.Put(0, components);
    const uint8_t facing = 101;
    store.Put(100, {&facing, 1});
    store.Put(1, std::vector<uint8_t>(10, 0xff));  // too short for the parent mode
    store.Put(10, std::vector<uint8_t>{1, 2, 3});  // damaged track

    SceneObject object;
    // Set before loading: the too-short parent block does not keep Camera, and the load leaves
    // Parent.
    object.SetParentMode(ParentMode::Camera);
    ASSERT_TRUE(object.LoadTransformRecord(store.Serialize()));
    EXPECT_EQ(object.position().x, 0);
    ExpectNear(object.scale(), {2, 0, 0});
    EXPECT_TRUE(object.worldSpinning());
    EXPECT_TRUE(object.moving());
    EXPECT_EQ(object.name().size(), kObjectNameSize - 1);  // the last byte reads as the NUL a save writes
    EXPECT_EQ(object.parentMode(), ParentMode::Parent);
    EXPECT_EQ(object.facingMode(), FacingMode::Camera);
    EXPECT_FALSE(object.positionTrack().hasTrack());
    object.SetFacingMode(FacingMode::Own);
    // Direction and up were stored parallel; composing still yields a finite orthonormal basis.
    const Matrix& local = object.ComputeLocalMatrix(0, frame_);
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(IsFinite(local.Row(r)));
    EXPECT_NEAR(glm::length(object.direction()), 1, 1e-5);
    EXPECT_NEAR(glm::dot(object.direction(), object.up()), 0, 1e-5);

    // Two bytes are not a block store, so the load fails.
    EXPECT_FALSE(object.LoadTransformRecord(std::vector<uint8_t>{1, 2}));
}

}  // namespace
}  // namespace orv::scene
