// scene/texture_wrap.cpp
#include "scene/texture_wrap.h"

#include <cmath>

#include "persist/block_store.h"
#include "platform/gfx/device.h"
#include "platform/little_endian.h"
#include "scene/record_bytes.h"

namespace orv::scene {
namespace {

using platform::LoadF32;
using platform::LoadI32;
using platform::StoreF32;
using platform::StoreI32;

// One step lasts kStep seconds, so 1 / 0.033 gives about 30.30303 steps per second for counting
// the whole steps in the gathered time.
constexpr double kStepsPerSecond = 30.30303;
// Caps the steps that one Advance runs, however long the gathered time.
constexpr double kMaxSteps = 65536.0;

// NaN becomes 1, a magnitude of at least kMinTile stays, and anything nearer zero keeps its sign
// at kMinTile: 0.003 gives 0.01, -0.003 gives -0.01, and 0 or -0 give +0.01, so the static matrix
// never divides by zero.
float TileComponent(float t) {
    if (std::isnan(t)) return 1.0f;
    if (std::fabs(t) >= TextureWrap::kMinTile) return t;
    return t < 0.0f ? -TextureWrap::kMinTile : TextureWrap::kMinTile;
}

Vec2 LoadVec2(const uint8_t* p) { return {LoadF32(p), LoadF32(p + 4)}; }
void StoreVec2(uint8_t* p, Vec2 v) {
    StoreF32(p, v.x);
    StoreF32(p + 4, v.y);
}

// `m` to the power `n`, by squaring: a long stall costs a few products, not one per step.
Matrix Power(Matrix m, uint64_t n) {
    Matrix result;
    while (n > 0) {
        // For n = 5 (binary 101) the low bit multiplies in m, the next bit adds nothing while m
        // becomes m², and the third multiplies in m⁴, giving m⁵.
        if (n & 1) result = result * m;
        m = m * m;
        n >>= 1;
    }
    return result;
}

}  // namespace

TextureWrap::TextureWrap(const Vec3& size) : size_(size) {
    RebuildSteps();
    RebuildStatic();
}

void TextureWrap::SetMode(int16_t mode) {
    mode_ = mode;
    RebuildStatic();
}

void TextureWrap::SetSize(const Vec3& size) {
    size_ = size;
    RebuildStatic();
}

void TextureWrap::SetDirection(const Vec3& radians) {
    direction_ = radians;
    // Yaw comes from Y, pitch from X and roll from Z; the rotation restarts here, dropping every
    // spin and scroll step run so far.
    start_ = RotationYawPitchRoll(radians.y, radians.x, radians.z);
    rotation_ = start_;
}

void TextureWrap::SetSpin(const Vec3& radiansPerStep) {
    spin_ = radiansPerStep;
    // Advance reads this flag, and the record stores it; a zero spin leaves the spin step out.
    spinning_ = spin_ != Vec3(0.0f) ? 1 : 0;
    RebuildSteps();
}

void TextureWrap::SetScroll(Vec2 perStep) {
    scroll_ = perStep;
    scrolling_ = scroll_ != Vec2(0.0f) ? 1 : 0;
    RebuildSteps();
    scrollStep_ = Vec3(scrollStepMatrix_.Row(3));
}

void TextureWrap::SetOrigin(Vec2 origin) {
    origin_ = origin;
    RebuildStatic();
}

void TextureWrap::SetTile(Vec2 tile) {
    tile_ = {TileComponent(tile.x), TileComponent(tile.y)};
    RebuildStatic();
}

void TextureWrap::RebuildSteps() {
    spinStep_ = RotationYawPitchRoll(spin_.y, spin_.x, spin_.z);
    // Y is negated and the scroll is turned by rotation_ as it stands at this call, so spin run
    // later does not turn the step until the next rebuild.
    const Vec3 step = TransformNormal(Vec3(scroll_.x, -scroll_.y, 0.0f), rotation_);
    scrollStepMatrix_ = Translation(step.x, step.y, step.z);
}

void TextureWrap::RebuildStatic() {
    // Deserialize stores tiles as read, so they are filtered again here.
    const Vec2 tile{TileComponent(tile_.x), TileComponent(tile_.y)};
    if (mode_ == int16_t(Mode::Camera)) {
        // Camera mode scales and offsets in unit coordinates, ignoring the object's size.
        static_ = Scaling(tile.x, tile.y, 1.0f) * Translation(origin_.x, origin_.y, 0.0f);
        return;
    }
    // The origin is a fraction of the size: size (2, 2, 2) with origin (0.5, 0.5) gives an offset
    // of (1, 1, 0).
    const Matrix offset = Translation(origin_.x * size_.x, origin_.y * size_.y, 0.0f);
    if (mode_ == int16_t(Mode::Environment)) {
        // Environment mode scales by 1/tile; Projected and any other value by size/tile, so tile
        // (1, 1) on size (2, 2, 2) gives (2, 2, 1).
        static_ = Scaling(1.0f / tile.x, 1.0f / tile.y, 1.0f) * offset;
    } else {
        static_ = Scaling(size_.x / tile.x, size_.y / tile.y, 1.0f) * offset;
    }
}

std::vector<uint8_t> TextureWrap::Serialize() const {
    std::vector<uint8_t> block(kRecordSize, 0);
    uint8_t* p = block.data();
    // Mode and reserved fill bytes 0..3 as 16-bit little-endian; scrollStep_ at 40 is written as
    // last computed, not rebuilt.
    p[0] = uint8_t(uint16_t(mode_));
    p[1] = uint8_t(uint16_t(mode_) >> 8);
    p[2] = uint8_t(uint16_t(reserved_));
    p[3] = uint8_t(uint16_t(reserved_) >> 8);
    StoreVec3(p + 4, size_);
    StoreVec3(p + 16, direction_);
    StoreVec3(p + 28, spin_);
    StoreVec3(p + 40, scrollStep_);
    StoreVec2(p + 52, origin_);
    StoreVec2(p + 60, tile_);
    StoreVec2(p + 68, scroll_);
    StoreI32(p + 76, spinning_);
    StoreI32(p + 80, scrolling_);
    persist::BlockStore store;
    store.Put(0, block);
    return store.Serialize();
}

bool TextureWrap::Deserialize(std::span<const uint8_t> bytes) {
    persist::BlockStore store;
    if (store.Deserialize(bytes) != persist::LoadError::None) return false;
    auto block = store.Get(0);
    // Returning before any field is assigned leaves the wrap as it was.
    if (!block || block->size() < kRecordSize) return false;
    const uint8_t* p = block->data();
    mode_ = int16_t(uint16_t(p[0] | p[1] << 8));
    reserved_ = int16_t(uint16_t(p[2] | p[3] << 8));
    size_ = LoadVec3(p + 4);
    scrollStep_ = LoadVec3(p + 40);
    origin_ = LoadVec2(p + 52);
    tile_ = LoadVec2(p + 60);
    scroll_ = LoadVec2(p + 68);
    spinning_ = LoadI32(p + 76);
    scrolling_ = LoadI32(p + 80);
    spin_ = LoadVec3(p + 28);
    accumulator_ = 0.0;
    // SetDirection resets the rotation to the stored start; RebuildSteps must follow it, because
    // the scroll step is turned by that rotation.
    SetDirection(LoadVec3(p + 16));
    RebuildSteps();
    RebuildStatic();
    return true;
}

void TextureWrap::Advance(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
    accumulator_ += seconds;
    if (!std::isfinite(accumulator_)) accumulator_ = 0.0;
    // Nothing runs until more than one step's time has gathered.
    if (accumulator_ <= kStep) return;
    // 0.1 s gathered gives floor(0.1 × 30.30303) = floor(3.03) = 3 steps.
    const double steps = std::floor(accumulator_ * kStepsPerSecond);
    Matrix step;
    // Spin then scroll make one combined step, raised below to the step count.
    if (spinning_) step = step * spinStep_;
    if (scrolling_) step = step * scrollStepMatrix_;
    // A stall of hours would multiply rounding errors past any use; the frame clock already keeps
    // one advance far below this many steps.
    if (spinning_ || scrolling_) rotation_ = rotation_ * Power(step, uint64_t(std::min(steps, kMaxSteps)));
    // What is left after whole steps, within (0, kStep].
    const double rest = std::fmod(accumulator_, kStep);
    // For 0.1 s the rest is fmod(0.1, 0.033) ≈ 0.001; a rest of exactly 0 is kept as a full kStep.
    accumulator_ = rest > 0.0 ? rest : kStep;
}

void TextureWrap::Apply(gfx::Device& device, uint32_t stage, double seconds, double aquariumSpeed) {
    using gfx::TextureStageState;
    const auto transform = gfx::TransformType(uint32_t(gfx::TransformType::Texture0) + stage);
    // Original mode keeps the mesh's own coordinate set 0 with no transform, and its animation
    // does not advance.
    if (mode_ == int16_t(Mode::Original)) {
        device.SetTransform(transform, Matrix::Identity());
        device.SetTextureStageState(stage, TextureStageState::TextureTransformFlags,
                                    gfx::TextureTransformFlags::Disable);
        device.SetTextureStageState(stage, TextureStageState::TexCoordIndex, 0);
        return;
    }
    Advance(origin_.x == kAquariumOrigin ? seconds * aquariumSpeed : seconds);
    Matrix m = static_ * rotation_;
    const bool environment = mode_ == int16_t(Mode::Environment);
    const bool camera = mode_ == int16_t(Mode::Camera);
    const bool cube = mode_ == int16_t(Mode::CubeMapping);
    if (!environment && !camera && !cube) {
        // Projected and any unnamed mode take camera-space positions, so world and view join the
        // matrix and its inverse carries those positions back into the object's wrap space.
        m = m * device.GetTransform(gfx::TransformType::World) * device.GetTransform(gfx::TransformType::View);
    }
    device.SetTransform(transform, Inverse(m));
    // Camera mode also takes camera-space positions; environment takes camera-space normals and
    // cube mapping takes reflection vectors.
    uint32_t source = gfx::TexCoordIndex::CameraSpacePosition;
    if (environment) source = gfx::TexCoordIndex::CameraSpaceNormal;
    if (cube) source = gfx::TexCoordIndex::CameraSpaceReflectionVector;
    // Cube mapping looks up with three coordinates; the others with two.
    device.SetTextureStageState(stage, TextureStageState::TextureTransformFlags,
                                cube ? gfx::TextureTransformFlags::Count3 : gfx::TextureTransformFlags::Count2);
    device.SetTextureStageState(stage, TextureStageState::TexCoordIndex, source);
}

}  // namespace orv::scene
