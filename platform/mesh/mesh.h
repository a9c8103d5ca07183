// platform/mesh/mesh.h
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "platform/math/bounds.h"
#include "platform/mesh/fvf.h"
#include "platform/result.h"

namespace orv::mesh {

// One subset of a mesh after an attribute sort: the faces [faceStart, faceStart + faceCount) all
// carry `attribId`, and they use only the vertices [vertexStart, vertexStart + vertexCount).
struct AttributeRange {
    uint32_t attribId = 0;
    uint32_t faceStart = 0;
    uint32_t faceCount = 0;
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    bool operator==(const AttributeRange&) const = default;
};

using math::Bounds;

// A triangle mesh held in system memory: vertices in a flexible vertex format, three 32-bit
// indices per face, one attribute (subset id) per face and, once sorted, an attribute table.
class Mesh {
public:
    // Largest vertex and face counts a mesh may have.
    static constexpr uint32_t kMaxVertices = 1u << 26;
    static constexpr uint32_t kMaxFaces = 1u << 26;

    Mesh() = default;

    // A mesh with zeroed vertices, indices and attributes; an error for an invalid format or counts
    // above the limits.
    static Result<Mesh> Create(uint32_t faceCount, uint32_t vertexCount, uint32_t format);

    uint32_t Format() const { return format_; }
    const VertexLayout& Layout() const { return layout_; }
    uint32_t Stride() const { return layout_.stride; }
    uint32_t VertexCount() const { return vertexCount_; }
    uint32_t FaceCount() const { return uint32_t(attributes_.size()); }

    std::span<uint8_t> VertexBytes() { return vertices_; }
    std::span<const uint8_t> VertexBytes() const { return vertices_; }
    std::span<uint32_t> Indices() { return indices_; }
    std::span<const uint32_t> Indices() const { return indices_; }
    std::span<uint32_t> Attributes() { return attributes_; }
    std::span<const uint32_t> Attributes() const { return attributes_; }

    // Empty until `AttributeSort` or `SetAttributeTable`.
    const std::vector<AttributeRange>& AttributeTable() const { return attributeTable_; }
    void SetAttributeTable(std::vector<AttributeRange> table) { attributeTable_ = std::move(table); }

    // Typed vertex access. Reading an absent component gives zeros (white for colours); writing
    // one does nothing. `v` must be below VertexCount().
    glm::vec3 Position(uint32_t v) const;
    void SetPosition(uint32_t v, const glm::vec3& p);
    glm::vec3 Normal(uint32_t v) const;
    void SetNormal(uint32_t v, const glm::vec3& n);
    uint32_t Diffuse(uint32_t v) const;  // A8R8G8B8
    void SetDiffuse(uint32_t v, uint32_t argb);
    // Components beyond the set's size read as 0 and are ignored when written.
    glm::vec4 TexCoord(uint32_t v, uint32_t set) const;
    void SetTexCoord(uint32_t v, uint32_t set, const glm::vec4& t);

    // A copy in another vertex format: components present in both are copied (texture sets up to
    // the smaller size), new ones are zero, new diffuse colours white. Faces, attributes and the
    // attribute table are kept.
    Result<Mesh> CloneFvf(uint32_t format) const;

    // Extent of all vertex positions; empty bounds for a mesh without vertices.
    Bounds ComputeBounds() const;

    // Sorts faces by attribute (stable, so faces of one subset keep their order) and builds the
    // attribute table, one range per attribute id that occurs, in ascending id order. Returns the
    // face remap: new face i was face remap[i].
    std::vector<uint32_t> AttributeSort();

    // The attribute table entry of subset `attribId`; an entry with no faces when there is none.
    AttributeRange Subset(uint32_t attribId) const;

private:
    void Reorder(std::vector<uint32_t>& remap);
    void BuildAttributeTable();

    uint32_t format_ = 0;
    VertexLayout layout_;
    uint32_t vertexCount_ = 0;
    std::vector<uint8_t> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<uint32_t> attributes_;
    std::vector<AttributeRange> attributeTable_;
};

}  // namespace orv::mesh
