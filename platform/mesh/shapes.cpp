// platform/mesh/shapes.cpp
#include "platform/mesh/shapes.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/mesh/geometry.h"

namespace orv::mesh {
namespace {

// Collected per vertex before the format is known. uv defaults to zero for shapes that give none.
struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv{0.0f};
};

// Collects vertices and triangles, turning each triangle so that its face normal agrees with
// the vertex normals.
struct Builder {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;

    // The normal is compared with the sum of the three vertex normals. A negative dot product
    // swaps two corners, which reverses the winding. A triangle with no area is dropped
    // altogether, so fewer faces can come out than were requested.
    void Triangle(uint32_t a, uint32_t b, uint32_t c) {
        const glm::vec3 n = FaceNormal(vertices[a].position, vertices[b].position, vertices[c].position);
        if (n == glm::vec3(0.0f)) return;
        const glm::vec3 wanted = vertices[a].normal + vertices[b].normal + vertices[c].normal;
        if (glm::dot(n, wanted) < 0.0f) std::swap(b, c);
        indices.insert(indices.end(), {a, b, c});
    }

    // Two triangles for each cell of a grid of vertices laid out row after row, `rows` + 1 rows
    // of `columns` + 1 vertices.
    void GridCells(uint32_t rows, uint32_t columns) {
        // Each row has columns + 1 vertices because the last column repeats the first at a
        // different texture u, which closes the seam.
        const uint32_t row = columns + 1;
        for (uint32_t i = 0; i < rows; ++i) {
            for (uint32_t j = 0; j < columns; ++j) {
                // a is the cell's corner in row i and c the corner below it in row i + 1. The two
                // triangles split the cell along its a to c + 1 diagonal.
                const uint32_t a = i * row + j, c = (i + 1) * row + j;
                Triangle(a, a + 1, c + 1);
                Triangle(a, c + 1, c);
            }
        }
    }

    Result<Mesh> Build(uint32_t format) const {
        // Counts come from what was collected, after Triangle has dropped degenerate triangles.
        // For example, a sphere with 16 slices and 8 stacks has 17 × 9 = 153 vertices.
        auto created = Mesh::Create(uint32_t(indices.size() / 3), uint32_t(vertices.size()), format);
        if (!created) return created;
        Mesh& mesh = *created;
        for (uint32_t v = 0; v < vertices.size(); ++v) {
            mesh.SetPosition(v, vertices[v].position);
            mesh.SetNormal(v, vertices[v].normal);
            // SetTexCoord ignores the write for a format without texture coordinates, such as the
            // box's.
            mesh.SetTexCoord(v, 0, glm::vec4(vertices[v].uv, 0.0f, 0.0f));
        }
        std::copy(indices.begin(), indices.end(), mesh.Indices().begin());
        // Create leaves every attribute at 0, so sorting yields a table with a single subset 0
        // that covers all faces and vertices.
        mesh.AttributeSort();
        return created;
    }
};

bool Finite(float f) { return std::isfinite(f); }

}  // namespace

Result<Mesh> CreateBox(float width, float height, float depth) {
    // Zero sizes are accepted. The faces that span a zero edge then have no area and Triangle
    // drops them, leaving fewer than 12 faces.
    if (!Finite(width) || !Finite(height) || !Finite(depth) || width < 0 || height < 0 || depth < 0)
        return Error{"invalid box size"};
    const glm::vec3 half(width / 2, height / 2, depth / 2);
    Builder b;
    // For each axis and sign, u and v are the two other axes in cyclic order. Bit 0 of the corner
    // picks the sign along u and bit 1 the sign along v, so corners 0 to 3 are (-,-), (+,-), (-,+)
    // and (+,+).
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            glm::vec3 normal(0.0f);
            normal[axis] = sign;
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const uint32_t base = uint32_t(b.vertices.size());
            for (int corner = 0; corner < 4; ++corner) {
                glm::vec3 p(0.0f);
                p[axis] = sign * half[axis];
                p[u] = (corner & 1 ? 1.0f : -1.0f) * half[u];
                p[v] = (corner & 2 ? 1.0f : -1.0f) * half[v];
                b.vertices.push_back({p, normal});
            }
            // These two triangles split the quad along its corner 0 to corner 3 diagonal. Triangle
            // then fixes the winding for each side.
            b.Triangle(base, base + 1, base + 3);
            b.Triangle(base, base + 3, base + 2);
        }
    }
    return b.Build(fvf::kXyz | fvf::kNormal);
}

Result<Mesh> CreateSphere(float radius, uint32_t slices, uint32_t stacks) {
    // The 4096 limits keep a grid within the mesh limits: 4097 × 4097 is about 16.8 million
    // vertices and 2 × 4096 × 4096 about 33.6 million faces, both below 2^26.
    if (!Finite(radius) || radius <= 0 || slices < 3 || stacks < 2 || slices > 4096 || stacks > 4096)
        return Error{"invalid sphere parameters"};
    constexpr float kPi = std::numbers::pi_v<float>;
    Builder b;
    for (uint32_t i = 0; i <= stacks; ++i) {
        // theta runs from 0 at the +y pole to pi at the -y pole, so n.y = cos(theta), and v grows
        // from the top downward.
        const float theta = kPi * float(i) / float(stacks);
        for (uint32_t j = 0; j <= slices; ++j) {
            // j = slices gives phi = 2·pi, the same point as j = 0 but with u = 1 instead of 0.
            const float phi = 2 * kPi * float(j) / float(slices);
            const glm::vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            b.vertices.push_back({n * radius, n, {float(j) / float(slices), float(i) / float(stacks)}});
        }
    }
    // At each pole every vertex of the row coincides, so one triangle of each cell next to a pole
    // has no area and is dropped.
    b.GridCells(stacks, slices);
    return b.Build(fvf::kXyz | fvf::kNormal | fvf::kTex1);
}

Result<Mesh> CreateTorus(float innerRadius, float outerRadius, uint32_t sides, uint32_t rings) {
    if (!Finite(innerRadius) || !Finite(outerRadius) || innerRadius <= 0 || outerRadius <= 0 || sides < 3 ||
        rings < 3 || sides > 4096 || rings > 4096)
        return Error{"invalid torus parameters"};
    constexpr float kPi = std::numbers::pi_v<float>;
    Builder b;
    for (uint32_t i = 0; i <= rings; ++i) {
        // axis is the unit direction in the xz plane from the origin to the tube's centre line at
        // this ring.
        const float phi = 2 * kPi * float(i) / float(rings);
        const glm::vec3 axis(std::cos(phi), 0.0f, std::sin(phi));
        for (uint32_t j = 0; j <= sides; ++j) {
            const float theta = 2 * kPi * float(j) / float(sides);
            // axis is perpendicular to y, so n is a unit vector for every theta. n is the tube's
            // outward normal and also the offset from the centre line.
            const glm::vec3 n = axis * std::cos(theta) + glm::vec3(0.0f, std::sin(theta), 0.0f);
            b.vertices.push_back(
                {axis * outerRadius + n * innerRadius, n, {float(i) / float(rings), float(j) / float(sides)}});
        }
    }
    b.GridCells(rings, sides);
    return b.Build(fvf::kXyz | fvf::kNormal | fvf::kTex1);
}

Result<Mesh> CreateQuad(float size) {
    if (!Finite(size) || size <= 0) return Error{"invalid quad size"};
    const float h = size / 2;
    Builder b;
    const glm::vec3 n(0.0f, 0.0f, -1.0f);
    // The corners are top-left, top-right, bottom-left and bottom-right, with texture v growing
    // downward on screen.
    b.vertices = {{{-h, h, 0}, n, {0, 0}}, {{h, h, 0}, n, {1, 0}}, {{-h, -h, 0}, n, {0, 1}}, {{h, -h, 0}, n, {1, 1}}};
    // The two triangles share the edge from corner 1 to corner 2. Triangle orients both toward the
    // -z normal.
    b.Triangle(0, 1, 2);
    b.Triangle(2, 1, 3);
    return b.Build(fvf::kXyz | fvf::kNormal | fvf::kTex1);
}

}  // namespace orv::mesh
