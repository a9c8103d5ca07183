// platform/mesh/geometry.h
#pragma once

#include <cstdint>

#include "platform/mesh/mesh.h"
#include "platform/result.h"

namespace orv::mesh {

// Face normal of the triangle (a, b, c) for clockwise front faces in left-handed space; zero for
// a degenerate triangle.
glm::vec3 FaceNormal(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);

// Sets every vertex normal to the normalized sum of the normals of the faces that use the vertex,
// each weighted by the face's angle at that vertex. Vertices of no face get a zero normal. An
// error when the format has no normal.
Status ComputeNormals(Mesh& mesh);

// Per-vertex tangents from the texture coordinates of set `texSet`: the direction in which u
// grows, made orthogonal to the vertex normal and normalized, written to the first three
// components of set `tangentSet`. An error when the format lacks a normal, `texSet`, or a
// `tangentSet` of at least three components.
Status ComputeTangents(Mesh& mesh, uint32_t texSet, uint32_t tangentSet);

}  // namespace orv::mesh
