// render/scene_renderer.h
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "anim/animation_clock.h"
#include "platform/gfx/device.h"
#include "platform/prompter.h"
#include "render/device_painter.h"
#include "render/editor_overlays.h"
#include "render/motion_blur.h"
#include "scene/device_resources.h"
#include "scene/object_drawer.h"
#include "scene/scene.h"
#include "scene/scene_host.h"

namespace orv::project {
class Project;
}

namespace orv::render {

// Who the frame is drawn for: the editor shows its grid, selection box and symbols; the saver
// runtime and headless renders show none of them.
enum class RunMode : uint8_t { Editor, Saver };

// Draws scenes on one device: a scene's state for the frame (colours, fog, camera, lights), its
// objects in their render-order passes with the translucent frames last, the motion-blur quad,
// and the render targets that show a scene or a camera's view as a texture. It owns the device
// objects it draws with, so there is one per device. It is the scene host of its object drawer:
// scenes shown as objects are found among the project's scenes and drawn nested.
class SceneRenderer final : private scene::SceneHost {
public:
    SceneRenderer(gfx::Device& device, scene::DeviceResources& resources, platform::Prompter& prompter,
                  RunMode mode);
    ~SceneRenderer() override;
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Advances `scene`'s clock to `animationTime`; when its time moved since the last drawing,
    // evaluates its colour and fog parameters and follows its camera track (unless a camera is
    // pinned). Sets the frame's fog, lighting and ambient states, updates every camera and sets
    // the view and projection of the active one. Returns the frame's time for drawing.
    anim::FrameTime PrepareFrame(scene::Scene& scene, double animationTime);

    // Draws every object of `scene`: the main-pass overlays (grid, selection box, symbols) for a
    // normal view of a scene that is not hosted, the lights, the three render-order passes and
    // the translucent frames farthest first. `drawPass` is 0 for a normal view and 1 for a
    // mirror; a hosted scene (shown inside another) evaluates its objects' animation once per
    // animation time and draws at `hostTime` when given.
    void DrawObjects(scene::Scene& scene, const anim::FrameTime& frame, int32_t drawPass, bool hosted,
                     std::optional<double> hostTime = std::nullopt);

    // The quad that leaves a fading trail of the previous frames (or a plain clear when the
    // scene colour is nearly opaque).
    void DrawMotionBlurQuad(scene::Scene& scene);

    // Draws `scene` into its render target, making the target first when it is missing: its own
    // clear, frame state and objects; the device's target, viewport and transforms are restored.
    Status DrawSceneToTexture(scene::Scene& scene, double animationTime);

    // Brings the render targets up to date for frame `frameNumber`. A missing target is made and
    // drawn; a present one is drawn again every `interval` frames (0: only when made).
    // The scenes of `project` with render to texture on (before the frame's own scene begins):
    void UpdateSceneTargets(project::Project& project, double applicationTime, uint64_t frameNumber);
    // The outputs of `scene`'s cameras, once its frame is prepared (it must be the current scene,
    // whose cameras texture ids 2100.. show):
    void UpdateCameraOutputs(scene::Scene& scene, uint64_t frameNumber);
    // Releases every render target of `project`'s scenes (before a resize or reset); they are made
    // and drawn again the next time they are due.
    static void ReleaseRenderTargets(project::Project& project);

    // Device objects of the overlays and the motion-blur quad, made again after a reset.
    void RestoreDeviceObjects();
    void InvalidateDeviceObjects();

    // The project whose scenes links show, for the frames drawn until it is changed; null: none.
    void SetProject(project::Project* project) { project_ = project; }

    // While Caps Lock is on, the selection box outlines the picked frame.
    void SetCapsLock(bool on) { capsLock_ = on; }
    // The camera shown instead of the camera track's; none follows the track.
    void PinCamera(std::optional<int32_t> slot) { pinnedCamera_ = slot; }
    EditorDisplay& display() { return display_; }
    RunMode mode() const { return mode_; }
    gfx::Device& device() { return device_; }
    scene::ObjectDrawer& drawer() { return drawer_; }

private:
    // A scene whose objects are being drawn, outermost first.
    struct Drawing {
        scene::Scene* scene = nullptr;
        scene::DrawTime time;
        bool hosted = false;
    };
    class DrawingGuard;

    // SceneHost: scenes are excluded by identity (the link's own and those being drawn), so
    // unsaved scenes link and two scenes showing each other stop after one level.
    scene::Scene* FindScene(std::string_view name, const scene::SceneContext& from) override;
    bool DrawHosted(scene::Scene& scene, double sceneTime, const anim::FrameTime& frame) override;
    void DrawSettingsBox(scene::Frame& owner, const anim::FrameTime& frame) override;

    // Fog, lighting and ambient of `scene` on the device.
    void ApplySceneStates(const scene::Scene& scene);
    // The grid, the selection box and the ambient and fog the objects draw with.
    void ApplyMainPassStates(scene::Scene& scene);
    // What a camera's output shows: the scene's state and objects, no overlays.
    void DrawForCamera(scene::Scene& scene, scene::Camera& camera);
    void DrawCameraSymbols(const scene::Scene& scene);
    // Shows a render-target failure, once while it repeats.
    void Report(const std::string& text);

    gfx::Device& device_;
    scene::DeviceResources& resources_;
    platform::Prompter& prompter_;
    RunMode mode_;
    DevicePainter painter_;
    scene::ObjectDrawer drawer_;
    EditorDisplay display_;
    EditorGrid grid_;
    SelectionBox selectionBox_;
    MotionBlurQuad motionBlur_;
    std::optional<int32_t> pinnedCamera_;
    anim::FrameTime frame_;  // of the frame being drawn, for the camera outputs
    bool capsLock_ = false;
    bool overlays_ = true;   // off while a camera's output or a scene texture is drawn
    std::string lastReport_;
    project::Project* project_ = nullptr;
    std::vector<Drawing> drawing_;
};

}  // namespace orv::render
