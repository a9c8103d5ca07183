// scene/painter.h
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/mesh/mesh.h"
#include "scene/math.h"
#include "scene/mesh.h"
#include "scene/scene_context.h"

namespace orv::scene {

class DeviceResources;
class Frame;

// How a frame's bound material draws.
struct MaterialPlan {
    bool applies = false;     // the binding names a material that can be applied now
    bool translucent = false; // it is not opaque and is sorted with the transparent frames
    int32_t effectRows = 0;   // rows of its shader effect; 0 without one
};

// What an effect row asks of the frame: draw it, skip this row (a disabled pass), stop drawing
// the frame for this pass (nothing is reset), or defer the frame to the transparent pass.
enum class RowResult { Draw, Skip, Stop, Defer };

// What the frame passes need of the device and the materials. The renderer implements it over
// the graphics device; tests record the calls.
class Painter {
public:
    virtual ~Painter() = default;

    virtual Matrix World() const = 0;
    virtual void SetWorld(const Matrix& world) = 0;
    // The bound material of `frame` for this pass (applying it when it applies).
    virtual MaterialPlan PlanMaterial(Frame& frame, const DrawTime& time) {
        (void)frame, (void)time;
        return {};
    }
    // Begins row `row` of the frame's shader effect.
    virtual RowResult BeginEffectRow(Frame& frame, const DrawTime& time, int32_t row) {
        (void)frame, (void)time, (void)row;
        return RowResult::Draw;
    }
    // Every row of the frame's effect has been handled: the default state returns.
    virtual void EndEffectRows(Frame& frame) { (void)frame; }
    // Draws the frame's mesh; `ownMaterials` false when a bound material replaces the mesh's.
    virtual void DrawMesh(Frame& frame, const DrawTime& time, bool ownMaterials) = 0;
    // The default render state of a pass (`drawPass` 1 culls the other winding for mirrors).
    virtual void RestoreDefaultState(int32_t drawPass) { (void)drawPass; }
    // Alpha blending with source alpha and inverse source alpha, for the transparent frames.
    virtual void BeginTransparentPass() {}
    // User clip planes in world space; none switches them off.
    virtual void SetClipPlanes(std::span<const Plane> planes) { (void)planes; }
    // Where the device and its textures are, for kinds that draw models of their own; null when
    // there is none.
    virtual DeviceResources* resources() { return nullptr; }
    // Whether the world-space `point` is seen from the active camera (no occluding mesh between
    // them); `closeness` receives 1 at the centre of the view, falling towards its edges. Without
    // a scene to test against every point is visible at closeness 0.
    virtual bool PointVisible(const Vec3& point, float& closeness) {
        (void)point;
        closeness = 0.0f;
        return true;
    }
    // A box mesh of `size` centred on the origin; null when it cannot be made.
    virtual std::unique_ptr<Mesh> CreateBoxMesh(std::string_view name, const Vec3& size) {
        (void)name, (void)size;
        return nullptr;
    }
    // A mesh of `shape` with one white material; null when it cannot be made.
    virtual std::unique_ptr<Mesh> CreateShapeMesh(std::string_view name, mesh::Mesh shape) {
        (void)name, (void)shape;
        return nullptr;
    }
};

}  // namespace orv::scene
