// platform/mesh/geometry.cpp
#include "platform/mesh/geometry.h"

#include <cmath>
#include <vector>

namespace orv::mesh {

// The length check turns a degenerate triangle's zero cross product into a zero normal instead of
// a 0 / 0 NaN.
glm::vec3 FaceNormal(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const glm::vec3 n = glm::cross(b - a, c - a);
    const float length = glm::length(n);
    return length > 0.0f ? n / length : glm::vec3(0.0f);
}

namespace {

// Clamping the cosine keeps rounding just past ±1 from making acos return NaN; a zero-length edge
// gives angle 0, so the face adds nothing at that vertex.
float AngleBetween(const glm::vec3& u, const glm::vec3& v) {
    const float lu = glm::length(u), lv = glm::length(v);
    if (lu <= 0.0f || lv <= 0.0f) return 0.0f;
    return std::acos(glm::clamp(glm::dot(u, v) / (lu * lv), -1.0f, 1.0f));
}

glm::vec3 NormalizedOrZero(const glm::vec3& v) {
    const float length = glm::length(v);
    return length > 0.0f ? v / length : glm::vec3(0.0f);
}

}  // namespace

Status ComputeNormals(Mesh& mesh) {
    if (mesh.Layout().normal < 0) return Error{"the mesh's vertex format has no normal"};
    // Each vertex gathers contributions from all its faces, so every face is summed before any
    // normal is normalized and written.
    std::vector<glm::vec3> sums(mesh.VertexCount(), glm::vec3(0.0f));
    const auto indices = mesh.Indices();
    for (uint32_t f = 0; f < mesh.FaceCount(); ++f) {
        const uint32_t i[3] = {indices[f * 3], indices[f * 3 + 1], indices[f * 3 + 2]};
        // A face with an index at or past the vertex count is skipped, not read out of bounds.
        if (i[0] >= mesh.VertexCount() || i[1] >= mesh.VertexCount() || i[2] >= mesh.VertexCount()) continue;
        const glm::vec3 p[3] = {mesh.Position(i[0]), mesh.Position(i[1]), mesh.Position(i[2])};
        const glm::vec3 n = FaceNormal(p[0], p[1], p[2]);
        // Corner k's angle lies between its two edges; at a right-angled corner the face normal
        // counts with weight pi / 2.
        for (int k = 0; k < 3; ++k)
            sums[i[k]] += n * AngleBetween(p[(k + 1) % 3] - p[k], p[(k + 2) % 3] - p[k]);
    }
    // A vertex of no face, or whose face normals cancel, keeps a zero sum and gets a zero normal.
    for (uint32_t v = 0; v < mesh.VertexCount(); ++v) mesh.SetNormal(v, NormalizedOrZero(sums[v]));
    return {};
}

Status ComputeTangents(Mesh& mesh, uint32_t texSet, uint32_t tangentSet) {
    const VertexLayout& layout = mesh.Layout();
    if (layout.normal < 0) return Error{"the mesh's vertex format has no normal"};
    if (texSet >= layout.texCoordSets) return Error{"the mesh has no texture coordinate set " + std::to_string(texSet)};
    if (tangentSet >= layout.texCoordSets || layout.texCoordSize[tangentSet] < 3)
        return Error{"texture coordinate set " + std::to_string(tangentSet) + " cannot hold a tangent"};
    std::vector<glm::vec3> sums(mesh.VertexCount(), glm::vec3(0.0f));
    const auto indices = mesh.Indices();
    for (uint32_t f = 0; f < mesh.FaceCount(); ++f) {
        const uint32_t i[3] = {indices[f * 3], indices[f * 3 + 1], indices[f * 3 + 2]};
        if (i[0] >= mesh.VertexCount() || i[1] >= mesh.VertexCount() || i[2] >= mesh.VertexCount()) continue;
        const glm::vec3 e1 = mesh.Position(i[1]) - mesh.Position(i[0]);
        const glm::vec3 e2 = mesh.Position(i[2]) - mesh.Position(i[0]);
        const glm::vec2 t0 = mesh.TexCoord(i[0], texSet);
        const glm::vec2 d1 = glm::vec2(mesh.TexCoord(i[1], texSet)) - t0;
        const glm::vec2 d2 = glm::vec2(mesh.TexCoord(i[2], texSet)) - t0;
        // det is twice the signed area of the triangle in texture space; below 1e-20 the
        // coordinates are collinear, and the face adds no tangent.
        const float det = d1.x * d2.y - d2.x * d1.y;
        if (std::fabs(det) < 1e-20f) continue;
        // Solving e1 = d1.x T + d1.y B and e2 = d2.x T + d2.y B for T gives this; e.g. d1 = (1, 0)
        // and d2 = (0, 1) give det 1 and T = e1.
        const glm::vec3 tangent = (e1 * d2.y - e2 * d1.y) / det;
        for (uint32_t k : i) sums[k] += tangent;
    }
    for (uint32_t v = 0; v < mesh.VertexCount(); ++v) {
        const glm::vec3 n = mesh.Normal(v);
        // Removing the part along n assumes the stored normal has length 1, as ComputeNormals
        // leaves it.
        const glm::vec3 t = NormalizedOrZero(sums[v] - n * glm::dot(n, sums[v]));
        // The w of 0 is written only when the set holds four components; a three-component set
        // takes x, y and z.
        mesh.SetTexCoord(v, tangentSet, glm::vec4(t, 0.0f));
    }
    return {};
}

}  // namespace orv::mesh
