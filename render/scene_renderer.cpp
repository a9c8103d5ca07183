// render/scene_renderer.cpp
#include "render/scene_renderer.h"

#include <bit>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "project/project.h"
#include "scene/light.h"
#include "scene/texture_shader.h"

namespace orv::render {

namespace {

// The device takes float render states as 32-bit words, so the float's bit pattern is passed
// unchanged rather than its value converted: 1.0f goes in as 0x3F800000, not 1.
uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// Lengths are compared first so std::equal never reads past the end of `b`; each char goes to
// tolower as unsigned char because a negative char value is undefined there. "Scene1" matches
// "SCENE1", "Scene" does not match "Scenes".
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Marks a scene as being drawn for the guard's lifetime.
class SceneRenderer::DrawingGuard {
public:
    // Guards nest as locals, so drawing_ works as a stack: back() is always the innermost scene
    // being drawn, which DrawHosted and DrawSettingsBox read and FindScene skips.
    DrawingGuard(std::vector<Drawing>& drawing, scene::Scene& scene, const scene::DrawTime& time, bool hosted = false)
        : drawing_(drawing) {
        drawing_.push_back({&scene, time, hosted});
    }
    // Copying is disabled so each push is matched by exactly one pop when the guard's scope ends,
    // including an early return.
    ~DrawingGuard() { drawing_.pop_back(); }
    DrawingGuard(const DrawingGuard&) = delete;
    DrawingGuard& operator=(const DrawingGuard&) = delete;

private:
    std::vector<Drawing>& drawing_;
};

// painter_ is declared before drawer_ and so built first; drawer_ is handed painter_, so swapping
// the two declarations would hand it an unbuilt painter.
SceneRenderer::SceneRenderer(gfx::Device& device, scene::DeviceResources& resources, platform::Prompter& prompter,
                             RunMode mode)
    : device_(device), resources_(resources), prompter_(prompter), mode_(mode), painter_(device),
      drawer_(painter_, prompter) {
    painter_.SetResources(&resources);
    drawer_.SetSceneHost(this);
    // Paired with InvalidateDeviceObjects in the destructor, so the overlays live exactly as long
    // as the renderer unless a reset releases and remakes them.
    RestoreDeviceObjects();
}

SceneRenderer::~SceneRenderer() { InvalidateDeviceObjects(); }

void SceneRenderer::RestoreDeviceObjects() {
    // An overlay that cannot be made is left out of the picture; the frame draws without it.
    (void)motionBlur_.Create(device_);
    // The grid and the selection box exist only in the editor, which is the only mode that draws
    // them.
    if (mode_ == RunMode::Editor) {
        (void)grid_.Create(device_, display_);
        (void)selectionBox_.Create(device_);
    }
}

void SceneRenderer::InvalidateDeviceObjects() {
    motionBlur_.Release();
    grid_.Release();
    selectionBox_.Release();
}

void SceneRenderer::ApplySceneStates(const scene::Scene& scene) {
    using gfx::RenderState;
    device_.SetRenderState(RenderState::FogEnable, scene.applyFog() ? 1 : 0);
    device_.SetRenderState(RenderState::FogColor, math::PackColor(scene.fogColor()));
    // The range draws ordered however it was set: the begin no farther than the end nor below 0.
    const float begin = std::max(0.0f, std::min(scene.fogBegin(), scene.fogEnd()));
    device_.SetRenderState(RenderState::FogStart, FloatBits(begin));
    // Worked numbers: fogBegin 50 and fogEnd 20 give start 20 and end 20; fogBegin -5 and fogEnd
    // 100 give start 0 and end 100.
    device_.SetRenderState(RenderState::FogEnd, FloatBits(std::max(begin, scene.fogEnd())));
    // Fog runs in linear table mode between start and end, with vertex fog off so both do not
    // apply; linear fog does not use the density.
    device_.SetRenderState(RenderState::FogDensity, FloatBits(0.0f));
    device_.SetRenderState(RenderState::FogVertexMode, uint32_t(gfx::FogMode::None));
    device_.SetRenderState(RenderState::FogTableMode, uint32_t(gfx::FogMode::Linear));
    device_.SetRenderState(RenderState::RangeFogEnable, 0);
    device_.SetRenderState(RenderState::Lighting, 1);
    device_.SetRenderState(RenderState::Ambient, math::PackColor(scene.ambientLight()));
    device_.SetRenderState(RenderState::DitherEnable, 1);
}

anim::FrameTime SceneRenderer::PrepareFrame(scene::Scene& scene, double animationTime) {
    // Advance returns the step since the last call; frame_ keeps it for DrawForCamera, which draws
    // camera outputs without preparing a frame of its own.
    const double delta = scene.clock().Advance(animationTime);
    frame_ = {animationTime, delta};
    const double t = std::max(0.0, scene.clock().time);
    // Parameters are evaluated only when the clamped time differs from the one DrawObjects
    // recorded last, so a paused clock skips the work.
    if (t != scene.lastDrawnTime()) {
        scene.EvaluateParameters(t);
        // The camera switches before the cameras are placed, so the frame shows the camera the
        // track names at its own time rather than one frame late.
        if (!pinnedCamera_) scene.FollowCameraTrack(t);
    }
    // A pin is applied every frame but only while its slot holds a camera; an empty slot leaves
    // the active camera as it is.
    if (pinnedCamera_ && scene.camera(*pinnedCamera_) && scene.activeCamera() != *pinnedCamera_)
        scene.SetActiveCamera(*pinnedCamera_);
    ApplySceneStates(scene);
    // Cameras are updated after the active one is chosen and before PublishContext, whose context
    // DrawObjects passes to the drawer.
    for (scene::Camera* camera : scene.Cameras())
        if (camera) camera->Update(float(t), frame_);
    scene.PublishContext();
    // With no active camera the device keeps whatever view and projection it had.
    if (scene::Camera* active = scene.camera(scene.activeCamera())) {
        device_.SetTransform(gfx::TransformType::View, active->view());
        device_.SetTransform(gfx::TransformType::Projection, active->projection());
    }
    return frame_;
}

void SceneRenderer::DrawCameraSymbols(const scene::Scene& scene) {
    const scene::SymbolMeshes& symbols = resources_.symbols();
    if (!symbols.ready()) return;
    const gfx::Matrix world = device_.GetTransform(gfx::TransformType::World);
    const auto cameras = scene.Cameras();
    for (size_t i = 0; i < cameras.size(); ++i) {
        // The active camera is skipped because the view is looked at through it.
        if (cameras[i] && int32_t(i) != scene.activeCamera()) cameras[i]->DrawSymbol(device_, symbols);
    }
    // The world transform is put back so the objects that follow draw with the world they were
    // given.
    device_.SetTransform(gfx::TransformType::World, world);
}

void SceneRenderer::ApplyMainPassStates(scene::Scene& scene) {
    using gfx::RenderState;
    // White ambient and no fog while the grid and the box draw, so the scene's lighting and fog do
    // not tint them; the scene's values return at the end.
    device_.SetRenderState(RenderState::Ambient, 0xFFFFFFFF);
    device_.SetRenderState(RenderState::FogEnable, 0);
    if (mode_ == RunMode::Editor) {
        const std::optional<scene::Matrix>& camera = scene.context()->activeCamera;
        scene::ResetDeviceStates(device_, 0, false);
        if (display_.useGrid) grid_.Draw(device_, display_, camera ? std::optional(camera->Translation()) : std::nullopt);
        scene::ResetDeviceStates(device_, 0, false);
        if (display_.Shows(DisplayFlag::SelectionBox)) {
            scene::Frame* target = nullptr;
            if (scene.selectionKind() == int32_t(scene::SelectionKind::Object)) target = scene.object(scene.selectedIndex());
            // With Caps Lock on, a picked frame overrides the selected object as the box's target.
            if (capsLock_ && scene.pickedFrame()) target = scene.pickedFrame();
            if (target) selectionBox_.Draw(device_, *target);
        }
    }
    device_.SetRenderState(RenderState::Ambient, math::PackColor(scene.ambientLight()));
    device_.SetRenderState(RenderState::FogEnable, scene.applyFog() ? 1 : 0);
}

void SceneRenderer::DrawObjects(scene::Scene& scene, const anim::FrameTime& frame, int32_t drawPass, bool hosted,
                                std::optional<double> hostTime) {
    // Device objects are made lazily on a scene's first drawing.
    if (!scene.deviceObjectsReady()) scene.CreateDeviceObjects();
    const double captured = frame.animationTime;
    // A hosted scene draws at the host's time when one is given; otherwise at its own clock,
    // clamped to 0.
    const double objectTime = hosted && hostTime ? *hostTime : std::max(0.0, scene.clock().time);
    const scene::DrawTime time{float(objectTime), frame};
    // The guard keeps this scene on drawing_ until the function returns, so links inside it cannot
    // find it again.
    const DrawingGuard drawing(drawing_, scene, time, hosted);
    const gfx::Matrix world = device_.GetTransform(gfx::TransformType::World);
    const bool editorOverlays = mode_ == RunMode::Editor && overlays_;
    if (editorOverlays && display_.Shows(DisplayFlag::CameraSymbols)) DrawCameraSymbols(scene);

    // Each object's animation is evaluated once per animation time, however often it is drawn.
    const bool animate = !hosted || captured != scene.lastAnimatedTime();
    const auto objects = scene.Objects();
    for (scene::Frame* root : objects)
        if (root) root->UpdateCombinedMatrices(time, world, animate);
    scene.SetLastAnimatedTime(captured);

    // Main-pass states and overlays only in a normal view that is not hosted; a mirror or nested
    // scene must not redraw the grid.
    if (drawPass == 0 && !hosted) ApplyMainPassStates(scene);
    device_.SetTransform(gfx::TransformType::World, world);
    const bool lightSymbols = editorOverlays && drawPass == 0 && display_.Shows(DisplayFlag::LightSymbols);
    // Light symbols appear only in the editor's main pass; otherwise no symbol meshes are passed.
    scene::ApplyLights(device_, scene.Lights(), time, lightSymbols ? &resources_.symbols() : nullptr);
    device_.SetTransform(gfx::TransformType::World, world);

    scene::TextureListStages stages(resources_.textures(), frame);
    MaterialScene materials;
    materials.materials = &scene.materials();
    materials.textures = &stages;
    materials.keysPerSecond = scene.keysPerSecond();
    materials.drawPass = drawPass;
    materials.fogEnabled = scene.applyFog();
    painter_.SetMaterialScene(materials);
    // The matrices are combined above; the passes only draw.
    const scene::Scene* outerScene = painter_.SetVisibilityScene(&scene);
    drawer_.DrawObjects(objects, *scene.context(), time, drawPass, false, world);
    painter_.SetVisibilityScene(outerScene);
    // PrepareFrame compares this time to decide whether parameters need evaluating.
    scene.SetLastDrawnTime(std::max(0.0, scene.clock().time));
}

scene::Scene* SceneRenderer::FindScene(std::string_view name, const scene::SceneContext& from) {
    // Without a project, links show nothing.
    if (!project_) return nullptr;
    for (int slot = 0; slot < project::kSceneSlots; ++slot) {
        scene::Scene* s = project_->scene(slot);
        // The linking scene is skipped by its context's identity rather than by name; slots are
        // scanned in order and the first match wins.
        if (!s || s->context().get() == &from || !SameNameIgnoringCase(s->name(), name)) continue;
        // If A shows B and B shows A, drawing A then B puts both on drawing_, so B's link to A
        // finds nothing and the nesting stops.
        if (std::any_of(drawing_.begin(), drawing_.end(), [&](const Drawing& d) { return d.scene == s; })) continue;
        return s;
    }
    return nullptr;
}

bool SceneRenderer::DrawHosted(scene::Scene& scene, double sceneTime, const anim::FrameTime& frame) {
    if (drawing_.empty()) return false;
    // Copied by value: DrawObjects pushes onto drawing_, which may reallocate and leave a
    // reference to back() dangling.
    const Drawing host = drawing_.back();
    const MaterialScene materials = painter_.materialScene();
    const gfx::Matrix world = device_.GetTransform(gfx::TransformType::World);
    // The drawer's current pass is kept, so a scene hosted inside a mirror pass draws as a mirror.
    DrawObjects(scene, frame, drawer_.drawPass(), true, sceneTime);
    // The host goes on with its own lights and materials.
    scene::ApplyLights(device_, host.scene->Lights(), host.time, nullptr);
    painter_.SetMaterialScene(materials);
    device_.SetTransform(gfx::TransformType::World, world);
    return true;
}

void SceneRenderer::DrawSettingsBox(scene::Frame& owner, const anim::FrameTime& frame) {
    scene::Mesh* mesh = owner.mesh();
    // Only in the editor's main pass of a scene that is not hosted, with overlays and the
    // selection box on.
    if (!mesh || mode_ != RunMode::Editor || !overlays_ || drawing_.empty() || drawing_.back().hosted ||
        drawer_.drawPass() != 0 || !display_.Shows(DisplayFlag::SelectionBox))
        return;
    using gfx::RenderState;
    const uint32_t fill = device_.GetRenderState(RenderState::FillMode);
    const uint32_t cull = device_.GetRenderState(RenderState::CullMode);
    device_.SetRenderState(RenderState::FillMode, uint32_t(gfx::Fill::Wireframe));
    device_.SetRenderState(RenderState::CullMode, uint32_t(gfx::Cull::None));
    device_.SetTexture(0, nullptr);
    device_.SetTransform(gfx::TransformType::World, owner.combined());
    // The box is invisible to the passes; here it shows.
    const int32_t visible = std::exchange(mesh->visible, 1);
    mesh->Render(device_, frame, true, false);
    mesh->visible = visible;
    device_.SetRenderState(RenderState::FillMode, fill);
    device_.SetRenderState(RenderState::CullMode, cull);
}

void SceneRenderer::DrawMotionBlurQuad(scene::Scene& scene) {
    const scene::Camera* camera = scene.camera(scene.activeCamera());
    std::optional<BlurCamera> eye;
    // The quad is placed with the camera's whole world matrix, its position included, so it
    // stays in front of a camera that is away from the origin.
    if (camera) eye = BlurCamera{camera->local(), camera->nearPlane()};
    motionBlur_.Draw(device_, scene.sceneColor(), eye);
}

Status SceneRenderer::DrawSceneToTexture(scene::Scene& scene, double animationTime) {
    // Render to texture off is not an error: nothing is drawn.
    if (!scene.renderToTexture()) return {};
    if (!scene.targetTexture()) {
        if (Status made = scene.RebuildRenderTarget(); !made.ok()) return made;
        // A rebuild that succeeds yet leaves no texture also draws nothing.
        if (!scene.targetTexture()) return {};
    }
    auto surface = scene.targetTexture()->GetSurfaceLevel(0);
    if (!surface) return Error{"the scene's render target has no surface"};
    // Restores the device's target, viewport and transforms when the function returns, on every
    // path after this point.
    const gfx::SavedTarget saved(device_);
    if (Status set = device_.SetRenderTarget(surface, scene.targetDepth()); !set.ok()) return set;
    device_.Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer, math::PackColor(scene.sceneColor()), 1.0f);
    device_.SetTransform(gfx::TransformType::World, gfx::Matrix::Identity());
    // PrepareFrame overwrites frame_, which the current scene's camera outputs still need, so the
    // outer frame is saved and put back.
    const anim::FrameTime outer = frame_;
    const bool overlays = std::exchange(overlays_, false);
    const anim::FrameTime frame = PrepareFrame(scene, animationTime);
    // The objects are drawn even if BeginScene fails; EndScene is called only to match a
    // successful begin.
    const bool began = device_.BeginScene();
    DrawObjects(scene, frame, 0, false);
    if (began) device_.EndScene();
    overlays_ = overlays;
    frame_ = outer;
    return {};
}

void SceneRenderer::DrawForCamera(scene::Scene& scene, scene::Camera&) {
    // The camera and the target are set by the camera; the scene's state is this frame's.
    const bool overlays = std::exchange(overlays_, false);
    ApplySceneStates(scene);
    const gfx::Matrix world = device_.GetTransform(gfx::TransformType::World);
    // No PrepareFrame here: the scene's clock and frame_ from the current frame are used as they
    // stand.
    const scene::DrawTime time{float(std::max(0.0, scene.clock().time)), frame_};
    const DrawingGuard drawing(drawing_, scene, time);
    scene::ApplyLights(device_, scene.Lights(), time, nullptr);
    device_.SetTransform(gfx::TransformType::World, world);
    scene::TextureListStages stages(resources_.textures(), frame_);
    MaterialScene materials;
    materials.materials = &scene.materials();
    materials.textures = &stages;
    materials.keysPerSecond = scene.keysPerSecond();
    materials.fogEnabled = scene.applyFog();
    painter_.SetMaterialScene(materials);
    const scene::Scene* outerScene = painter_.SetVisibilityScene(&scene);
    drawer_.DrawObjects(scene.Objects(), *scene.context(), time, 0, false, world);
    painter_.SetVisibilityScene(outerScene);
    overlays_ = overlays;
}

void SceneRenderer::UpdateSceneTargets(project::Project& project, double applicationTime, uint64_t frameNumber) {
    for (int slot = 0; slot < project::kSceneSlots; ++slot) {
        scene::Scene* s = project.scene(slot);
        if (!s || !s->renderToTexture()) continue;
        const int32_t interval = s->renderInterval();
        // With interval 3 a present target is redrawn on frames 0, 3, 6…; the interval > 0 test
        // keeps 0 or a negative value out of the modulo.
        const bool due = !s->targetTexture() || (interval > 0 && frameNumber % uint64_t(interval) == 0);
        if (!due) continue;
        // Each scene runs at the application time scaled by its own speed.
        if (Status drawn = DrawSceneToTexture(*s, applicationTime * s->speed()); !drawn.ok())
            Report(s->name() + ": cannot draw the scene into a texture: " + drawn.error().message);
    }
}

void SceneRenderer::UpdateCameraOutputs(scene::Scene& current, uint64_t frameNumber) {
    current.ConnectCameraOutputs();
    // The callback captures this renderer; the scene calls it when a camera renders its output.
    current.SetCameraDrawer([this](scene::Scene& s, scene::Camera& c) { DrawForCamera(s, c); });
    for (scene::Camera* camera : current.Cameras()) {
        if (!camera || !camera->renderToTexture()) continue;
        Status status;
        // A missing output is created; one that exists is rendered again only when OutputDue says
        // so.
        if (!camera->outputTexture(camera->currentOutput())) status = camera->CreateOutput(device_, current);
        else if (camera->OutputDue(frameNumber)) status = camera->RenderOutput(device_, current);
        if (!status.ok()) Report(camera->name() + ": cannot draw the camera's output: " + status.error().message);
    }
}

void SceneRenderer::Report(const std::string& text) {
    // A target that cannot be made fails again every frame: say so once.
    if (text == lastReport_) return;
    lastReport_ = text;
    platform::ShowEditorMessage(prompter_, text);
}

void SceneRenderer::ReleaseRenderTargets(project::Project& project) {
    for (int slot = 0; slot < project::kSceneSlots; ++slot) {
        // A released target counts as missing, so UpdateSceneTargets makes and draws it again the
        // next frame.
        if (scene::Scene* s = project.scene(slot)) s->ReleaseRenderTargets();
    }
}

}  // namespace orv::render
