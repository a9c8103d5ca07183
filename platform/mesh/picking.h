// platform/mesh/picking.h
#pragma once

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "platform/math/matrix.h"
#include "platform/math/viewport.h"
#include "platform/mesh/mesh.h"

namespace orv::mesh {

using math::Matrix;
using math::Viewport;

// The nearest hit of a ray on a mesh: face index, barycentric weights (the hit point is
// v0 + u (v1 - v0) + v (v2 - v0)) and distance along the ray in units of |direction|.
struct Hit {
    uint32_t face = 0;
    float u = 0.0f;
    float v = 0.0f;
    float distance = 0.0f;
};

// The ray origin + t * direction (t >= 0) against one triangle, front or back; nullopt on a miss.
std::optional<Hit> IntersectTriangle(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& v0,
                                     const glm::vec3& v1, const glm::vec3& v2);

// The nearest face of the mesh hit by the ray (both sides of every face count); nullopt on a
// miss. `hitCount`, when given, receives the number of faces hit.
std::optional<Hit> Intersect(const Mesh& mesh, const glm::vec3& origin, const glm::vec3& direction,
                             uint32_t* hitCount = nullptr);

// Entry distance of the ray into the box [min, max] (0 when the origin is inside); nullopt on a
// miss.
std::optional<float> IntersectBox(const glm::vec3& min, const glm::vec3& max, const glm::vec3& origin,
                                  const glm::vec3& direction);

// A point transformed by world, view and projection (in that order) and mapped to the viewport:
// screen x to the right, y downwards, z in [minZ, maxZ].
glm::vec3 Project(const glm::vec3& point, const Viewport& viewport, const Matrix& projection,
                  const Matrix& view, const Matrix& world);

// The inverse of Project; nullopt when the combined matrix cannot be inverted or the viewport is
// empty.
std::optional<glm::vec3> Unproject(const glm::vec3& screen, const Viewport& viewport, const Matrix& projection,
                                   const Matrix& view, const Matrix& world);

}  // namespace orv::mesh
