// fuzz/model_checks.h
// What every converted model must hold, for the fuzz targets that read models: meshes index and
// weight only their own vertices and have at least one material; a failure aborts.
#pragma once

#include <cstdlib>

#include "platform/xfile/model.h"

namespace orv::fuzz {

inline void CheckMesh(const xfile::MeshObject& m) {
    for (uint32_t i : m.mesh.Indices())
        if (i >= m.mesh.VertexCount()) std::abort();
    if (m.materials.empty() || m.sourceVertex.size() != m.mesh.VertexCount()) std::abort();
    for (const xfile::SkinWeights& w : m.skinWeights) {
        if (w.vertices.size() != w.weights.size()) std::abort();
        for (uint32_t v : w.vertices)
            if (v >= m.fileVertexCount) std::abort();
    }
    (void)m.mesh.ComputeBounds();
}

inline void CheckFrame(const xfile::Frame& f) {
    for (const xfile::MeshObject& m : f.meshes) CheckMesh(m);
    for (const xfile::Frame& c : f.children) CheckFrame(c);
}

inline void CheckModel(const xfile::Model& model) {
    for (const xfile::Frame& f : model.frames) CheckFrame(f);
    for (const xfile::MeshObject& m : model.meshes) CheckMesh(m);
}

}  // namespace orv::fuzz
