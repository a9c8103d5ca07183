// render/test/scene_link_render_test.cpp
// Scenes shown as objects, drawn by the frame routine on the null device from the generated
// project embed.p3: what each frame draws and when.
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "persist/media_lookup.h"
#include "platform/gfx/null_device.h"
#include "platform/prompter.h"
#include "project/project.h"
#include "render/frame_routine.h"
#include "render/test/box_frames.h"
#include "scene/device_resources.h"
#include "platform/mesh/shapes.h"
#include "scene/model_mesh.h"
#include "scene/scene_file.h"
#include "scene/scene_link.h"
#include "scene/texture_shader.h"

namespace orv::render {
namespace {

// Members are built in declaration order, and each later member takes earlier ones by reference:
// resources_ needs prompter_, project_ needs resources_ and prompter_, and routine_ needs device_,
// resources_ and prompter_.
class SceneLinkRenderTest : public ::testing::Test {
protected:
    // The null device is handed to the resources before the project loads, and the result is
    // discarded. Scene 0 is made active and the project clock loops, and the routine ticks the
    // project on every frame.
    void SetUp() override {
        (void)resources_.DeviceCreated(device_);
        ASSERT_TRUE(project_.LoadProject(std::string(ORV_MEDIA_DIR) + "/embed/embed.p3").ok());
        project_.SetActiveScene(0);
        project_.clock.Play(anim::PlayMode::Loop);
        routine_.ticking = ProjectTicking::EveryFrame;
    }
    // The media lookup is global, so it is reset here, and no test sees the media state a previous
    // test left behind.
    void TearDown() override { persist::Media() = {}; }

    // Draws the frame at running time `now`; returns the meshes it drew.
    size_t Frame(double now) {
        // Clearing first makes the count cover only this frame's calls. Only DrawIndexed calls are
        // counted, one per mesh drawn, and every other call kind is ignored.
        device_.ClearCalls();
        routine_.DrawFrame(project_, now);
        size_t n = 0;
        for (const auto& call : device_.Calls())
            if (call.kind == gfx::NullDevice::Call::Kind::DrawIndexed) ++n;
        return n;
    }
    // Returns the first object in the project scene with index `slot` whose extension kind is
    // SceneAsObject, cast to the link type. It throws when there is none, so a test fails instead
    // of using a bad reference.
    scene::SceneObjectLink& LinkOf(int slot) {
        scene::Scene& s = *project_.scene(slot);
        for (scene::Frame* object : s.Objects())
            if (object && object->extension() && object->extension()->kind() == scene::ObjectKind::SceneAsObject)
                return static_cast<scene::SceneObjectLink&>(*object->extension());
        throw std::runtime_error("no link");
    }

    gfx::NullDevice device_{320, 240};
    platform::ScriptedPrompter prompter_;
    scene::DeviceResources resources_{prompter_};
    project::Project project_{resources_, prompter_};
    FrameRoutine routine_{device_, resources_, prompter_, RunMode::Saver};
};

// The first frame draws B's single cube. Frames then run in 0.1 s steps up to 6.0 s: one mesh on
// each frame before the online key near 5 s, none after it, and a speed factor of about 1.5 on the
// frame at 5 s.
TEST_F(SceneLinkRenderTest, AShowsBsCubeFromTheFirstFrameUntilItsOnlineKeyAndRunsAtTheKeyedSpeed) {
    EXPECT_EQ(Frame(0.0), 1u);
    ASSERT_EQ(project_.current().name(), "a.x2");
    scene::SceneObjectLink& link = LinkOf(0);
    EXPECT_TRUE(link.linked());
    size_t shown = 0;
    double before = link.clock().time, at = 0;
    for (int i = 1; i <= 60; ++i) {
        at = 0.1 * i;
        // 0.1 * 50 need not be exactly 5.0, so the window from 4.95 to 5.05 picks out exactly the
        // frame for i = 50. Its link time is recorded before that frame draws.
        if (at > 4.95 && at < 5.05) before = link.clock().time;
        shown = Frame(at);
        if (at < 4.95) EXPECT_EQ(shown, 1u) << at;
        if (at > 5.05) EXPECT_EQ(shown, 0u) << at;
        if (at > 4.95 && at < 5.05) EXPECT_NEAR(link.clock().speedFactor, 1.5, 0.02);
    }
    // Offline the clock stands.
    EXPECT_EQ(link.clock().time, before);
    EXPECT_EQ(link.online(), 0);
}

// Scenes c.x2 (index 2) and d.x2 (index 3) show each other. Ticking is off, so only the drawing is
// tested. Two meshes on every frame means each cube is drawn once and the nesting does not
// recurse. Only C's link reports linked, and nothing is logged.
TEST_F(SceneLinkRenderTest, ScenesShowingEachOtherStopAfterOneLevel) {
    project_.SetActiveScene(2);
    routine_.ticking = ProjectTicking::Never;
    ASSERT_EQ(project_.current().name(), "c.x2");
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Frame(0.02 * i), 2u) << i;  // C's cube and D's, once each
    EXPECT_TRUE(LinkOf(2).linked());
    EXPECT_FALSE(LinkOf(3).linked());
    EXPECT_TRUE(prompter_.Log().empty());
}

// Deleting scene 1, the one A's link shows, leaves the link unlinked, and the next frame draws no
// mesh at all.
TEST_F(SceneLinkRenderTest, DeletingTheShownSceneLeavesNothingDrawn) {
    EXPECT_EQ(Frame(0.0), 1u);
    project_.DeleteScene(1);
    EXPECT_EQ(Frame(0.1), 0u);
    EXPECT_FALSE(LinkOf(0).linked());
}

// The matrix of a spinner placed in A after its link, after half a second of frames, with the
// link showing B at speed 2 or with the link emptied.
scene::Matrix SpinnerAfterFrames(bool linked) {
    // Each call builds its own device, resources and project, so the linked run and the unlinked
    // run share only the global media lookup, which is reset before returning.
    gfx::NullDevice device{320, 240};
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources{prompter};
    (void)resources.DeviceCreated(device);
    project::Project project{resources, prompter};
    EXPECT_TRUE(project.LoadProject(std::string(ORV_MEDIA_DIR) + "/embed/embed.p3").ok());
    project.SetActiveScene(0);
    project.clock.Play(anim::PlayMode::Loop);
    scene::Scene& a = *project.scene(0);
    a.clock().Play(anim::PlayMode::Loop);
    auto spinner = test::BoxFrame({3, 0, 0});
    spinner->SetObjectSpin(0, 2, 0);
    a.PutObject(10, std::move(spinner));
    // Every link in A loses its speed keys, so the constant speed 2 applies. When `linked` is
    // false, the link's scene name is also emptied.
    for (scene::Frame* object : a.Objects()) {
        if (!object || !object->extension() || object->extension()->kind() != scene::ObjectKind::SceneAsObject) continue;
        auto& link = static_cast<scene::SceneObjectLink&>(*object->extension());
        link.speedTrack().ClearAllKeys();
        link.SetSpeed(2);
        if (!linked) link.SetSceneName("");
    }
    FrameRoutine routine{device, resources, prompter, RunMode::Saver};
    routine.ticking = ProjectTicking::Never;
    // Six frames from 0 to 0.5 s with project ticking off, so A's own looping clock drives the
    // spinner.
    for (int i = 0; i <= 5; ++i) routine.DrawFrame(project, 0.1 * i);
    persist::Media() = {};
    return a.object(10)->combined();
}

// A matrix other than the identity shows that the spinner moved. Equal elements within 1e-5 show
// that the link's doubled speed leaves the host's spin rate unchanged.
TEST(SceneLinkSpinTest, AHostSpinnerKeepsItsRateWhileTheLinkPlaysFaster) {
    const scene::Matrix linked = SpinnerAfterFrames(true), alone = SpinnerAfterFrames(false);
    EXPECT_FALSE(linked == scene::Matrix::Identity());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(linked.m[r][c], alone.m[r][c], 1e-5f) << r << c;
}

// A half-transparent material with alpha blending and no depth writes is bound to a unit box in
// slot 10 of A, after the link. Of the two meshes drawn, exactly one must be drawn with
// AlphaBlendEnable set.
TEST_F(SceneLinkRenderTest, ATranslucentHostObjectAfterTheLinkStillBlends) {
    scene::Scene& a = *project_.scene(0);
    scene::Material* glass = a.materials().CreateMaterial();
    auto* pass = static_cast<scene::TextureShader*>(glass->AddPass(int32_t(scene::PassKind::Texture)));
    pass->alphaBlend = 1;
    pass->zWrite = 0;
    pass->colors.use = 1;
    pass->colors.diffuse = {1, 1, 1, 0.5f};
    // The material's slot is found by comparing pointers, starting at 1.
    int32_t slot = 1;
    while (a.materials().at(slot) != glass) ++slot;
    auto pane = std::make_unique<scene::Frame>();
    auto mesh = std::make_unique<scene::ModelMesh>("Pane", resources_);
    ASSERT_TRUE(mesh->LoadFromShape(*mesh::CreateBox(1, 1, 1)).ok());
    mesh->RestoreDeviceObjects();
    pane->SetMesh(std::move(mesh));
    pane->ComputeBounds();
    pane->Binding().slot = slot;
    pane->Binding().use = 1;
    a.PutObject(10, std::move(pane));
    EXPECT_EQ(Frame(0.0), 2u);  // B's cube, then the pane
    const auto& calls = device_.Calls();
    size_t blended = 0;
    for (const auto& call : calls)
        if (call.kind == gfx::NullDevice::Call::Kind::DrawIndexed &&
            call.state.renderStates[size_t(gfx::RenderState::AlphaBlendEnable)] != 0)
            ++blended;
    EXPECT_EQ(blended, 1u);
}

// Draws one editor frame of the generated `file` (a project, or a scene) with object boxes on and
// off; the wireframe meshes drawn in each.
std::pair<size_t, size_t> EditorWireframes(const std::string& file) {
    gfx::NullDevice device{320, 240};
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources{prompter};
    (void)resources.DeviceCreated(device);
    project::Project project{resources, prompter};
    const std::string path = std::string(ORV_MEDIA_DIR) + "/" + file;
    // A .p3 file loads as a project with its scene 0 active. Any other file loads as a scene into
    // the project's current scene.
    if (file.ends_with(".p3")) {
        EXPECT_TRUE(project.LoadProject(path).ok());
        project.SetActiveScene(0);
    } else {
        EXPECT_TRUE(scene::LoadScene(project.current(), path).ok());
    }
    FrameRoutine routine{device, resources, prompter, RunMode::Editor};
    routine.ticking = ProjectTicking::Never;
    const auto wireframes = [&](bool on) {
        // The masks 7 and 6 differ only in the lowest bit, so `on` toggles just that bit of
        // boxMask.
        routine.renderer().display().boxMask = on ? 7 : 6;
        device.ClearCalls();
        routine.DrawFrame(project, 0.0);
        size_t n = 0;
        for (const auto& call : device.Calls())
            if (call.kind == gfx::NullDevice::Call::Kind::DrawIndexed &&
                call.state.renderStates[size_t(gfx::RenderState::FillMode)] == uint32_t(gfx::Fill::Wireframe))
                ++n;
        // The fill mode left on the device after the frame must not be wireframe, so the outlines
        // do not leak into later drawing.
        EXPECT_NE(device.GetRenderState(gfx::RenderState::FillMode), uint32_t(gfx::Fill::Wireframe));
        return n;
    };
    // Elements of a braced list are evaluated left to right, so the frame with boxes on is always
    // drawn first.
    const std::pair<size_t, size_t> counts{wireframes(true), wireframes(false)};
    persist::Media() = {};
    return counts;
}

// Each file must give one wireframe mesh with object boxes on and none with them off.
TEST(SettingsBoxEditorTest, TheEditorOutlinesInvisibleSettingsBoxesOnlyWithObjectBoxesOn) {
    // embed.p3's first scene holds one link; effects.x2 one particle system (and a lens flare,
    // whose box is never outlined).
    for (const char* file : {"embed/embed.p3", "effects.x2"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(EditorWireframes(file), std::make_pair(size_t(1), size_t(0)));
    }
}

}  // namespace
}  // namespace orv::render
