// scene/scene_object.h
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "anim/animated_value.h"
#include "anim/animation_clock.h"
#include "scene/math.h"
#include "scene/scene_context.h"

namespace orv::scene {

// How an object's combined matrix follows; the numbers are stored in files.
enum class ParentMode : uint8_t { Parent = 100, Camera = 101 };
// Whose orientation an object takes; the numbers are stored in files.
enum class FacingMode : uint8_t { Own = 100, Camera = 101 };
// The axes a spin or velocity is expressed in, looked up each time the object moves.
enum class ReferenceAxes : uint8_t { World, ActiveCamera };

// The timeline group of the transform tracks.
inline constexpr const char* kTransformGroup = "Transformation";

// Sizes of the stored transform record's blocks.
inline constexpr size_t kComponentBlockSize = 368;
inline constexpr size_t kModeBlockSize = 152;
inline constexpr size_t kObjectNameSize = 256;

// The transformable, animatable base of everything placed in a scene: every frame of an object,
// every camera and every light.
//
// The user's edits go through the setters, which mark the object dirty and, while RecordMode is
// on and the object records keys, write a key at its scene's time. ComputeLocalMatrix composes
// `local` from the components once per frame: spins and velocity are integrated over the frame's
// delta at most once per animation time (anim::FrameTime), so a scene drawn again in the same
// frame (a mirror, a scene shown inside another) reuses the matrices and moves nothing twice.
//
// An object reads its scene's context (key rate, time, active camera) through the shared
// pointer its scene gives it; an object in no scene reads DefaultSceneContext().
class SceneObject {
public:
    SceneObject();
    virtual ~SceneObject() = default;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    // --- edits (each marks the object dirty; the keyed ones record keys) ---
    void SetPosition(float x, float y, float z);
    // A component of 0 is stored as 1.
    void SetScale(float x, float y, float z);
    void SetDirectionAndUp(const Vec3& direction, const Vec3& up);
    // Direction and up from a rotation by yaw x, pitch y, roll z (radians).
    void SetDirectionAngles(float x, float y, float z);
    // Places the object at (x, y, z) in the space of `m` (a camera's local: in front of it). Writes
    // no key and leaves the dirty mark alone.
    void SetPositionFrom(const Matrix& m, float x, float y, float z);
    // `axes`: the axes the spin or velocity is expressed in, resolved each frame (the active
    // camera's while there is one, else the world's). Kept only while the vector is not zero.
    void SetWorldSpin(float x, float y, float z, ReferenceAxes axes = ReferenceAxes::World);
    void SetObjectSpin(float x, float y, float z);
    void SetVelocity(float x, float y, float z, ReferenceAxes axes = ReferenceAxes::World);
    void SetPivot(float x, float y, float z);
    void SetName(std::string_view name);
    void SetParentMode(ParentMode mode);
    void SetFacingMode(FacingMode mode);
    void SetRecordKeys(bool on);
    void SetKeyRate(float keyRate);
    // Size of this frame's own mesh; set when the mesh loads.
    void SetExtent(const Vec3& extent) { extent_ = extent; }

    // Write the current position / scale / direction and up as keys (when recording) and make
    // the tracks evaluate again; the viewport calls them when a drag or key press ends.
    void CommitPositionKey();
    void CommitScaleKey();
    void CommitDirectionKey();

    // Composes `local` at `t` seconds of scene time in `frame` (see the .cpp for the steps) and
    // returns it.
    const Matrix& ComputeLocalMatrix(float t, const anim::FrameTime& frame);

    // The scene this object belongs to; null gives DefaultSceneContext().
    void SetScene(std::shared_ptr<const SceneContext> scene);
    const SceneContext& scene() const { return *scene_; }
    const std::shared_ptr<const SceneContext>& sharedScene() const { return scene_; }

    // --- the stored transform record: component block, modes and the four tracks ---
    std::vector<uint8_t> SaveTransformRecord() const;
    // Loads a transform record; missing or short blocks keep the fields as they are (tracks
    // become empty), non-finite numbers keep their defaults. Returns false when the bytes are
    // not a block store.
    bool LoadTransformRecord(std::span<const uint8_t> bytes);

    // --- state ---
    float lastTime() const { return lastTime_; }
    bool dirty() const { return dirty_ != 0; }
    float keyRate() const { return keyRate_; }
    bool recordKeys() const { return recordKeys_ != 0; }
    const std::string& name() const { return name_; }
    const Vec3& extent() const { return extent_; }
    const Vec3& position() const { return position_; }
    const Vec3& scale() const { return scale_; }
    const Vec3& direction() const { return direction_; }
    const Vec3& up() const { return up_; }
    const Matrix& local() const { return local_; }
    const Matrix& combined() const { return combined_; }
    ReferenceAxes worldSpinAxes() const { return worldSpinAxes_; }
    ReferenceAxes moveAxes() const { return moveAxes_; }
    ParentMode parentMode() const { return ParentMode(parentMode_); }
    FacingMode facingMode() const { return FacingMode(facingMode_); }
    uint8_t parentModeCode() const { return parentMode_; }
    uint8_t facingModeCode() const { return facingMode_; }
    bool moving() const { return moving_ != 0; }
    bool worldSpinning() const { return worldSpinning_ != 0; }
    bool objectSpinning() const { return objectSpinning_ != 0; }
    const Vec3& velocity() const { return velocity_; }
    const Vec3& worldSpin() const { return worldSpin_; }
    const Vec3& objectSpin() const { return objectSpin_; }
    const Vec3& pivot() const { return pivot_; }

    // The key tracks; the timeline edits their keys directly. Range edits of directionTrack carry
    // upTrack along (TrackRow::linked).
    anim::AnimatedValue& positionTrack() { return positionTrack_; }
    anim::AnimatedValue& scaleTrack() { return scaleTrack_; }
    anim::AnimatedValue& directionTrack() { return directionTrack_; }
    anim::AnimatedValue& upTrack() { return upTrack_; }
    const anim::AnimatedValue& positionTrack() const { return positionTrack_; }
    const anim::AnimatedValue& scaleTrack() const { return scaleTrack_; }
    const anim::AnimatedValue& directionTrack() const { return directionTrack_; }
    const anim::AnimatedValue& upTrack() const { return upTrack_; }

    // The rows every object shows in the timeline under kTransformGroup; "Direction" edits carry
    // over to the linked up track.
    struct TrackRow {
        const char* name;
        anim::AnimatedValue* value;
        anim::AnimatedValue* linked = nullptr;  // edited together with `value`; null for none
    };
    std::array<TrackRow, 3> TransformTracks() {
        return {{{"Position", &positionTrack_},
                 {"Direction", &directionTrack_, &upTrack_},
                 {"Scale", &scaleTrack_}}};
    }

protected:
    void SetCombined(const Matrix& combined) { combined_ = combined; }

private:
    // Writes `v` into `track` at the scene's key index when recording.
    bool Record(anim::AnimatedValue& track, const Vec3& v);
    void MarkDirty() { dirty_ = 1.0f; }
    // Orthonormal rows (right, up, direction) from the stored direction and up; degenerate
    // vectors fall back to the nearest valid basis.
    Matrix Basis() const;

    float lastTime_ = -1;
    float dirty_ = 1.0f;
    float keyRate_ = 6.0f;
    int32_t recordKeys_ = 1;
    std::string name_;
    Vec3 extent_{0.0f};
    Vec3 position_{0.0f};
    Vec3 scale_{1.0f};
    Vec3 direction_{0, 0, 1};
    Vec3 up_{0, 1, 0};
    Matrix local_;
    ReferenceAxes worldSpinAxes_ = ReferenceAxes::World;
    ReferenceAxes moveAxes_ = ReferenceAxes::World;
    Matrix combined_;
    uint8_t parentMode_ = uint8_t(ParentMode::Parent);
    uint8_t facingMode_ = uint8_t(FacingMode::Own);
    int32_t moving_ = 0;
    int32_t worldSpinning_ = 0;
    int32_t objectSpinning_ = 0;
    Vec3 velocity_{0.0f};
    Vec3 worldSpin_{0.0f};
    Vec3 objectSpin_{0.0f};
    Vec3 pivot_{0.0f};
    anim::AnimatedValue positionTrack_{anim::ValueKind::Vector3};
    anim::AnimatedValue scaleTrack_{anim::ValueKind::Vector3};
    anim::AnimatedValue directionTrack_{anim::ValueKind::Vector3};
    anim::AnimatedValue upTrack_{anim::ValueKind::Vector3};
    // Animation time of the last integration of spins and velocity; NaN before the first.
    double integratedAt_ = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<const SceneContext> scene_ = DefaultSceneContext();
};

// True when any component differs from 0.
inline bool AnyNonZero(const Vec3& v) { return v.x != 0 || v.y != 0 || v.z != 0; }

}  // namespace orv::scene
