// scene/test/scene_link_test.cpp
#include <gtest/gtest.h>

#include "persist/block_store.h"
#include "platform/prompter.h"
#include "scene/frame.h"
#include "scene/object_drawer.h"
#include "scene/scene.h"
#include "scene/scene_host.h"
#include "scene/scene_link.h"
#include "scene/test/recording_painter.h"

namespace orv::scene {
namespace {

// Offers its scenes by name (not the asking one) and records the nested draws.
class FakeHost : public SceneHost {
public:
    // Returns the first offered scene whose name matches and whose context is not the asker's, so
    // a scene never finds itself; any other name, or only the asker matching, gives nullptr.
    Scene* FindScene(std::string_view name, const SceneContext& from) override {
        for (Scene* s : scenes)
            if (s->name() == name && s->context().get() != &from) return s;
        return nullptr;
    }
    // Records the scene, the scene time it was asked to show and the frame's delta, then reports
    // success, so tests can count nested draws and read the time each one was given.
    bool DrawHosted(Scene& scene, double sceneTime, const anim::FrameTime& frame) override {
        draws.push_back({&scene, sceneTime, frame.delta});
        return true;
    }
    // One nested draw: which scene, at what scene time, with what frame delta.
    struct Draw {
        Scene* scene;
        double time;
        double delta;
    };
    std::vector<Scene*> scenes;
    std::vector<Draw> draws;
};

// Scene B loops over 0..100 with its clock at 2 and is the only scene offered. The owner frame, in
// context `here` at 6 keys per second, carries a continuous link to "B".
class SceneLinkTest : public ::testing::Test {
protected:
    // The drawer must know the host before any Update, because the link finds and draws B through
    // it.
    SceneLinkTest() {
        drawer.SetSceneHost(&host);
        b.SetName("B");
        b.clock().mode = int32_t(anim::PlayMode::Loop);
        b.clock().direction = 1;
        b.clock().end = 100;
        b.clock().time = 2;
        // B's context is its own, not `here`, so FakeHost::FindScene lets the owner find it.
        host.scenes = {&b};
        here->keysPerSecond = 6;
        owner.SetSceneForTree(here);
        owner.SetExtension(MakeSceneObjectLink());
        // Set after SetExtension, because link() casts whatever extension the owner holds.
        link().SetSceneName("B");
        link().SetContinuous(true);
    }
    // Valid only while the owner's extension is the one MakeSceneObjectLink made in the
    // constructor.
    SceneObjectLink& link() { return static_cast<SceneObjectLink&>(*owner.extension()); }
    // One frame at scene and animation time t.
    void Frame(double t) {
        // The owner's context time and the draw time move together, so key lookups and clock
        // advance both see t.
        here->time = t;
        DrawTime time;
        time.scene = float(t);
        time.frame.animationTime = t;
        owner.extension()->Update(drawer, time, 0, 1, 0);
    }
    // Only the low byte of `payload` is kept, in the first of four bytes; the online tests use 0
    // and 1.
    void Key(anim::AnimatedValue& value, int32_t key, int32_t payload) {
        const uint8_t bytes[4] = {uint8_t(payload), 0, 0, 0};
        value.SetKey(key, bytes);
    }

    RecordingPainter painter;
    platform::ScriptedPrompter prompter;
    DeviceResources resources{prompter};
    Scene b{resources, prompter};
    FakeHost host;
    ObjectDrawer drawer{painter, prompter};
    std::shared_ptr<SceneContext> here = std::make_shared<SceneContext>();
    scene::Frame owner;
};

// At t 0 the link finds B, draws it once and copies B's clock (end 100). At 0.25 s the copy runs 2
// + 0.25 = 2.25 with delta 0.25, while B stays at 2.
TEST_F(SceneLinkTest, DrawsTheSceneFromTheFrameThatFindsItOnACopyOfItsClock) {
    EXPECT_EQ(owner.frameName(), "Scene: not specified");
    Frame(0);
    ASSERT_EQ(host.draws.size(), 1u);
    EXPECT_EQ(host.draws[0].scene, &b);
    EXPECT_EQ(owner.frameName(), "Scene: B");
    EXPECT_TRUE(link().linked());
    // After linking, the copied clock is set to stop at kScaledSpeed.
    EXPECT_EQ(link().clock().stopAt, anim::AnimationClock::kScaledSpeed);
    EXPECT_EQ(link().clock().end, 100);
    // A linked frame gets a hidden "Settings" mesh with 10-unit bounds.
    ASSERT_NE(owner.mesh(), nullptr);
    EXPECT_EQ(owner.mesh()->meshName, "Settings");
    EXPECT_EQ(owner.mesh()->meshBounds.size, Vec3(10, 10, 10));
    EXPECT_EQ(owner.mesh()->visible, 0);

    // The clock plays on from the copy; B's own clock is left alone.
    Frame(0.25);
    EXPECT_NEAR(host.draws.back().time, 2.25, 1e-9);
    EXPECT_NEAR(host.draws.back().delta, 0.25, 1e-9);
    EXPECT_EQ(b.clock().time, 2);
    // A second drawing at the same animation time (a mirror) only draws.
    Frame(0.25);
    // The third draw happened, but the clock did not move again for the same animation time.
    EXPECT_EQ(host.draws.size(), 3u);
    EXPECT_NEAR(link().clock().time, 2.25, 1e-9);

    // Gone from the project: nothing is drawn, and nothing of it is kept.
    host.scenes.clear();
    // With B no longer offered, the link drops it and draws nothing.
    Frame(0.5);
    EXPECT_FALSE(link().linked());
    EXPECT_EQ(host.draws.size(), 3u);
}

TEST_F(SceneLinkTest, OnlineKeysSwitchTheDrawingAndSpeedKeysInterpolate) {
    // Online 0 at key 30 hides the scene from 5 s (6 keys per second).
    Key(link().onlineTrack(), 30, 0);
    Key(link().onlineTrack(), 42, 1);
    // Speed goes from 1 at key 0 to 2 at key 60. At 5 s, key 30 is halfway, so the test below
    // expects 1.5.
    link().speedTrack().SetKey(0, glm::vec4(1, 0, 0, 0));
    link().speedTrack().SetKey(60, glm::vec4(2, 0, 0, 0));
    const struct {
        double t;
        int32_t online;
    } cases[] = {{0, 1}, {4.9, 1}, {5.0, 0}, {6.9, 0}, {7.0, 1}};
    for (const auto& c : cases) {
        const size_t before = host.draws.size();
        Frame(c.t);
        EXPECT_EQ(link().online(), c.online) << c.t;
        // A draw is made only when online, so the draw count grows by the online value.
        EXPECT_EQ(host.draws.size(), before + size_t(c.online)) << c.t;
    }
    Frame(5.0);
    EXPECT_NEAR(link().clock().speedFactor, 1.5, 1e-6);
    EXPECT_NEAR(link().keyTime(), 30.0, 1e-6);
}

TEST_F(SceneLinkTest, RecordedKeysAndTheRecordRoundTrip) {
    // RecordMode is global. It is turned off again before any check, so later setters write no
    // keys. With here->time 1 the keys land at index 6.
    anim::RecordMode = true;
    here->time = 1;
    link().SetSpeed(2);
    link().SetPositionKey(4);
    link().SetOnline(0);
    link().SetOnlineKey();
    anim::RecordMode = false;
    EXPECT_EQ(link().clock().speedFactor, 2);
    EXPECT_EQ(link().online(), 0);
    std::vector<std::string> names;
    std::vector<anim::AnimatedValue*> values;
    // The returned count and the number of names differ here; the test pins both as they are.
    EXPECT_EQ(link().ListTracks(names, values), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"Anima", "Key", "Data", "Speed Index"}));

    // The record is a block store with a 56-byte settings block 0 and a 40-byte clock block 1.
    const std::vector<uint8_t> record = link().SaveSettings();
    persist::BlockStore store;
    ASSERT_EQ(store.Deserialize(record), persist::LoadError::None);
    EXPECT_EQ(store.Get(0)->size(), 56u);
    EXPECT_EQ(store.Get(1)->size(), 40u);
    SceneObjectLink copy;
    ASSERT_TRUE(copy.LoadSettings(record));
    EXPECT_EQ(copy.settings().sceneName, "B");
    EXPECT_EQ(copy.settings().continuous, 1);
    // Loading then saving gives the same bytes, so every stored field survives.
    EXPECT_EQ(copy.SaveSettings(), record);
    // The online 0 recorded at time 1 (key 6) reads back from the loaded track.
    ASSERT_TRUE(copy.onlineTrack().Evaluate(6));
    EXPECT_EQ(copy.onlineTrack().payload()[0], 0);

    // Block 0 of another size, or a clock block of another size, is refused.
    for (const auto& [id, size] : {std::pair{0, 55}, {0, 57}, {1, 39}}) {
        persist::BlockStore bad;
        ASSERT_EQ(bad.Deserialize(record), persist::LoadError::None);
        bad.Put(id, std::vector<uint8_t>(size_t(size), 'x'));
        EXPECT_FALSE(copy.LoadSettings(bad.Serialize())) << id << " " << size;
    }
    // The name ends at its last byte.
    persist::BlockStore longName;
    ASSERT_EQ(longName.Deserialize(record), persist::LoadError::None);
    // A settings block of 56 'n' bytes has no terminator. The name stops one byte before the end
    // of its field, so it reads as 51 characters.
    longName.Put(0, std::vector<uint8_t>(56, 'n'));
    ASSERT_TRUE(copy.LoadSettings(longName.Serialize()));
    EXPECT_EQ(copy.settings().sceneName, std::string(51, 'n'));
}

}  // namespace
}  // namespace orv::scene
