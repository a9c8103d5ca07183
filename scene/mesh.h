// scene/mesh.h
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/math/bounds.h"
#include "scene/math.h"

namespace orv::anim {
struct FrameTime;
}
namespace orv::gfx {
class Device;
}
namespace orv::mesh {
class Mesh;
}

namespace orv::scene {

struct EffectMesh;
enum class PassKind : int32_t;

// Extents of a mesh or of an object's meshes merged.
using math::Bounds;

// A mesh attached to a frame. This base holds what the frame tree and the passes need; the
// loaders and the device side derive from it.
class Mesh {
public:
    explicit Mesh(std::string_view name) : meshName(name) {}
    virtual ~Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Device resources: recreated after a device reset, released before it.
    virtual void RestoreDeviceObjects() {}
    virtual void InvalidateDeviceObjects() {}
    // Releases the device objects and textures; the mesh is then empty.
    virtual void Release() {}
    // Draws the mesh on `device` at the world transform set, its animated textures at `frame`;
    // with `ownMaterials` its own materials, else the one the caller set; with `ownTextures` its
    // own textures, else those the caller set. A kind of mesh without a device form draws nothing.
    virtual void Render(gfx::Device& device, const anim::FrameTime& frame, bool ownMaterials, bool ownTextures) {
        (void)device, (void)frame, (void)ownMaterials, (void)ownTextures;
    }
    // The triangles that picking and the point-visibility test intersect, in the mesh's own
    // coordinates (whether the mesh is drawn or not); null for a kind of mesh without any.
    virtual const mesh::Mesh* PickShape() const { return nullptr; }
    // The mesh rebuilt for the effect pass kind `kind` (bump, toon, fur), on the device; null for
    // a kind of mesh without one, or when it cannot be built or is not on a device.
    virtual EffectMesh* EffectClone(PassKind kind) {
        (void)kind;
        return nullptr;
    }

    // The pass drew this mesh at `combined` (in the transparent pass when `late`).
    void MarkDrawn(const Matrix& combined, bool late) {
        drawMatrix_ = combined;
        pickMatrix_ = combined;
        if (late) drawnLate_ = 1;
    }
    void SetMeshId(int32_t id) { meshId_ = id; }

    int32_t meshId() const { return meshId_; }    // 1-based number within its object
    const Matrix& drawMatrix() const { return drawMatrix_; }  // the combined matrix at its last draw
    const Matrix& pickMatrix() const { return pickMatrix_; }  // copy of drawMatrix for picking
    bool drawnLate() const { return drawnLate_ != 0; }         // drawn in the transparent pass

    std::string meshName;
    Bounds meshBounds;
    int32_t visible = 1;

private:
    int32_t meshId_ = 0;
    Matrix drawMatrix_;
    Matrix pickMatrix_;
    int32_t drawnLate_ = 0;
};

}  // namespace orv::scene
