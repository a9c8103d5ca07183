// scene/effect_mesh.h
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/mesh/mesh.h"
#include "platform/result.h"
#include "scene/shader_effect.h"

namespace orv::scene {

// Vertex formats of the effect meshes.
inline constexpr uint32_t kBumpVertexFormat = 0x40212;  // position, normal, uv, tangent: 44 bytes
inline constexpr uint32_t kToonVertexFormat = 0xF0212;  // position, normal, two floats: 32 bytes
inline constexpr uint32_t kFurVertexFormat = 0x112;     // position, normal, uv: 32 bytes

// A mesh rebuilt for one effect kind: the copy in the kind's vertex format, its buffers on the
// device between restore and invalidate, its subsets and the materials of the mesh it came from.
struct EffectMesh {
    PassKind kind = PassKind::Null;
    mesh::Mesh mesh;
    std::shared_ptr<gfx::VertexBuffer> vertexBuffer;
    std::shared_ptr<gfx::IndexBuffer> indexBuffer;
    std::vector<mesh::AttributeRange> attributeTable;  // toon and fur
    std::vector<gfx::Material> sourceMaterials;

    uint32_t faceCount() const { return mesh.FaceCount(); }
    uint32_t vertexCount() const { return mesh.VertexCount(); }
    uint32_t stride() const { return mesh.Stride(); }
    bool onDevice() const { return vertexBuffer != nullptr && indexBuffer != nullptr; }

    // Makes the buffers on `device`; false (and none are held) when it cannot.
    bool Restore(gfx::Device& device);
    void Invalidate();
};

// The vertex and index buffers of a system mesh on a device.
struct MeshBuffers {
    std::shared_ptr<gfx::VertexBuffer> vertices;
    std::shared_ptr<gfx::IndexBuffer> indices;
};
// Copies `mesh` into new buffers on `device` (32-bit indices); none for an empty mesh or when the
// device cannot make them.
std::optional<MeshBuffers> UploadMesh(gfx::Device& device, const mesh::Mesh& mesh);

// Why a conversion failed: the tangent step (shown as "here" first) or any other step.
enum class ConvertFailure { None, Tangents, Other };

// `source` in the vertex format of `kind` (Bump, Toon or Fur): bump with normals and tangents from
// texture set 0, toon with normals where the source has none, fur with normals; toon and fur
// sorted by attribute with their table. Fills `failure` and returns an error when it cannot.
Result<mesh::Mesh> ConvertForEffect(const mesh::Mesh& source, PassKind kind, ConvertFailure* failure = nullptr);

}  // namespace orv::scene
