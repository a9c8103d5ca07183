// scene/effect_mesh.cpp
#include "scene/effect_mesh.h"

#include <cstring>

#include "platform/mesh/geometry.h"

namespace orv::scene {

std::optional<MeshBuffers> UploadMesh(gfx::Device& device, const mesh::Mesh& mesh) {
    const auto vertices = mesh.VertexBytes();
    const auto indices = mesh.Indices();
    // A mesh with no vertex data or no indices returns before any buffer is created.
    if (vertices.empty() || indices.empty()) return std::nullopt;
    auto vb = device.CreateVertexBuffer(uint32_t(vertices.size()), 0, mesh.Format());
    auto ib = device.CreateIndexBuffer(uint32_t(indices.size_bytes()), 0, gfx::Format::Index32);
    if (!vb.ok() || !ib.ok()) return std::nullopt;
    auto vbytes = (*vb)->Lock();
    auto ibytes = (*ib)->Lock();
    // The locked spans must match the data sizes exactly; on a mismatch nothing is copied and no
    // buffers are returned.
    if (vbytes.size() != vertices.size() || ibytes.size() != indices.size_bytes()) return std::nullopt;
    std::memcpy(vbytes.data(), vertices.data(), vertices.size());
    std::memcpy(ibytes.data(), indices.data(), indices.size_bytes());
    (*vb)->Unlock();
    (*ib)->Unlock();
    // The result shares ownership of both buffers with the caller.
    return MeshBuffers{*vb, *ib};
}

bool EffectMesh::Restore(gfx::Device& device) {
    // The old buffers are released first, so a failed upload leaves onDevice false instead of
    // keeping stale buffers.
    Invalidate();
    auto buffers = UploadMesh(device, mesh);
    if (!buffers) return false;
    vertexBuffer = std::move(buffers->vertices);
    indexBuffer = std::move(buffers->indices);
    return true;
}

void EffectMesh::Invalidate() {
    vertexBuffer.reset();
    indexBuffer.reset();
}

Result<mesh::Mesh> ConvertForEffect(const mesh::Mesh& source, PassKind kind, ConvertFailure* failure) {
    // Records the reason when the caller passed a pointer, then returns the error text.
    auto fail = [&](ConvertFailure why, std::string text) -> Result<mesh::Mesh> {
        if (failure) *failure = why;
        return Error{std::move(text)};
    };
    // Reset at the start so that a successful conversion reports None.
    if (failure) *failure = ConvertFailure::None;
    // A mesh with no faces or no vertices fails before any format is chosen.
    if (source.FaceCount() == 0 || source.VertexCount() == 0) return fail(ConvertFailure::Other, "the mesh is empty");
    uint32_t format = 0;
    switch (kind) {
    case PassKind::Bump: format = kBumpVertexFormat; break;
    case PassKind::Toon: format = kToonVertexFormat; break;
    case PassKind::Fur: format = kFurVertexFormat; break;
    // Every other kind, Null included, has no effect vertex format.
    default: return fail(ConvertFailure::Other, "no effect mesh for this kind");
    }
    auto clone = source.CloneFvf(format);
    if (!clone.ok()) return fail(ConvertFailure::Other, clone.error().message);
    mesh::Mesh converted = std::move(*clone);
    // A negative normal offset in the source layout means the source has no normals.
    const bool hasNormals = source.Layout().normal >= 0;
    // Toon keeps the source normals when they exist; bump and fur always recompute them. For
    // example, a toon mesh with normals skips this step, while a fur mesh with normals still
    // recomputes.
    if (kind != PassKind::Toon || !hasNormals)
        if (Status status = mesh::ComputeNormals(converted); !status.ok()) return fail(ConvertFailure::Other, status.error().message);
    if (kind == PassKind::Bump) {
        // Only a tangent failure is reported as Tangents; every earlier failure is reported as
        // Other.
        if (Status status = mesh::ComputeTangents(converted, 0, 1); !status.ok())
            return fail(ConvertFailure::Tangents, status.error().message);
    } else {
        // Only toon and fur meshes are sorted by attribute; a bump mesh keeps the face order of
        // the clone.
        converted.AttributeSort();
    }
    return converted;
}

}  // namespace orv::scene
