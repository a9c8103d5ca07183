// anim/test/animation_clock_test.cpp
#include "anim/animation_clock.h"

#include <cmath>

#include <gtest/gtest.h>

#include "anim/animated_value.h"

namespace orv::anim {
namespace {

// A clock that follows a running time the test drives.
class DrivenClock : public ::testing::Test {
protected:
    // The first Advance takes the running time as its start, so later calls measure elapsed time
    // from 100.
    DrivenClock() {
        clock.Advance(now);  // takes the start of the running time
    }
    // Runs `seconds` of frames at `fps`.
    void Run(double seconds, double fps = 60) {
        // Rounding gives a whole frame count: 7 s at 60 fps is 420 frames.
        const int frames = static_cast<int>(std::lround(seconds * fps));
        for (int i = 0; i < frames; ++i) {
            now += 1.0 / fps;
            clock.Advance(now);
        }
    }
    // Frames until the clock stops; fails after a minute.
    void RunUntilStopped() {
        // At most 3600 frames, a minute at 60 fps; the loop ends early once direction drops to 0.
        for (int i = 0; i < 3600 && clock.direction != 0; ++i) {
            now += 1.0 / 60;
            clock.Advance(now);
        }
        ASSERT_EQ(clock.direction, 0);
    }

    double now = 100.0;
    AnimationClock clock;
};

// Where a clock with end 5 stands after x seconds of play from 0, by mode: driven frame by frame
// or folded in one step.
struct ModeCase {
    PlayMode mode;
    double x;
    double time;
};
// With end 5, PingPong reaches 5 after 5 s and comes back 2 by 7 s, to 3; after 12 s it has gone
// up, down to 0 at 10 and up 2 again. Loop takes 7 and 12 modulo 5, both 2; Once stops at 5.
constexpr ModeCase kModeCases[] = {
    {PlayMode::PingPong, 7, 3}, {PlayMode::PingPong, 12, 2}, {PlayMode::PingPong, 4, 4}, {PlayMode::Loop, 7, 2},
    {PlayMode::Loop, 12, 2},    {PlayMode::Once, 7, 5},      {PlayMode::Once, 3, 3},
};

TEST_F(DrivenClock, PlayModesAtTheEnds) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " after " << c.x << " s");
        // The fixture's clock is reused, so time and end are reset for every case.
        clock.time = 0;
        clock.end = 5;
        clock.Play(c.mode);
        Run(c.x);
        EXPECT_NEAR(clock.time, c.time, 1e-6);
    }
}

TEST_F(DrivenClock, StallsAdvanceAtMostHalfASecond) {
    clock.time = 0;
    clock.end = 30;
    clock.Play(PlayMode::Once);
    now += 10;
    // A 10 s stall counts as only 0.5 s.
    EXPECT_DOUBLE_EQ(clock.Advance(now), 0.5);
    EXPECT_DOUBLE_EQ(clock.time, 0.5);

    clock.SeekTo(20);  // seeking glides at speedFactor times normal speed
    now += 10;
    // While seeking, the same cap is multiplied by speedFactor: 0.5 * 3 = 1.5, taking time from
    // 0.5 to 2.0.
    EXPECT_DOUBLE_EQ(clock.Advance(now), 1.5);
    EXPECT_DOUBLE_EQ(clock.time, 2.0);

    now -= 50;  // the running time going back moves nothing
    EXPECT_DOUBLE_EQ(clock.Advance(now), 0.0);
    EXPECT_DOUBLE_EQ(clock.time, 2.0);
}

TEST_F(DrivenClock, KeyStepsLandOnTheChosenKey) {
    for (double rate : {1.0, 6.0, 7.0, 10.0, 24.0, 30.0, 100.0}) {
        for (int key = 1; key < 40; ++key) {
            SCOPED_TRACE(testing::Message() << rate << " keys/s, key " << key);
            clock.end = 60;
            // Rates like 7 make key / rate inexact in binary, so the start may sit just off the
            // key boundary; both steps must still land on whole keys.
            clock.time = key / rate;
            clock.Prev(rate);
            RunUntilStopped();
            // Prev ends where KeyIndexAt gives the key before, and Next brings it back.
            EXPECT_EQ(KeyIndexAt(rate, clock.time), key - 1);
            clock.Next(rate);
            RunUntilStopped();
            EXPECT_EQ(KeyIndexAt(rate, clock.time), key);
        }
    }
}

TEST_F(DrivenClock, PrevKeyThenARecordedEditWritesTheKeyBefore) {
    const double rate = 6;
    clock.time = 3 / rate;
    clock.Prev(rate);
    RunUntilStopped();
    AnimatedValue position(ValueKind::Vector3);
    // After Prev from key 3 at 6 keys/s the key index is 2, so an edit writes key 2.
    position.SetKey(KeyIndexAt(rate, clock.time), glm::vec4(1, 2, 3, 0));
    EXPECT_EQ(position.track()->SortedKeys(), (std::vector<int32_t>{2}));

    // A step value read there yields that key's record, not the one before.
    AnimatedValue online = AnimatedValue::Step(12);
    const uint8_t off[] = {0}, on[] = {1};
    online.SetKey(1, off);
    online.SetKey(2, on);
    // rate * time lies at key 2 or within its tolerance, so the step value yields key 2's payload.
    ASSERT_TRUE(online.Evaluate(rate * clock.time));
    EXPECT_EQ(online.payload()[0], 1);
}

TEST_F(DrivenClock, SeeksStopOnTheirTarget) {
    clock.time = 1;
    // SeekTo plays once toward the target, forward here since 3 > 1.
    clock.SeekTo(3);
    EXPECT_EQ(clock.mode, int32_t(PlayMode::Once));
    EXPECT_EQ(clock.direction, 1);
    RunUntilStopped();
    // The clock stops exactly on the target and clears stopAt to -1.
    EXPECT_EQ(clock.time, 3.0);
    EXPECT_EQ(clock.stopAt, -1.0);

    clock.SeekTo(0.25);
    // A target behind the current time runs backward.
    EXPECT_EQ(clock.direction, -1);
    RunUntilStopped();
    EXPECT_EQ(clock.time, 0.25);

    clock.Play(PlayMode::Loop);  // a reached target does not hold the clock back
    // From 0.25, half a second of looping gives 0.75.
    Run(0.5);
    EXPECT_NEAR(clock.time, 0.75, 1e-9);
}

TEST(AnimationClock, CommandsSetTheState) {
    double now = 0;
    AnimationClock clock;
    // A new clock's time is -1.
    EXPECT_EQ(clock.time, -1.0);
    clock.Advance(now);
    EXPECT_EQ(clock.time, 0.0);  // a negative time reads as 0 after the first advance

    clock.Play(PlayMode::PingPong);
    // Stop keeps the playing direction in savedDirection.
    clock.Stop();
    EXPECT_EQ(clock.direction, 0);
    EXPECT_EQ(clock.savedDirection, 1);

    clock.time = 2;
    // Seeking to the current time, a negative time or NaN starts no movement and clears any
    // target.
    for (double t : {2.0, -1.0, double(NAN)}) {
        clock.direction = 1;
        clock.stopAt = 4;
        clock.SeekTo(t);
        EXPECT_EQ(clock.direction, 0);
        EXPECT_EQ(clock.stopAt, -1.0);
    }

    clock.Last();
    EXPECT_EQ(clock.time, clock.end);
    // Next at the end and Prev at 0 have nowhere to go, so direction stays 0.
    clock.Next(6);
    EXPECT_EQ(clock.direction, 0);  // already at the end
    clock.First();
    EXPECT_EQ(clock.time, 0.0);
    clock.Prev(6);
    EXPECT_EQ(clock.direction, 0);
}

TEST(AnimationClock, FoldByMode) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << ", x " << c.x);
        AnimationClock clock;
        clock.mode = int32_t(c.mode);
        // Fold reaches in one step what driving frame by frame reached in PlayModesAtTheEnds.
        clock.Fold(c.x);
        EXPECT_NEAR(clock.time, c.time, 1e-9);
    }
    AnimationClock clock;
    // Fold leaves time untouched for an unknown mode, and for a zero end below.
    clock.mode = 9;
    clock.Fold(3);
    EXPECT_EQ(clock.time, -1.0);
    clock.mode = int32_t(PlayMode::Loop);
    clock.end = 0;
    clock.Fold(3);
    EXPECT_EQ(clock.time, -1.0);
}

TEST(AnimationClock, ValuesFromFilesAreClamped) {
    struct Case {
        double end, clamped;
    };
    // An end of 0 or below becomes 0.1, NaN becomes 5 and infinity 32000; a NaN time becomes 0 and
    // an out-of-range direction 1.
    for (const Case& c : {Case{0, 0.1}, Case{-3, 0.1}, Case{NAN, 5}, Case{INFINITY, 32000}, Case{12.5, 12.5}}) {
        SCOPED_TRACE(c.end);
        AnimationClock clock;
        clock.end = c.end;
        clock.time = NAN;
        clock.direction = 7;
        clock.ClampLoaded();
        EXPECT_EQ(clock.end, c.clamped);
        EXPECT_EQ(clock.time, 0.0);
        EXPECT_EQ(clock.direction, 1);
    }
    // Keys per second clamp to 1..100, with NaN taking 6.
    EXPECT_EQ(ClampKeysPerSecond(0), 1.0);
    EXPECT_EQ(ClampKeysPerSecond(250), 100.0);
    EXPECT_EQ(ClampKeysPerSecond(NAN), 6.0);
    EXPECT_EQ(ClampKeysPerSecond(12), 12.0);
    // KeyIndexAt floors rate * time within 0..kMaxKey: 6 * 1.49 = 8.94 gives 8, a negative time
    // gives 0 and 1e32 gives kMaxKey.
    EXPECT_EQ(KeyIndexAt(6, -1), 0);
    EXPECT_EQ(KeyIndexAt(100, 1e30), kMaxKey);
    EXPECT_EQ(KeyIndexAt(6, 1.49), 8);
}

TEST(AnimationClock, EditsKeepTheClockUsable) {
    AnimationClock clock;
    clock.time = 4;
    clock.Play(PlayMode::Loop);
    struct Case { double end, expectedEnd, expectedTime; };
    // SetEnd pulls time down to a smaller end (4 to 3), ignores NaN, raises -1 to 0.1 with time
    // following, and caps 1e9 at 32000 while time stays 0.1.
    for (const Case& c : {Case{3, 3, 3}, Case{NAN, 3, 3}, Case{-1, 0.1, 0.1}, Case{1e9, 32000, 0.1}}) {
        SCOPED_TRACE(c.end);
        clock.SetEnd(c.end);
        EXPECT_EQ(clock.end, c.expectedEnd);
        EXPECT_EQ(clock.time, c.expectedTime);
    }
    // With end at 32000, 50 is kept as set; negatives and NaN become 0.
    clock.SetTime(50);
    EXPECT_EQ(clock.time, 50.0);
    clock.SetTime(-2);
    EXPECT_EQ(clock.time, 0.0);
    clock.SetTime(NAN);
    EXPECT_EQ(clock.time, 0.0);
    EXPECT_EQ(clock.direction, 1);  // a jump keeps playing
    clock.SetMode(PlayMode::PingPong);
    EXPECT_EQ(clock.mode, int32_t(PlayMode::PingPong));
    // Zero, negative, NaN and infinite factors are ignored, so the factor stays at 3.
    for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)}) clock.SetSpeedFactor(bad);
    EXPECT_EQ(clock.speedFactor, 3.0);
    clock.SetSpeedFactor(5);
    EXPECT_EQ(clock.speedFactor, 5.0);
}

}  // namespace
}  // namespace orv::anim
