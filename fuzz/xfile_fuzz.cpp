// fuzz/xfile_fuzz.cpp
// Parses arbitrary bytes as a .X file (text, binary or compressed) and converts whatever parses:
// the model, and every mesh merged into one. Nothing may crash, leak or read out of bounds, and
// every converted mesh must index only its own vertices.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/xfile/model.h"

namespace {

using namespace orv::xfile;

void Check(const MeshObject& m) {
    for (uint32_t i : m.mesh.Indices())
        if (i >= m.mesh.VertexCount()) std::abort();
    if (m.materials.empty() || m.sourceVertex.size() != m.mesh.VertexCount()) std::abort();
    (void)m.mesh.ComputeBounds();
}

void Check(const Frame& f) {
    for (const MeshObject& m : f.meshes) Check(m);
    for (const Frame& c : f.children) Check(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    auto document = ParseDocument(bytes, "fuzz.x");
    if (!document) return 0;
    auto model = ConvertModel(*document, "fuzz.x");
    if (model) {
        for (const Frame& f : model->frames) Check(f);
        for (const MeshObject& m : model->meshes) Check(m);
    }
    if (auto merged = LoadMesh(bytes, "fuzz.x")) Check(*merged);
    return 0;
}
