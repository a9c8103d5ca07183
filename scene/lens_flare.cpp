// scene/lens_flare.cpp
#include "scene/lens_flare.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/little_endian.h"
#include "platform/prompter.h"
#include "scene/device_resources.h"
#include "scene/frame.h"
#include "scene/object_drawer.h"

namespace orv::scene {

namespace {

using platform::LoadF32;
using platform::LoadI32;
using platform::StoreF32;
using platform::StoreI32;

constexpr uint32_t kQuadFvf = gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1;  // 274
constexpr uint32_t kQuadStride = 32;
constexpr float kBurnoutScale = 1000.0f;
constexpr int32_t kRenderOrderLast = 2;

struct QuadVertex {
    float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(QuadVertex) == kQuadStride);
constexpr QuadVertex kQuad[4] = {
    {-1, 1, 0, 0, 0, -1, 0, 0}, {1, 1, 0, 0, 0, -1, 1, 0}, {-1, -1, 0, 0, 0, -1, 0, 1}, {1, -1, 0, 0, 0, -1, 1, 1}};

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

// Writes the six fields at 4-byte steps in the header's field order. The record is zero-filled at
// kLensFlareSettingsSize first, so its length never depends on the values.
std::vector<uint8_t> EncodeLensFlareSettings(const LensFlareSettings& s) {
    std::vector<uint8_t> r(kLensFlareSettingsSize, 0);
    StoreF32(&r[0], s.fade);
    StoreI32(&r[4], s.visible);
    StoreI32(&r[8], s.burnout);
    StoreF32(&r[12], s.burnoutStrength);
    StoreF32(&r[16], s.fadeIn);
    StoreF32(&r[20], s.fadeOut);
    return r;
}

std::optional<LensFlareSettings> DecodeLensFlareSettings(std::span<const uint8_t> r, const LensFlareSettings& base) {
    if (r.size() != kLensFlareSettingsSize) return std::nullopt;
    LensFlareSettings s = base;
    s.fade = Finite(LoadF32(&r[0]), base.fade);
    // Only the float fields have a fallback; visible and burnout are taken as stored, with no
    // range check.
    s.visible = LoadI32(&r[4]);
    s.burnout = LoadI32(&r[8]);
    s.burnoutStrength = Finite(LoadF32(&r[12]), base.burnoutStrength);
    s.fadeIn = Finite(LoadF32(&r[16]), base.fadeIn);
    s.fadeOut = Finite(LoadF32(&r[20]), base.fadeOut);
    return s;
}

std::unique_ptr<ObjectExtension> MakeLensFlare() { return std::make_unique<LensFlare>(); }

void LensFlare::Attach(Frame& owner) {
    owner_ = &owner;
    owner.SetFrameName("Lens Flare");
}

bool LensFlare::LoadSettings(std::span<const uint8_t> record) {
    // Decodes against default settings, so a non-finite stored float takes its default: a NaN fade
    // loads as 1.0 and an infinite burnoutStrength as 0.5. A wrong-sized record leaves the current
    // settings untouched.
    const std::optional<LensFlareSettings> loaded = DecodeLensFlareSettings(record, LensFlareSettings{});
    if (!loaded) return false;
    settings_ = *loaded;
    // Clearing built_ makes the next Update run Build on the owner again.
    built_ = false;
    return true;
}

void LensFlare::InvalidateDeviceObjects() {
    quad_.reset();
    // Forgetting the device makes Draw create and fill a new buffer on whichever device it next
    // sees.
    quadDevice_ = nullptr;
}

void LensFlare::RestoreDeviceObjects() {
    InvalidateDeviceObjects();
    // Besides dropping the buffer, this forces a rebuild, so the owner's box mesh is made again at
    // the next update.
    built_ = false;
}

void LensFlare::Build(ObjectDrawer& drawer) {
    // Marked built before anything can fail, so a missing owner or a failed box is not retried
    // every frame; only LoadSettings or RestoreDeviceObjects clear the flag.
    built_ = true;
    if (!owner_) return;
    std::unique_ptr<Mesh> box = drawer.painter().CreateBoxMesh("Settings", {1, 1, 1});
    if (!box) {
        // Shown once, however often the build is tried again.
        if (!boxReported_) platform::ShowEditorMessage(drawer.prompter(), "errfdsfds");
        boxReported_ = true;
    } else {
        // The box stays hidden; it only gives the owner a mesh of size 1, 1, 1 for ComputeBounds
        // to use.
        box->visible = 0;
        owner_->SetMesh(std::move(box));
        owner_->mesh()->RestoreDeviceObjects();
    }
    owner_->ComputeBounds();
    owner_->SetRenderOrder(kRenderOrderLast);
}

void LensFlare::StepFade(ObjectDrawer& drawer, const Vec3& point) {
    float closeness = 0.0f;
    settings_.visible = drawer.painter().PointVisible(point, closeness) ? 1 : 0;
    // A non-finite closeness counts as 0, which makes the burnout square fully transparent this
    // frame.
    closeness_ = std::isfinite(closeness) ? closeness : 0.0f;
    float fade = Finite(settings_.fade, 0.0f);
    if (settings_.visible) {
        // With fadeIn 0.05, a fade at 0 reaches 1 after 20 visible frames; 0.98 + 0.05 = 1.03 is
        // clamped to 1 below. Hidden with fadeOut 0.1, a fade of 0.05 becomes -0.05 and clamps to
        // 0, which stops drawing.
        if (fade < 1.0f) fade += Finite(settings_.fadeIn, 0.0f);
    } else if (fade > 0.0f) {
        fade -= Finite(settings_.fadeOut, 0.0f);
    }
    settings_.fade = std::clamp(Finite(fade, 0.0f), 0.0f, 1.0f);
}

void LensFlare::Update(ObjectDrawer& drawer, const DrawTime& time, int32_t row, int32_t visible, int32_t flag) {
    (void)visible, (void)flag;
    if (!owner_) return;
    if (!built_) Build(drawer);
    const Vec3 point = owner_->combined().Translation();
    // The test and the fade step once per frame, in its first drawing; mirror passes, effect rows
    // and a scene shown again only draw.
    if (row == 0 && (!stepped_ || time.frame.animationTime != lastAnimationTime_)) {
        stepped_ = true;
        lastAnimationTime_ = time.frame.animationTime;
        StepFade(drawer, point);
    }
    // A fully faded flare draws nothing, and size_ keeps its last value.
    if (settings_.fade <= 0.0f) return;
    Draw(drawer, point);
}

void LensFlare::Draw(ObjectDrawer& drawer, const Vec3& point) {
    Painter& painter = drawer.painter();
    DeviceResources* resources = painter.resources();
    gfx::Device* device = resources ? resources->device() : nullptr;
    const std::optional<Matrix>& camera = owner_->scene().activeCamera;
    const Vec3 eye = camera ? camera->Translation() : Vec3(0.0f);
    // Grows with distance from the eye so the square keeps the same apparent size: 50 units away
    // at owner x-scale 1 gives size 10, a square 20 units wide. It is computed before the device
    // check, and without an active camera the eye is the origin.
    size_ = glm::length(point - eye) * 0.2f * owner_->scale().x;
    if (!device) return;
    // The buffer belongs to one device, so a new or different device gets a freshly filled one. If
    // creation fails, nothing is drawn and creation is tried again on the next draw.
    if (!quad_ || quadDevice_ != device) {
        auto made = device->CreateVertexBuffer(sizeof kQuad, gfx::Usage::WriteOnly, kQuadFvf);
        if (!made.ok()) return;
        quad_ = made.value();
        quadDevice_ = device;
        std::span<uint8_t> bytes = quad_->Lock();
        if (bytes.size() >= sizeof kQuad) std::memcpy(bytes.data(), kQuad, sizeof kQuad);
        quad_->Unlock();
    }

    // Only the camera's rotation is kept, so the square turns with the camera to face it; it is
    // then scaled and moved to the point.
    Matrix orientation = camera.value_or(Matrix::Identity());
    orientation.SetTranslation(Vec3(0.0f));
    Matrix world = Scaling(size_, size_, size_) * orientation;
    world.SetTranslation(point);

    // Every state changed below is saved here and put back at the end, so later objects draw with
    // the state they had.
    const gfx::Material kept = device->GetMaterial();
    const Matrix keptWorld = painter.World();
    const uint32_t zWrite = device->GetRenderState(gfx::RenderState::ZWriteEnable);
    const uint32_t zFunc = device->GetRenderState(gfx::RenderState::ZFunc);
    const uint32_t shader = device->GetVertexShader();

    gfx::Material material;
    // The square's alpha is the fade, so it blends out as the flare fades; its colour keeps the
    // current material's diffuse RGB.
    material.diffuse = {kept.diffuse.r, kept.diffuse.g, kept.diffuse.b, settings_.fade};
    material.ambient = material.emissive = {1, 1, 1, 0};
    device->SetMaterial(material);
    painter.SetWorld(world);
    device->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
    // The depth test always passes and depth is not written, so the flare shows over everything
    // and hides nothing behind it.
    device->SetRenderState(gfx::RenderState::ZFunc, uint32_t(gfx::Cmp::Always));
    device->SetStreamSource(0, quad_, kQuadStride);
    device->SetVertexShader(kQuadFvf);
    device->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);

    if (settings_.burnout) {
        // For example, closeness 0.8, burnoutStrength 0.5 and fade 1 give alpha 0.4; the result is
        // clamped to 0..1.
        const float alpha = closeness_ * Finite(settings_.burnoutStrength, 0.0f) * settings_.fade;
        material.diffuse.a = std::clamp(Finite(alpha, 0.0f), 0.0f, 1.0f);
        device->SetMaterial(material);
        const auto texture0 = device->GetTexture(0), texture1 = device->GetTexture(1);
        // Both texture stages are unbound so the burnout square is plain material colour; the
        // previous textures are bound again after the draw.
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
        painter.SetWorld(Scaling(kBurnoutScale, kBurnoutScale, kBurnoutScale) * world);
        device->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
        device->SetTexture(0, texture0);
        device->SetTexture(1, texture1);
    }

    device->SetVertexShader(shader);
    device->SetRenderState(gfx::RenderState::ZWriteEnable, zWrite);
    device->SetRenderState(gfx::RenderState::ZFunc, zFunc);
    device->SetMaterial(kept);
    painter.SetWorld(keptWorld);
}

}  // namespace orv::scene
