// scene/symbol_meshes.cpp
#include "scene/symbol_meshes.h"

#include <cstring>
#include <string>

#include "platform/file_io.h"
#include "platform/xfile/model.h"

namespace orv::scene {

namespace {

class BufferMesh : public SymbolMesh {
public:
    BufferMesh(std::shared_ptr<gfx::VertexBuffer> vertices, std::shared_ptr<gfx::IndexBuffer> indices, uint32_t fvf,
               uint32_t stride, uint32_t vertexCount, uint32_t faceCount)
        : vertices_(std::move(vertices)), indices_(std::move(indices)), fvf_(fvf), stride_(stride),
          vertexCount_(vertexCount), faceCount_(faceCount) {}

    // Binds stream 0, the index buffer with base vertex 0 and the mesh's vertex format, then draws
    // all faces as one triangle list; material and texture state stay whatever the caller set.
    void Draw(gfx::Device& device) const override {
        device.SetStreamSource(0, vertices_, stride_);
        device.SetIndices(indices_, 0);
        device.SetVertexShader(fvf_);
        device.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, vertexCount_, 0, faceCount_);
    }

private:
    std::shared_ptr<gfx::VertexBuffer> vertices_;
    std::shared_ptr<gfx::IndexBuffer> indices_;
    uint32_t fvf_, stride_, vertexCount_, faceCount_;
};

}  // namespace

Result<std::unique_ptr<SymbolMesh>> CreateDeviceMesh(gfx::Device& device, const mesh::Mesh& m, const std::string& name) {
    // Empty meshes are refused before any device buffer is requested, so no zero-sized vertex or
    // index buffer is ever created.
    if (m.VertexCount() == 0 || m.FaceCount() == 0) return Error{"\"" + name + "\" holds no triangles."};
    const auto vertexBytes = m.VertexBytes();
    // The indices are copied as raw bytes into a buffer created as Index32, so each index takes
    // four bytes of the index buffer.
    const auto indexBytes = std::as_bytes(m.Indices());
    auto vb = device.CreateVertexBuffer(uint32_t(vertexBytes.size()), gfx::Usage::WriteOnly, m.Format());
    if (!vb.ok()) return Error{"\"" + name + "\": " + vb.error().message};
    auto ib = device.CreateIndexBuffer(uint32_t(indexBytes.size()), gfx::Usage::WriteOnly, gfx::Format::Index32);
    if (!ib.ok()) return Error{"\"" + name + "\": " + ib.error().message};
    auto v = (*vb)->Lock();
    auto i = (*ib)->Lock();
    // A lock whose span differs in size from the source data counts as failure, so memcpy never
    // copies a partial or overrunning amount.
    if (v.size() != vertexBytes.size() || i.size() != indexBytes.size())
        return Error{"\"" + name + "\": the device could not hold the mesh."};
    std::memcpy(v.data(), vertexBytes.data(), v.size());
    std::memcpy(i.data(), indexBytes.data(), i.size());
    (*vb)->Unlock();
    (*ib)->Unlock();
    // Format, stride and counts come from the same mesh whose bytes were just copied, so Draw
    // reads the buffers with the layout they were filled in.
    return std::unique_ptr<SymbolMesh>(
        new BufferMesh(*vb, *ib, m.Format(), m.Stride(), m.VertexCount(), m.FaceCount()));
}

Result<std::unique_ptr<SymbolMesh>> LoadSymbolMesh(gfx::Device& device, const std::filesystem::path& path) {
    const std::string name = path.string();
    auto bytes = platform::ReadWholeFile(path);
    // Read and parse errors pass up unchanged; only CreateDeviceMesh adds the file name to its own
    // messages.
    if (!bytes.ok()) return bytes.error();
    auto loaded = xfile::LoadMesh(*bytes, name);
    if (!loaded.ok()) return loaded.error();
    return CreateDeviceMesh(device, loaded->mesh, name);
}

Status SymbolMeshes::Load(gfx::Device& device, const std::filesystem::path& folder, const SymbolMeshLoader& loader) {
    // Releasing first means a skipped or failed load never leaves symbols from an earlier folder
    // or device behind.
    Release();
    // Only "spot.x" is checked here: a folder without it returns success with nothing loaded, so
    // ready() stays false.
    if (!platform::FileExists(folder / "spot.x")) return {};
    struct Entry {
        const char* file;
        std::unique_ptr<SymbolMesh>* mesh;
    };
    // "camera.x" is loaded twice, once for directional_ and once for camera_, giving two separate
    // meshes from one file.
    const Entry entries[] = {
        {"camera.x", &directional_}, {"spot.x", &spot_}, {"point.x", &point_}, {"camera.x", &camera_}};
    for (const Entry& e : entries) {
        auto loaded = loader(device, folder / e.file);
        // A loader that succeeds but returns null is also a failure; either way everything loaded
        // so far is released, so the result is all four symbols or none.
        if (!loaded.ok() || !*loaded) {
            Release();
            return loaded.ok() ? Error{"\"" + (folder / e.file).string() + "\" could not be loaded."}
                               : loaded.error();
        }
        *e.mesh = std::move(*loaded);
    }
    return {};
}

void SymbolMeshes::Release() {
    directional_.reset();
    spot_.reset();
    point_.reset();
    camera_.reset();
}

}  // namespace orv::scene
