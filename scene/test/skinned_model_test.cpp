// scene/test/skinned_model_test.cpp
#include "scene/skinned_model.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "persist/block_store.h"
#include "platform/file_io.h"
#include "platform/gfx/null_device.h"
#include "platform/little_endian.h"
#include "platform/prompter.h"
#include "scene/device_resources.h"
#include "scene/frame.h"
#include "scene/object_drawer.h"
#include "scene/record_bytes.h"
#include "scene/scene.h"
#include "scene/scene_file.h"
#include "scene/test/media_fixture.h"
#include "scene/test/recording_painter.h"

namespace orv::scene {
namespace {

// A bar from x = 0 to 4 along y 0..0.5, skinned to "Inner" (at the origin) and "Outer" (at x = 2).
// "Bind" keys both bones once; "Bend" (read later, so it wins) turns Outer 90 degrees about +z
// by tick 2400 and back by 4800. The weights of the outer end are 2 and are scaled to 1.
constexpr const char* kBar = R"(xof 0303txt 0032
Frame Body {
  Mesh Bar {
    6; 0;0;0;, 0;0.5;0;, 2;0;0;, 2;0.5;0;, 4;0;0;, 4;0.5;0;;
    4; 3;0,1,3;, 3;0,3,2;, 3;2,3,5;, 3;2,5,4;;
    MeshNormals { 1; 0;0;-1;; 4; 3;0,0,0;, 3;0,0,0;, 3;0,0,0;, 3;0,0,0;; }
    XSkinMeshHeader { 2; 4; 2; }
    SkinWeights { "Inner"; 4; 0,1,2,3; 1,1,1,1; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }
    SkinWeights { "Outer"; 4; 2,3,4,5; 1,1,2,2; 1,0,0,0,0,1,0,0,0,0,1,0,-2,0,0,1;; }
  }
  Frame Inner {
    FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }
    Frame Outer { FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,2,0,0,1;; } }
  }
}
AnimationSet Bind {
  Animation { {Inner} AnimationKey { 0; 1; 0;4;1,0,0,0;;; } }
  Animation { {Outer} AnimationKey { 0; 1; 0;4;1,0,0,0;;; } }
}
AnimationSet Bend {
  Animation { {Outer} AnimationKey { 0; 3; 0;4;1,0,0,0;;, 2400;4;0.70710678,0,0,-0.70710678;;, 4800;4;1,0,0,0;;; } }
}
)";

// Loads `text` as a model named "bar2bone.x"; a parse failure fails the test and yields an empty
// model.
xfile::Model Parse(std::string_view text) {
    auto model = xfile::LoadModel({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "bar2bone.x");
    EXPECT_TRUE(model.ok()) << model.error().message;
    return model.ok() ? std::move(*model) : xfile::Model{};
}

xfile::Model Bar() { return Parse(kBar); }

// The skinned position of vertex `v` of the first mesh at `seconds`, in the file's coordinates
// (the centring moved back).
Vec3 PoseAt(SkinnedModel& model, double seconds, uint32_t v) {
    model.SetTime(seconds);
    model.UpdateMatrices(0, Matrix::Identity());
    model.Skin();
    const SkinnedMeshContainer& c = model.data()->containers[0];
    Vec3 p;
    // Position is read from vertex `v`'s byte offset, stride times v plus the layout's position
    // offset.
    std::memcpy(&p, model.SkinnedVertices(0).data() + size_t(v) * c.mesh.Stride() + c.mesh.Layout().position, sizeof p);
    return p + model.data()->centre;
}

void ExpectNear(const Vec3& a, const Vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// The expected times imply 0.5 s is tick 2400 and 1 s tick 4800, where the bar is back straight.
// At 0.5 s Outer is turned 90 degrees about the joint at x 2. So vertex 4 at (4,0,0), 2 from the
// joint, goes to (2,2,0), and vertex 5 at (4,0.5,0) goes to (1.5,2,0). Vertex 2 sits on the joint
// and stays put. 1.5 s loops to 0.5 s. At 0.25 s the turn is 45 degrees: (2+√2, √2, 0).
TEST(SkinnedModel, TheOuterBoneTurnsTheBarAboutTheJointAndBack) {
    SkinnedModel model;
    ASSERT_TRUE(model.Load(Bar(), "bar2bone.x").ok());
    EXPECT_EQ(model.data()->lastTick, 4800u);
    struct Case { double seconds; uint32_t vertex; Vec3 expected; };
    const Case cases[] = {
        {0.0, 4, {4, 0, 0}},  {0.5, 4, {2, 2, 0}},    {1.0, 4, {4, 0, 0}},  {0.5, 5, {1.5f, 2, 0}},
        {0.5, 2, {2, 0, 0}},  {0.5, 1, {0, 0.5f, 0}}, {1.5, 4, {2, 2, 0}},  {0.25, 4, {2 + std::sqrt(2.0f), std::sqrt(2.0f), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.seconds << " s, vertex " << c.vertex);
        ExpectNear(PoseAt(model, c.seconds, c.vertex), c.expected);
    }
    // Normals turn with the bone: (0, 0, -1) stays.
    const SkinnedMeshContainer& c = model.data()->containers[0];
    Vec3 n;
    std::memcpy(&n, model.SkinnedVertices(0).data() + 4 * c.mesh.Stride() + c.mesh.Layout().normal, sizeof n);
    ExpectNear(n, {0, 0, -1});
}

TEST(SkinnedModel, WeightsOfEachVertexSumToOne) {
    SkinnedModel model;
    ASSERT_TRUE(model.Load(Bar(), "bar2bone.x").ok());
    const SkinnedMeshContainer& c = model.data()->containers[0];
    // influenceStart holds one offset per vertex plus an end, so vertex v's influences are
    // [start[v], start[v+1]).
    ASSERT_EQ(c.influenceStart.size(), c.mesh.VertexCount() + 1);
    for (uint32_t v = 0; v < c.mesh.VertexCount(); ++v) {
        float sum = 0;
        for (uint32_t i = c.influenceStart[v]; i < c.influenceStart[v + 1]; ++i) sum += c.influences[i].weight;
        // Vertices 2 and 3 have weight 1 from each bone and vertices 4 and 5 have 2 from Outer
        // alone, yet every sum must come out 1.
        EXPECT_NEAR(sum, 1.0f, 1e-6f) << "vertex " << v;
    }
}

TEST(SkinnedModel, DamagedSkinsStillPose) {
    struct Case {
        const char* what;
        void (*edit)(xfile::MeshObject&);
        uint32_t vertex;
        Vec3 atHalfSecond;
    };
    // Vertex 2 is on the joint, so dropping its Outer weight leaves it at (2,0,0). The duplicate
    // Outer with a 100-unit offset is ignored. A bone with no frame does not turn, leaving vertex
    // 4 at (4,0,0). Vertex 5 without its Outer entry stays where its unanimated Body frame puts
    // it.
    const Case cases[] = {
        {"a non-finite weight counts as 0",
         [](xfile::MeshObject& m) { m.skinWeights[1].weights[0] = std::numeric_limits<float>::quiet_NaN(); }, 2,
         {2, 0, 0}},
        {"a repeated bone keeps its first entry",
         [](xfile::MeshObject& m) {
             xfile::SkinWeights again = m.skinWeights[1];
             again.offset = math::Translation(100, 0, 0);
             m.skinWeights.push_back(again);
         },
         4, {2, 2, 0}},
        {"a bone naming no frame holds the bind pose", [](xfile::MeshObject& m) { m.skinWeights[1].boneName = "Nowhere"; },
         4, {4, 0, 0}},
        {"a vertex without weight follows its frame",
         [](xfile::MeshObject& m) {
             m.skinWeights[1].vertices.pop_back();
             m.skinWeights[1].weights.pop_back();
         },
         5, {4, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xfile::Model file = Bar();
        c.edit(file.frames[0].meshes[0]);
        SkinnedModel model;
        ASSERT_TRUE(model.Load(file, "bar2bone.x").ok());
        ExpectNear(PoseAt(model, 0.5, c.vertex), c.atHalfSecond);
    }
}

// One frame "F" keyed by `keys` (type, then tick and values per key).
xfile::Model Keyed(const xfile::Animation& animation) {
    xfile::Model model;
    xfile::Frame f;
    f.name = "F";
    f.matrix = math::Translation(0, 0, 7);
    model.frames.push_back(f);
    xfile::AnimationSet set;
    set.animations.push_back(animation);
    set.animations.back().frameName = "F";
    model.animationSets.push_back(set);
    return model;
}

// Matrix keys are given out of order. At tick 60 the key at 100 is used, and at 50 the key at 0.
// Tick 160 loops past the last key to 60, so key 100 again.
TEST(SkinnedModel, KeysAreFoundWherever) {
    xfile::Animation matrices;  // ticks 0 and 100, written out of order
    matrices.matrixKeys = {{100, math::Translation(1, 0, 0)}, {0, math::Translation(0, 0, 0)}};
    xfile::Animation single;
    single.positionKeys = {{300, {5, 6, 7}}};
    xfile::Animation allAtZero;
    allAtZero.scaleKeys = {{0, {2, 2, 2}}, {0, {3, 3, 3}}};
    xfile::Animation rotationOnly;
    rotationOnly.rotationKeys = {{0, {0, 0, 0, 1}}};
    struct Case { const char* what; const xfile::Animation& animation; double ticks; Matrix expected; };
    const Case cases[] = {
        {"matrix key 100 at tick 60", matrices, 60, math::Translation(1, 0, 0)},
        {"matrix key 0 at tick 50", matrices, 50, math::Translation(0, 0, 0)},
        {"matrix keys loop", matrices, 160, math::Translation(1, 0, 0)},
        {"a single key holds everywhere", single, 1234, math::Translation(5, 6, 7)},
        {"keys all at tick 0 take the first", allAtZero, 77, math::Scaling(2, 2, 2) * math::Translation(0, 0, 7)},
        {"without position keys the file's translation stays", rotationOnly, 10, math::Translation(0, 0, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkinnedModel model;
        ASSERT_TRUE(model.Load(Keyed(c.animation), "keys.x").ok());
        // Ticks are converted to seconds because SetTime takes seconds.
        model.SetTime(c.ticks / kSkinTicksPerSecond);
        const ModelFrame* f = model.frame(model.FindFrame("F"));
        ASSERT_NE(f, nullptr);
        // matRot is compared element by element; position keys replace the translation, while
        // scale keys keep the file's (0,0,7).
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(f->matRot.Elements()[i], c.expected.Elements()[i], 1e-5f) << i;
    }
}

// The quad spans x -1..1 and y 9..11, and its frame adds 40, so the centre is (0,50,0). The radius
// is the corner distance √(1²+1²) = √2.
TEST(SkinnedModel, TheModelIsCentredOnItsBoundingSphere) {
    // A quad around (0, 50, 0) in a frame moved up by 40: the centre is found through the frame.
    const char* text = R"(xof 0303txt 0032
Frame Up { FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,40,0,1;; }
  Mesh Q { 4; -1;9;0;, 1;9;0;, 1;11;0;, -1;11;0;; 1; 4;0,1,2,3;; } }
)";
    SkinnedModel model;
    ASSERT_TRUE(model.Load(Parse(text), "offcentre.x").ok());
    ExpectNear(model.data()->centre, {0, 50, 0});
    EXPECT_NEAR(model.data()->radius, std::sqrt(2.0f), 1e-5f);
    // The root is moved by -50 to centre the model, so after UpdateMatrices frame Up sits at 40 -
    // 50 = -10.
    ExpectNear(model.frame(0)->matRot.Translation(), {0, -50, 0});
    model.UpdateMatrices(0, Matrix::Identity());
    ExpectNear(model.frame(model.FindFrame("Up"))->matCombined.Translation(), {0, -10, 0});

    // Only vertices at the origin: centre 0, radius 1.
    SkinnedModel empty;
    ASSERT_TRUE(empty.Load(Parse("xof 0303txt 0032\nMesh Z { 3; 0;0;0;, 0;0;0;, 0;0;0;; 1; 3;0,1,2;; }"), "z.x").ok());
    ExpectNear(empty.data()->centre, {0, 0, 0});
    EXPECT_EQ(empty.data()->radius, 1.0f);
}

TEST(SkinnedModel, SkinsOncePerPoseAndDrawsAtTheWorldMatrix) {
    gfx::NullDevice device;
    SkinnedModel model;
    ASSERT_TRUE(model.Load(Bar(), "bar2bone.x").ok());
    model.SetTime(0.5);
    model.UpdateMatrices(0, Matrix::Identity());
    // The pose counter taken after the update, which drawing must mark as the pose its skinned
    // vertices were built from.
    const uint64_t pose = model.element()->pose;
    const Matrix world = math::Translation(0, 0, 9);
    EXPECT_EQ(model.Draw(device, {}, 0, world, true, true), 4u);
    EXPECT_EQ(model.element()->meshes[0].skinnedPose, pose);
    EXPECT_EQ(device.Calls().back().state.world, world);
    // The same pose again (a mirror pass) changes nothing.
    model.SetTime(0.5);
    model.UpdateMatrices(0, Matrix::Identity());
    EXPECT_EQ(model.element()->pose, pose);
    model.SetTime(0.25);
    model.UpdateMatrices(0, Matrix::Identity());
    EXPECT_GT(model.element()->pose, pose);
    // Drawing a frame draws it and what hangs below it.
    EXPECT_EQ(model.Draw(device, {}, model.FindFrame("Inner"), world, true, true), 0u);
    EXPECT_EQ(model.FindFrame("Nowhere"), -1);

    // The vertex buffer is dropped, and the next Draw rebuilds it and draws the same 4.
    model.InvalidateDeviceObjects();
    EXPECT_EQ(model.element()->meshes[0].vertexBuffer, nullptr);
    EXPECT_EQ(model.Draw(device, {}, 0, world, true, true), 4u);
}

TEST(SkinnedModel, AFileLoadsOnceForEveryInstance) {
    const auto folder = std::filesystem::temp_directory_path() / ("skinned_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = (folder / "bar2bone.x").string();
    ASSERT_TRUE(platform::WriteWholeFile(path, {reinterpret_cast<const uint8_t*>(kBar), std::strlen(kBar)}).ok());
    SkinnedModel a, b;
    ASSERT_TRUE(a.Load(path).ok());
    ASSERT_TRUE(b.Load(path).ok());
    // Two instances of one path share the loaded data, yet each keeps its own time and frame
    // matrices.
    EXPECT_EQ(a.data(), b.data());
    a.SetTime(0.5);
    a.UpdateMatrices(0, Matrix::Identity());
    b.UpdateMatrices(0, Matrix::Identity());
    EXPECT_NE(a.frame(a.FindFrame("Outer"))->matCombined, b.frame(b.FindFrame("Outer"))->matCombined);

    // A failed load leaves the instance not loaded.
    EXPECT_FALSE(a.Load("x").ok());
    EXPECT_FALSE(a.loaded());
    EXPECT_FALSE(a.Load((folder / "missing.x").string()).ok());
    std::filesystem::remove_all(folder);
}

// --- the kind ---

std::vector<uint8_t> Record(int32_t continuous, const std::string& path, const uint8_t head[8]) {
    persist::BlockStore store;
    std::vector<uint8_t> settings(260, 0);
    platform::StoreI32(&settings[0], continuous);
    std::memcpy(&settings[4], path.data(), path.size());
    store.Put(0, settings);
    std::vector<uint8_t> clock(40, 0);
    std::memcpy(clock.data(), head, 8);
    platform::StoreF32(&clock[8], 1.5f);
    platform::StoreF32(&clock[12], 7.25f);
    platform::StoreF32(&clock[16], 12.0f);
    platform::StoreI32(&clock[20], 3);
    platform::StoreI32(&clock[24], -1);
    platform::StoreF32(&clock[28], -123.0f);
    platform::StoreI32(&clock[32], 1);
    platform::StoreF32(&clock[36], 2.5f);
    store.Put(1, clock);
    anim::AnimatedValue speed(anim::ValueKind::Vector2), position(anim::ValueKind::Vector2);
    speed.SetKey(0, {2, 0, 0, 0});
    position.SetKey(3, {0.5f, 0, 0, 0});
    position.SetKey(9, {4, 0, 0, 0});
    store.Put(10, speed.Save());
    store.Put(11, position.Save());
    return store.Serialize();
}

TEST(SkinnedMeshObject, TheRecordRoundTripsByteForByte) {
    const uint8_t head[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> record = Record(0, "models\\bar2bone.x", head);
    auto object = CreateExtension(int32_t(ObjectKind::SkinnedMesh));
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->LoadSettings(record));
    auto& skinned = static_cast<SkinnedMeshObject&>(*object);
    EXPECT_EQ(skinned.settings().continuous, 0);
    EXPECT_EQ(skinned.settings().filePath, "models\\bar2bone.x");
    EXPECT_EQ(skinned.clock().mode, 3);
    EXPECT_EQ(skinned.clock().speedFactor, 2.5);
    // Re-saving yields the same bytes, including the 8 head bytes and the track blocks.
    EXPECT_EQ(object->SaveSettings(), record);

    SkinnedMeshObject fresh;
    SkinnedMeshObject copy;
    // A default object's record reloads to the same bytes and a looping forward clock at speed 1.
    ASSERT_TRUE(copy.LoadSettings(fresh.SaveSettings()));
    EXPECT_EQ(copy.SaveSettings(), fresh.SaveSettings());
    EXPECT_EQ(copy.clock().mode, int32_t(anim::PlayMode::Loop));
    EXPECT_EQ(copy.clock().direction, 1);
    EXPECT_EQ(copy.clock().stopAt, anim::AnimationClock::kScaledSpeed);
    EXPECT_EQ(copy.clock().speedFactor, 1.0);
    // Three bytes are not a block store, so the load fails.
    EXPECT_FALSE(copy.LoadSettings(std::vector<uint8_t>{1, 2, 3}));

    std::vector<std::string> names;
    std::vector<anim::AnimatedValue*> values;
    EXPECT_EQ(copy.ListTracks(names, values), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"Anima", "Key", "Speed Index"}));
}

// Draws the object at scene and animation time `t`.
void Step(SkinnedMeshObject& object, ObjectDrawer& drawer, double t) {
    DrawTime time;
    time.scene = float(t);
    time.frame.animationTime = t;
    object.Update(drawer, time, 0, 1, 0);
}

TEST(SkinnedMeshObject, PlaysAtTheKeyedSpeedOrTheKeyedPosition) {
    RecordingPainter painter;
    platform::ScriptedPrompter prompter;
    ObjectDrawer drawer(painter, prompter);
    auto scene = std::make_shared<SceneContext>();
    // At 10 keys per second, scene time t is key 10t.
    scene->keysPerSecond = 10;

    Frame continuous;
    continuous.SetSceneForTree(scene);
    continuous.SetExtension(MakeSkinnedMeshObject());
    auto& a = static_cast<SkinnedMeshObject&>(*continuous.extension());
    EXPECT_EQ(continuous.frameName(), "Skinned Mesh");
    anim::RecordMode = true;
    // In record mode the speed 2 is keyed. Four steps up to 0.3 s then run the clock 0.3 × 2 =
    // 0.6.
    a.SetSpeed(2);
    anim::RecordMode = false;
    for (double t : {0.0, 0.1, 0.2, 0.3}) Step(a, drawer, t);
    EXPECT_NEAR(a.clock().time, 0.6, 1e-6);
    EXPECT_TRUE(a.built());
    ASSERT_NE(continuous.mesh(), nullptr);
    EXPECT_EQ(continuous.mesh()->meshName, "Settings");
    EXPECT_EQ(continuous.mesh()->visible, 0);
    // A built skinned object gets a hidden "Settings" mesh and is not an occluder.
    EXPECT_FALSE(continuous.occluder());

    // Sequential: 0 s at key 0 and 2 s at key 20 show 1 s at scene time 1 s.
    Frame sequential;
    sequential.SetSceneForTree(scene);
    sequential.SetExtension(MakeSkinnedMeshObject());
    auto& b = static_cast<SkinnedMeshObject&>(*sequential.extension());
    b.SetContinuous(false);
    anim::RecordMode = true;
    // The key at 0 s holds position 0 and the key at 20 holds 2. At 1 s, key 10 is halfway, so the
    // clock shows 1.
    scene->time = 0;
    b.SetPosition(0);
    scene->time = 2;
    b.SetPosition(2);
    anim::RecordMode = false;
    Step(b, drawer, 1.0);
    EXPECT_NEAR(b.clock().time, 1.0, 1e-6);
    EXPECT_NEAR(b.keyTime(), 10.0, 1e-6);
}

TEST(SkinnedMeshObject, ASceneSavesItsModelForTheSaverAndLoadsItBack) {
    test::MediaFolder media;
    std::ofstream(media / "bar2bone.x") << kBar;
    platform::ScriptedPrompter prompter;
    DeviceResources resources(prompter);
    Scene scene(resources, prompter);
    scene.Reset();
    auto root = std::make_unique<Frame>();
    root->SetExtension(MakeSkinnedMeshObject());
    auto& object = static_cast<SkinnedMeshObject&>(*root->extension());
    object.SetFile("bar2bone.x");
    object.SetContinuous(false);
    ASSERT_TRUE(scene.PutObject(3, std::move(root)));

    const std::string first = (media / "first.x2").string(), second = (media / "second.x2").string();
    // Saving, loading and saving again must give identical files, so every setting of the object
    // survives the scene format.
    ASSERT_TRUE(SaveScene(scene, first).ok());
    Scene loaded(resources, prompter);
    loaded.Reset();
    ASSERT_TRUE(LoadScene(loaded, first).ok());
    ASSERT_NE(loaded.object(3), nullptr);
    ASSERT_NE(loaded.object(3)->extension(), nullptr);
    ASSERT_EQ(loaded.object(3)->extension()->kind(), ObjectKind::SkinnedMesh);
    const auto& back = static_cast<const SkinnedMeshObject&>(*loaded.object(3)->extension());
    EXPECT_EQ(back.settings().filePath, "bar2bone.x");
    EXPECT_EQ(back.settings().continuous, 0);
    ASSERT_TRUE(SaveScene(loaded, second).ok());
    EXPECT_EQ(platform::ReadWholeFile(first)->size(), platform::ReadWholeFile(second)->size());
    EXPECT_EQ(*platform::ReadWholeFile(first), *platform::ReadWholeFile(second));

    persist::BlockStore store, list;
    // The saved file's media paths block lists entry 2 as the model's full path in the media
    // folder, not the relative name the object stores.
    ASSERT_EQ(store.Unpack(*platform::ReadWholeFile(second)), persist::LoadError::None);
    ASSERT_EQ(list.Deserialize(*store.Get(kMediaPathsBlock)), persist::LoadError::None);
    ASSERT_TRUE(list.Get(2).has_value());
    EXPECT_EQ(LoadBlockString(*list.Get(2)), (media / "bar2bone.x").string());
}

}  // namespace
}  // namespace orv::scene
