// scene/mesh.h
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/math/bounds.h"
#include "scene/math.h"

namespace orv::scene {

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

    int32_t meshId = 0;    // 1-based number within its object
    std::string meshName;
    Bounds meshBounds;
    Matrix drawMatrix;     // the frame's combined matrix at its last draw
    Matrix pickMatrix;     // copy of drawMatrix for picking
    int32_t visible = 1;
    int32_t drawnLate = 0; // 1 while drawn in the transparent pass
};

}  // namespace orv::scene
