// render/test/app_timer_test.cpp
#include "render/app_timer.h"

#include <gtest/gtest.h>

namespace orv::render {
namespace {

// Traced: Start at 100 sets the base; Elapsed gives the time since the previous Elapsed (2.5, then
// 0.5); Stop at 103 freezes application time at 3.0 and Elapsed at 0; Advance adds a 0.1 step
// while stopped, which Start keeps; Reset returns to 0.
TEST(AppTimer, ApplicationTimeExcludesStoppedIntervals) {
    double now = 100.0;
    AppTimer t([&] { return now; });
    EXPECT_EQ(t(TimerCommand::Start), 0);  // first start: base = now
    now = 102.5;
    EXPECT_DOUBLE_EQ(t(TimerCommand::ApplicationTime), 2.5);
    EXPECT_DOUBLE_EQ(t(TimerCommand::Elapsed), 2.5);
    now = 103.0;
    EXPECT_DOUBLE_EQ(t(TimerCommand::Elapsed), 0.5);
    t(TimerCommand::Stop);
    now = 110.0;
    EXPECT_TRUE(t.Stopped());
    EXPECT_DOUBLE_EQ(t(TimerCommand::ApplicationTime), 3.0);
    EXPECT_DOUBLE_EQ(t(TimerCommand::Elapsed), 0.0);
    EXPECT_DOUBLE_EQ(t(TimerCommand::Absolute), 110.0);
    t(TimerCommand::Stop);  // a second stop keeps the first stop time
    t(TimerCommand::Advance);
    EXPECT_NEAR(t(TimerCommand::ApplicationTime), 3.1, 1e-9);
    t(TimerCommand::Start);
    EXPECT_FALSE(t.Stopped());
    EXPECT_NEAR(t(TimerCommand::ApplicationTime), 3.1, 1e-9);  // the step is kept
    now = 111.0;
    EXPECT_NEAR(t(TimerCommand::ApplicationTime), 4.1, 1e-9);
    t(TimerCommand::Reset);
    EXPECT_DOUBLE_EQ(t(TimerCommand::ApplicationTime), 0.0);
}

// About 2.6e6 seconds after the start, 1 ms must still show to within 1e-6; a float would not
// resolve it at that size.
TEST(AppTimer, KeepsDoublePrecisionAfterLongRuns) {
    double now = 1e6;
    AppTimer t([&] { return now; });
    t(TimerCommand::Start);
    now += 86400.0 * 30 + 0.001;
    EXPECT_NEAR(t(TimerCommand::ApplicationTime), 86400.0 * 30 + 0.001, 1e-6);
}

}  // namespace
}  // namespace orv::render
