// platform/mesh/shapes.h
#pragma once

#include <cstdint>

#include "platform/mesh/mesh.h"
#include "platform/result.h"

namespace orv::mesh {

// Generated shapes, centred on the origin, with clockwise front faces seen from outside
// (left-handed). All have one subset (attribute 0) and an attribute table.

// A box of the given edge lengths along x, y and z: 24 vertices (position, normal), 12 faces.
// An error for a negative or non-finite size.
Result<Mesh> CreateBox(float width, float height, float depth);

// A sphere around the y axis: `slices` around (at least 3), `stacks` from pole to pole (at least
// 2); position, normal and one texture coordinate set (u around, v from the top pole down).
Result<Mesh> CreateSphere(float radius, uint32_t slices, uint32_t stacks);

// A torus lying in the xz plane: the tube of radius `innerRadius` circles the y axis at distance
// `outerRadius`; `sides` around the tube, `rings` around the axis (each at least 3); position,
// normal, one texture coordinate set.
Result<Mesh> CreateTorus(float innerRadius, float outerRadius, uint32_t sides, uint32_t rings);

// A square in the xy plane facing -z (towards a viewer at the origin looking down +z), `size`
// along each edge: 4 vertices (position, normal, one texture coordinate set), 2 faces.
Result<Mesh> CreateQuad(float size);

}  // namespace orv::mesh
