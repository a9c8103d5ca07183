// render/frame_routine.cpp
#include "render/frame_routine.h"

#include "project/project.h"
#include "render/stats_text.h"
#include "scene/exclusive_phase.h"

namespace orv::render {

namespace {

// The depth test's value for W-buffering.
constexpr uint32_t kUseWBuffer = 2;
// The saver starts its project this long after its first frame, at this project time.
constexpr double kSaverStartDelay = 0.5;
constexpr double kSaverStartTime = 0.001;

}  // namespace

FrameRoutine::FrameRoutine(gfx::Device& device, scene::DeviceResources& resources, platform::Prompter& prompter,
                           RunMode mode)
    : device_(device), renderer_(device, resources, prompter, mode) {}

// Only AfterStartDelay keeps state: the first call stores now + 0.5 in tickStart_ and sets the
// project time to 0.001 without ticking, and later calls tick once now reaches that time. For
// example, a first frame at 10.0 s gives ticks from 10.5 s on. Never leaves the project's times to
// the caller.
void FrameRoutine::RunProjectTick(project::Project& project, double now) {
    switch (ticking) {
    case ProjectTicking::EveryFrame:
        project.ProjectTick(now, showsProject, music);
        break;
    case ProjectTicking::AfterStartDelay:
        if (!tickStart_) {
            tickStart_ = now + kSaverStartDelay;
            project.SetProjectTime(kSaverStartTime);
        } else if (now >= *tickStart_) {
            project.ProjectTick(now, showsProject, music);
        }
        break;
    case ProjectTicking::Never:
        break;
    }
}

void FrameRoutine::DrawFrame(project::Project& project, double now, const FrameStatistics& statistics,
                             gfx::TextFont* font) {
    // The count rises on every call, including frames that end at a failed BeginScene.
    ++frameNumber_;
    // Links find their scenes in this project while the frame is drawn.
    struct ProjectScope {
        SceneRenderer& renderer;
        ~ProjectScope() { renderer.SetProject(nullptr); }
    } projectScope{renderer_};
    renderer_.SetProject(&project);
    std::optional<Picker::DrawingPass> drawing;
    // The pass lives until the function returns, and PickAtCursor refuses picks while it exists.
    if (picker) drawing.emplace(*picker);
    if (device_.Caps().wBuffer) device_.SetRenderState(gfx::RenderState::ZEnable, kUseWBuffer);
    RunProjectTick(project, now);
    // The tick may have switched scenes: the frame belongs to the scene it left current.
    scene::Scene& scene = project.current();
    // For example, now = 4 s with a scene speed of 0.5 gives an animation time of 2 s.
    const double animationTime = now * scene.speed();
    renderer_.UpdateSceneTargets(project, now, frameNumber_);

    // The tick and the target updates above still run when the scene cannot begin.
    if (!device_.BeginScene()) return;
    const anim::FrameTime frame = renderer_.PrepareFrame(scene, animationTime);
    if (scene.motionBlur()) {
        // Only depth is cleared, so the last image stays in the target for the quad to fade.
        device_.Clear(gfx::ClearFlags::ZBuffer, 0, 1.0f);
        renderer_.DrawMotionBlurQuad(scene);
    } else {
        device_.Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, math::PackColor(scene.sceneColor()), 1.0f);
    }
    scene::ExclusivePhaseAfterClear();
    renderer_.UpdateCameraOutputs(scene, frameNumber_);
    renderer_.DrawObjects(scene, frame, 0, false);
    if (font && font->Ready()) DrawText(*font, statistics);
    device_.EndScene();
}

// The editor always shows its line with texture memory. A saver shows its frame-rate line only
// when asked and not in aquarium mode, and the overlay only outside the editor. The recording line
// shows in any mode while anim::RecordMode is set.
void FrameRoutine::DrawText(gfx::TextFont& font, const FrameStatistics& statistics) {
    if (renderer_.mode() == RunMode::Editor) {
        DrawEditorStats(font, statistics.framesPerSecond, device_.AvailableTextureMem());
    } else if (statistics.showFrameRate && !statistics.aquariumMode) {
        DrawSaverStats(font, statistics.framesPerSecond);
    }
    if (renderer_.mode() != RunMode::Editor && !statistics.overlay.empty()) DrawSaverOverlay(font, statistics.overlay);
    if (anim::RecordMode) DrawRecording(font);
}

}  // namespace orv::render
