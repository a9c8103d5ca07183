// scene/camera.h
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "anim/animated_value.h"
#include "platform/gfx/device.h"
#include "scene/scene_object.h"

namespace orv::scene {

class Camera;
class SymbolMeshes;

inline constexpr int32_t kCameraSlots = 20;
// Texture id of camera slot i's output: kCameraTextureBase + i.
inline constexpr int32_t kCameraTextureBase = 2100;

// Sizes of the stored camera record's blocks.
inline constexpr size_t kLensBlockSize = 28;
inline constexpr size_t kOutputBlockSize = 24;

// Lens defaults; stored values outside their range fall back to them.
inline constexpr float kDefaultFov = 0.7853982f;
inline constexpr float kDefaultAspect = 1.33f;
inline constexpr float kDefaultNear = 0.01f;
inline constexpr float kDefaultFar = 10000.0f;
inline constexpr int32_t kDefaultOutputSize = 512;
inline constexpr int32_t kMaxInterval = 50;
// The timeline group of the lens tracks.
inline constexpr const char* kCameraGroup = "Camera";

// What a camera needs of its scene to film it into its output texture.
class OutputScene {
public:
    virtual ~OutputScene() = default;
    // The scene's context: the filming camera is its active camera while it draws.
    virtual SceneContext& Context() = 0;
    // The clear colour of the output, packed as 0xAARRGGBB.
    virtual uint32_t BackgroundColor() const = 0;
    // Draws the scene's objects as `camera` sees them, with the view, projection and render
    // target already set: the scene's state for the frame (fog, ambient, lights) and its objects,
    // but no overlays (grid, selection box, symbols). It must not advance any clock, follow the
    // camera track or leave another active camera behind. With `drawTexturedObjects` clear,
    // objects that show this camera's own texture are left out.
    virtual void DrawForCamera(Camera& camera) = 0;
};

// A camera: a placed object whose inverse local matrix is the view, with an animatable lens and
// an optional output texture it renders the scene into (texture id kCameraTextureBase + slot).
class Camera : public SceneObject {
public:
    explicit Camera(int32_t slot = 0);

    // --- lens edits (the field of view and aspect record keys when RecordMode and lensKeys are on) ---
    void SetFov(float radians);
    void SetAspect(float aspect);
    void SetNear(float nearPlane) { nearPlane_ = nearPlane; }
    void SetFar(float farPlane) { farPlane_ = farPlane; }
    void SetLensKeys(bool on) { lensKeys_ = on ? 1 : 0; }
    void SetSymbolColor(uint32_t argb) { symbolColor_ = argb; }
    // The projection from fov, aspect and the planes; call it after a lens edit.
    void BuildProjection();

    // --- output settings ("Apply" then calls CreateOutput) ---
    void SetRenderToTexture(bool on) { renderToTexture_ = on ? 1 : 0; }
    // Sizes that are not a power of two in 32..1024 become 512.
    void SetOutputSize(int32_t size);
    // Clamped to 0..50.
    void SetInterval(int32_t interval);
    void SetDoubleBuffered(bool on) { doubleBuffered_ = on ? 1 : 0; }
    void SetDrawTexturedObjects(bool on) { drawTexturedObjects_ = on ? 1 : 0; }

    // Evaluates the lens tracks (when lensKeys is set and t changed), composes `local` at `t` in
    // `frame` and derives `view` and `orientation`. Returns `local`.
    const Matrix& Update(float t, const anim::FrameTime& frame);

    // Releases the outputs and, with render to texture on, creates them and renders once. A
    // texture or depth surface that cannot be created leaves the output missing (and returns
    // the error); nothing is rendered then.
    Status CreateOutput(gfx::Device& device, OutputScene& scene);
    // Switches buffers (double-buffered) and renders the scene into the current output,
    // creating the output first when it is missing. While the scene draws, the scene's active
    // camera is this one; it, the device's transforms and the render target are restored
    // afterwards. Nothing renders while this camera is already rendering.
    Status RenderOutput(gfx::Device& device, OutputScene& scene);
    // Releases the output textures and depth surfaces (before a device reset).
    void ReleaseOutput();
    // Whether the output is due at `frame` (counted from 0): every `interval` frames; never with
    // interval 0 or render to texture off (then only CreateOutput renders it).
    bool OutputDue(uint64_t frame) const;

    // The texture objects see as kCameraTextureBase + slot: the image written before the
    // current one when double-buffered, else the only one; null without an output and, for a
    // single-buffered output, while it is being rendered. Sets outputUsed when it gives one.
    std::shared_ptr<gfx::BaseTexture> OutputTexture();

    // Draws the symbol mesh at `local`, its ambient the symbol colour; nothing when the symbols
    // are not loaded.
    void DrawSymbol(gfx::Device& device, const SymbolMeshes& symbols) const;

    // --- the stored record: lens (0), transform (1), output (2), fov track (10), aspect track (11) ---
    std::vector<uint8_t> SaveRecord() const;
    // Loads a record; missing blocks keep the fields, values out of range fall back to their
    // defaults. Returns false when the bytes are not a block store.
    bool LoadRecord(std::span<const uint8_t> bytes);

    // --- state ---
    int32_t slotIndex() const { return slotIndex_; }
    float fov() const { return fov_; }
    float aspect() const { return aspect_; }
    float nearPlane() const { return nearPlane_; }
    float farPlane() const { return farPlane_; }
    bool lensKeys() const { return lensKeys_ != 0; }
    uint32_t symbolColor() const { return symbolColor_; }
    float lastLensTime() const { return lastLensTime_; }
    const Matrix& view() const { return view_; }
    const Matrix& orientation() const { return orientation_; }
    const Matrix& projection() const { return projection_; }
    bool renderToTexture() const { return renderToTexture_ != 0; }
    int32_t outputSize() const { return outputSize_; }
    int32_t interval() const { return interval_; }
    bool doubleBuffered() const { return doubleBuffered_ != 0; }
    bool drawTexturedObjects() const { return drawTexturedObjects_ != 0; }
    int32_t currentOutput() const { return currentOutput_; }
    bool outputUsed() const { return outputUsed_ != 0; }
    void ClearOutputUsed() { outputUsed_ = 0; }
    bool rendering() const { return rendering_; }
    const std::shared_ptr<gfx::Texture>& outputTexture(int i) const { return outputTextures_[size_t(i & 1)]; }
    anim::AnimatedValue& fovTrack() { return fovTrack_; }
    anim::AnimatedValue& aspectTrack() { return aspectTrack_; }
    // The timeline rows of the lens under kCameraGroup.
    std::array<TrackRow, 2> LensTracks() { return {{{"Field of View", &fovTrack_}, {"Aspect (4:3)", &aspectTrack_}}}; }

private:
    // Creates the textures and depth surfaces; false (with the error) leaves none.
    Status MakeOutput(gfx::Device& device);
    // Renders into the current output, which exists.
    void DrawOutput(gfx::Device& device, OutputScene& scene);
    void RecordLens(anim::AnimatedValue& track, float value);

    gfx::Material symbolMaterial_;
    float keyRate_ = 6.0f;
    int32_t lensKeys_ = 0;
    float lastLensTime_ = -2;
    anim::AnimatedValue fovTrack_{anim::ValueKind::Vector2};
    anim::AnimatedValue aspectTrack_{anim::ValueKind::Vector2};
    uint32_t symbolColor_ = 0;
    Matrix view_;
    Matrix orientation_;
    float fov_ = kDefaultFov;
    float aspect_ = kDefaultAspect;
    float nearPlane_ = kDefaultNear;
    float farPlane_ = kDefaultFar;
    Matrix projection_;
    int32_t renderToTexture_ = 0;
    std::array<std::shared_ptr<gfx::Texture>, 2> outputTextures_;
    std::array<std::shared_ptr<gfx::Surface>, 2> outputDepth_;
    int32_t slotIndex_;
    int32_t interval_ = 1;
    int32_t outputSize_ = kDefaultOutputSize;
    int32_t outputReserved_ = 0;
    int32_t currentOutput_ = 0;
    int32_t doubleBuffered_ = 0;
    int32_t drawTexturedObjects_ = 1;
    int32_t outputUsed_ = 0;
    bool rendering_ = false;
};

// The output texture for `textureId` when it is kCameraTextureBase + the slot of an occupied
// camera slot in `cameras`; null otherwise. The texture list forwards these ids here.
std::shared_ptr<gfx::BaseTexture> CameraOutputTexture(std::span<Camera* const> cameras, int32_t textureId);

}  // namespace orv::scene
