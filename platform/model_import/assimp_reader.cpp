// platform/model_import/assimp_reader.cpp
// glTF 2.0 and OBJ through assimp, converted into the .X reader's model. assimp's scene is
// right-handed with column vectors and counter-clockwise front faces; the model is left-handed
// with row vectors and clockwise front faces. The conversion mirrors z (positions, normals,
// matrices, keys) and reverses each triangle, so a model appears on screen as its authors saw it.
#include "platform/model_import/assimp_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

#include <assimp/BaseImporter.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/importerdesc.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "platform/file_io.h"
#include "platform/math/color.h"

namespace orv::model_import {
namespace {

namespace fs = std::filesystem;

// A buffer that could not be read reads as this many zero bytes, so a glTF file still loads
// (without what the buffer held) when one of its buffers is refused or missing.
constexpr size_t kZeroBufferBytes = size_t(16) << 20;
// Deeper node trees are refused: conversion recurses once per level.
constexpr int kMaxNodeDepth = 256;

// Replaces NaN and infinities with 0, so non-finite values in a file never reach the model.
float Finite(float f) { return std::isfinite(f) ? f : 0.0f; }

// --- Files assimp may open ---

// Reads from bytes held in memory: the model file itself (not owned) or a side file (owned).
class BytesStream final : public Assimp::IOStream {
public:
    // This stream only views the caller's bytes, which must outlive it.
    explicit BytesStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // owned_ is declared before bytes_, so it is filled before bytes_ is made to view it.
    explicit BytesStream(std::vector<uint8_t> owned) : owned_(std::move(owned)), bytes_(owned_) {}

    // Only whole items are read. With 10 bytes left, size 4 and count 3, n is 2 and 8 bytes are
    // copied, leaving 2 bytes that only a smaller item size can reach.
    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0 || pos_ >= bytes_.size()) return 0;
        const size_t n = std::min(count, (bytes_.size() - pos_) / size);
        std::memcpy(buffer, bytes_.data() + pos_, n * size);
        pos_ += n * size;
        return n;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    // The position can never move past the end. Because offset is unsigned, a seek from the end
    // succeeds only with offset 0.
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const size_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? pos_ : bytes_.size();
        if (offset > bytes_.size() - std::min(base, bytes_.size())) return aiReturn_FAILURE;
        pos_ = base + offset;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return pos_; }
    size_t FileSize() const override { return bytes_.size(); }
    void Flush() override {}

private:
    std::vector<uint8_t> owned_;
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// Reads as zeros, standing in for a glTF buffer that may not or cannot be read.
class ZeroStream final : public Assimp::IOStream {
public:
    // Behaves like BytesStream over kZeroBufferBytes of zeros, with no buffer behind them.
    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0 || pos_ >= kZeroBufferBytes) return 0;
        const size_t n = std::min(count, (kZeroBufferBytes - pos_) / size);
        std::memset(buffer, 0, n * size);
        pos_ += n * size;
        return n;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const size_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? pos_ : kZeroBufferBytes;
        if (offset > kZeroBufferBytes - std::min(base, kZeroBufferBytes)) return aiReturn_FAILURE;
        pos_ = base + offset;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return pos_; }
    size_t FileSize() const override { return kZeroBufferBytes; }
    void Flush() override {}

private:
    size_t pos_ = 0;
};

// Why `name` may not be opened as a side file; empty when it may.
std::string RefusalReason(std::string_view name) {
    if (name.empty()) return "it is empty";
    // A leading slash or backslash, or a drive letter followed by ':', marks an absolute path.
    if (name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && std::isalpha(uint8_t(name[0])) && name[1] == ':'))
        return "it is an absolute path";
    // Any other colon is taken as a URI scheme.
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) return "it is a URI, not a file beside the model";
    // Splits the name on both kinds of separator and refuses a ".." component. "a/../b" yields
    // "a", ".." and "b" and is refused, while "a..b/c" passes. Using <= also visits an empty last
    // component after a trailing separator.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return "it leaves the model's folder";
        start = end + 1;
    }
    return {};
}

// The model file from memory, side files from the model's folder or the archive. Everything else
// is refused, and each refused or missing file is reported once.
class SideFileSystem final : public Assimp::IOSystem {
public:
    SideFileSystem(std::span<const uint8_t> model, std::string modelName, const SideFiles& sides, ModelFormat format,
                   const std::string& displayName, std::vector<std::string>& warnings, std::vector<std::string>* read)
        : model_(model), modelName_(std::move(modelName)), sides_(sides), format_(format), displayName_(displayName),
          warnings_(warnings), read_(read) {}

    // The model name always exists. Other names must pass RefusalReason and be found. A null list
    // is passed so that probing does not record a file as read.
    bool Exists(const char* file) const override {
        if (file == nullptr) return false;
        if (modelName_ == file) return true;
        return RefusalReason(file).empty() && Lookup(file, nullptr).has_value();
    }
    char getOsSeparator() const override { return '/'; }

    Assimp::IOStream* Open(const char* file, const char* mode) override {
        // A mode containing 'w', 'a' or '+' asks to write, and no stream is given for it.
        if (file == nullptr || (mode != nullptr && std::strpbrk(mode, "wa+") != nullptr)) return nullptr;
        // Each open of the model gets a fresh stream over the same bytes, starting at position 0.
        if (modelName_ == file) return new BytesStream(model_);
        const std::string name(file);
        if (const std::string reason = RefusalReason(name); !reason.empty()) {
            Warn("side file \"" + name + "\" refused: " + reason);
            return Missing();
        }
        auto bytes = Lookup(name, read_);
        if (!bytes) {
            // OBJ falls back to "<model>.mtl" after a material library it could not open; that
            // guess is not worth a message of its own.
            if (format_ != ModelFormat::Obj || warnings_.empty()) Warn("side file \"" + name + "\" not found");
            return Missing();
        }
        // The bytes found are moved into a stream that owns them.
        return new BytesStream(std::move(*bytes));
    }
    // Every stream returned by Open was created with new, so Close deletes it.
    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    // The side file's bytes; a file found on disk is added to `read`.
    std::optional<std::vector<uint8_t>> Lookup(const std::string& name, std::vector<std::string>* read) const {
        // Backslashes are made forward slashes, and both paths are canonicalised. The folder's
        // path components must then be a prefix of the candidate's, so a name resolving outside
        // the folder is not read.
        if (!sides_.folder.empty()) {
            std::string relative = name;
            std::replace(relative.begin(), relative.end(), '\\', '/');
            std::error_code ec;
            const fs::path folder = fs::weakly_canonical(sides_.folder, ec);
            const fs::path candidate = fs::weakly_canonical(sides_.folder / relative, ec);
            const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), candidate.begin(), candidate.end());
            (void)unused;
            // The size is checked before the file is read, so an oversized file never comes into
            // memory.
            if (!ec && end == folder.end() && fs::is_regular_file(candidate, ec) && fs::file_size(candidate, ec) <= kMaxModelBytes) {
                if (auto bytes = platform::ReadWholeFile(candidate); bytes.ok()) {
                    // Each file read from disk is listed once, however often assimp opens it.
                    if (read && std::find(read->begin(), read->end(), candidate.string()) == read->end())
                        read->push_back(candidate.string());
                    return std::move(*bytes);
                }
            }
        }
        // The archive is asked only when the folder is unset or gave nothing. Its result is held
        // to the same size limit.
        if (sides_.archive) {
            if (auto bytes = sides_.archive(name); bytes && bytes->size() <= kMaxModelBytes) return bytes;
        }
        return std::nullopt;
    }

    // What assimp gets for a file it may not have: glTF reads zeros for the buffer, OBJ goes on
    // without the material library.
    Assimp::IOStream* Missing() { return format_ == ModelFormat::Obj ? nullptr : new ZeroStream(); }

    // Messages are prefixed with the display name and kept only once each, compared by their full
    // text.
    void Warn(std::string text) {
        text = displayName_ + ": " + text;
        if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end()) warnings_.push_back(std::move(text));
    }

    // The span and the references point at the caller's data, which must outlive the importer that
    // owns this system.
    std::span<const uint8_t> model_;
    std::string modelName_;
    const SideFiles& sides_;
    ModelFormat format_;
    const std::string& displayName_;
    std::vector<std::string>& warnings_;
    std::vector<std::string>* read_;
};

// Removes every importer but glTF 2 and OBJ from `importer`.
void KeepOnlyGltfAndObj(Assimp::Importer& importer) {
    // Walks from the last importer down, so unregistering one leaves the indices still to visit
    // unchanged.
    for (size_t i = importer.GetImporterCount(); i-- > 0;) {
        const aiImporterDesc* info = importer.GetImporterInfo(i);
        const std::string_view name = info && info->mName ? info->mName : "";
        // Importers are kept when their description name begins with one of these two prefixes.
        if (name.starts_with("glTF2") || name.starts_with("Wavefront Object")) continue;
        Assimp::BaseImporter* loader = importer.GetImporter(i);
        // The importer forgets a loader it unregisters without deleting it.
        if (importer.UnregisterLoader(loader) == aiReturn_SUCCESS) delete loader;
    }
}

// The file name assimp is given: the model's own, with the extension of its format added when
// the name has another.
std::string NameForAssimp(const std::string& name, ModelFormat format) {
    // Takes the part after the last separator. When there is none, npos + 1 wraps to 0 and the
    // whole name is kept.
    std::string base(name.substr(name.find_last_of("/\\") + 1));
    if (base.empty()) base = "model";
    const std::string extension = "." + std::string(FormatName(format));
    std::string lower = base;
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    // The comparison ignores case, so "Model.OBJ" and "model.obj" both end in ".obj". A name no
    // longer than the extension always gets it appended.
    if (lower.size() <= extension.size() || lower.compare(lower.size() - extension.size(), extension.size(), extension) != 0)
        base += extension;
    return base;
}

// Imports through assimp; the scene stays with `importer`.
Result<const aiScene*> ReadScene(Assimp::Importer& importer, std::span<const uint8_t> bytes, const std::string& name,
                                 ModelFormat format, const SideFiles& sides, std::vector<std::string>& warnings,
                                 std::vector<std::string>* read) {
    // An oversized file is refused before assimp sees any of it.
    if (bytes.size() > kMaxModelBytes) return Error{name + ": the file is larger than " + std::to_string(kMaxModelBytes >> 20) + " MB"};
    // Only glTF 2 and OBJ remain registered, so the bytes cannot be read as any other format.
    KeepOnlyGltfAndObj(importer);
    const std::string assimpName = NameForAssimp(name, format);
    // The importer takes ownership of the IO system. All file access during ReadFile goes through
    // it.
    importer.SetIOHandler(new SideFileSystem(bytes, assimpName, sides, format, name, warnings, read));
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const aiScene* scene = nullptr;
    std::string failure;
    try {
        // Triangulation splits polygons into triangles, and validation rejects malformed
        // structures. An exception thrown while reading becomes an ordinary failure.
        scene = importer.ReadFile(assimpName, aiProcess_Triangulate | aiProcess_ValidateDataStructure);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (scene == nullptr) {
        // Without an exception, assimp's own error string explains the failure.
        if (failure.empty()) failure = importer.GetErrorString();
        std::string message = name + ": not a readable " + std::string(format == ModelFormat::Obj ? "OBJ" : "glTF 2.0") + " model";
        if (!failure.empty()) message += " (" + failure + ")";
        // Warnings are appended because a refused or missing side file can be the reason the model
        // did not read.
        for (const std::string& w : warnings) message += "; " + w;
        return Error{message};
    }
    return scene;
}

// --- Conversion ---

xfile::Matrix ToMatrix(const aiMatrix4x4& a) {
    // Transposed into row vectors, then mirrored in z on both sides.
    static constexpr float kSign[4] = {1, 1, -1, 1};
    xfile::Matrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = Finite(a[c][r]) * kSign[r] * kSign[c] + 0.0f;  // no -0
    return m;
}

// Negating z mirrors points, normals and translations alike. Adding 0.0f turns -0 into +0.
glm::vec3 ToPoint(const aiVector3D& v) { return {Finite(v.x), Finite(v.y), -Finite(v.z) + 0.0f}; }

// A rotation as .X files store it: the mirrored quaternion, conjugated.
glm::vec4 ToStoredRotation(const aiQuaternion& q) {
    glm::vec4 r(Finite(q.x), Finite(q.y), -Finite(q.z), Finite(q.w));
    const float length = glm::length(r);
    // A zero-length quaternion becomes the identity rotation (0, 0, 0, 1) instead of a division by
    // zero.
    return length > 0.0f ? r / length : glm::vec4(0, 0, 0, 1);
}

class Converter {
public:
    // Holds references to the scene, the name and the warnings, which must outlive Convert.
    Converter(const aiScene& scene, const std::string& name, ModelFormat format, std::vector<std::string>& warnings)
        : scene_(scene), name_(name), format_(format), warnings_(warnings) {}

    Result<xfile::Model> Convert() {
        xfile::Model model;
        // Every key time is rescaled by Tick to 4800 ticks per second, matching this value.
        model.ticksPerSecond = 4800;
        const aiNode* root = scene_.mRootNode;
        if (root == nullptr) return Error{name_ + ": the model has no nodes"};
        // assimp's own root (OBJ's always, glTF's when a scene has several roots) is not a frame
        // of the file.
        const bool syntheticRoot = root->mNumMeshes == 0 && root->mTransformation.IsIdentity() &&
                                   (format_ == ModelFormat::Obj || std::string_view(root->mName.C_Str()) == "ROOT");
        if (syntheticRoot) {
            // The children of a skipped root become top-level frames at depth 1. Each loop stops
            // at the first error.
            for (unsigned i = 0; i < root->mNumChildren && ok(); ++i) {
                if (root->mChildren[i] == nullptr) continue;
                model.frames.emplace_back();
                FrameFrom(*root->mChildren[i], model.frames.back(), 1);
            }
        } else {
            model.frames.emplace_back();
            FrameFrom(*root, model.frames.back(), 0);
        }
        for (unsigned i = 0; i < scene_.mNumAnimations && ok(); ++i)
            if (scene_.mAnimations[i]) model.animationSets.push_back(SetFrom(*scene_.mAnimations[i]));
        if (!ok()) return Error{error_};
        // A model whose nodes carry no triangles is an error, even with frames and animations.
        if (meshCount_ == 0) return Error{name_ + ": no mesh in the model"};
        return model;
    }

private:
    bool ok() const { return error_.empty(); }
    // Only the first failure is kept. Later ones would follow from it.
    void Fail(const std::string& text) {
        if (error_.empty()) error_ = name_ + ": " + text;
    }
    // Counts `n` more items against the model's budget; false (and the error kept) past it.
    bool Spend(uint64_t n) {
        // spent_ accumulates across every mesh, bone and channel of the model, so the limit is for
        // the whole file.
        spent_ += n;
        if (spent_ > kMaxImportedItems) Fail("the model holds more than " + std::to_string(kMaxImportedItems) + " vertices, faces, weights and keys");
        return ok();
    }

    void FrameFrom(const aiNode& node, xfile::Frame& frame, int depth) {
        // Depth counts from the first frame written, so recursion stays within kMaxNodeDepth
        // levels.
        if (depth > kMaxNodeDepth) return Fail("nodes nest deeper than " + std::to_string(kMaxNodeDepth) + " levels");
        frame.name = node.mName.C_Str();
        frame.matrix = ToMatrix(node.mTransformation);
        frame.hasMatrix = true;
        if (node.mNumMeshes > 0) {
            auto mesh = NodeMesh(node);
            if (!ok()) return;
            // A node whose meshes hold no triangle still becomes a frame, but one without a mesh.
            if (mesh) frame.meshes.push_back(std::move(*mesh)), ++meshCount_;
        }
        for (unsigned i = 0; i < node.mNumChildren && ok(); ++i) {
            if (node.mChildren[i] == nullptr) continue;
            frame.children.emplace_back();
            FrameFrom(*node.mChildren[i], frame.children.back(), depth + 1);
        }
    }

    xfile::Material MaterialFrom(unsigned index) {
        xfile::Material out;
        // Ambient is zeroed first, so even a missing or invalid material index yields a material
        // with no ambient light.
        out.ambient = glm::vec4(0.0f);
        if (index >= scene_.mNumMaterials || scene_.mMaterials[index] == nullptr) return out;
        const aiMaterial& m = *scene_.mMaterials[index];
        aiString name;
        if (m.Get(AI_MATKEY_NAME, name) == aiReturn_SUCCESS) out.name = name.C_Str();
        aiColor4D c;
        // The base colour is preferred, with the diffuse colour as a fallback.
        if (m.Get(AI_MATKEY_BASE_COLOR, c) == aiReturn_SUCCESS || m.Get(AI_MATKEY_COLOR_DIFFUSE, c) == aiReturn_SUCCESS)
            out.diffuse = {Finite(c.r), Finite(c.g), Finite(c.b), Finite(c.a)};
        if (m.Get(AI_MATKEY_COLOR_EMISSIVE, c) == aiReturn_SUCCESS) out.emissive = {Finite(c.r), Finite(c.g), Finite(c.b), 0.0f};
        // Opacity, specular colour and shininess are read only for OBJ. Opacity replaces the alpha
        // of the diffuse colour, clamped to [0, 1].
        if (format_ == ModelFormat::Obj) {
            float value = 0.0f;
            if (m.Get(AI_MATKEY_OPACITY, value) == aiReturn_SUCCESS) out.diffuse.a = std::clamp(Finite(value), 0.0f, 1.0f);
            if (m.Get(AI_MATKEY_COLOR_SPECULAR, c) == aiReturn_SUCCESS) out.specular = {Finite(c.r), Finite(c.g), Finite(c.b), 0.0f};
            if (m.Get(AI_MATKEY_SHININESS, value) == aiReturn_SUCCESS) out.power = std::max(Finite(value), 0.0f);
        }
        aiString path;
        // A base-colour texture is preferred, with the first diffuse texture as a fallback.
        if (m.GetTexture(aiTextureType_BASE_COLOR, 0, &path) == aiReturn_SUCCESS ||
            m.GetTexture(aiTextureType_DIFFUSE, 0, &path) == aiReturn_SUCCESS)
            out.textureFilename = TextureName(path.C_Str());
        return out;
    }

    // The texture a material names: an embedded image as "<model>#<n>", a file beside the model
    // as named; a file elsewhere is dropped with a message.
    std::string TextureName(const std::string& path) {
        if (path.empty()) return {};
        // "*<n>" names embedded texture n. strtoul must consume every digit and n must be in
        // range, so "*2" with three textures gives image 2, while "*", "*2x" and "*5" give no
        // texture.
        if (path[0] == '*') {
            char* end = nullptr;
            const unsigned long n = std::strtoul(path.c_str() + 1, &end, 10);
            if (end != path.c_str() + 1 && *end == 0 && n < scene_.mNumTextures)
                return EmbeddedImageName(FileNamePart(name_), uint32_t(n));
            return {};
        }
        // An embedded texture can also be named by its own file name, which is matched exactly.
        for (unsigned i = 0; i < scene_.mNumTextures; ++i)
            if (scene_.mTextures[i] && path == scene_.mTextures[i]->mFilename.C_Str())
                return EmbeddedImageName(FileNamePart(name_), i);
        // Texture paths are refused for the same reasons as side files, and each refusal is
        // reported once.
        if (const std::string reason = RefusalReason(path); !reason.empty()) {
            const std::string text = name_ + ": texture \"" + path + "\" refused: " + reason;
            if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end()) warnings_.push_back(text);
            return {};
        }
        return path;
    }

    static std::string FileNamePart(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

    // A node's meshes (glTF primitives) as one mesh with a subset per material; nullopt when they
    // hold no triangle.
    std::optional<xfile::MeshObject> NodeMesh(const aiNode& node) {
        // The first pass counts only three-index faces and skips parts without positions or
        // triangles. The format becomes the union of the components found in any part.
        std::vector<const aiMesh*> parts;
        uint64_t vertices = 0, faces = 0;
        uint32_t format = mesh::fvf::kXyz;
        for (unsigned i = 0; i < node.mNumMeshes; ++i) {
            const unsigned index = node.mMeshes[i];
            if (index >= scene_.mNumMeshes || scene_.mMeshes[index] == nullptr) {
                Fail("node \"" + std::string(node.mName.C_Str()) + "\" names mesh " + std::to_string(index) + " of " +
                     std::to_string(scene_.mNumMeshes));
                return std::nullopt;
            }
            const aiMesh& m = *scene_.mMeshes[index];
            if (m.mVertices == nullptr || m.mNumVertices == 0 || (m.mNumFaces > 0 && m.mFaces == nullptr)) continue;
            uint64_t triangles = 0;
            for (unsigned f = 0; f < m.mNumFaces; ++f) triangles += m.mFaces[f].mNumIndices == 3 ? 1 : 0;
            if (triangles == 0) continue;
            parts.push_back(&m);
            vertices += m.mNumVertices;
            faces += triangles;
            if (m.mNormals) format |= mesh::fvf::kNormal;
            if (m.mColors[0]) format |= mesh::fvf::kDiffuse;
            if (m.mTextureCoords[0]) format |= mesh::fvf::kTex1;
        }
        if (parts.empty()) return std::nullopt;
        // The budget is spent before the per-mesh limits are checked, so the reported error is the
        // first limit crossed.
        if (!Spend(vertices + faces)) return std::nullopt;
        if (vertices > mesh::Mesh::kMaxVertices || faces > mesh::Mesh::kMaxFaces) {
            Fail("node \"" + std::string(node.mName.C_Str()) + "\" has too many vertices or faces");
            return std::nullopt;
        }
        // Create zeroes every vertex. A part without normals, colours or texture coordinates in a
        // mesh whose other parts have them keeps zeros there.
        auto created = mesh::Mesh::Create(uint32_t(faces), uint32_t(vertices), format);
        if (!created) {
            Fail(created.error().message);
            return std::nullopt;
        }
        mesh::Mesh& out = *created;
        xfile::MeshObject object;
        object.name = parts.front()->mName.C_Str();
        // Subsets are numbered in the order materials first appear among the parts, so
        // materials[s] belongs to subset s.
        std::map<unsigned, uint32_t> slots;  // material index -> subset
        // Maps a bone name to its entry in skinWeights, so a bone used by several parts gets one
        // entry.
        std::unordered_map<std::string, size_t> bones;
        uint32_t vertexBase = 0, face = 0;
        for (const aiMesh* part : parts) {
            const aiMesh& m = *part;
            auto [slot, added] = slots.emplace(m.mMaterialIndex, uint32_t(slots.size()));
            if (added) object.materials.push_back(MaterialFrom(m.mMaterialIndex));
            for (unsigned v = 0; v < m.mNumVertices; ++v) {
                const uint32_t at = vertexBase + v;
                out.SetPosition(at, ToPoint(m.mVertices[v]));
                if (m.mNormals) out.SetNormal(at, ToPoint(m.mNormals[v]));
                if (m.mColors[0]) {
                    const aiColor4D& c = m.mColors[0][v];
                    out.SetDiffuse(at, math::PackColor({std::clamp(Finite(c.r), 0.0f, 1.0f), std::clamp(Finite(c.g), 0.0f, 1.0f),
                                                        std::clamp(Finite(c.b), 0.0f, 1.0f), std::clamp(Finite(c.a), 0.0f, 1.0f)}));
                }
                // assimp puts v = 0 at the bottom of an image; the device at the top.
                if (m.mTextureCoords[0]) {
                    const aiVector3D& t = m.mTextureCoords[0][v];
                    // The flip turns assimp's v = 0.25 into 0.75.
                    out.SetTexCoord(at, 0, {Finite(t.x), 1.0f - Finite(t.y), 0.0f, 0.0f});
                }
            }
            for (unsigned f = 0; f < m.mNumFaces; ++f) {
                const aiFace& src = m.mFaces[f];
                if (src.mNumIndices != 3 || src.mIndices == nullptr) continue;
                // Taking the corners in the order 0, 2, 1 reverses the winding to match the
                // mirrored z.
                const unsigned corner[3] = {src.mIndices[0], src.mIndices[2], src.mIndices[1]};
                for (int k = 0; k < 3; ++k) {
                    if (corner[k] >= m.mNumVertices) {
                        Fail("mesh \"" + std::string(m.mName.C_Str()) + "\" face " + std::to_string(f) + " uses vertex " +
                             std::to_string(corner[k]) + " of " + std::to_string(m.mNumVertices));
                        return std::nullopt;
                    }
                    // Part-local indices are offset by vertexBase, the number of vertices written
                    // by earlier parts.
                    out.Indices()[size_t(face) * 3 + k] = vertexBase + corner[k];
                }
                out.Attributes()[face++] = slot->second;
            }
            for (unsigned b = 0; b < m.mNumBones; ++b) {
                if (m.mBones == nullptr || m.mBones[b] == nullptr) continue;
                const aiBone& bone = *m.mBones[b];
                if (!Spend(bone.mNumWeights)) return std::nullopt;
                const std::string boneName = bone.mName.C_Str();
                auto [it, isNew] = bones.emplace(boneName, object.skinWeights.size());
                // A bone's offset matrix comes from the first part that uses it.
                if (isNew) object.skinWeights.push_back({boneName, {}, {}, ToMatrix(bone.mOffsetMatrix)});
                xfile::SkinWeights& weights = object.skinWeights[it->second];
                for (unsigned w = 0; w < bone.mNumWeights && bone.mWeights; ++w) {
                    const aiVertexWeight& vw = bone.mWeights[w];
                    if (vw.mVertexId >= m.mNumVertices) {
                        Fail("bone \"" + boneName + "\" weights vertex " + std::to_string(vw.mVertexId) + " of " +
                             std::to_string(m.mNumVertices));
                        return std::nullopt;
                    }
                    // Weights from several parts are collected under one bone, with vertex ids
                    // offset into the merged mesh.
                    weights.vertices.push_back(vertexBase + vw.mVertexId);
                    weights.weights.push_back(Finite(vw.mWeight));
                }
            }
            vertexBase += m.mNumVertices;
        }
        xfile::SortIntoMaterialSubsets(out, uint32_t(object.materials.size()));
        object.fileVertexCount = vertexBase;
        // Vertices are neither merged nor split here, so each one maps to itself.
        object.sourceVertex.resize(vertexBase);
        for (uint32_t v = 0; v < vertexBase; ++v) object.sourceVertex[v] = v;
        if (!object.skinWeights.empty()) {
            // Counts the bones weighting each vertex. most is the largest count on any vertex, and
            // the header is built from it and the number of bones.
            std::vector<uint32_t> perVertex(vertexBase, 0);
            uint32_t most = 0;
            for (const auto& w : object.skinWeights)
                for (uint32_t v : w.vertices) most = std::max(most, ++perVertex[v]);
            const uint32_t boneCount = uint32_t(object.skinWeights.size());
            object.skinHeader = xfile::SkinHeader{most, std::min(boneCount, most * 3), boneCount};
        }
        object.mesh = std::move(out);
        return object;
    }

    uint32_t Tick(double time, double ticksPerSecond) {
        // Converts time in the file's ticks to seconds, then to 4800ths. Time 50 at 25 ticks per
        // second is 2 s, which becomes tick 9600. A negative or non-finite result gives 0, and a
        // result too large is clamped to the uint32 maximum.
        const double tick = std::round(time / ticksPerSecond * 4800.0);
        if (!std::isfinite(tick) || tick < 0) return 0;
        return tick > double(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max() : uint32_t(tick);
    }

    xfile::AnimationSet SetFrom(const aiAnimation& animation) {
        xfile::AnimationSet set;
        set.name = animation.mName.C_Str();
        // 25 ticks per second is used when the file gives no usable rate.
        const double tps = std::isfinite(animation.mTicksPerSecond) && animation.mTicksPerSecond > 0 ? animation.mTicksPerSecond : 25.0;
        for (unsigned c = 0; c < animation.mNumChannels && animation.mChannels && ok(); ++c) {
            const aiNodeAnim* channel = animation.mChannels[c];
            if (channel == nullptr) continue;
            // All of a channel's keys are charged to the budget before any is converted.
            if (!Spend(uint64_t(channel->mNumPositionKeys) + channel->mNumRotationKeys + channel->mNumScalingKeys)) break;
            xfile::Animation out;
            out.name = out.frameName = channel->mNodeName.C_Str();
            for (unsigned k = 0; k < channel->mNumPositionKeys && channel->mPositionKeys; ++k)
                out.positionKeys.push_back({Tick(channel->mPositionKeys[k].mTime, tps), ToPoint(channel->mPositionKeys[k].mValue)});
            for (unsigned k = 0; k < channel->mNumRotationKeys && channel->mRotationKeys; ++k)
                out.rotationKeys.push_back({Tick(channel->mRotationKeys[k].mTime, tps), ToStoredRotation(channel->mRotationKeys[k].mValue)});
            for (unsigned k = 0; k < channel->mNumScalingKeys && channel->mScalingKeys; ++k) {
                const aiVector3D& s = channel->mScalingKeys[k].mValue;
                out.scaleKeys.push_back({Tick(channel->mScalingKeys[k].mTime, tps), {Finite(s.x), Finite(s.y), Finite(s.z)}});
            }
            // A channel that keys only some of translation, rotation and scale leaves the others
            // as the node has them; the keyed frame would otherwise lose them.
            if (const aiNode* node = scene_.mRootNode ? scene_.mRootNode->FindNode(channel->mNodeName) : nullptr) {
                aiVector3D scaling, position;
                aiQuaternion rotation;
                node->mTransformation.Decompose(scaling, rotation, position);
                if (out.positionKeys.empty()) out.positionKeys.push_back({0, ToPoint(position)});
                if (out.rotationKeys.empty()) out.rotationKeys.push_back({0, ToStoredRotation(rotation)});
                if (out.scaleKeys.empty()) out.scaleKeys.push_back({0, {Finite(scaling.x), Finite(scaling.y), Finite(scaling.z)}});
            }
            set.animations.push_back(std::move(out));
        }
        return set;
    }

    const aiScene& scene_;
    // name_ is the display name used in every error and warning.
    const std::string& name_;
    ModelFormat format_;
    std::vector<std::string>& warnings_;
    std::string error_;
    uint64_t spent_ = 0;
    // Counts the meshes actually produced, so Convert can refuse a model without any.
    int meshCount_ = 0;
};

}  // namespace

// The scene belongs to the local importer and is freed on return, so conversion must finish here.
// Side files read from disk are recorded in out.sideFiles.
Status ImportWithAssimp(std::span<const uint8_t> bytes, const std::string& name, const SideFiles& sides, ImportedModel& out) {
    Assimp::Importer importer;
    auto scene = ReadScene(importer, bytes, name, out.format, sides, out.warnings, &out.sideFiles);
    if (!scene) return scene.error();
    // Only running out of memory is caught during conversion. Reading has already turned assimp's
    // exceptions into errors.
    try {
        auto model = Converter(**scene, name, out.format, out.warnings).Convert();
        if (!model) return model.error();
        out.model = std::move(*model);
        return {};
    } catch (const std::bad_alloc&) {
        return Error{name + ": out of memory while converting the model"};
    }
}

// Re-imports the whole model to reach embedded image index. Warnings from this import are
// discarded.
Result<std::vector<uint8_t>> ImportedImage(std::span<const uint8_t> bytes, const std::string& name, ModelFormat format,
                                           const SideFiles& sides, uint32_t index) {
    Assimp::Importer importer;
    std::vector<std::string> warnings;
    auto scene = ReadScene(importer, bytes, name, format, sides, warnings, nullptr);
    if (!scene) return scene.error();
    const aiScene& s = **scene;
    if (index >= s.mNumTextures || s.mTextures == nullptr || s.mTextures[index] == nullptr)
        return Error{name + ": no embedded image " + std::to_string(index)};
    const aiTexture& texture = *s.mTextures[index];
    // In assimp a height of 0 marks a texture stored as a compressed file of mWidth bytes. Other
    // textures are raw texels and are refused here.
    if (texture.mHeight != 0 || texture.pcData == nullptr)
        return Error{name + ": embedded image " + std::to_string(index) + " is not stored as an image file"};
    const auto* data = reinterpret_cast<const uint8_t*>(texture.pcData);
    return std::vector<uint8_t>(data, data + texture.mWidth);
}

}  // namespace orv::model_import
