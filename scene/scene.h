// scene/scene.h
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "anim/animated_value.h"
#include "anim/animation_clock.h"
#include "platform/gfx/device.h"
#include "platform/math/color.h"
#include "platform/prompter.h"
#include "scene/camera.h"
#include "scene/camera_track.h"
#include "scene/device_resources.h"
#include "scene/frame.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/object_record.h"
#include "scene/scene_context.h"

namespace orv::scene {

class ObjectDrawer;

inline constexpr int32_t kObjectSlots = 500;
// Lights the editor adds; the last of the kLightSlots stored slots is only loaded and saved.
inline constexpr int32_t kAddableLights = 8;
inline constexpr const char* kUntitledScene = "Untitled Scene";
inline constexpr const char* kDefaultCameraName = "Default Cam";
// Messages of a full table.
inline constexpr const char* kObjectsFullMessage = "Maximum number of Objects is 500!";
inline constexpr const char* kLightsFullMessage = "Maximum number of lights is 8!";
inline constexpr const char* kCamerasFullMessage = "Maximum number of Cameras is 20!";
// Edge of the scene's render-to-texture target: a power of two in 32..1024.
inline constexpr int32_t kDefaultRenderSize = 512;

// What the editor has selected; special kinds select with their kind code (above 100).
enum class SelectionKind : int32_t { None = 0, Object = 1, Camera = 2, Light = 4 };

// Whether `size` is an allowed render-target edge: a power of two in 32..1024.
bool ValidRenderSize(int32_t size);

// One self-contained 3D set: fixed slots of objects, cameras and lights, the material list,
// colours and fog with their animated parameters, the camera switches, a render-to-texture
// target and the scene's own clock. It owns its SceneContext and shares it with everything in
// its slots; the active camera's matrix is published there after every edit that moves it.
//
// Edits go through the operations, which report full tables through the prompter.
class Scene final : public OutputScene {
public:
    // Textures, meshes and device objects come from `resources`; messages go to `prompter`. The
    // new scene is empty (no camera), as constructed; Reset makes it a usable new scene.
    Scene(DeviceResources& resources, platform::Prompter& prompter);
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Exchanges the whole content (slots, materials, settings, clock, context, selection) with
    // `other`; both must use the same resources. A load fills a fresh scene, then swaps.
    void Swap(Scene& other);

    // --- whole-scene operations ---
    // "Untitled Scene" with only "Default Cam" at (-10, 3, 0) looking along +x; every setting at
    // its reset value; the path is kept.
    void Reset();
    // Destroys every object, camera and light and cancels the selection.
    void Clear();

    // --- adding (each returns the slot, or -1) ---
    // Loads a .X model into `slot` (-1: the first free one), scaled to 10 units wide and placed
    // 10 units in front of the active camera (without one, in front of the origin). A model that
    // fails to load leaves the object without a mesh; `loadStatus` receives why.
    int32_t AddMeshObject(const std::string& path, int32_t slot = -1, Status* loadStatus = nullptr);
    // An enabled light of `type` named "Light <slot>", 12 units in front of the active camera.
    // Only slots 0..7 are taken.
    int32_t AddLight(gfx::LightType type, int32_t slot = -1);
    // A camera named "Camera <slot - 1>", 12 units in front of the active camera, else at (0, 0, 12).
    int32_t AddCamera(int32_t slot = -1);
    // An object of special kind `code` in the first free slot, its first pass drawn by `drawer`
    // at `frame`. -1 when the code names no kind, the kind cannot be made here, or every slot is
    // taken (then with the full-table message).
    int32_t AddSpecialObject(int32_t code, ObjectDrawer& drawer, const anim::FrameTime& frame = {});

    // --- slots ---
    Frame* object(int32_t slot) const;
    Camera* camera(int32_t slot) const;
    Light* light(int32_t slot) const;
    // Puts `object` (its frames numbered, its record loaded) into `slot`, replacing what was
    // there; false (and the object is dropped) for a slot out of range. Cameras and lights alike.
    bool PutObject(int32_t slot, std::unique_ptr<Frame> object);
    bool PutCamera(int32_t slot, std::unique_ptr<Camera> camera);
    bool PutLight(int32_t slot, std::unique_ptr<Light> light);
    // Exchanges the objects of two slots (either may be empty); the selection follows its object.
    // False, changing nothing, for a slot out of range.
    bool SwapObjects(int32_t a, int32_t b);
    // The slot tables as pointers (empty slots null), for ApplyLights, the camera track and the
    // object drawer.
    std::array<Frame*, kObjectSlots> Objects() const;
    std::array<Camera*, kCameraSlots> Cameras() const;
    std::array<Light*, kLightSlots> Lights() const;

    // --- selection ---
    // Selects slot `index` of `kind` (a SelectionKind value, or a special kind's code for an
    // object); nothing is selected when that slot is empty.
    void Select(int32_t kind, int32_t index);
    int32_t selectionKind() const { return selectionKind_; }
    int32_t selectedIndex() const { return selectedIndex_; }
    // The frame hit by the last pick; it never outlives its object.
    Frame* pickedFrame() const { return pickedFrame_; }
    void SetPickedFrame(Frame* frame) { pickedFrame_ = frame; }
    // Deletes what is selected: an object, a camera other than the active one, or a light (its
    // device light is switched off). The selection is cleared afterwards.
    void DeleteSelected();

    // --- settings ---
    void SetName(std::string_view name) { name_ = std::string(name); }
    void SetPath(std::string_view path) { path_ = std::string(path); }
    // Colour target: kind 1 scene colour, 2 ambient light, 3 fog colour, from packed ARGB.
    void SetColor(int32_t kind, uint32_t argb);
    void SetSceneColor(const math::ColorValue& c) { sceneColor_ = c; }
    void SetAmbientLight(const math::ColorValue& c) { ambientLight_ = c; }
    void SetFogColor(const math::ColorValue& c) { fogColor_ = c; }
    void SetApplyFog(bool on) { applyFog_ = on ? 1 : 0; }
    void SetFog(float begin, float end) { fogBegin_ = begin, fogEnd_ = end; }
    void SetSpeed(float speed) { speed_ = speed; }
    // Clamped to 1..100 keys per second.
    void SetKeysPerSecond(double keysPerSecond);
    // Makes `slot` (0..19) the active camera; an empty slot leaves the scene without a camera
    // until one is put there. False, changing nothing, for a slot out of range.
    bool SetActiveCamera(int32_t slot);
    void SetMotionBlur(bool on) { motionBlur_ = on ? 1 : 0; }
    void SetRenderToTexture(bool on) { renderToTexture_ = on ? 1 : 0; }
    // Clamped to 0..50.
    void SetRenderInterval(int32_t interval);
    // Sizes that are not a power of two in 32..1024 become 512.
    void SetRenderSize(int32_t size);

    // The timeline's rows: title "Scene", then the five parameters in a fixed order.
    struct AnimatedParameter {
        const char* name;
        anim::AnimatedValue* value;
    };
    static constexpr const char* kParameterTitle = "Scene";
    std::array<AnimatedParameter, 5> ListAnimatedParameters();

    // --- once per frame ---
    // Evaluates the colour and fog parameters at scene time `t` (fog only while applied, kept
    // ordered), follows the camera track (never to an empty slot) and publishes the time, rate
    // and active camera into the context.
    void EvaluateFrame(double t);
    // The colour and fog parts of EvaluateFrame: keyed parameters replace their colours, fog
    // begin and end only while fog is applied, and the fog range is kept ordered.
    void EvaluateParameters(double t);
    // The camera track's part: the camera keyed at t's key becomes active (camera 0 without a
    // key); a key naming an empty slot, or no camera 0, keeps the active one.
    void FollowCameraTrack(double t);
    // The scene time of the last drawing (-1 before the first), and the animation time whose
    // object animation the last drawing evaluated; the renderer skips work already done.
    double lastDrawnTime() const { return lastDrawnTime_; }
    double lastAnimatedTime() const { return lastAnimatedTime_; }
    void SetLastDrawnTime(double t) { lastDrawnTime_ = t; }
    void SetLastAnimatedTime(double t) { lastAnimatedTime_ = t; }
    // Publishes the key rate, time and the active camera's matrix into the context.
    void PublishContext();

    // --- device objects ---
    // Restores every object's device objects once (until released).
    void CreateDeviceObjects();
    // Releases every object's device objects, the cameras' outputs and the scene's target.
    void ReleaseDeviceObjects();
    // Releases the scene's target and its cameras' outputs; they are made again when next drawn.
    void ReleaseRenderTargets();
    // Releases the target and, with render to texture on and a device, makes it again at
    // renderSize. Drawing into it belongs to the renderer.
    Status RebuildRenderTarget();
    // Makes the texture list forward ids 2100..2119 to this scene's cameras (the current scene).
    void ConnectCameraOutputs();

    // What draws the scene for a camera's output (the renderer installs it); none draws nothing.
    void SetCameraDrawer(std::function<void(Scene&, Camera&)> drawer) { cameraDrawer_ = std::move(drawer); }
    // OutputScene
    SceneContext& Context() override { return *context_; }
    uint32_t BackgroundColor() const override { return math::PackColor(sceneColor_); }
    void DrawForCamera(Camera& camera) override;

    // --- state ---
    DeviceResources& resources() const { return *resources_; }
    platform::Prompter& prompter() const { return *prompter_; }
    const std::shared_ptr<SceneContext>& context() const { return context_; }
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    anim::AnimationClock& clock() { return clock_; }
    const anim::AnimationClock& clock() const { return clock_; }
    // What the object records of this scene share (the default texture wrap).
    RecordContext& recordContext() { return recordContext_; }
    const RecordContext& recordContext() const { return recordContext_; }
    MaterialList& materials() { return *materials_; }
    const MaterialList& materials() const { return *materials_; }
    CameraTrack& cameraTrack() { return cameraTrack_; }
    const CameraTrack& cameraTrack() const { return cameraTrack_; }
    const math::ColorValue& sceneColor() const { return sceneColor_; }
    const math::ColorValue& ambientLight() const { return ambientLight_; }
    const math::ColorValue& fogColor() const { return fogColor_; }
    bool applyFog() const { return applyFog_ != 0; }
    float fogBegin() const { return fogBegin_; }
    float fogEnd() const { return fogEnd_; }
    float speed() const { return speed_; }
    double keysPerSecond() const { return keysPerSecond_; }
    int32_t activeCamera() const { return activeCamera_; }
    bool motionBlur() const { return motionBlur_ != 0; }
    bool renderToTexture() const { return renderToTexture_ != 0; }
    int32_t renderInterval() const { return renderInterval_; }
    int32_t renderSize() const { return renderSize_; }
    bool deviceObjectsReady() const { return deviceObjectsReady_; }
    const std::shared_ptr<gfx::Texture>& targetTexture() const { return targetTexture_; }
    const std::shared_ptr<gfx::Surface>& targetDepth() const { return targetDepth_; }
    anim::AnimatedValue& fogBeginTrack() { return fogBeginTrack_; }
    anim::AnimatedValue& fogEndTrack() { return fogEndTrack_; }
    anim::AnimatedValue& sceneColorTrack() { return sceneColorTrack_; }
    anim::AnimatedValue& ambientTrack() { return ambientTrack_; }
    anim::AnimatedValue& fogColorTrack() { return fogColorTrack_; }
    const anim::AnimatedValue& fogBeginTrack() const { return fogBeginTrack_; }
    const anim::AnimatedValue& fogEndTrack() const { return fogEndTrack_; }
    const anim::AnimatedValue& sceneColorTrack() const { return sceneColorTrack_; }
    const anim::AnimatedValue& ambientTrack() const { return ambientTrack_; }
    const anim::AnimatedValue& fogColorTrack() const { return fogColorTrack_; }

private:
    // The first empty slot of `slots` below `limit`; -1 when all are taken.
    template <class Slots>
    static int32_t FirstFree(const Slots& slots, int32_t limit);
    // Drops the object in `slot` (and the picked frame when it lies in it).
    void DestroyObject(int32_t slot);
    void ReleaseTarget();
    void ClearSelection();

    DeviceResources* resources_;
    platform::Prompter* prompter_;
    std::shared_ptr<SceneContext> context_;
    anim::AnimationClock clock_;
    int32_t renderToTexture_ = 0;
    std::shared_ptr<gfx::Texture> targetTexture_;
    std::shared_ptr<gfx::Surface> targetDepth_;
    int32_t renderInterval_ = 1;
    int32_t renderSize_ = kDefaultRenderSize;
    std::string name_ = kUntitledScene;
    std::string path_;
    std::unique_ptr<MaterialList> materials_;
    RecordContext recordContext_;
    math::ColorValue sceneColor_{0, 0, 0, 34 / 255.0f};
    math::ColorValue ambientLight_{136 / 255.0f, 136 / 255.0f, 136 / 255.0f, 0};
    math::ColorValue fogColor_{0, 0, 0, 1};
    int32_t applyFog_ = 0;
    float fogBegin_ = 0;
    float fogEnd_ = 150;
    anim::AnimatedValue fogBeginTrack_{anim::ValueKind::Vector2};
    anim::AnimatedValue fogEndTrack_{anim::ValueKind::Vector2};
    anim::AnimatedValue sceneColorTrack_{anim::ValueKind::Color};
    anim::AnimatedValue ambientTrack_{anim::ValueKind::Color};
    anim::AnimatedValue fogColorTrack_{anim::ValueKind::Color};
    float speed_ = 1.0f;
    double keysPerSecond_ = anim::kDefaultKeysPerSecond;
    int32_t activeCamera_ = 0;
    std::array<std::unique_ptr<Camera>, kCameraSlots> cameras_;
    CameraTrack cameraTrack_;
    std::array<std::unique_ptr<Frame>, kObjectSlots> objects_;
    std::array<std::unique_ptr<Light>, kLightSlots> lights_;
    int32_t selectedIndex_ = -1;
    int32_t selectionKind_ = 0;
    Frame* pickedFrame_ = nullptr;
    int32_t motionBlur_ = 0;
    double lastDrawnTime_ = -1;
    double lastAnimatedTime_ = -1;
    bool deviceObjectsReady_ = false;
    bool camerasConnected_ = false;  // the texture list forwards to this object (not swapped)
    std::function<void(Scene&, Camera&)> cameraDrawer_;
};

}  // namespace orv::scene
