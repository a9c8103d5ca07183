// scene/scene_object.cpp
#include "scene/scene_object.h"

#include <algorithm>
#include <cmath>

#include "anim/animation_clock.h"
#include "persist/block_store.h"
#include "platform/little_endian.h"
#include "scene/record_bytes.h"
#include "scene/scene_context.h"

namespace orv::scene {
namespace {

using platform::LoadF32;
using platform::LoadI32;
using platform::StoreF32;
using platform::StoreI32;

// Ids of the transform record's blocks.
constexpr int32_t kComponentsId = 0;
constexpr int32_t kModesId = 1;
constexpr int32_t kPositionTrackId = 10;
constexpr int32_t kDirectionTrackId = 11;
constexpr int32_t kUpTrackId = 12;
constexpr int32_t kScaleTrackId = 13;
constexpr int32_t kFacingId = 100;
// The parent mode is the only byte written into the 152-byte mode block, at offset 32. Every other
// byte of that block is saved as zero.
constexpr size_t kParentModeOffset = 32;

// A track holds a Vec4. Only its first three components are the stored vector; Record writes the
// fourth as 0.
Vec3 Payload(const anim::AnimatedValue& value) { return Vec3(value.value()); }

// A vector read from a file: non-finite components keep `fallback`'s.
Vec3 Finite(const Vec3& v, const Vec3& fallback) {
    // Each component is checked on its own. For example, (NaN, 2, inf) with fallback (0, 0, 1)
    // gives (0, 2, 1).
    Vec3 r = v;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(r[i])) r[i] = fallback[i];
    }
    return r;
}

// `v` made perpendicular to unit vector `d` and of unit length; zero when it is parallel.
Vec3 Perpendicular(const Vec3& v, const Vec3& d) { return Normalize(v - d * glm::dot(d, v)); }

}  // namespace

SceneObject::SceneObject() = default;

void SceneObject::SetScene(std::shared_ptr<const SceneContext> scene) {
    // A null scene falls back to DefaultSceneContext(), so scene_ is never null. scene(), Record
    // and ComputeLocalMatrix dereference it without checking.
    scene_ = scene ? std::move(scene) : DefaultSceneContext();
}

bool SceneObject::Record(anim::AnimatedValue& track, const Vec3& v) {
    // A key is written only while both the global RecordMode and this object's recordKeys_ are on.
    // The result tells the Commit methods whether the track changed and needs evaluating again.
    if (!anim::RecordMode || recordKeys_ != 1) return false;
    track.SetKey(anim::KeyIndexAt(scene_->keysPerSecond, scene_->time), Vec4(v, 0));
    return true;
}

void SceneObject::SetPosition(float x, float y, float z) {
    // MarkDirty stops ComputeLocalMatrix from returning the cached local_ on the next frame.
    position_ = {x, y, z};
    MarkDirty();
    Record(positionTrack_, position_);
}

void SceneObject::SetScale(float x, float y, float z) {
    // A zero component would collapse an axis of the local matrix, so it becomes 1. For example,
    // (0, 2, 0) is stored as (1, 2, 1).
    scale_ = {x == 0 ? 1 : x, y == 0 ? 1 : y, z == 0 ? 1 : z};
    MarkDirty();
    Record(scaleTrack_, scale_);
}

void SceneObject::SetDirectionAndUp(const Vec3& direction, const Vec3& up) {
    // Direction and up are stored as given, unnormalised and possibly not perpendicular; Basis
    // orthonormalises them each time the matrix is composed.
    direction_ = direction;
    up_ = up;
    MarkDirty();
    Record(directionTrack_, direction_);
    Record(upTrack_, up_);
}

void SceneObject::SetDirectionAngles(float x, float y, float z) {
    // Row 2 of the rotation is the forward axis and row 1 the up axis. They go through
    // SetDirectionAndUp, so they are keyed and mark the object dirty.
    const Matrix r = RotationYawPitchRoll(x, y, z);
    SetDirectionAndUp(r.Row(2), r.Row(1));
}

void SceneObject::SetPositionFrom(const Matrix& m, float x, float y, float z) {
    // With row vectors, the translation row of Translation(x, y, z) * m is the point (x, y, z)
    // transformed by m. For example, an identity m translated to (0, 0, 5) with (0, 0, 2) places
    // the object at (0, 0, 7).
    position_ = (Translation(x, y, z) * m).Translation();
}

void SceneObject::SetWorldSpin(float x, float y, float z, ReferenceAxes axes) {
    worldSpin_ = {x, y, z};
    // A zero spin resets the axes to World, so a spin set later without axes does not keep an old
    // camera reference.
    worldSpinning_ = AnyNonZero(worldSpin_);
    worldSpinAxes_ = worldSpinning_ ? axes : ReferenceAxes::World;
    MarkDirty();
}

void SceneObject::SetObjectSpin(float x, float y, float z) {
    objectSpin_ = {x, y, z};
    // The flag lets ComputeLocalMatrix skip the rotation and decide whether the object still moves
    // with nothing dirty.
    objectSpinning_ = AnyNonZero(objectSpin_);
    MarkDirty();
}

void SceneObject::SetVelocity(float x, float y, float z, ReferenceAxes axes) {
    velocity_ = {x, y, z};
    // Same rule as the world spin: the axes are kept only while the velocity is non-zero.
    moving_ = AnyNonZero(velocity_);
    moveAxes_ = moving_ ? axes : ReferenceAxes::World;
    MarkDirty();
}

void SceneObject::SetPivot(float x, float y, float z) {
    pivot_ = {x, y, z};
    MarkDirty();
}

// Keeps at most kObjectNameSize - 1 (255) bytes, one fewer than the 256-byte name field of the
// saved component block.
void SceneObject::SetName(std::string_view name) { name_ = std::string(name.substr(0, kObjectNameSize - 1)); }

void SceneObject::SetParentMode(ParentMode mode) {
    parentMode_ = uint8_t(mode);
    MarkDirty();
}

void SceneObject::SetFacingMode(FacingMode mode) {
    facingMode_ = uint8_t(mode);
    MarkDirty();
}

// Kept as an int32 because SaveTransformRecord writes it as a 4-byte integer.
void SceneObject::SetRecordKeys(bool on) { recordKeys_ = on ? 1 : 0; }
void SceneObject::SetKeyRate(float keyRate) { keyRate_ = keyRate; }

void SceneObject::CommitPositionKey() {
    // A drag updates position_ without evaluating the track. Forgetting the last evaluation makes
    // the next Evaluate read the new key instead of a cached result.
    if (Record(positionTrack_, position_)) positionTrack_.ForgetEvaluation();
}

void SceneObject::CommitScaleKey() {
    if (Record(scaleTrack_, scale_)) scaleTrack_.ForgetEvaluation();
}

void SceneObject::CommitDirectionKey() {
    // Direction and up are committed as a pair, since the up track only evaluates together with
    // the direction track.
    if (Record(directionTrack_, direction_)) directionTrack_.ForgetEvaluation();
    if (Record(upTrack_, up_)) upTrack_.ForgetEvaluation();
}

Matrix SceneObject::Basis() const {
    // A zero stored direction gives forward +z.
    Vec3 direction = Normalize(direction_);
    if (!AnyNonZero(direction)) direction = {0, 0, 1};
    // Up made perpendicular to the direction; when it is zero or parallel, the world's up, or
    // its forward axis for a direction along the world's up.
    Vec3 up = Perpendicular(Normalize(up_), direction);
    // First fallback: the world's up made perpendicular to the direction.
    if (!AnyNonZero(up)) up = Perpendicular({0, 1, 0}, direction);
    // Second fallback, for a direction along the world's up. Direction (0, 1, 0) with up (0, 1, 0)
    // gives zero twice, then (0, 0, -1), which is already perpendicular.
    if (!AnyNonZero(up)) up = Perpendicular({0, 0, -1}, direction);
    Matrix basis;
    // Right = up × direction. For up (0, 1, 0) and direction (0, 0, 1) this is (1, 0, 0), so the
    // default basis is the identity rotation.
    basis.SetRow(0, glm::cross(up, direction));
    basis.SetRow(1, up);
    basis.SetRow(2, direction);
    return basis;
}

const Matrix& SceneObject::ComputeLocalMatrix(float t, const anim::FrameTime& frame) {
    // Spins and velocity move the object once per animation time; a second composition in the
    // same frame (a nested pass) integrates nothing.
    const bool integrated = integratedAt_ == frame.animationTime;
    const bool moves = moving_ || worldSpinning_ || objectSpinning_;

    // Nothing changed: the stored matrix.
    if (t == lastTime_ && (!moves || integrated) && dirty_ == 0 && facingMode_ == uint8_t(FacingMode::Own)) {
        return local_;
    }
    // In a repeated pass within the same animation time, spins and velocity advance by zero.
    const float delta = integrated ? 0.0f : float(frame.delta);
    integratedAt_ = frame.animationTime;
    const SceneContext& scene = *scene_;
    // The reference axes: the active camera's with its translation row cleared.
    const auto referenced = [&](const Vec3& v, ReferenceAxes axes) {
        // World axes, or no active camera, leave the vector as it is. Otherwise it is turned by
        // the camera's rotation only, so the camera's position does not shift a velocity or spin.
        if (axes != ReferenceAxes::ActiveCamera || !scene.activeCamera) return v;
        Matrix rotation = *scene.activeCamera;
        rotation.SetTranslation(Vec3(0.0f));
        return TransformCoord(v, rotation);
    };

    // The tracks, when the time moved.
    if (t != lastTime_) {
        // Key time is scene seconds times the key rate, rounded through float. For example, t =
        // 2.5 s at 6 keys per second gives kt = 15.
        const double kt = double(float(t * scene.keysPerSecond));
        if (scaleTrack_.Evaluate(kt)) scale_ = Payload(scaleTrack_);
        if (positionTrack_.Evaluate(kt)) position_ = Payload(positionTrack_);
        // The up track is evaluated only when the direction track is, so the pair always comes
        // from the same keys.
        if (directionTrack_.Evaluate(kt)) {
            direction_ = Payload(directionTrack_);
            if (upTrack_.Evaluate(kt)) up_ = Payload(upTrack_);
        }
    }
    // The orthonormal basis of the direction and up.
    lastTime_ = t;
    // The basis is rebuilt from direction_ and up_, which hold last frame's accumulated spin; the
    // previous local_ is discarded.
    local_ = Basis();
    // Pivot: Translation(pivot) * local, where local has no translation yet.
    if (AnyNonZero(pivot_)) local_.SetTranslation(TransformNormal(pivot_, local_));
    // Object spin, about the object's own axes.
    if (objectSpinning_) {
        const Vec3 a = delta * objectSpin_;
        // Pre-multiplying rotates about the object's own axes. The y component is the yaw:
        // objectSpin (0, 2, 0) over a 0.25 s delta yaws 0.5 rad this frame.
        local_ = RotationYawPitchRoll(a.y, a.x, a.z) * local_;
    }
    // World spin, about the world's or the reference's axes.
    if (worldSpinning_) {
        const Vec3 a = delta * referenced(worldSpin_, worldSpinAxes_);
        // Post-multiplying rotates about the world's axes, or the active camera's when referenced.
        local_ = local_ * RotationYawPitchRoll(a.y, a.x, a.z);
    }
    // The spins accumulate into the stored orientation.
    const Vec3 saved = local_.Translation();
    local_.SetTranslation(position_);
    // Writing the spun rows back makes each frame's spin add to the stored orientation instead of
    // restarting from it.
    direction_ = Normalize(local_.Row(2));
    up_ = Normalize(local_.Row(1));
    // Facing the camera: its orientation replaces the object's.
    if (facingMode_ == uint8_t(FacingMode::Camera) && scene.activeCamera) {
        local_ = *scene.activeCamera;
        local_.SetTranslation(position_);
    }
    // Scale.
    local_ = Scaled(scale_, local_);
    // Movement.
    if (moving_) {
        // The velocity is resolved through the reference axes only in Parent mode; in any other
        // parent mode the raw vector is used.
        const Vec3 v = parentMode_ == uint8_t(ParentMode::Parent) ? referenced(velocity_, moveAxes_) : velocity_;
        local_ = Translated(local_, delta * v);
    }
    // Position, moved, then the pivot's share of the translation.
    position_ = local_.Translation();
    local_.SetTranslation(saved);
    local_ = Translated(local_, position_);
    // Cleared last, so the next call may return local_ unchanged when nothing else has changed.
    dirty_ = 0;
    return local_;
}

std::vector<uint8_t> SceneObject::SaveTransformRecord() const {
    persist::BlockStore store;
    // Layout: eight Vec3 of 12 bytes at 0–95, the moving and world-spin flags at 96 and 100, the
    // name at 104–359, the key rate at 360 and the record flag at 364, for 368 bytes in all.
    std::vector<uint8_t> c(kComponentBlockSize, 0);
    StoreVec3(&c[0], position_);
    StoreVec3(&c[12], scale_);
    StoreVec3(&c[24], direction_);
    StoreVec3(&c[36], up_);
    StoreVec3(&c[48], velocity_);
    StoreVec3(&c[60], worldSpin_);
    StoreVec3(&c[72], objectSpin_);
    StoreVec3(&c[84], pivot_);
    StoreI32(&c[96], moving_);
    StoreI32(&c[100], worldSpinning_);
    StoreFixedString(&c[104], kObjectNameSize, name_);
    StoreF32(&c[360], keyRate_);
    StoreI32(&c[364], recordKeys_);
    store.Put(kComponentsId, c);

    // Both blocks are built zero-filled, so unwritten bytes are saved as zero.
    std::vector<uint8_t> modes(kModeBlockSize, 0);
    modes[kParentModeOffset] = parentMode_;
    store.Put(kModesId, modes);
    store.Put(kPositionTrackId, positionTrack_.Save());
    store.Put(kDirectionTrackId, directionTrack_.Save());
    store.Put(kUpTrackId, upTrack_.Save());
    store.Put(kScaleTrackId, scaleTrack_.Save());
    const uint8_t facing = facingMode_;
    // The facing mode gets a block of its own, one byte long, under id 100.
    store.Put(kFacingId, {&facing, 1});
    return store.Serialize();
}

bool SceneObject::LoadTransformRecord(std::span<const uint8_t> bytes) {
    persist::BlockStore store;
    // Only a failed deserialize returns false. Every missing block below is tolerated and the call
    // returns true.
    if (store.Deserialize(bytes) != persist::LoadError::None) return false;

    // A component block shorter than 368 bytes is ignored as a whole, leaving every component
    // field unchanged.
    if (auto c = store.Get(kComponentsId); c && c->size() >= kComponentBlockSize) {
        const uint8_t* p = c->data();
        // Position, scale, direction and up fall back to their current values. Velocity, spins and
        // pivot fall back to zero.
        position_ = Finite(LoadVec3(p + 0), position_);
        scale_ = Finite(LoadVec3(p + 12), scale_);
        direction_ = Finite(LoadVec3(p + 24), direction_);
        up_ = Finite(LoadVec3(p + 36), up_);
        velocity_ = Finite(LoadVec3(p + 48), Vec3(0.0f));
        worldSpin_ = Finite(LoadVec3(p + 60), Vec3(0.0f));
        objectSpin_ = Finite(LoadVec3(p + 72), Vec3(0.0f));
        pivot_ = Finite(LoadVec3(p + 84), Vec3(0.0f));
        moving_ = LoadI32(p + 96);
        name_ = LoadFixedString(c->subspan(104, kObjectNameSize));
        const float keyRate = LoadF32(p + 360);
        if (std::isfinite(keyRate)) keyRate_ = keyRate;
        recordKeys_ = LoadI32(p + 364);
    }
    // The spin flags are derived from the loaded vectors rather than read, so they always agree
    // with them.
    worldSpinning_ = AnyNonZero(worldSpin_);
    objectSpinning_ = AnyNonZero(objectSpin_);
    // Reference axes are not part of the record, so a loaded object moves in world axes.
    worldSpinAxes_ = ReferenceAxes::World;
    moveAxes_ = ReferenceAxes::World;

    const auto modes = store.Get(kModesId);
    // A missing or short mode block gives Parent mode.
    parentMode_ = modes && modes->size() > kParentModeOffset ? (*modes)[kParentModeOffset]
                                                              : uint8_t(ParentMode::Parent);
    if (auto facing = store.Get(kFacingId); facing && !facing->empty()) facingMode_ = (*facing)[0];

    const std::pair<int32_t, anim::AnimatedValue*> tracks[] = {
        {kPositionTrackId, &positionTrack_},
        {kDirectionTrackId, &directionTrack_},
        {kUpTrackId, &upTrack_},
        {kScaleTrackId, &scaleTrack_},
    };
    // Each track is emptied first, so a missing block or a failed load leaves an empty track, not
    // the previous object's keys.
    for (const auto& [id, track] : tracks) {
        *track = anim::AnimatedValue(anim::ValueKind::Vector3);
        if (auto block = store.Get(id)) {
            if (!track->Load(*block)) *track = anim::AnimatedValue(anim::ValueKind::Vector3);
        }
    }
    // lastTime_ = -1 makes the next compose see a changed time (for any t other than -1) and
    // evaluate the newly loaded tracks.
    lastTime_ = -1;
    MarkDirty();
    return true;
}

}  // namespace orv::scene
