// scene/model_mesh.h
#pragma once

#include <cstdint>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/mesh/mesh.h"
#include "platform/result.h"
#include "platform/xfile/model.h"
#include "scene/device_resources.h"
#include "scene/effect_mesh.h"
#include "scene/frame.h"
#include "scene/object_record.h"
#include "scene/mesh.h"

namespace orv::scene {

// A mesh loaded from an .X file: the mesh in system memory, its copy on the device between
// restore and invalidate, one material and one texture id per subset, and its bounds. Its
// textures and device copy belong to `resources`, which must outlive it: the copy is made on
// their device, released when that device is lost and made again on the next one.
class ModelMesh : public Mesh {
public:
    ModelMesh(std::string_view name, DeviceResources& resources);
    ~ModelMesh() override;

    // Takes over a converted mesh data object: its vertices and subsets, its materials (ambient
    // set to diffuse) and a texture id per material; then computes the bounds.
    Status LoadFromData(const xfile::MeshObject& object);
    // Every mesh of the .X file at `path` merged into one (the archive first, then the disk).
    Status LoadFromFile(const std::string& path);
    // Takes over a generated shape as one subset with a white material and no texture.
    Status LoadFromShape(mesh::Mesh shape);

    // Bounds of the vertices; the previous bounds without a mesh.
    Bounds ComputeBounds();

    // Makes the device copy; without a device it is made once one is created.
    void RestoreDeviceObjects() override;
    void InvalidateDeviceObjects() override;
    // Releases the device copy, the textures of the subsets and the mesh.
    void Release() override;

    // Draws every subset with its material (when `useMaterial` and the mesh uses materials) and
    // texture at `frame` (when `useTextures`; a subset without one draws untextured). True when
    // nothing was drawn.
    bool Draw(gfx::Device& device, const anim::FrameTime& frame, bool useMaterial, bool useTextures);
    void Render(gfx::Device& device, const anim::FrameTime& frame, bool ownMaterials, bool ownTextures) override {
        Draw(device, frame, ownMaterials, ownTextures);
    }

    int32_t useMaterials = 1;  // 0: subsets draw with whatever material is set
    int32_t vertexCount = 0, vertexCount2 = 0;
    uint32_t subsetCount() const { return uint32_t(materials.size()); }
    std::vector<gfx::Material> materials;
    std::vector<int32_t> textureIds;  // per subset; 0 or less: none
    const mesh::Mesh& systemMesh() const { return systemMesh_; }
    const mesh::Mesh* PickShape() const override { return &systemMesh_; }
    bool hasDeviceMesh() const { return vertexBuffer_ != nullptr; }
    // Built on the first request of each kind and kept with the mesh; its buffers follow the
    // mesh's device copy. A mesh that cannot be converted says so once ("error converting obj 0")
    // and draws no effect of that kind.
    EffectMesh* EffectClone(PassKind kind) override;

private:
    DeviceResources& resources_;
    mesh::Mesh systemMesh_;
    bool loaded_ = false;
    std::shared_ptr<gfx::VertexBuffer> vertexBuffer_;
    std::shared_ptr<gfx::IndexBuffer> indexBuffer_;
    // Bump, toon and fur copies ("effect clones"), and the kinds that failed to convert.
    std::array<std::unique_ptr<EffectMesh>, 3> effectClones_;
    std::array<bool, 3> effectFailed_{};
};

// Parsed .X models by path, so that the objects of one scene load that share a model parse it
// once. A cache lives for one load: files may change between loads.
class ModelCache {
public:
    // The model at `path` (from the media archive or the disk, in any format), parsed on the
    // first request, when side files it could not have are shown through `messages`; a failure
    // is remembered as well.
    const Result<xfile::Model>& Get(const std::string& path, platform::Prompter* messages = nullptr);

private:
    std::unordered_map<std::string, Result<xfile::Model>> models_;
};

// Loads the model at `path` (.X, glTF or OBJ) into the bare root `root`: every frame of the file
// becomes a child frame (children inserted first, so siblings end in reverse file order) with the
// position, direction and up of its transform matrix, every mesh a ModelMesh of its frame; a
// frame's second and later meshes each get a child frame named after the mesh. A file that cannot
// be found or read fails; the root is then left bare. With `cache` the parse comes from there.
Status LoadXFile(Frame& root, const std::string& path, DeviceResources& resources, ModelCache* cache = nullptr);

// The loader object records use for their models; with `cache` (which must outlive it) each
// file is parsed once.
MeshLoader XFileLoader(DeviceResources& resources, ModelCache* cache = nullptr);

}  // namespace orv::scene
