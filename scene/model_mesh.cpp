// scene/model_mesh.cpp
#include "scene/model_mesh.h"

#include <cstring>
#include <optional>

#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "scene/model_source.h"

namespace orv::scene {
namespace {

// The rgba components map one to one onto the device colour.
gfx::ColorValue Color(const glm::vec4& c) { return {c.r, c.g, c.b, c.a}; }

// The model at `path` in any format; what it had to do without is shown through `messages`.
Result<xfile::Model> ReadModel(const std::string& path, platform::Prompter* messages) {
    auto source = ReadModelSource(path);
    if (!source) return source.error();
    // Warnings are shown one message each, only when a prompter is given; the model is returned
    // either way.
    if (messages)
        for (const std::string& warning : source->imported.warnings)
            messages->ShowMessage(TextureList::kMessageCaption, warning, platform::MessageIcon::Warning, platform::MessageButtons::Ok);
    return std::move(source->imported.model);
}

}  // namespace

ModelMesh::ModelMesh(std::string_view name, DeviceResources& resources) : Mesh(name), resources_(resources) {}

ModelMesh::~ModelMesh() { Release(); }

Status ModelMesh::LoadFromData(const xfile::MeshObject& object) {
    // Releasing first hands back the textures of an earlier load and clears its materials before
    // new ones are appended.
    Release();
    // With no vertex format the call returns before copying, leaving the mesh released and not
    // loaded.
    if (object.mesh.Stride() == 0) return Error{meshName + ": the mesh has no vertex format"};
    systemMesh_ = object.mesh;
    // Draw takes one subset per material, so a mesh without an attribute table gets one by
    // sorting.
    if (systemMesh_.AttributeTable().empty()) systemMesh_.AttributeSort();
    vertexCount = vertexCount2 = int32_t(systemMesh_.VertexCount());
    for (const xfile::Material& m : object.materials) {
        gfx::Material material;
        material.diffuse = Color(m.diffuse);
        // Ambient is set from the diffuse colour too, so ambient light shows in the diffuse
        // colour.
        material.ambient = Color(m.diffuse);
        material.specular = Color(m.specular);
        material.emissive = Color(m.emissive);
        material.power = m.power;
        materials.push_back(material);
        // textureIds stays parallel to materials: 0 for a material without a file, else an id
        // acquired here and released in Release().
        textureIds.push_back(m.textureFilename.empty() ? 0 : resources_.textures().Acquire(m.textureFilename));
    }
    // A mesh without materials gets one white material and no texture, so Draw still draws its one
    // subset.
    if (materials.empty()) {
        materials.push_back({{1, 1, 1, 1}, {1, 1, 1, 1}, {}, {}, 0});
        textureIds.push_back(0);
    }
    loaded_ = true;
    ComputeBounds();
    return {};
}

Status ModelMesh::LoadFromShape(mesh::Mesh shape) {
    Release();
    if (shape.Stride() == 0) return Error{meshName + ": the mesh has no vertex format"};
    systemMesh_ = std::move(shape);
    if (systemMesh_.AttributeTable().empty()) systemMesh_.AttributeSort();
    vertexCount = vertexCount2 = int32_t(systemMesh_.VertexCount());
    // A shape carries no materials, so it gets the same single white default.
    materials.push_back({{1, 1, 1, 1}, {1, 1, 1, 1}, {}, {}, 0});
    textureIds.push_back(0);
    loaded_ = true;
    ComputeBounds();
    return {};
}

Status ModelMesh::LoadFromFile(const std::string& path) {
    std::vector<uint8_t> read;
    std::span<const uint8_t> bytes;
    // Archived media are looked up first; only otherwise is the media path found and read from
    // disk, with `read` owning the bytes `bytes` refers to.
    if (auto archived = persist::FindInArchive(path)) {
        bytes = *archived;
    } else {
        auto found = persist::FindMediaFile(path);
        if (!found) return Error{path + ": file not found"};
        auto file = platform::ReadWholeFile(*found);
        if (!file.ok()) return file.error();
        read = std::move(*file);
        bytes = read;
    }
    // The loader is given only the file-name part of the path.
    auto object = xfile::LoadMesh(bytes, std::string(persist::FileNamePart(path)));
    if (!object.ok()) return object.error();
    return LoadFromData(*object);
}

Bounds ModelMesh::ComputeBounds() {
    // Before a load, the bounds already held are returned unchanged.
    if (!loaded_) return meshBounds;
    meshBounds = systemMesh_.ComputeBounds();
    return meshBounds;
}

void ModelMesh::RestoreDeviceObjects() {
    // Invalidating first drops old buffers and clones, so a repeated restore starts clean.
    InvalidateDeviceObjects();
    if (!loaded_) return;
    gfx::Device* device = resources_.device();
    // Without a device the resources are still told of the restore, but no buffers exist, so Draw
    // draws nothing and EffectClone returns null.
    if (device == nullptr) {
        resources_.MeshRestored(*this);
        return;
    }
    auto buffers = UploadMesh(*device, systemMesh_);
    // A failed upload leaves the buffers empty and does not notify the resources.
    if (!buffers) return;
    vertexBuffer_ = std::move(buffers->vertices);
    indexBuffer_ = std::move(buffers->indices);
    // Effect clones made earlier are restored on the device along with the mesh.
    for (auto& clone : effectClones_)
        if (clone) clone->Restore(*device);
    resources_.MeshRestored(*this);
}

void ModelMesh::InvalidateDeviceObjects() {
    vertexBuffer_.reset();
    indexBuffer_.reset();
    for (auto& clone : effectClones_)
        if (clone) clone->Invalidate();
    // The resources are told on every invalidation, including those from Release and the
    // destructor.
    resources_.MeshInvalidated(*this);
}

void ModelMesh::Release() {
    InvalidateDeviceObjects();
    // Every id in textureIds is handed back, zeros included.
    for (int32_t id : textureIds) resources_.textures().Release(id);
    textureIds.clear();
    materials.clear();
    for (auto& clone : effectClones_) clone.reset();
    // Clearing the failure flags lets a reloaded mesh try each conversion again.
    effectFailed_.fill(false);
    systemMesh_ = mesh::Mesh();
    loaded_ = false;
}

bool ModelMesh::Draw(gfx::Device& device, const anim::FrameTime& frame, bool useMaterial, bool useTextures) {
    // Returns true when it issued nothing (hidden or no buffers) and false after walking its
    // subsets.
    if (!visible || !vertexBuffer_) return true;
    device.SetStreamSource(0, vertexBuffer_, systemMesh_.Stride());
    device.SetIndices(indexBuffer_, 0);
    device.SetVertexShader(systemMesh_.Format());
    for (uint32_t i = 0; i < materials.size(); ++i) {
        const mesh::AttributeRange range = systemMesh_.Subset(i);
        // A material is set only when both the mesh's useMaterials and the caller's flag allow it.
        if (useMaterials && useMaterial) device.SetMaterial(materials[i]);
        if (useTextures) {
            TextureList& textures = resources_.textures();
            // Stage 0 gets the texture resolved at the frame's animation time, or none for id 0;
            // the id is marked used either way.
            device.SetTexture(0, textureIds[i] > 0 ? textures.Resolve(textureIds[i], frame.animationTime, frame.delta)
                                                   : nullptr);
            textures.MarkUsed(textureIds[i]);
        }
        // An empty subset still sets its material and texture but issues no draw.
        if (range.faceCount == 0) continue;
        // faceStart x 3 is the subset's first index, since each triangle takes three indices.
        device.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, range.vertexStart, range.vertexCount,
                                    range.faceStart * 3, range.faceCount);
    }
    return false;
}

EffectMesh* ModelMesh::EffectClone(PassKind kind) {
    if (kind != PassKind::Bump && kind != PassKind::Toon && kind != PassKind::Fur) return nullptr;
    // The clone slot is the kind's distance from Bump.
    const size_t index = size_t(int32_t(kind) - int32_t(PassKind::Bump));
    // A kind whose conversion failed is not tried again until Release clears its flag.
    if (!loaded_ || !vertexBuffer_ || effectFailed_[index]) return nullptr;
    std::unique_ptr<EffectMesh>& clone = effectClones_[index];
    if (!clone) {
        ConvertFailure failure = ConvertFailure::None;
        auto converted = ConvertForEffect(systemMesh_, kind, &failure);
        if (!converted.ok()) {
            // The flag is set before the messages, so each kind reports its failure once.
            effectFailed_[index] = true;
            platform::Prompter& prompter = resources_.textures().prompter();
            auto say = [&](std::string_view text) {
                prompter.ShowMessage(TextureList::kMessageCaption, text, platform::MessageIcon::Information,
                                     platform::MessageButtons::Ok);
            };
            // A tangent failure shows one extra message before the general one.
            if (failure == ConvertFailure::Tangents) say("here");
            say("error converting obj 0");
            return nullptr;
        }
        clone = std::make_unique<EffectMesh>();
        clone->kind = kind;
        clone->mesh = std::move(*converted);
        // The clone keeps its own attribute table and a copy of the materials as they are now;
        // later edits to the mesh's materials do not reach it.
        clone->attributeTable = clone->mesh.AttributeTable();
        clone->sourceMaterials = materials;
    }
    // A clone that is off the device is restored on demand; on no device or a failed restore null
    // is returned and the clone is kept for a later call.
    if (!clone->onDevice()) {
        gfx::Device* device = resources_.device();
        if (!device || !clone->Restore(*device)) return nullptr;
    }
    return clone.get();
}

namespace {

// Adds the meshes and children of `source` to `frame`.
Status AddFrameContents(Frame& frame, const xfile::Frame& source, DeviceResources& resources, const std::string& path);

Status AddMesh(Frame& frame, const xfile::MeshObject& object, DeviceResources& resources, const std::string& path) {
    // A frame draws one mesh: each further mesh goes into a child frame of its own, named after
    // the mesh, which follows the frame as the mesh would.
    if (frame.mesh() != nullptr) {
        // The new child has no mesh, so the recursion goes one level deep; an unnamed mesh's child
        // takes the frame's name.
        Frame& extra = frame.InsertChild(std::make_unique<Frame>(object.name.empty() ? frame.frameName() : object.name));
        return AddMesh(extra, object, resources, path);
    }
    auto mesh = std::make_unique<ModelMesh>(object.name, resources);
    // Load errors are prefixed with the model's path.
    if (Status status = mesh->LoadFromData(object); !status.ok()) return Error{path + ": " + status.error().message};
    // The extent is taken from the bounds before the frame takes ownership of the mesh.
    frame.SetExtent(mesh->meshBounds.size);
    frame.SetMesh(std::move(mesh));
    return {};
}

Status AddFrame(Frame& parent, const xfile::Frame& source, DeviceResources& resources, const std::string& path) {
    Frame& frame = parent.InsertChild(std::make_unique<Frame>(source.name));
    if (source.hasMatrix) {
        const auto& m = source.matrix;
        // With row vectors the translation is the fourth row, and rows 2 and 1 give the forward
        // and up axes.
        frame.SetPosition(m.m[3][0], m.m[3][1], m.m[3][2]);
        frame.SetDirectionAndUp(m.Row(2), m.Row(1));
    }
    return AddFrameContents(frame, source, resources, path);
}

Status AddFrameContents(Frame& frame, const xfile::Frame& source, DeviceResources& resources, const std::string& path) {
    // Meshes are added before children, and the first failure stops the walk, leaving what was
    // already added.
    for (const auto& object : source.meshes)
        if (Status status = AddMesh(frame, object, resources, path); !status.ok()) return status;
    for (const auto& child : source.children)
        if (Status status = AddFrame(frame, child, resources, path); !status.ok()) return status;
    return {};
}

}  // namespace

const Result<xfile::Model>& ModelCache::Get(const std::string& path, platform::Prompter* messages) {
    auto it = models_.find(path);
    // Each path is read once, failures included, so a bad file is not read again and its warnings
    // show only the first time.
    if (it == models_.end()) it = models_.emplace(path, ReadModel(path, messages)).first;
    return it->second;
}

Status LoadXFile(Frame& root, const std::string& path, DeviceResources& resources, ModelCache* cache) {
    // The root takes the file-name part as its name and keeps the full path.
    root.SetFrameName(persist::FileNamePart(path));
    root.SetSourcePath(path);
    std::optional<Result<xfile::Model>> parsed;
    platform::Prompter& messages = resources.textures().prompter();
    // Without a cache the model lives in this optional for the length of the call.
    if (cache == nullptr) parsed.emplace(ReadModel(path, &messages));
    const Result<xfile::Model>& model = cache ? cache->Get(path, &messages) : *parsed;
    if (!model.ok()) return model.error();
    Status status;
    // Top-level meshes go into the root itself (further ones into its children), then each
    // top-level frame becomes a child of the root.
    for (const auto& object : model->meshes)
        if (status = AddMesh(root, object, resources, path); !status.ok()) break;
    for (size_t i = 0; status.ok() && i < model->frames.size(); ++i)
        status = AddFrame(root, model->frames[i], resources, path);
    // On any failure the root is destroyed, so no partly built tree is kept.
    if (!status.ok()) root.Destroy();
    return status;
}

MeshLoader XFileLoader(DeviceResources& resources, ModelCache* cache) {
    // The resources are captured by reference and must outlive the loader; a null cache makes each
    // load read the file anew.
    return [&resources, cache](Frame& root, const std::string& path) { return LoadXFile(root, path, resources, cache); };
}

}  // namespace orv::scene
