// render/test/frame_routine_test.cpp
// The frame routine on the null device: when the project tick runs, the animation time, the
// overlays of each mode and a frame that cannot begin.
#include "render/frame_routine.h"

#include <gtest/gtest.h>

#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "project/project.h"
#include "scene/device_resources.h"

namespace orv::render {
namespace {

class FrameRoutineTest : public ::testing::Test {
protected:
    void SetUp() override { (void)resources_.DeviceCreated(device_); }

    // Line lists drawn in the last frame: the grid and its axis marker.
    size_t LineDraws() const {
        size_t n = 0;
        for (const auto& call : device_.Calls())
            if (call.type == gfx::PrimitiveType::LineList) ++n;
        return n;
    }

    gfx::NullDevice device_{320, 240};
    platform::ScriptedPrompter prompter_;
    scene::DeviceResources resources_{prompter_};
    project::Project project_{resources_, prompter_};
};

TEST_F(FrameRoutineTest, TheSaverStartsItsProjectHalfASecondAfterItsFirstFrame) {
    FrameRoutine routine(device_, resources_, prompter_, RunMode::Saver);
    routine.ticking = ProjectTicking::AfterStartDelay;
    project_.clock.SetEnd(30);
    project_.clock.Play(anim::PlayMode::Loop);
    project_.clock.SetTime(7);

    routine.DrawFrame(project_, 10.0);
    EXPECT_DOUBLE_EQ(project_.clock.time, 0.001);
    routine.DrawFrame(project_, 10.4);  // still within the delay: the project waits
    EXPECT_DOUBLE_EQ(project_.clock.time, 0.001);
    routine.DrawFrame(project_, 10.5);
    routine.DrawFrame(project_, 10.75);
    EXPECT_NEAR(project_.clock.time, 0.251, 1e-9);
}

TEST_F(FrameRoutineTest, TheEditorTicksEveryFrameAndScalesTheAnimationTimeByTheScenesSpeed) {
    FrameRoutine routine(device_, resources_, prompter_, RunMode::Editor);
    scene::Scene& scene = project_.current();
    scene.SetSpeed(2);
    scene.clock().SetEnd(100);
    scene.clock().Play(anim::PlayMode::Loop);
    routine.DrawFrame(project_, 1.0);
    const double start = scene.clock().time;
    routine.DrawFrame(project_, 1.25);
    EXPECT_NEAR(scene.clock().time - start, 0.5, 1e-9);
    EXPECT_EQ(routine.frameNumber(), 2u);
}

TEST_F(FrameRoutineTest, OnlyTheEditorDrawsTheGrid) {
    for (RunMode mode : {RunMode::Editor, RunMode::Saver}) {
        FrameRoutine routine(device_, resources_, prompter_, mode);
        routine.renderer().display().useGrid = true;
        device_.ClearCalls();
        routine.DrawFrame(project_, 0.0);
        // Three grids and the axis marker in the editor; nothing in a saver.
        EXPECT_EQ(LineDraws(), mode == RunMode::Editor ? 4u : 0u);
    }
}

TEST_F(FrameRoutineTest, AFailedBeginSceneEndsTheFrameQuietly) {
    FrameRoutine routine(device_, resources_, prompter_, RunMode::Editor);
    ASSERT_TRUE(device_.BeginScene());  // a scene already begun: the frame's own begin fails
    device_.ClearCalls();
    routine.DrawFrame(project_, 0.0);
    EXPECT_TRUE(device_.Calls().empty());
    EXPECT_TRUE(prompter_.Log().empty());
    device_.EndScene();
}

}  // namespace
}  // namespace orv::render
