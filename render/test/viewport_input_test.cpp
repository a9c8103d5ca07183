// render/test/viewport_input_test.cpp
#include "render/viewport_input.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project/project.h"
#include "render/test/box_frames.h"
#include "scene/test/matchers.h"

namespace orv::render {
namespace {

using scene::ExpectNear;
using scene::ReferenceAxes;

// Records what the input asks of the cursor; the cursor rests at (100, 200) on the screen and at
// the centre of a 640 x 480 viewport.
class FakeCursor final : public CursorControl {
public:
    void Capture() override { log.push_back("capture"); }
    void Release() override { log.push_back("release"); }
    CursorPoint Position() const override { return {100, 200}; }
    void MoveTo(CursorPoint p) override { log.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y)); }
    void Centre() override { log.push_back("centre"); }
    void Show(bool visible) override { log.push_back(visible ? "show" : "hide"); }
    void KeepCentring(bool on) override { log.push_back(on ? "centring on" : "centring off"); }
    // Focus requests are counted, not logged, so `log` holds only capture and visibility changes.
    void KeepFocus() override { ++focusCount; }
    PickRequest CursorInViewport() const override { return {320, 240, {0, 0, 640, 480}}; }

    std::vector<std::string> log;
    int focusCount = 0;
};

// Sets RecordMode for a test and clears it afterwards.
class Recording {
public:
    // The constructor and destructor pair resets the global flag even when an ASSERT leaves the
    // test early, so record mode does not leak into later tests.
    Recording() { anim::RecordMode = true; }
    ~Recording() { anim::RecordMode = false; }
};

// The project's reset scene: "Default Cam" at (-10, 3, 0) looking along +x, so its right axis
// is -z and its up axis +y.
class ViewportInputTest : public ::testing::Test {
protected:
    scene::Scene& Scene() { return project_.current(); }
    scene::Camera& Camera() { return *Scene().camera(0); }
    // An object in `slot` at `position`, with a box to pick, its matrices composed.
    scene::Frame& Put(int32_t slot, const Vec3& position) {
        std::unique_ptr<scene::Frame> object = test::BoxFrame(position);
        // The reference stays valid after the move below: only the owning pointer moves into the
        // scene, not the Frame itself.
        scene::Frame& frame = *object;
        Scene().PutObject(slot, std::move(object));
        // Composes the box's world matrices so that the picker sees it at `position`.
        frame.UpdateCombinedMatrices({}, Matrix::Identity(), true);
        return frame;
    }
    // Where the track holds a key at the scene's current key index, its value.
    static std::optional<Vec3> KeyNow(anim::AnimatedValue& track, const scene::SceneObject& object) {
        // The key index comes from the scene's own key rate and current time. The track is
        // evaluated there only when it holds a key at that exact index.
        const int32_t k = anim::KeyIndexAt(object.scene().keysPerSecond, object.scene().time);
        if (!track.hasTrack() || !track.track()->Contains(k)) return std::nullopt;
        track.Evaluate(k);
        return Vec3(track.value());
    }

    platform::ScriptedPrompter prompter_;
    scene::DeviceResources resources_{prompter_};
    project::Project project_{resources_, prompter_};
    Picker picker_;
    FakeCursor cursor_;
    // Declared after `project_`, `picker_` and `cursor_`, so the references it takes point to
    // objects that are already built.
    ViewportInput input_{project_, picker_, cursor_};
};

// At the starting steps the move keys give 15 and the turn keys 1, which are RateOf's unit steps
// times ViewportInput's initial move and turn steps.
TEST_F(ViewportInputTest, KeysSetTheActiveCameraRates) {
    struct Case {
        ViewKey key;
        Vec3 velocity, spin;
        ReferenceAxes axes;
    };
    const ReferenceAxes own = ReferenceAxes::ActiveCamera, world = ReferenceAxes::World;
    const Case cases[] = {
        {ViewKey::Left, {-15, 0, 0}, {}, own},   {ViewKey::Right, {15, 0, 0}, {}, own},
        {ViewKey::Up, {0, 15, 0}, {}, own},      {ViewKey::Down, {0, -15, 0}, {}, own},
        {ViewKey::Numpad5, {0, 0, 15}, {}, own}, {ViewKey::Numpad0, {0, 0, -15}, {}, own},
        {ViewKey::Numpad1, {}, {0, -1, 0}, own}, {ViewKey::Numpad3, {}, {0, 1, 0}, own},
        {ViewKey::Numpad4, {}, {0, -1, 0}, world}, {ViewKey::Numpad6, {}, {0, 1, 0}, world},
        {ViewKey::Numpad2, {}, {1, 0, 0}, own},  {ViewKey::Numpad8, {}, {-1, 0, 0}, own},
        {ViewKey::Numpad7, {}, {0, 0, 1}, own},  {ViewKey::Numpad9, {}, {0, 0, -1}, own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        // Each case starts from rest, so that one key's rate cannot show up in the next case.
        Camera().SetVelocity(0, 0, 0);
        Camera().SetWorldSpin(0, 0, 0);
        input_.KeyDown(c.key);
        ExpectNear(Camera().velocity(), c.velocity);
        ExpectNear(Camera().worldSpin(), c.spin);
        // Move keys are checked against the move axes and turn keys against the spin axes; only
        // Numpad4 and Numpad6 use world axes.
        EXPECT_EQ(scene::AnyNonZero(c.velocity) ? Camera().moveAxes() : Camera().worldSpinAxes(), c.axes);
    }
}

TEST_F(ViewportInputTest, DigitKeysChooseTheStepsTheRatesUse) {
    struct Case { ViewKey key; float step; };
    for (const Case c : {Case{ViewKey::Digit1, 1.5f}, Case{ViewKey::Digit2, 5}, Case{ViewKey::Digit3, 10},
                         Case{ViewKey::Digit4, 20}, Case{ViewKey::Digit5, 40}, Case{ViewKey::Digit6, 80}}) {
        input_.KeyDown(c.key);
        // Numpad0 moves along -z at the chosen step, so a step of 40 shows as z = -40.
        input_.KeyDown(ViewKey::Numpad0);
        EXPECT_FLOAT_EQ(Camera().velocity().z, -c.step);
    }
    input_.KeyDown(ViewKey::Digit8);
    input_.KeyDown(ViewKey::Digit8);
    input_.KeyDown(ViewKey::Digit9);
    input_.KeyDown(ViewKey::Numpad3);
    // Two rises and one fall leave the turn step at 1 + 0.005. The turn keys do not touch the move
    // step, which stays 80 from Digit6.
    EXPECT_FLOAT_EQ(Camera().worldSpin().y, 1.005f);
    EXPECT_FLOAT_EQ(input_.moveStep(), 80.0f);
}

TEST_F(ViewportInputTest, KeyUpStopsTheCameraAndWritesTheKeyWhereItStopped) {
    Recording recording;
    // KeyNow looks for keys at the index of scene time 2.0.
    Scene().clock().SetTime(2.0);
    Scene().PublishContext();
    input_.KeyDown(ViewKey::Right);
    input_.KeyDown(ViewKey::Numpad6);
    // Half a second of flight: along the camera's right axis (-z) and turning about world y.
    Camera().ComputeLocalMatrix(2.0f, {1.0, 0.5});
    // At a move step of 15 along the camera's right axis (-z), half a second gives -7.5 in z,
    // starting from (-10, 3, 0).
    ExpectNear(Camera().position(), {-10, 3, -7.5f});
    EXPECT_FALSE(KeyNow(Camera().positionTrack(), Camera()));

    // Digit3 has no rate, so KeyUp ignores it.
    input_.KeyUp(ViewKey::Digit3);  // not a movement key: nothing is written
    EXPECT_FALSE(KeyNow(Camera().positionTrack(), Camera()));
    input_.KeyUp(ViewKey::Right);
    EXPECT_FALSE(Camera().moving());
    ASSERT_TRUE(KeyNow(Camera().positionTrack(), Camera()));
    ExpectNear(*KeyNow(Camera().positionTrack(), Camera()), {-10, 3, -7.5f});
    // Releasing the move key leaves the spin running, and it writes no direction key.
    EXPECT_TRUE(Camera().worldSpinning());
    EXPECT_FALSE(KeyNow(Camera().directionTrack(), Camera()));

    input_.KeyUp(ViewKey::Numpad6);
    EXPECT_FALSE(Camera().worldSpinning());
    ASSERT_TRUE(KeyNow(Camera().directionTrack(), Camera()));
    ExpectNear(*KeyNow(Camera().directionTrack(), Camera()), Camera().direction());
    // Turning about world y from a view along +x gives the direction a z component.
    EXPECT_GT(std::abs(Camera().direction().z), 0.1f);  // it did turn
}

TEST_F(ViewportInputTest, NumpadDecimalLevelsTheCamera) {
    Recording recording;
    const Vec3 forward = math::Normalize({1, 0.5f, 0.2f});
    Camera().SetDirectionAndUp(forward, {0.3f, 1, -0.4f});
    input_.KeyDown(ViewKey::NumpadDecimal);
    ExpectNear(Camera().direction(), forward);
    // The level up vector is world up minus its part along the view direction, normalised, so it
    // is perpendicular to the direction, which does not change.
    ExpectNear(Camera().up(), math::Normalize(Vec3(0, 1, 0) - forward * forward.y));
    ASSERT_TRUE(KeyNow(Camera().upTrack(), Camera()));
    ExpectNear(*KeyNow(Camera().upTrack(), Camera()), Camera().up());

    // Looking straight up there is no level: the camera stays.
    Camera().SetDirectionAndUp({0, 1, 0}, {0, 0, -1});
    input_.KeyDown(ViewKey::NumpadDecimal);
    ExpectNear(Camera().up(), {0, 0, -1});
}

TEST_F(ViewportInputTest, NumpadPlusAndMinusScaleTheSelectionOrThePickedFrame) {
    Recording recording;
    // No selection resolves to no target, so nothing is scaled.
    input_.KeyDown(ViewKey::NumpadPlus);  // nothing selected: nothing happens
    scene::Frame& object = Put(3, {0, 3, 0});
    scene::Frame& part = object.InsertChild(std::make_unique<scene::Frame>());
    Scene().Select(1, 3);
    Scene().SetPickedFrame(&part);

    input_.KeyDown(ViewKey::NumpadPlus);
    input_.KeyDown(ViewKey::NumpadPlus);
    input_.KeyDown(ViewKey::NumpadMinus);
    // Two rises and one fall: 1.03 · 1.03 · 0.97 ≈ 1.0291 on each axis.
    const float s = 1.03f * 1.03f * 0.97f;
    ExpectNear(object.scale(), {s, s, s});
    ASSERT_TRUE(KeyNow(object.scaleTrack(), object));
    ExpectNear(*KeyNow(object.scaleTrack(), object), {s, s, s});
    // The picked child is scaled only when caps lock is on.
    ExpectNear(part.scale(), {1, 1, 1});

    // With caps lock on, the target is the picked frame instead of the selection.
    input_.KeyDown(ViewKey::NumpadMinus, true);
    ExpectNear(part.scale(), {0.97f, 0.97f, 0.97f});
    ExpectNear(object.scale(), {s, s, s});

    // A selected camera scales as well.
    Scene().Select(int32_t(scene::SelectionKind::Camera), 0);
    input_.KeyDown(ViewKey::NumpadPlus);
    ExpectNear(Camera().scale(), {1.03f, 1.03f, 1.03f});
}

TEST_F(ViewportInputTest, LetterKeysDriveTheClockTarget) {
    struct Case {
        ViewKey key;
        double time, stopAt;
        int32_t direction;
        anim::PlayMode mode;
    };
    // The project clock seeks one key at the project's rate (10 per second) for E and R.
    const auto pingPong = anim::PlayMode::PingPong, once = anim::PlayMode::Once, loop = anim::PlayMode::Loop;
    const Case cases[] = {
        {ViewKey::W, 0.0, -1, 0, pingPong}, {ViewKey::E, 2.0, 1.9, -1, once}, {ViewKey::R, 2.0, 2.1, 1, once},
        {ViewKey::T, 60.0, -1, 0, pingPong}, {ViewKey::U, 2.0, -1, 1, once},  {ViewKey::I, 2.0, -1, 1, loop},
        {ViewKey::M, 2.0, -1, 1, loop},      {ViewKey::O, 2.0, -1, 1, pingPong}, {ViewKey::Y, 2.0, -1, 0, pingPong},
    };
    anim::AnimationClock& clock = project_.clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        clock.Play(anim::PlayMode::PingPong);
        clock.SetTime(2.0);
        // Only the Y case starts from a playing clock, so that stopping it can be seen. The other
        // cases start stopped, and the stop keeps the PingPong mode that W and T expect.
        if (c.key == ViewKey::Y) EXPECT_EQ(clock.direction, 1);
        else clock.Stop();
        input_.KeyDown(c.key);
        EXPECT_NEAR(clock.time, c.time, 1e-9);
        EXPECT_NEAR(clock.stopAt, c.stopAt, 1e-9);
        EXPECT_EQ(clock.direction, c.direction);
        EXPECT_EQ(clock.mode, int32_t(c.mode));
    }
    // A scene clock as the target seeks at its scene's rate (6 keys per second).
    project_.clockTarget = &Scene().clock();
    // With the scene clock as the target, R stops at 1.0 + 1/6.
    Scene().clock().SetTime(1.0);
    input_.KeyDown(ViewKey::R);
    EXPECT_NEAR(Scene().clock().stopAt, 1.0 + 1.0 / 6.0, 1e-9);
    // The project clock stays where the last case, Y, left it: stopped.
    EXPECT_EQ(clock.direction, 0);
}

TEST_F(ViewportInputTest, ButtonDownHidesTheCursorAtTheCentreAndCtrlPicks) {
    Put(2, {0, 3, 0});  // in front of the camera
    // Smooths to (10, 10) with no button held; the press below must reset that to zero.
    input_.MouseMove(30, 30, {}, false, false);
    EXPECT_EQ(input_.ButtonDown(MouseButton::Right, false), std::nullopt);
    // Capture, then centre, hide and keep centring, in ButtonDown's order. The position (100, 200)
    // is saved for the release.
    EXPECT_EQ(cursor_.log, (std::vector<std::string>{"capture", "centre", "hide", "centring on"}));
    EXPECT_EQ(input_.smoothedX(), 0.0f);
    EXPECT_EQ(input_.smoothedY(), 0.0f);
    EXPECT_EQ(Scene().selectionKind(), 0);

    cursor_.log.clear();
    // Ctrl picks at the viewport centre. The box at (0, 3, 0) lies on the view ray of the camera
    // at (-10, 3, 0) looking along +x, so slot 2 is picked and, as the test expects, selected.
    const std::optional<Pick> pick = input_.ButtonDown(MouseButton::Left, true);  // already captured
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->slot, 2);
    EXPECT_EQ(Scene().selectedIndex(), 2);
    EXPECT_TRUE(cursor_.log.empty());

    input_.ButtonUp(MouseButton::Left);
    EXPECT_TRUE(cursor_.log.empty());  // the right button is still held
    input_.ButtonUp(MouseButton::Right);
    // The cursor is released only when no button is held, and it goes back to the saved (100,
    // 200).
    EXPECT_EQ(cursor_.log, (std::vector<std::string>{"centring off", "release", "move 100,200", "show"}));
}

TEST_F(ViewportInputTest, DragsMoveAndTurnTheSelectionInCameraAxes) {
    Recording recording;
    Scene().PublishContext();
    scene::Frame& object = Put(0, {0, 3, 0});
    Scene().Select(1, 0);
    input_.ButtonDown(MouseButton::Right, false);

    // Offsets are smoothed: (0 + 30) / 3, then (10 + 30) / 3.
    input_.MouseMove(30, -15, {.right = true}, false, false);
    EXPECT_FLOAT_EQ(input_.smoothedX(), 10.0f);
    EXPECT_FLOAT_EQ(input_.smoothedY(), -5.0f);
    // Screen y grows downwards, so a drag of -5 in y becomes +5 up.
    ExpectNear(object.velocity(), {10, 5, 0});
    EXPECT_EQ(object.moveAxes(), ReferenceAxes::ActiveCamera);
    ASSERT_TRUE(KeyNow(object.positionTrack(), object));
    // Right and up on the screen: the camera's right (-z) and up (+y).
    object.ComputeLocalMatrix(0.0f, {1.0, 0.5});
    // Half a second at 10 along right (-z) and 5 along up (+y) moves (0, 3, 0) to (0, 5.5, -5).
    ExpectNear(object.position(), {0, 5.5f, -5});

    input_.MouseMove(30, -15, {.right = true}, true, false);  // with Shift: across and in
    // (10 + 30) / 3 in x and (-5 − 15) / 3 = -20/3 in y. With Shift the negated y goes to z.
    EXPECT_FLOAT_EQ(input_.smoothedX(), 40.0f / 3.0f);
    ExpectNear(object.velocity(), {40.0f / 3.0f, 0, 20.0f / 3.0f});

    input_.ButtonDown(MouseButton::Left, false);
    // The new press has reset smoothing, so (3, 6) smooths to (1, 2). Spin is (−y, −x, 0) and the
    // velocity is (x, −y, 0), since the right button is still held.
    input_.MouseMove(3, 6, {.left = true, .right = true}, false, false);
    ExpectNear(object.worldSpin(), {-2, -1, 0});
    EXPECT_EQ(object.worldSpinAxes(), ReferenceAxes::ActiveCamera);
    ExpectNear(object.velocity(), {1, -2, 0});
    // Each of the three MouseMove calls asks the cursor to keep focus.
    EXPECT_EQ(cursor_.focusCount, 3);

    // Each button stops what it drove; the camera stops turning.
    Camera().SetWorldSpin(0, 1, 0);
    // Every ButtonUp zeroes the camera's spin. The object keeps turning because the left button
    // still drives it.
    input_.ButtonUp(MouseButton::Right);
    EXPECT_FALSE(object.moving());
    EXPECT_TRUE(object.worldSpinning());
    EXPECT_FALSE(Camera().worldSpinning());
    input_.ButtonUp(MouseButton::Left);
    EXPECT_FALSE(object.worldSpinning());
}

TEST_F(ViewportInputTest, CapsLockDragsThePickedFrameAndNoTargetStopsTheCamera) {
    scene::Frame& object = Put(0, {0, 3, 0});
    scene::Frame& part = object.InsertChild(std::make_unique<scene::Frame>());
    Scene().Select(1, 0);
    Scene().SetPickedFrame(&part);
    input_.ButtonDown(MouseButton::Left, false);
    // With caps lock the drag targets the picked child, and (3, 0) smooths to (1, 0), giving a
    // spin about y only.
    input_.MouseMove(3, 0, {.left = true}, false, true);
    ExpectNear(part.worldSpin(), {0, -1, 0});
    EXPECT_FALSE(object.worldSpinning());
    input_.ButtonUp(MouseButton::Left);
    EXPECT_FALSE(part.worldSpinning());

    struct Case {
        const char* what;
        MouseButtons buttons;
        bool selected;
    };
    // Both cases leave the move with nothing to drive, so the active camera is stopped instead.
    for (const Case& c : {Case{"no button", {}, true}, Case{"nothing selected", {.right = true}, false}}) {
        SCOPED_TRACE(c.what);
        Scene().Select(c.selected ? 1 : 0, 0);
        Camera().SetVelocity(1, 0, 0);
        Camera().SetWorldSpin(0, 1, 0);
        input_.MouseMove(9, 9, c.buttons, false, false);
        EXPECT_FALSE(Camera().moving());
        EXPECT_FALSE(Camera().worldSpinning());
        EXPECT_FALSE(object.moving());
    }
}

}  // namespace
}  // namespace orv::render
