// platform/mesh/picking.h
#pragma once

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "platform/mesh/mesh.h"

namespace orv::mesh {

// Matrices here are glm::mat4 holding the 16 floats in stored order: m[r][c] is row r, column c
// of the row-vector transform (translation in row 3), so a point p becomes
// p.x * m[0] + p.y * m[1] + p.z * m[2] + m[3].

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

// The rectangle of the render target that clip space maps to, and its depth range.
struct Viewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

// A point transformed by world, view and projection (in that order) and mapped to the viewport:
// screen x to the right, y downwards, z in [minZ, maxZ].
glm::vec3 Project(const glm::vec3& point, const Viewport& viewport, const glm::mat4& projection,
                  const glm::mat4& view, const glm::mat4& world);

// The inverse of Project; nullopt when the combined matrix cannot be inverted or the viewport is
// empty.
std::optional<glm::vec3> Unproject(const glm::vec3& screen, const Viewport& viewport, const glm::mat4& projection,
                                   const glm::mat4& view, const glm::mat4& world);

// a then b, for matrices in stored order.
inline glm::mat4 Then(const glm::mat4& a, const glm::mat4& b) { return b * a; }

// The point transformed by m with the division by w; w = 0 leaves it undivided.
glm::vec3 TransformCoord(const glm::vec3& p, const glm::mat4& m);

}  // namespace orv::mesh
