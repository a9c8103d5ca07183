// scene/scene.cpp
#include "scene/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/model_mesh.h"
#include "scene/object_drawer.h"
#include "scene/object_kind.h"
#include "scene/object_placement.h"

namespace orv::scene {
namespace {

// Distance along the active camera's view at which new lights and cameras are placed. With no
// active camera, they go to (0, 0, 12) in world space.
constexpr float kNewObjectDistance = 12;
constexpr float kResetEnd = 30.0f;

math::ColorValue ColorOf(const glm::vec4& v) { return {v.r, v.g, v.b, v.a}; }

// The sign test comes before the size_t cast, so a slot of -1 (FirstFree's "full") is rejected
// instead of wrapping to a huge index.
template <class T>
bool InRange(int32_t slot, const T& slots) {
    return slot >= 0 && size_t(slot) < slots.size();
}

}  // namespace

// Accepts powers of two from 32 to 1024. For example, 256 & 255 is 0, so 256 is accepted; 48 & 47
// is 32, so 48 is rejected.
bool ValidRenderSize(int32_t size) { return size >= 32 && size <= 1024 && (size & (size - 1)) == 0; }

Scene::Scene(DeviceResources& resources, platform::Prompter& prompter)
    : resources_(&resources),
      prompter_(&prompter),
      context_(std::make_shared<SceneContext>()),
      materials_(std::make_unique<MaterialList>()) {
    clock_.time = -1;
    clock_.lastAppTime = -1;
    clock_.end = anim::AnimationClock::kDefaultEnd;
    clock_.mode = int32_t(anim::PlayMode::PingPong);
    clock_.direction = 0;
    clock_.stopAt = -1;
    clock_.speedFactor = 3.0;
    // The shared context points back at its scene. Swap keeps this link in step.
    context_->owner = this;
}

Scene::~Scene() {
    // The camera output callback captures `this`, so it is removed before the scene goes away.
    if (camerasConnected_) resources_->textures().SetCameraOutputs(nullptr);
    pickedFrame_ = nullptr;
}

void Scene::Swap(Scene& other) {
    using std::swap;
    swap(context_, other.context_);
    // The contexts trade places, so each owner pointer is reset to the scene that now holds the
    // context. The resources, prompter, camera drawer and output connection stay with each scene.
    context_->owner = this;
    other.context_->owner = &other;
    swap(clock_, other.clock_);
    swap(renderToTexture_, other.renderToTexture_);
    swap(targetTexture_, other.targetTexture_);
    swap(targetDepth_, other.targetDepth_);
    swap(renderInterval_, other.renderInterval_);
    swap(renderSize_, other.renderSize_);
    swap(name_, other.name_);
    swap(path_, other.path_);
    swap(materials_, other.materials_);
    swap(recordContext_, other.recordContext_);
    swap(sceneColor_, other.sceneColor_);
    swap(ambientLight_, other.ambientLight_);
    swap(fogColor_, other.fogColor_);
    swap(applyFog_, other.applyFog_);
    swap(fogBegin_, other.fogBegin_);
    swap(fogEnd_, other.fogEnd_);
    swap(fogBeginTrack_, other.fogBeginTrack_);
    swap(fogEndTrack_, other.fogEndTrack_);
    swap(sceneColorTrack_, other.sceneColorTrack_);
    swap(ambientTrack_, other.ambientTrack_);
    swap(fogColorTrack_, other.fogColorTrack_);
    swap(speed_, other.speed_);
    swap(keysPerSecond_, other.keysPerSecond_);
    swap(activeCamera_, other.activeCamera_);
    swap(cameras_, other.cameras_);
    swap(cameraTrack_, other.cameraTrack_);
    swap(objects_, other.objects_);
    swap(lights_, other.lights_);
    swap(selectedIndex_, other.selectedIndex_);
    swap(selectionKind_, other.selectionKind_);
    swap(pickedFrame_, other.pickedFrame_);
    swap(motionBlur_, other.motionBlur_);
    swap(lastDrawnTime_, other.lastDrawnTime_);
    swap(lastAnimatedTime_, other.lastAnimatedTime_);
    swap(deviceObjectsReady_, other.deviceObjectsReady_);
}

// Empties every slot and the materials, then rebuilds the default camera in slot 0 at (-10, 3, 0)
// looking along +x. Colours, fog, speed, clock and render settings return to their defaults.
void Scene::Reset() {
    name_ = kUntitledScene;
    for (int32_t i = 0; i < kObjectSlots; ++i) DestroyObject(i);
    for (auto& camera : cameras_) camera.reset();
    for (auto& light : lights_) light.reset();
    materials_->Clear();
    recordContext_ = {};

    activeCamera_ = 0;
    auto camera = std::make_unique<Camera>(0);
    camera->SetName(kDefaultCameraName);
    camera->SetPosition(-10, 3, 0);
    camera->SetDirectionAndUp({1, 0, 0}, {0, 1, 0});
    PutCamera(0, std::move(camera));

    // Byte levels are stored as 0..1 floats. For example, 136 / 255 is about 0.533.
    sceneColor_ = {0, 0, 0, 34 / 255.0f};
    ambientLight_ = {136 / 255.0f, 136 / 255.0f, 136 / 255.0f, 0};
    fogColor_ = {0, 0, 0, 1};
    applyFog_ = 0;
    fogBegin_ = 0;
    fogEnd_ = 150;
    speed_ = 1.0f;
    keysPerSecond_ = anim::kDefaultKeysPerSecond;
    clock_.speedFactor = 3.0;
    clock_.time = 0;
    clock_.end = kResetEnd;
    ClearSelection();

    ReleaseTarget();
    renderToTexture_ = 0;
    renderSize_ = kDefaultRenderSize;
    renderInterval_ = 1;
    lastDrawnTime_ = lastAnimatedTime_ = -1;
    // Publishing last lets the context see the new camera 0 and the clock at 0.
    PublishContext();
}

// Keeps the name, materials, colours, fog, clock and tracks. Device objects are released before
// the objects are destroyed.
void Scene::Clear() {
    ReleaseDeviceObjects();
    for (int32_t i = 0; i < kObjectSlots; ++i) DestroyObject(i);
    for (auto& camera : cameras_) camera.reset();
    for (auto& light : lights_) light.reset();
    ClearSelection();
    PublishContext();
}

template <class Slots>
int32_t Scene::FirstFree(const Slots& slots, int32_t limit) {
    for (int32_t i = 0; i < limit; ++i)
        if (!slots[size_t(i)]) return i;
    return -1;
}

int32_t Scene::AddMeshObject(const std::string& path, int32_t slot, Status* loadStatus) {
    // -1 picks the first free slot. An explicit slot replaces whatever is there.
    if (slot == -1) slot = FirstFree(objects_, kObjectSlots);
    if (slot == -1) {
        platform::ShowEditorMessage(*prompter_, kObjectsFullMessage);
        return -1;
    }
    if (!InRange(slot, objects_)) return -1;
    DestroyObject(slot);
    // Publishing first gives the new frame's context the current camera while it loads and is
    // placed.
    PublishContext();
    auto root = std::make_unique<Frame>();
    root->SetScene(context_);
    root->SetName(path);
    // The load status is not checked: the frame is placed and stored even when loading fails, and
    // only `loadStatus` reports the failure.
    Status status = LoadXFile(*root, path, *resources_);
    // This runs after the load, so child frames that the load added also get the context.
    root->SetSceneForTree(context_);
    PlaceMeshObject(*root);
    // If device objects do not exist yet, CreateDeviceObjects restores this frame later with the
    // rest.
    if (deviceObjectsReady_) root->RestoreDeviceObjects();
    objects_[size_t(slot)] = std::move(root);
    if (loadStatus) *loadStatus = std::move(status);
    return slot;
}

int32_t Scene::AddLight(gfx::LightType type, int32_t slot) {
    if (slot == -1) slot = FirstFree(lights_, kAddableLights);
    if (slot == -1) {
        platform::ShowEditorMessage(*prompter_, kLightsFullMessage);
        return -1;
    }
    if (!InRange(slot, lights_)) return -1;
    PublishContext();
    auto light = std::make_unique<Light>(type);
    light->SetEnabled(true);
    light->SetScene(context_);
    if (context_->activeCamera) {
        light->SetPositionFrom(*context_->activeCamera, 0, 0, kNewObjectDistance);
    } else {
        light->SetPosition(0, 0, kNewObjectDistance);
    }
    light->SetName("Light " + std::to_string(slot));
    PutLight(slot, std::move(light));
    return slot;
}

int32_t Scene::AddCamera(int32_t slot) {
    if (slot == -1) slot = FirstFree(cameras_, kCameraSlots);
    if (slot == -1) {
        platform::ShowEditorMessage(*prompter_, kCamerasFullMessage);
        return -1;
    }
    if (!InRange(slot, cameras_)) return -1;
    PublishContext();
    auto camera = std::make_unique<Camera>(slot);
    camera->SetScene(context_);
    // A camera put into the active camera's own slot cannot be placed relative to itself, so it
    // gets the absolute position.
    if (context_->activeCamera && slot != activeCamera_) {
        camera->SetPositionFrom(*context_->activeCamera, 0, 0, kNewObjectDistance);
    } else {
        camera->SetPosition(0, 0, kNewObjectDistance);
    }
    camera->SetDirectionAndUp({0, 0, 1}, {0, 1, 0});
    // Names are one below the slot. For example, slot 1 is named "Camera 0".
    camera->SetName("Camera " + std::to_string(slot - 1));
    PutCamera(slot, std::move(camera));
    return slot;
}

int32_t Scene::AddSpecialObject(int32_t code, ObjectDrawer& drawer, const anim::FrameTime& frame) {
    const int32_t slot = FirstFree(objects_, kObjectSlots);
    if (slot == -1) {
        platform::ShowEditorMessage(*prompter_, kObjectsFullMessage);
        return -1;
    }
    PublishContext();
    auto root = std::make_unique<Frame>();
    root->SetScene(context_);
    // On failure the new root is dropped and the slot stays empty.
    if (!MakeSpecialObject(*root, code, drawer, frame)) return -1;
    objects_[size_t(slot)] = std::move(root);
    return slot;
}

Frame* Scene::object(int32_t slot) const { return InRange(slot, objects_) ? objects_[size_t(slot)].get() : nullptr; }
Camera* Scene::camera(int32_t slot) const { return InRange(slot, cameras_) ? cameras_[size_t(slot)].get() : nullptr; }
Light* Scene::light(int32_t slot) const { return InRange(slot, lights_) ? lights_[size_t(slot)].get() : nullptr; }

bool Scene::PutObject(int32_t slot, std::unique_ptr<Frame> object) {
    if (!InRange(slot, objects_)) return false;
    // Destroying the old occupant first also clears any pick or selection that points into it. A
    // null `object` just empties the slot.
    DestroyObject(slot);
    if (object) object->SetSceneForTree(context_);
    objects_[size_t(slot)] = std::move(object);
    return true;
}

bool Scene::SwapObjects(int32_t a, int32_t b) {
    if (!InRange(a, objects_) || !InRange(b, objects_)) return false;
    std::swap(objects_[size_t(a)], objects_[size_t(b)]);
    // Only an object selection (kind Object or above 100) follows the swap. For example, with slot
    // 2 selected, SwapObjects(2, 5) selects 5.
    if (selectionKind_ != int32_t(SelectionKind::Camera) && selectionKind_ != int32_t(SelectionKind::Light) &&
        selectionKind_ != 0) {
        if (selectedIndex_ == a) selectedIndex_ = b;
        else if (selectedIndex_ == b) selectedIndex_ = a;
    }
    return true;
}

bool Scene::PutCamera(int32_t slot, std::unique_ptr<Camera> camera) {
    if (!InRange(slot, cameras_)) return false;
    if (camera) camera->SetScene(context_);
    cameras_[size_t(slot)] = std::move(camera);
    // Only a change to the active camera's slot affects the published camera.
    if (slot == activeCamera_) PublishContext();
    return true;
}

bool Scene::PutLight(int32_t slot, std::unique_ptr<Light> light) {
    if (!InRange(slot, lights_)) return false;
    if (light) light->SetScene(context_);
    lights_[size_t(slot)] = std::move(light);
    return true;
}

std::array<Frame*, kObjectSlots> Scene::Objects() const {
    std::array<Frame*, kObjectSlots> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = objects_[i].get();
    return out;
}

std::array<Camera*, kCameraSlots> Scene::Cameras() const {
    std::array<Camera*, kCameraSlots> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = cameras_[i].get();
    return out;
}

std::array<Light*, kLightSlots> Scene::Lights() const {
    std::array<Light*, kLightSlots> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = lights_[i].get();
    return out;
}

void Scene::Select(int32_t kind, int32_t index) {
    // Kinds above 100 count as objects. Naming an empty or out-of-range slot clears the selection
    // instead of selecting.
    const bool occupied = kind == int32_t(SelectionKind::Camera) ? camera(index) != nullptr
                          : kind == int32_t(SelectionKind::Light) ? light(index) != nullptr
                          : (kind == int32_t(SelectionKind::Object) || kind > 100) && object(index) != nullptr;
    if (!occupied) {
        ClearSelection();
        return;
    }
    selectionKind_ = kind;
    selectedIndex_ = index;
}

void Scene::DeleteSelected() {
    const int32_t index = selectedIndex_;
    switch (selectionKind_) {
        case int32_t(SelectionKind::Object):
            DestroyObject(index);
            break;
        case int32_t(SelectionKind::Camera):
            // The active camera cannot be deleted. Objects refer to the active camera's axes by
            // role (ReferenceAxes), so nothing points at the camera that goes.
            if (index == activeCamera_ || !camera(index)) return;
            cameras_[size_t(index)].reset();
            break;
        case int32_t(SelectionKind::Light):
            // An empty light slot just clears the selection.
            if (!light(index)) break;
            lights_[size_t(index)].reset();
            // The device light with the same index is turned off, so the deleted light stops
            // lighting the scene.
            if (gfx::Device* device = resources_->device()) device->LightEnable(uint32_t(index), false);
            break;
        default:
            if (selectionKind_ > 100) DestroyObject(index);
            break;
    }
    ClearSelection();
}

void Scene::SetColor(int32_t kind, uint32_t argb) {
    const math::ColorValue c = math::UnpackColor(argb);
    // Kind 1 sets the scene colour, 2 the ambient light and 3 the fog colour. Any other kind
    // changes nothing.
    if (kind == 1) sceneColor_ = c;
    if (kind == 2) ambientLight_ = c;
    if (kind == 3) fogColor_ = c;
}

void Scene::SetKeysPerSecond(double keysPerSecond) {
    // The current rate is passed as the fallback for the clamp. The context gets the result at
    // once, without a full publish.
    keysPerSecond_ = anim::ClampKeysPerSecond(keysPerSecond, keysPerSecond_);
    context_->keysPerSecond = keysPerSecond_;
}

bool Scene::SetActiveCamera(int32_t slot) {
    if (!InRange(slot, cameras_)) return false;
    activeCamera_ = slot;
    PublishContext();
    return true;
}

void Scene::SetRenderInterval(int32_t interval) { renderInterval_ = std::clamp(interval, 0, kMaxInterval); }

// An invalid size falls back to the default, not to the previous size.
void Scene::SetRenderSize(int32_t size) { renderSize_ = ValidRenderSize(size) ? size : kDefaultRenderSize; }

std::array<Scene::AnimatedParameter, 5> Scene::ListAnimatedParameters() {
    // Pointers into this scene's own track members. Swap exchanges the track contents, so these
    // pointers keep naming this scene's fields.
    return {{{"Scene Color", &sceneColorTrack_},
             {"Ambient Light", &ambientTrack_},
             {"Fog Color", &fogColorTrack_},
             {"Fog Begin", &fogBeginTrack_},
             {"Fog End", &fogEndTrack_}}};
}

void Scene::EvaluateFrame(double t) {
    // The camera track may change `activeCamera_`, so publishing comes last and uses the camera
    // chosen for `t`.
    EvaluateParameters(t);
    FollowCameraTrack(t);
    PublishContext();
}

void Scene::FollowCameraTrack(double t) {
    activeCamera_ = cameraTrack_.ActiveCameraAt(t, keysPerSecond_, activeCamera_, Cameras());
}

void Scene::EvaluateParameters(double t) {
    // Key time is seconds times keys per second, rounded through float. For example, 1.5 s at 30
    // keys per second gives key 45.
    const double kt = double(float(t * keysPerSecond_));
    if (sceneColorTrack_.Evaluate(kt)) sceneColor_ = ColorOf(sceneColorTrack_.value());
    if (ambientTrack_.Evaluate(kt)) ambientLight_ = ColorOf(ambientTrack_.value());
    if (fogColorTrack_.Evaluate(kt)) fogColor_ = ColorOf(fogColorTrack_.value());
    // Fog tracks are read only while fog is applied. The clamps then keep 0 <= begin <= end. For
    // example, begin 200 with end 150 gives begin 150, and end -10 ends with both at 0.
    if (applyFog_) {
        if (fogBeginTrack_.Evaluate(kt)) fogBegin_ = fogBeginTrack_.value().x;
        if (fogEndTrack_.Evaluate(kt)) fogEnd_ = fogEndTrack_.value().x;
        if (fogBegin_ > fogEnd_) fogBegin_ = fogEnd_;
        if (fogBegin_ < 0) fogBegin_ = 0;
        if (fogEnd_ < fogBegin_) fogEnd_ = fogBegin_;
    }
}

void Scene::PublishContext() {
    context_->keysPerSecond = keysPerSecond_;
    // The clock's start value of -1 is published as 0.
    context_->time = std::max(0.0, clock_.time);
    Camera* active = camera(activeCamera_);
    if (active == nullptr) {
        context_->activeCamera.reset();
        return;
    }
    // Composes the camera where it stands without integrating its spins: no animation time
    // equals NaN, and the delta is zero.
    active->ComputeLocalMatrix(active->lastTime(), {std::numeric_limits<double>::quiet_NaN(), 0.0});
    context_->activeCamera = active->local();
}

void Scene::CreateDeviceObjects() {
    // A second call does nothing until ReleaseDeviceObjects clears the flag.
    if (deviceObjectsReady_) return;
    for (auto& object : objects_)
        if (object) object->RestoreDeviceObjects();
    deviceObjectsReady_ = true;
}

void Scene::ReleaseDeviceObjects() {
    if (!deviceObjectsReady_) return;
    for (auto& object : objects_)
        if (object) object->InvalidateDeviceObjects();
    for (auto& camera : cameras_)
        if (camera) camera->ReleaseOutput();
    ReleaseTarget();
    deviceObjectsReady_ = false;
}

void Scene::ReleaseRenderTargets() {
    // Unlike ReleaseDeviceObjects, this keeps the objects' device resources and the ready flag.
    for (auto& camera : cameras_)
        if (camera) camera->ReleaseOutput();
    ReleaseTarget();
}

Status Scene::RebuildRenderTarget() {
    ReleaseTarget();
    gfx::Device* device = resources_->device();
    // With rendering to texture off or no device, the old target is dropped and success is
    // returned.
    if (!renderToTexture_ || device == nullptr) return {};
    const uint32_t size = uint32_t(renderSize_);
    auto texture = device->CreateTexture(size, size, 1, gfx::Usage::RenderTarget, gfx::Format::X8R8G8B8);
    if (!texture.ok()) return texture.error();
    auto depth = device->CreateDepthStencilSurface(size, size, gfx::Format::D24S8);
    // If the depth surface fails, the new texture is not kept, so the scene ends with no target at
    // all.
    if (!depth.ok()) return depth.error();
    targetTexture_ = *texture;
    targetDepth_ = *depth;
    return {};
}

void Scene::ConnectCameraOutputs() {
    resources_->textures().SetCameraOutputs([this](int32_t index) {
        const auto cameras = Cameras();
        // The callback's index is offset by kCameraTextureBase before the camera texture is looked
        // up.
        return CameraOutputTexture(cameras, kCameraTextureBase + index);
    });
    camerasConnected_ = true;
}

void Scene::DrawForCamera(Camera& camera) {
    // Does nothing when no camera drawer is set.
    if (cameraDrawer_) cameraDrawer_(*this, camera);
}

void Scene::DestroyObject(int32_t slot) {
    if (!InRange(slot, objects_) || !objects_[size_t(slot)]) return;
    Frame& root = *objects_[size_t(slot)];
    if (pickedFrame_) {
        bool inside = false;
        // The whole tree is searched, so a picked child frame of this object is cleared too.
        root.ForEach([&](const Frame& f) { inside = inside || &f == pickedFrame_; });
        if (inside) pickedFrame_ = nullptr;
    }
    // The selection is cleared only when it names this slot as an object, not a camera or light
    // with the same index.
    if (selectedIndex_ == slot && (selectionKind_ == int32_t(SelectionKind::Object) || selectionKind_ > 100))
        ClearSelection();
    root.Destroy();
    objects_[size_t(slot)].reset();
}

void Scene::ReleaseTarget() {
    targetTexture_.reset();
    targetDepth_.reset();
}

void Scene::ClearSelection() {
    selectedIndex_ = -1;
    selectionKind_ = 0;
}

}  // namespace orv::scene
