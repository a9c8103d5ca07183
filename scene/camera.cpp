// scene/camera.cpp
#include "scene/camera.h"

#include <cmath>
#include <numbers>

#include "anim/animation_clock.h"
#include "persist/block_store.h"
#include "platform/little_endian.h"
#include "scene/scene_context.h"
#include "scene/symbol_meshes.h"

namespace orv::scene {

namespace {

// Block ids inside the record that SaveRecord writes and LoadRecord reads.
constexpr int32_t kLensId = 0;
constexpr int32_t kTransformId = 1;
constexpr int32_t kOutputId = 2;
constexpr int32_t kFovTrackId = 10;
constexpr int32_t kAspectTrackId = 11;

// Strictly between 0 and pi radians. A NaN fails both comparisons and is refused.
bool ValidFov(float fov) { return fov > 0 && fov < std::numbers::pi_v<float>; }
bool ValidAspect(float aspect) { return aspect > 0 && std::isfinite(aspect); }
// Near must be below far and both finite; the check does not require near to be positive.
bool ValidPlanes(float nearPlane, float farPlane) {
    return std::isfinite(nearPlane) && std::isfinite(farPlane) && nearPlane < farPlane;
}
// A power of two from 32 to 1024. For example, 100 fails because 100 & 99 is 96, not 0.
bool ValidOutputSize(int32_t size) { return size >= 32 && size <= 1024 && (size & (size - 1)) == 0; }

}  // namespace

// The symbol material starts white with alpha 1. DrawSymbol keeps that alpha and replaces only the
// colour.
Camera::Camera(int32_t slot) : slotIndex_(slot) {
    symbolMaterial_.ambient = {1, 1, 1, 1};
    BuildProjection();
}

// Stores a key only while global record mode is on and this camera keys its lens. The key index
// comes from the scene's keys per second and current time, with the value in x.
void Camera::RecordLens(anim::AnimatedValue& track, float value) {
    if (!anim::RecordMode || !lensKeys_) return;
    const SceneContext& scene = this->scene();
    track.SetKey(anim::KeyIndexAt(scene.keysPerSecond, scene.time), glm::vec4(value, 0, 0, 0));
}

void Camera::SetFov(float radians) {
    fov_ = radians;
    // projection_ keeps the old lens until BuildProjection runs.
    RecordLens(fovTrack_, radians);
}

void Camera::SetAspect(float aspect) {
    aspect_ = aspect;
    RecordLens(aspectTrack_, aspect);
}

void Camera::BuildProjection() {
    // A left-handed perspective built from the four lens fields.
    projection_ = PerspectiveFovLH(fov_, aspect_, nearPlane_, farPlane_);
}

// Any size outside the power-of-two range falls back to the default.
void Camera::SetOutputSize(int32_t size) { outputSize_ = ValidOutputSize(size) ? size : kDefaultOutputSize; }

// Held to 0..kMaxInterval. 0 means OutputDue is never true.
void Camera::SetInterval(int32_t interval) { interval_ = std::clamp(interval, 0, kMaxInterval); }

// Lens tracks are evaluated only when t differs from the previous call. LoadRecord sets
// lastLensTime_ to -1 so that the first Update after a load re-evaluates them.
const Matrix& Camera::Update(float t, const anim::FrameTime& frame) {
    // Track time in keys: for example t = 2 s at 30 keys per second gives key 60.
    const double kt = double(t) * scene().keysPerSecond;
    if (t != lastLensTime_ && lensKeys_) {
        bool changed = false;
        // A keyed lens that would make the projection degenerate keeps the last good value.
        if (fovTrack_.Evaluate(kt) && ValidFov(fovTrack_.value().x)) fov_ = fovTrack_.value().x, changed = true;
        if (aspectTrack_.Evaluate(kt) && ValidAspect(aspectTrack_.value().x))
            aspect_ = aspectTrack_.value().x, changed = true;
        // The matrix is rebuilt only when a keyed value was accepted.
        if (changed) BuildProjection();
    }
    const Matrix& local = ComputeLocalMatrix(t, frame);
    // The view is the inverse of the camera's own world matrix.
    view_ = Inverse(local);
    lastLensTime_ = t;
    orientation_ = local;
    // orientation_ keeps only the rotation part of the local matrix.
    orientation_.SetTranslation(Vec3(0.0f));
    return local;
}

// Releases any old output first. The colour and depth formats follow the device's back buffers
// when present, else X8R8G8B8 and D24S8. Double buffering makes two texture and depth pairs. Any
// failure releases both pairs and returns the texture error before the depth error.
Status Camera::MakeOutput(gfx::Device& device) {
    ReleaseOutput();
    const uint32_t size = uint32_t(outputSize_);
    const gfx::Format colorFormat = device.GetBackBuffer() ? device.GetBackBuffer()->GetFormat()
                                                           : gfx::Format::X8R8G8B8;
    auto depthSurface = device.GetBackBufferDepth();
    const gfx::Format depthFormat = depthSurface ? depthSurface->GetFormat() : gfx::Format::D24S8;
    for (int i = 0; i < (doubleBuffered_ ? 2 : 1); ++i) {
        auto texture = device.CreateTexture(size, size, 1, gfx::Usage::RenderTarget, colorFormat);
        auto depth = device.CreateDepthStencilSurface(size, size, depthFormat);
        if (!texture.ok() || !depth.ok()) {
            ReleaseOutput();
            return texture.ok() ? depth.error() : texture.error();
        }
        outputTextures_[size_t(i)] = *texture;
        outputDepth_[size_t(i)] = *depth;
    }
    return {};
}

// With render-to-texture off, the old output is dropped and nothing is created. Otherwise it is
// created and rendered once.
Status Camera::CreateOutput(gfx::Device& device, OutputScene& scene) {
    ReleaseOutput();
    if (!renderToTexture_) return {};
    if (Status made = MakeOutput(device); !made.ok()) return made;
    return RenderOutput(device, scene);
}

Status Camera::RenderOutput(gfx::Device& device, OutputScene& scene) {
    // While rendering_ is set, the call returns at once, so a nested render never retargets or
    // recurses.
    if (rendering_) return {};  // the scene asked for this output from inside its own render
    // The slot flips between 0 and 1 before anything is drawn, so the slot just drawn becomes the
    // one OutputTexture hands out.
    currentOutput_ = doubleBuffered_ ? 1 - currentOutput_ : 0;
    if (!renderToTexture_) return {};
    if (!outputTextures_[size_t(currentOutput_)] || !outputDepth_[size_t(currentOutput_)]) {
        // Created here and rendered once below; a failed creation renders nothing.
        if (Status made = MakeOutput(device); !made.ok()) return made;
    }
    DrawOutput(device, scene);
    return {};
}

// Renders the scene into the current output slot with this camera's view and projection, clearing
// colour, depth to 1 and stencil to 0 with the scene's background.
void Camera::DrawOutput(gfx::Device& device, OutputScene& scene) {
    const size_t at = size_t(currentOutput_);
    auto surface = outputTextures_[at]->GetSurfaceLevel(0);
    if (!surface) return;
    const gfx::SavedTarget saved(device);
    if (!device.SetRenderTarget(surface, outputDepth_[at]).ok()) return;
    device.Clear(gfx::ClearFlags::Target | gfx::ClearFlags::ZBuffer | gfx::ClearFlags::Stencil,
                 scene.BackgroundColor(), 1.0f, 0);
    device.SetTransform(gfx::TransformType::World, gfx::Matrix::Identity());
    device.SetTransform(gfx::TransformType::View, view_);
    device.SetTransform(gfx::TransformType::Projection, projection_);
    // Objects that follow or face the camera follow this one while it films; the scene's own
    // active camera is back in place afterwards.
    const ActiveCameraGuard filming(scene.Context(), local());
    const bool began = device.BeginScene();
    // While set, nested RenderOutput calls return early and a single-buffered OutputTexture
    // answers null.
    rendering_ = true;
    scene.DrawForCamera(*this);
    rendering_ = false;
    // EndScene runs only after a successful BeginScene.
    if (began) device.EndScene();
}

void Camera::ReleaseOutput() {
    outputTextures_ = {};
    outputDepth_ = {};
}

// With interval 3, frames 0, 3, 6, … are due.
bool Camera::OutputDue(uint64_t frame) const {
    return renderToTexture_ && interval_ > 0 && frame % uint64_t(interval_) == 0;
}

std::shared_ptr<gfx::BaseTexture> Camera::OutputTexture() {
    // A single-buffered output cannot be sampled while it is the target.
    if (rendering_ && !doubleBuffered_) return nullptr;
    // With double buffering, this is the slot not being drawn, i.e. the last finished frame;
    // otherwise it is slot 0.
    const auto& texture = outputTextures_[doubleBuffered_ ? size_t(1 - currentOutput_) : 0];
    // Marks the output as sampled whenever a texture is handed out.
    if (texture) outputUsed_ = 1;
    return texture;
}

// Draws the camera symbol at the camera's place in symbolColor_. The device's previous material
// and world transform are put back afterwards.
void Camera::DrawSymbol(gfx::Device& device, const SymbolMeshes& symbols) const {
    const SymbolMesh* mesh = symbols.camera();
    if (!mesh) return;
    gfx::Material material = symbolMaterial_;
    const gfx::ColorValue symbol = gfx::UnpackColor(symbolColor_);
    material.ambient = {symbol.r, symbol.g, symbol.b, material.ambient.a};
    const gfx::Material previous = device.GetMaterial();
    const gfx::Matrix world = device.GetTransform(gfx::TransformType::World);
    device.SetMaterial(material);
    device.SetTransform(gfx::TransformType::World, local());
    mesh->Draw(device);
    device.SetTransform(gfx::TransformType::World, world);
    device.SetMaterial(previous);
}

// The lens block holds fov, aspect, near, far, symbol colour, key rate and the lens-keys flag at
// offsets 0 to 24. The output block holds six ints in the order LoadRecord reads them.
std::vector<uint8_t> Camera::SaveRecord() const {
    persist::BlockStore store;
    uint8_t lens[kLensBlockSize];
    platform::StoreF32(lens + 0, fov_);
    platform::StoreF32(lens + 4, aspect_);
    platform::StoreF32(lens + 8, nearPlane_);
    platform::StoreF32(lens + 12, farPlane_);
    platform::StoreU32(lens + 16, symbolColor_);
    platform::StoreF32(lens + 20, keyRate_);
    platform::StoreI32(lens + 24, lensKeys_);
    store.Put(kLensId, lens);
    store.Put(kTransformId, SaveTransformRecord());
    uint8_t output[kOutputBlockSize];
    // This order matches the offsets 0, 4, …, 20 used in LoadRecord.
    const int32_t fields[] = {interval_, outputSize_, outputReserved_, doubleBuffered_, drawTexturedObjects_,
                              renderToTexture_};
    for (size_t i = 0; i < 6; ++i) platform::StoreI32(output + 4 * i, fields[i]);
    store.Put(kOutputId, output);
    store.Put(kFovTrackId, fovTrack_.Save());
    store.Put(kAspectTrackId, aspectTrack_.Save());
    return store.Serialize();
}

// Fails only when the store itself cannot be read. A missing or short block leaves the current
// fields as they were, and each bad lens value is replaced by its default.
bool Camera::LoadRecord(std::span<const uint8_t> bytes) {
    persist::BlockStore store;
    if (store.Deserialize(bytes) != persist::LoadError::None) return false;
    if (auto lens = store.Get(kLensId); lens && lens->size() >= kLensBlockSize) {
        const uint8_t* p = lens->data();
        const float fov = platform::LoadF32(p), aspect = platform::LoadF32(p + 4);
        const float nearPlane = platform::LoadF32(p + 8), farPlane = platform::LoadF32(p + 12);
        fov_ = ValidFov(fov) ? fov : kDefaultFov;
        aspect_ = ValidAspect(aspect) ? aspect : kDefaultAspect;
        // Near and far are checked as a pair, so one bad plane resets both.
        const bool planes = ValidPlanes(nearPlane, farPlane);
        nearPlane_ = planes ? nearPlane : kDefaultNear;
        farPlane_ = planes ? farPlane : kDefaultFar;
        symbolColor_ = platform::LoadU32(p + 16);
        keyRate_ = platform::LoadF32(p + 20);
        lensKeys_ = platform::LoadI32(p + 24);
    }
    if (auto output = store.Get(kOutputId); output && output->size() >= kOutputBlockSize) {
        const uint8_t* p = output->data();
        // Goes through the setters, so the interval is clamped and a bad size falls back to the
        // default.
        SetInterval(platform::LoadI32(p));
        SetOutputSize(platform::LoadI32(p + 4));
        outputReserved_ = platform::LoadI32(p + 8);
        doubleBuffered_ = platform::LoadI32(p + 12);
        drawTexturedObjects_ = platform::LoadI32(p + 16);
        renderToTexture_ = platform::LoadI32(p + 20);
        // The next double-buffered RenderOutput flips this to 1.
        currentOutput_ = 0;
    }
    if (auto transform = store.Get(kTransformId)) (void)LoadTransformRecord(*transform);
    const std::pair<int32_t, anim::AnimatedValue*> tracks[] = {{kFovTrackId, &fovTrack_},
                                                               {kAspectTrackId, &aspectTrack_}};
    for (const auto& [id, track] : tracks) {
        *track = anim::AnimatedValue(anim::ValueKind::Vector2);
        if (auto block = store.Get(id)) (void)track->Load(*block);
    }
    // No real t is -1, so the next Update re-evaluates the lens tracks.
    lastLensTime_ = -1;
    BuildProjection();
    return true;
}

std::shared_ptr<gfx::BaseTexture> CameraOutputTexture(std::span<Camera* const> cameras, int32_t textureId) {
    // Computed in 64 bits so that ids near INT32_MIN cannot overflow. For example,
    // kCameraTextureBase + 2 maps to cameras[2].
    const int64_t slot = int64_t(textureId) - kCameraTextureBase;
    // Null for a negative slot, a slot past kCameraSlots or the span, or an empty entry.
    if (slot < 0 || slot >= kCameraSlots || slot >= int64_t(cameras.size()) || !cameras[size_t(slot)])
        return nullptr;
    return cameras[size_t(slot)]->OutputTexture();
}

}  // namespace orv::scene
