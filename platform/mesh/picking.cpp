// platform/mesh/picking.cpp
#include "platform/mesh/picking.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::mesh {

// Solves origin + t·direction = v0 + u·e1 + v·e2 for t, u and v with cross and dot products,
// dividing by the determinant once and reusing its inverse. The face index is left at 0 for the
// caller to fill in.
std::optional<Hit> IntersectTriangle(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& v0,
                                     const glm::vec3& v1, const glm::vec3& v2) {
    const glm::vec3 e1 = v1 - v0, e2 = v2 - v0;
    const glm::vec3 p = glm::cross(direction, e2);
    const float det = glm::dot(e1, p);
    // A determinant this close to zero means the ray runs parallel to the triangle's plane, or the
    // triangle has no area. Only its magnitude is tested, so triangles seen from behind are hit as
    // well as those seen from the front.
    if (std::fabs(det) < 1e-12f) return std::nullopt;
    const float inverse = 1.0f / det;
    const glm::vec3 s = origin - v0;
    const float u = glm::dot(s, p) * inverse;
    // u outside [0, 1] already puts the point outside the triangle, so the second cross product is
    // skipped.
    if (u < 0.0f || u > 1.0f) return std::nullopt;
    const glm::vec3 q = glm::cross(s, e1);
    const float v = glm::dot(direction, q) * inverse;
    // The point lies inside only while u, v and 1 - u - v are all non-negative.
    if (v < 0.0f || u + v > 1.0f) return std::nullopt;
    const float t = glm::dot(e2, q) * inverse;
    // A negative t is a crossing behind the origin. A hit at t = 0, with the origin on the
    // triangle, is kept.
    if (t < 0.0f) return std::nullopt;
    return Hit{0, u, v, t};
}

// Tests every face in index order, with no acceleration structure, so the cost grows linearly with
// FaceCount().
std::optional<Hit> Intersect(const Mesh& mesh, const glm::vec3& origin, const glm::vec3& direction,
                             uint32_t* hitCount) {
    std::optional<Hit> nearest;
    uint32_t count = 0;
    const auto indices = mesh.Indices();
    for (uint32_t f = 0; f < mesh.FaceCount(); ++f) {
        const uint32_t a = indices[f * 3], b = indices[f * 3 + 1], c = indices[f * 3 + 2];
        // A face whose index reaches past the vertex count is skipped rather than read, and it is
        // not counted.
        if (a >= mesh.VertexCount() || b >= mesh.VertexCount() || c >= mesh.VertexCount()) continue;
        auto hit = IntersectTriangle(origin, direction, mesh.Position(a), mesh.Position(b), mesh.Position(c));
        if (!hit) continue;
        // Every face that is hit is counted, including those farther away than the nearest one.
        ++count;
        // The comparison is strict, so on a tie the lowest face index wins. A ray through the
        // diagonal shared by a quad's two triangles gives the same distance for both, and the
        // first triangle is kept.
        if (!nearest || hit->distance < nearest->distance) {
            hit->face = f;
            nearest = hit;
        }
    }
    if (hitCount) *hitCount = count;
    return nearest;
}

std::optional<float> IntersectBox(const glm::vec3& min, const glm::vec3& max, const glm::vec3& origin,
                                  const glm::vec3& direction) {
    // Each axis narrows the interval [near, far] of t spent inside that axis's slab. Starting near
    // at 0 clips away the part of the ray behind the origin, which is why an origin inside the box
    // returns 0.
    float near = 0.0f, far = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to this axis never crosses its two planes, so it stays inside the slab
        // everywhere or nowhere.
        if (std::fabs(direction[axis]) < 1e-30f) {
            if (origin[axis] < min[axis] || origin[axis] > max[axis]) return std::nullopt;
            continue;
        }
        float t1 = (min[axis] - origin[axis]) / direction[axis];
        float t2 = (max[axis] - origin[axis]) / direction[axis];
        // With a negative direction the max plane is reached first, so the two values are swapped
        // to keep t1 as the entry.
        if (t1 > t2) std::swap(t1, t2);
        near = std::max(near, t1);
        far = std::min(far, t2);
        if (near > far) return std::nullopt;
    }
    return near;
}

// The matrices are multiplied world * view * projection, in row-vector order. Clip x and y in [-1,
// 1] are stretched over the viewport and y is flipped: clip (0, 0) in a 640×480 viewport at (0, 0)
// lands on (320, 240).
glm::vec3 Project(const glm::vec3& point, const Viewport& viewport, const Matrix& projection,
                  const Matrix& view, const Matrix& world) {
    const glm::vec3 clip = math::TransformCoord(point, world * view * projection);
    return {float(viewport.x) + (1.0f + clip.x) * float(viewport.width) / 2.0f,
            float(viewport.y) + (1.0f - clip.y) * float(viewport.height) / 2.0f,
            viewport.minZ + clip.z * (viewport.maxZ - viewport.minZ)};
}

// Reverses each step of Project, mapping screen to clip space and then applying the inverse of the
// combined matrix. With a zero depth range every screen z maps to clip z 0.
std::optional<glm::vec3> Unproject(const glm::vec3& screen, const Viewport& viewport, const Matrix& projection,
                                   const Matrix& view, const Matrix& world) {
    if (viewport.width == 0 || viewport.height == 0) return std::nullopt;
    const std::optional<Matrix> inverse = math::TryInverse(world * view * projection);
    if (!inverse) return std::nullopt;
    const float depthRange = viewport.maxZ - viewport.minZ;
    const glm::vec3 clip((screen.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f,
                         1.0f - (screen.y - float(viewport.y)) * 2.0f / float(viewport.height),
                         depthRange != 0.0f ? (screen.z - viewport.minZ) / depthRange : 0.0f);
    return math::TransformCoord(clip, *inverse);
}

}  // namespace orv::mesh
