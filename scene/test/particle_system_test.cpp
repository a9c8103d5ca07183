// scene/test/particle_system_test.cpp
#include "scene/particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "persist/block_store.h"
#include "platform/gfx/null_device.h"
#include "platform/little_endian.h"
#include "platform/prompter.h"
#include "platform/random.h"
#include "scene/device_resources.h"
#include "scene/exclusive_phase.h"
#include "scene/material_binding.h"
#include "scene/object_drawer.h"
#include "scene/test/recording_painter.h"

namespace orv::scene {
namespace {

class ParticleSystemTest : public ::testing::Test {
protected:
    // Seeds the shared random source so that births and their spread repeat from run to run.
    void SetUp() override { platform::ProcessRandom().Seed(1); }
    // RecordMode is global and some tests turn it on, so it is cleared after each test.
    void TearDown() override { anim::RecordMode = false; }

    // Steps `system` `n` times by `dt` with the owner at the origin; returns the births of each.
    static std::vector<int32_t> Steps(ParticleSystem& system, int n, float dt = 0.01f,
                                      const Matrix& world = Matrix::Identity()) {
        // Each step simulates with the owner's scale at 1 and stores how many particles that step
        // bore, read from lastBirths.
        std::vector<int32_t> births;
        for (int i = 0; i < n; ++i) {
            system.Simulate(dt, 0.0f, world, Vec3(1.0f));
            births.push_back(system.lastBirths());
        }
        return births;
    }
    static int32_t Sum(const std::vector<int32_t>& v) {
        int32_t s = 0;
        for (int32_t x : v) s += x;
        return s;
    }
};

TEST_F(ParticleSystemTest, StartsFullAndBirthsAlternateBetweenOneAndTwo) {
    ParticleSystem system;
    // Prime fills the system as if it had been running: at the default 150 births a second and a
    // life of 0.5 that is about 75 live, hence 70 to 80.
    system.Prime(Matrix::Identity(), Vec3(1.0f));
    EXPECT_GE(system.liveCount(), 70);
    EXPECT_LE(system.liveCount(), 80);
    const std::vector<int32_t> births = Steps(system, 100);
    // 100 steps of 0.01 make one second, so about 150 births, 1.5 a step, which the carried
    // remainder splits into steps of one and two.
    EXPECT_NEAR(Sum(births), 150, 1);
    for (int32_t b : births) EXPECT_TRUE(b == 1 || b == 2) << b;
}

TEST_F(ParticleSystemTest, ColourReachesTheMiddleAtHalfTheLifeAndSizesAndLivesAreClamped) {
    ParticleSystem system;
    system.SetColorStart({1, 0, 0, 1});
    system.SetColorMiddle({0, 1, 0, 0.5f});
    system.SetColorEnd({0, 0, 1, 0});
    system.SetSizeStart(10);
    Steps(system, 1);  // the first birth, in slot 0
    const Particle& p = system.particles()[0];
    ASSERT_TRUE(p.alive());
    // A start size of 10 is clamped to 4.
    EXPECT_FLOAT_EQ(p.size, 4.0f);
    Steps(system, 25);
    // 25 steps of 0.01 make the age 0.25, half the default life of 0.5, where the colour equals
    // the middle colour.
    EXPECT_NEAR(p.age, 0.25f, 1e-5f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p.color[i], system.settings().colorMiddle[i], 1e-3f) << i;
    Steps(system, 24);
    // 24 more steps make the age 0.49; blue runs from middle to end over the second half, so (0.49
    // - 0.25) / 0.25 = 0.96.
    EXPECT_NEAR(p.color.z, 0.96f, 1e-3f);  // nearly the end colour just before it dies

    // Lives are clamped to the range 0.01 to 10, and zero or negative values go to the bottom.
    for (auto [life, clamped] : {std::pair{20.0f, 10.0f}, {0.0f, 0.01f}, {-3.0f, 0.01f}}) {
        ParticleSystem s;
        s.SetLife(life);
        Steps(s, 1);
        EXPECT_FLOAT_EQ(s.particles()[0].life, clamped) << life;
    }
}

TEST_F(ParticleSystemTest, PausedDueBirthsStopAtAFullArrayAndResumeAtOnce) {
    ParticleSystem system;
    system.SetPaused(true);
    // While paused the system bears nothing but keeps adding up due births, up to
    // kMaxPausedAccumulator.
    Steps(system, 1000);
    EXPECT_EQ(system.liveCount(), 0);
    EXPECT_FLOAT_EQ(system.settings().emitAccumulator, ParticleSystem::kMaxPausedAccumulator);
    system.SetPaused(false);
    // On resuming, the backlog is born at once, limited by the 500-particle array.
    EXPECT_EQ(Steps(system, 1)[0], 500);
    EXPECT_EQ(system.liveCount(), 500);
    // A full array drops births; the next steps bear only what frees up.
    EXPECT_EQ(Steps(system, 1)[0], 0);

    // Rates that count as none, and one too large to count.
    for (int32_t rate : {-5, 0}) {
        ParticleSystem s;
        s.SetEmission(float(rate));
        EXPECT_EQ(Sum(Steps(s, 10)), 0) << rate;
    }
    ParticleSystem huge;
    huge.SetEmission(3e9f);
    // 3e9 is beyond the int32 range, so the rate saturates at the maximum.
    EXPECT_EQ(huge.settings().emissionRate, std::numeric_limits<int32_t>::max());
    // A step of a million seconds at that rate still bears only 500, the size of the array.
    EXPECT_EQ(Steps(huge, 1, 1e6f)[0], 500);
}

TEST_F(ParticleSystemTest, WobbleIndexIsAPositiveRemainderAndLongWobblesStayInTheTable) {
    struct Case {
        float age, frequency;
        int32_t index;
    } cases[] = {{0.0f, 5.0f, 0}, {1.0f, 1.0f, 0}, {0.5f, 1.0f, 127}, {0.1f, -10.0f, 0},
                 {0.01f, -10.0f, 230}, {NAN, 1.0f, 0}, {1.0f, INFINITY, 0}};
    // The expected indices fit age times frequency times 255, truncated, taken modulo 255 and
    // raised by 255 when negative: 0.5 x 1 x 255 = 127.5 gives 127, and 0.01 x -10 x 255 = -25.5
    // gives -25 + 255 = 230; NaN and infinity give 0.
    for (const Case& c : cases) EXPECT_EQ(WobbleIndex(c.age, c.frequency), c.index) << c.age << " " << c.frequency;
    // Huge frequencies must still give an index from 0 to 254.
    for (float f : {1e30f, -1e30f, 3e9f}) {
        EXPECT_GE(WobbleIndex(1.0f, f), 0);
        EXPECT_LT(WobbleIndex(1.0f, f), 255);
    }

    ParticleSystem system;
    system.SetWobbleFrequency(10);
    system.SetWobbleAmplitude(2);
    std::vector<ParticleVertex> quads;
    for (int i = 0; i < 10000; ++i) {
        system.Simulate(0.01f, 0.0f, Matrix::Identity(), Vec3(1.0f));
        // Builds quads now and then over 100 simulated seconds, so a long-running wobble gets
        // drawn as well.
        if (i % 97 == 0) system.BuildQuads(quads, Matrix::Identity(), Vec4(1.0f), true);
    }
    for (const ParticleVertex& v : quads) EXPECT_TRUE(std::isfinite(v.position.x));
}

TEST_F(ParticleSystemTest, BirthsAimWithRotationAndScaleOnlyUnlessAnOldRecordSaysOtherwise) {
    // The owner stands 12 along z.
    const Matrix world = Translation(0, 0, 12);
    ParticleSystem system;
    system.Prime(world, Vec3(1.0f));
    for (const Particle& p : system.particles()) {
        if (!p.alive()) continue;
        // When aiming by direction only, the translation is left out: velocities are the default
        // speed 20 straight up, while positions start at the owner's z of 12.
        EXPECT_NEAR(p.velocity.y, 20.0f, 1e-3f);
        EXPECT_NEAR(p.velocity.z, 0.0f, 5e-3f);
        EXPECT_NEAR(p.position.z, 12.0f, 1e-3f);
    }
    // A record without the velocity mode block keeps the whole matrix.
    persist::BlockStore store;
    // A settings block on its own, without the velocity mode block.
    store.Put(0, EncodeParticleSettings(ParticleSettings{}));
    ParticleSystem old;
    ASSERT_TRUE(old.LoadSettings(store.Serialize()));
    EXPECT_FALSE(old.directionOnly());
    old.Prime(world, Vec3(1.0f));
    // With the whole matrix the translation reaches the velocity: 240 is the translation 12 times
    // the speed 20.
    EXPECT_NEAR(old.particles()[0].velocity.z, 240.0f, 1e-2f);

    // Theta 30 keeps every birth inside its cone.
    ParticleSystem cone;
    cone.SetTheta(30);
    cone.Prime(Matrix::Identity(), Vec3(1.0f));
    for (const Particle& p : cone.particles()) {
        if (!p.alive()) continue;
        const Vec3 d = Normalize(p.velocity);
        // 0.01745328 converts degrees to radians; every direction must lie within 30 degrees of
        // +y.
        EXPECT_GE(d.y, std::cos(30.0f * 0.01745328f) - 1e-4f);
    }
}

TEST_F(ParticleSystemTest, RecordsRoundTripAndRefuseWhatTheyCannotTrust) {
    ParticleSystem system;
    system.SetBoxSize({1, 2, 3});
    anim::RecordMode = true;
    // Set in record mode, the rate is also keyed on track 5.
    system.SetEmission(10);
    anim::RecordMode = false;
    EXPECT_EQ(system.settings().emissionRate, 10);
    const std::vector<uint8_t> saved = system.SaveSettings();

    ParticleSystem loaded;
    ASSERT_TRUE(loaded.LoadSettings(saved));
    EXPECT_EQ(EncodeParticleSettings(loaded.settings()), EncodeParticleSettings(system.settings()));
    EXPECT_TRUE(loaded.directionOnly());
    persist::BlockStore store;
    ASSERT_EQ(store.Deserialize(saved), persist::LoadError::None);
    // Block 15 is saved as well; with it, the loaded system aims by direction only.
    ASSERT_TRUE(store.Get(15));
    ASSERT_TRUE(loaded.track(5).Evaluate(0));
    // Emission keys hold the rate times 100, so the rate 10 is stored as 1000.
    EXPECT_FLOAT_EQ(loaded.track(5).value().x, 1000.0f);
    EXPECT_EQ(loaded.SaveSettings(), saved);

    // A block of another size is not taken; numbers that are not finite keep what was there.
    std::vector<uint8_t> block = EncodeParticleSettings(ParticleSettings{});
    platform::StoreF32(&block[128], NAN);
    platform::StoreF32(&block[136], INFINITY);
    platform::StoreF32(&block[144], 45.0f);
    // The full block is 228 bytes; one byte less, or one more, is refused.
    EXPECT_FALSE(DecodeParticleSettings(std::span(block).first(227), ParticleSettings{}));
    block.push_back(0);
    EXPECT_FALSE(DecodeParticleSettings(block, ParticleSettings{}));
    block.pop_back();
    // NaN and infinity leave the defaults, speed 20 and life 0.5, while the finite 45 is taken as
    // theta.
    const ParticleSettings decoded = *DecodeParticleSettings(block, ParticleSettings{});
    EXPECT_EQ(decoded.speed, 20.0f);
    EXPECT_EQ(decoded.life, 0.5f);
    EXPECT_EQ(decoded.theta, 45.0f);

    const uint8_t junk[] = {1, 2, 3};
    EXPECT_FALSE(loaded.LoadSettings(junk));
    // The refused junk leaves the earlier box size in place.
    EXPECT_EQ(loaded.settings().boxSize, Vec3(1, 2, 3));
}

TEST_F(ParticleSystemTest, SettersKeyOnlyWhatTheyChangeAnd1234OnlyAsks) {
    ParticleSystem system;
    anim::RecordMode = true;
    // 1234 only asks: the current speed 20 is returned and nothing is set.
    EXPECT_EQ(system.SetSpeed(1234), 20.0f);
    system.SetSpeed(20);  // unchanged: no key
    EXPECT_FALSE(system.track(3).hasTrack());
    EXPECT_EQ(system.SetSpeed(30), 30.0f);
    EXPECT_TRUE(system.track(3).hasTrack());
    // 150.004 x 100 truncates to 15000, the same key as the default 150, so no key is made.
    system.SetEmission(150.004f);  // trunc(rate x 100) is the same: no key
    EXPECT_FALSE(system.track(5).hasTrack());
    system.SetGravityStartStrength(2);
    EXPECT_EQ(system.settings().gravityStart, Vec3(0, 2, 0));
    // A direction alone leaves the end gravity at zero until a strength is given; 3 along x then
    // gives (3, 0, 0), which also lands on track 11.
    system.SetGravityEndDir({1, 0, 0});
    EXPECT_EQ(system.settings().gravityEnd, Vec3(0));
    system.SetGravityEndStrength(3);
    EXPECT_EQ(system.settings().gravityEnd, Vec3(3, 0, 0));
    ASSERT_TRUE(system.track(11).Evaluate(0));
    EXPECT_EQ(Vec3(system.track(11).value()), Vec3(3, 0, 0));
    system.SetColorVariation(0.5f);
    // One variation value covers red, green and blue but not alpha.
    EXPECT_EQ(system.settings().colorVariation, Vec4(0.5f, 0.5f, 0.5f, 0));
    // The alpha 0x80 of the picked ARGB colour becomes 128 / 255.
    system.SetPickedColor(2, 0x80FF0000);
    EXPECT_NEAR(system.settings().colorMiddle.w, 128.0f / 255.0f, 1e-6f);
    EXPECT_TRUE(system.track(0).hasTrack());
    // A component of 1234 likewise only returns the current start colour.
    EXPECT_EQ(system.SetColorStart({1234, 0, 0, 0}), system.settings().colorStart);

    // The tracks drive their fields; emission keys hold the rate x 100.
    anim::RecordMode = false;
    // A key of 2550 drives the rate to 25.
    system.track(5).SetKey(0, Vec4(2550, 0, 0, 0));
    system.Simulate(0.0f, 1.0f, Matrix::Identity(), Vec3(1.0f));
    EXPECT_EQ(system.settings().emissionRate, 25);
    EXPECT_EQ(system.settings().speed, 30.0f);
}

// A painter whose resources hold a NullDevice, so the draws can be inspected.
class DevicePainterStub : public RecordingPainter {
public:
    // ObjectDrawer reaches the device through these resources, so the test's NullDevice records
    // the draws.
    DeviceResources* resources() override { return resources_; }
    DeviceResources* resources_ = nullptr;
};

TEST_F(ParticleSystemTest, UpdateBuildsSimulatesOncePerFrameAndDrawsOneBatch) {
    gfx::NullDevice device;
    platform::ScriptedPrompter prompter;
    DeviceResources resources(prompter);
    (void)resources.DeviceCreated(device);
    DevicePainterStub painter;
    painter.resources_ = &resources;
    ObjectDrawer drawer(painter, prompter);
    Frame owner;
    // Attaching the system renames its owner to "Particle System".
    owner.SetExtension(MakeParticleSystem());
    auto& system = *static_cast<ParticleSystem*>(owner.extension());
    EXPECT_EQ(owner.frameName(), "Particle System");

    // While the exclusive phase is Started, Update builds nothing.
    SetExclusivePhase(ExclusivePhase::Started);
    system.Update(drawer, {}, 0, 1, 1);
    EXPECT_FALSE(system.built());
    SetExclusivePhase(ExclusivePhase::Off);

    // A bound material tints the particles by its diffuse colour (the pass left it on the device).
    owner.Binding().slot = 1;
    // Slot 1 with use 1 makes the binding active, so the draw picks up the material set on the
    // device below.
    owner.Binding().use = 1;
    gfx::Material material;
    material.diffuse = {0.5f, 1, 1, 1};
    device.SetMaterial(material);
    DrawTime time;
    time.frame = {1.0, 0.1};
    system.Update(drawer, time, 0, 1, 1);
    ASSERT_TRUE(system.built());
    ASSERT_NE(owner.mesh(), nullptr);
    EXPECT_EQ(owner.mesh()->meshName, "Settings");
    EXPECT_EQ(owner.mesh()->visible, 0);
    const int32_t live = system.liveCount();
    const auto draws = [&] {
        std::vector<gfx::NullDevice::Call> r;
        for (const auto& c : device.Calls())
            if (c.kind == gfx::NullDevice::Call::Kind::DrawUser) r.push_back(c);
        return r;
    };
    ASSERT_EQ(draws().size(), 1u);
    const gfx::NullDevice::Call call = draws()[0];
    // Each live particle is one quad, drawn as two triangles.
    EXPECT_EQ(call.count, uint32_t(live) * 2);
    ParticleVertex first;
    std::memcpy(&first, call.vertices.data(), sizeof first);
    // The bound material's diffuse tint shows in the vertex colour.
    EXPECT_EQ(first.specular, math::PackColor({0.5f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(first.diffuse, 0xFF000000u);
    // The device's state is as it was.
    EXPECT_EQ(device.GetMaterial(), material);
    EXPECT_EQ(device.GetRenderState(gfx::RenderState::EmissiveMaterialSource),
              uint32_t(gfx::MaterialSource::Material));

    // Drawn again in the same frame (a mirror, an effect row): nothing moves.
    size_t young = 0;
    while (!(system.particles()[young].alive() && system.particles()[young].age < 0.4f)) ++young;
    // The loop above finds a particle young enough to outlive the next step, so its age can be
    // followed.
    const float age = system.particles()[young].age;
    // The same frame time again: the second draw reuses the simulation and only adds a draw.
    system.Update(drawer, time, 1, 1, 1);
    EXPECT_EQ(system.particles()[young].age, age);
    EXPECT_EQ(draws().size(), 2u);
    time.frame = {1.1, 0.1};
    // A new frame time advances the ages by one step.
    system.Update(drawer, time, 0, 1, 1);
    EXPECT_NEAR(system.particles()[young].age, age + 0.01f, 1e-6f);
}

}  // namespace
}  // namespace orv::scene
