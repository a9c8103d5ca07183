// aquarium/test/preset_engine_test.cpp
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "aquarium/aquarium_control.h"
#include "aquarium/preset_engine.h"
#include "saver/saver_input.h"

namespace orv::aquarium {
namespace {

// One frame at 60 frames per second.
constexpr float kDelta = 1.0f / 60.0f;

// Settings with a brighter preset 9 to alternate to.
saver::AquariumSettings BrightNine() {
    saver::AquariumSettings s;
    // Preset 9's first value goes from its default to 0.9, well above the 0.45 that preset 1 gives
    // in these tests, so a blend between them is visible.
    s.presets[9].values[0] = 0.9f;
    return s;
}

// Runs frames of 1/60 s until `seconds` of run time.
struct FrameRun {
    PresetEngine engine;
    uint64_t frame = 0;
    void Until(double seconds) {
        while (double(frame) * kDelta < seconds) engine.Advance(frame++, kDelta, true);
    }
    double now() const { return double(frame) * kDelta; }
};

TEST(LightColour, IntensityScalesOrMovesTowardWhite) {
    saver::AquariumPreset p;
    // The colour (1, 0.5, 0.25) gives the weighted grey below; each expected channel lies half-way
    // from that grey to the colour.
    p.values = {0.05f, 0.5f, 0.5f, 1.0f, 0.25f, 0.0f, 1.0f, 0.5f, 0.25f, 1.0f};
    const float grey = 0.2125f * 1.0f + 0.7154f * 0.5f + 0.0721f * 0.25f;
    const float r = grey + 0.5f * (1.0f - grey), g = grey + 0.5f * (0.5f - grey), b = grey + 0.5f * (0.25f - grey);
    Colour c = LightColour(p.values);
    // A first value of 0.05 scales every channel and alpha by 0.17.
    EXPECT_NEAR(c.r, 0.17f * r, 1e-6f);
    EXPECT_NEAR(c.g, 0.17f * g, 1e-6f);
    EXPECT_NEAR(c.b, 0.17f * b, 1e-6f);
    EXPECT_FLOAT_EQ(c.a, 0.17f);
    // Above 1 the colour is not scaled further but moves toward white, and alpha stops at 1.
    p.values[0] = 0.75f;  // c = 1.5: half-way to white
    c = LightColour(p.values);
    EXPECT_NEAR(c.r, r + 0.5f * (1 - r), 1e-6f);
    EXPECT_NEAR(c.b, b + 0.5f * (1 - b), 1e-6f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    p.values[0] = 0.25f;  // c = 0.5: scaled
    c = LightColour(p.values);
    EXPECT_NEAR(c.g, 0.5f * g, 1e-6f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
    // The fog end is 750 for 1 and 450 for 0.
    EXPECT_FLOAT_EQ(FishFogEnd(1.0f), 750.0f);
    EXPECT_FLOAT_EQ(FishFogEnd(0.0f), 450.0f);
}

TEST(PresetEngine, AlternatesAfterFifoMinutesAndReturns) {
    saver::AquariumSettings settings = BrightNine();
    FrameRun run;
    run.engine.Bind(&settings);
    run.engine.Start();
    // The default fifo of 5 minutes gives 300 seconds before the first alternation.
    EXPECT_FLOAT_EQ(run.engine.limit1(), 300.0f);
    // Two frames either side of 300 s bracket the switch, leaving room for the rounding of frame *
    // kDelta.
    run.Until(300.0 - 2 * kDelta);
    EXPECT_FALSE(run.engine.alternating());
    run.Until(300.0 + 2 * kDelta);
    EXPECT_TRUE(run.engine.alternating());
    // Preset 1 is remembered as the one to come back to.
    EXPECT_EQ(run.engine.returnIndex(), 1);
    run.Until(301.0);
    EXPECT_TRUE(run.engine.running());
    // One second after the switch, value 0 is about half-way from 0.45 to 0.9; by 303 s the blend
    // has finished and preset 9 is stored.
    EXPECT_NEAR(run.engine.active()[0], (0.45f + 0.9f) / 2, 0.02f);
    run.Until(303.0);
    EXPECT_FALSE(run.engine.running());
    EXPECT_EQ(settings.preset, 9);
    EXPECT_FLOAT_EQ(run.engine.active()[0], 0.9f);
    // By 307.2 s the engine has gone back to preset 1 and no transition runs.
    run.Until(307.2);
    EXPECT_FALSE(run.engine.alternating());
    EXPECT_FALSE(run.engine.running());
    EXPECT_EQ(settings.preset, 1);
}

TEST(PresetEngine, ActivityReturnsAtOnce) {
    saver::AquariumSettings settings = BrightNine();
    FrameRun run;
    run.engine.Bind(&settings);
    run.engine.Start();
    run.Until(303.0);
    ASSERT_EQ(settings.preset, 9);
    // Activity ends the alternation at once and starts the way back, which finishes within 0.3 s
    // plus two frames of slack.
    run.engine.UserActivity();
    EXPECT_FALSE(run.engine.alternating());
    EXPECT_TRUE(run.engine.running());
    run.Until(303.0 + 0.3 + 2 * kDelta);
    EXPECT_FALSE(run.engine.running());
    EXPECT_EQ(settings.preset, 1);
    EXPECT_FLOAT_EQ(run.engine.active()[0], 0.45f);
}

TEST(PresetEngine, StartLimitFollowsFifoAndFadeOn) {
    struct Case { float fifo, fadeOn, limit; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fifo is in minutes (5 gives 300 s, 1 gives 60 s); fadeOn 0 or a fifo of 0 or below gives
    // 90000 s; a NaN fifo or fadeOn falls back to the default 300.
    const Case cases[] = {{5, 1, 300}, {1, 1, 60}, {5, 0, 90000}, {0, 1, 90000}, {-2, 1, 90000}, {nan, 1, 300}, {5, nan, 300}};
    for (const Case& c : cases) {
        saver::AquariumSettings settings;
        settings.fifo = c.fifo;
        settings.fadeOn = c.fadeOn;
        PresetEngine engine;
        engine.Bind(&settings);  // non-finite values take their defaults
        engine.Start();
        EXPECT_FLOAT_EQ(engine.limit1(), c.limit) << c.fifo << " " << c.fadeOn;
    }
}

TEST(PresetEngine, StoredIndicesAndValuesAreMadeSafe) {
    saver::AquariumSettings settings;
    // After Bind, preset 12 becomes 1, alternate -3 becomes 9, and the infinite value is replaced
    // by 0.45.
    settings.preset = 12;
    settings.alternatePreset = -3;
    settings.presets[1].values[0] = std::numeric_limits<float>::infinity();
    PresetEngine engine;
    engine.Bind(&settings);
    EXPECT_EQ(settings.preset, 1);
    EXPECT_EQ(engine.alternateIndex(), 9);
    EXPECT_FLOAT_EQ(engine.active()[0], 0.45f);
    // Indices 10 and -1 are refused, so neither starts a transition.
    engine.StartTransition(10, 0.25f);
    engine.StartTransition(-1, 0.25f);
    EXPECT_FALSE(engine.running());
}

TEST(PresetEngine, AdvancesOncePerFrameAndContinuesARunningTransition) {
    saver::AquariumSettings settings = BrightNine();
    settings.presets[3].values[0] = 0.1f;
    PresetEngine engine;
    engine.Bind(&settings);
    engine.StartTransition(9, 1.0f);
    // Advance returns true only for the first call with a frame number; a second call with frame 1
    // changes nothing.
    EXPECT_TRUE(engine.Advance(1, 0.5f, false));
    EXPECT_FALSE(engine.Advance(1, 0.5f, false));  // a second aquarium in the same frame
    // Half of a 1 s transition: (0.45 + 0.9) / 2 = 0.675.
    EXPECT_NEAR(engine.active()[0], (0.45f + 0.9f) / 2, 1e-6f);
    // A new key continues from where the blend stands.
    engine.StartTransition(3, 1.0f);
    engine.Advance(2, 0.5f, false);
    // The new transition blends from 0.675 toward 0.1, so half-way gives 0.3875.
    EXPECT_NEAR(engine.active()[0], (0.675f + 0.1f) / 2, 1e-6f);
    engine.Advance(3, 0.5f, false);
    // The blend reaches its end after 1 s; the zero-length frame that follows leaves preset 3
    // stored.
    engine.Advance(4, 0.0f, false);
    EXPECT_EQ(settings.preset, 3);
}

TEST(PresetEngine, HelpUnrollsThenBrightensAndReverses) {
    PresetEngine engine;
    // Progress 1 means the panels are rolled up; showing them lowers it at 2 per second, so 0.125
    // s gives 0.75.
    EXPECT_FLOAT_EQ(engine.helpProgress(), 1.0f);
    engine.ToggleHelp();  // show
    EXPECT_EQ(engine.helpDirection(), -1);
    engine.Advance(1, 0.125f, true);
    EXPECT_FLOAT_EQ(engine.helpProgress(), 0.75f);
    EXPECT_FLOAT_EQ(engine.helpZ(), 49.0f);
    EXPECT_FLOAT_EQ(engine.help2ScaleY(), 0.5f * 0.14f);
    EXPECT_FLOAT_EQ(engine.help1Brightness(), 0.0f);
    // After another 0.25 s progress is 0.25; hiding then raises it from there, to 0.5 after 0.125
    // s.
    engine.Advance(2, 0.25f, true);
    EXPECT_FLOAT_EQ(engine.help1Brightness(), 0.5f);
    engine.ToggleHelp();  // hide from where it stands
    engine.Advance(3, 0.125f, true);
    EXPECT_FLOAT_EQ(engine.helpProgress(), 0.5f);
    // A 1 s step stops progress at 1 and finishes the animation, leaving z at -50.
    engine.Advance(4, 1.0f, true);
    EXPECT_TRUE(engine.helpDone());
    EXPECT_FLOAT_EQ(engine.helpProgress(), 1.0f);
    EXPECT_FLOAT_EQ(engine.helpZ(), -50.0f);
    // Without the panels nothing animates.
    engine.ToggleHelp();
    // With false as the last argument progress stays at 1 even after the toggle.
    engine.Advance(5, 0.1f, false);
    EXPECT_FLOAT_EQ(engine.helpProgress(), 1.0f);
}

TEST(AquariumKeys, SaverKeysDriveTheEngine) {
    saver::AquariumSettings settings;
    PresetEngine engine;
    engine.Bind(&settings);
    AquariumKeys keys(engine);
    saver::SaverInput input(&keys, settings);
    // Key '4' starts a transition to preset 4, 'E' takes the flow speed from preset 4's fourth
    // value, and F1 starts showing help.
    EXPECT_FALSE(input.OnKey('4'));
    EXPECT_TRUE(keys.TransitionRunning());
    EXPECT_EQ(engine.toIndex(), 4);
    // The 0.25 s step finishes the transition and the following frame leaves preset 4 stored.
    engine.Advance(1, 0.25f, false);
    engine.Advance(2, 0.0f, false);
    EXPECT_EQ(settings.preset, 4);
    EXPECT_FALSE(input.OnKey('E'));
    EXPECT_FLOAT_EQ(keys.flowSpeed(), settings.presets[4].values[3]);
    EXPECT_FALSE(input.OnKey(saver::vk::kF1));
    EXPECT_EQ(engine.helpDirection(), -1);
}

}  // namespace
}  // namespace orv::aquarium
