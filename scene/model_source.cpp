// scene/model_source.cpp
#include "scene/model_source.h"

#include <algorithm>
#include <iostream>

#include "persist/media_lookup.h"
#include "platform/file_io.h"

namespace orv::scene {
namespace {

// Builds the importer's side-file access: the folder of `foundPath` ("." when it has no folder
// part), left unset for an empty `foundPath`, and an archive lookup that copies each found entry
// into an owned byte vector.
model_import::SideFiles SidesOf(const std::string& foundPath) {
    model_import::SideFiles sides;
    if (!foundPath.empty()) {
        const std::string folder(persist::FolderPart(foundPath));
        sides.folder = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    }
    sides.archive = [](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        auto bytes = persist::FindInArchive(name);
        if (!bytes) return std::nullopt;
        return std::vector<uint8_t>(bytes->begin(), bytes->end());
    };
    return sides;
}

// A relative name with a folder part: no root, no drive, no "..".
bool HasRelativeFolder(std::string_view name) {
    if (name.find_first_of("/\\") == std::string_view::npos) return false;
    // The earlier separator check guarantees `name` is not empty. Names starting with a slash or
    // backslash, or with a drive colon at index 1 ("C:tex\a.bmp"), are refused.
    if (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return false;
    std::string normal(name);
    std::replace(normal.begin(), normal.end(), '\\', '/');
    // Wrapping the name in slashes lets ".." match at either end as well as inside: "../a.bmp"
    // becomes "/../a.bmp/" and is refused; "tex/a.bmp" is kept.
    return ("/" + normal + "/").find("/../") == std::string::npos;
}

void ResolveFrame(xfile::Frame& frame, const std::string& modelName, const std::string& foundPath);

void ResolveMesh(xfile::MeshObject& mesh, const std::string& modelName, const std::string& foundPath) {
    const std::string folder(persist::FolderPart(foundPath));
    for (xfile::Material& m : mesh.materials) {
        std::string& name = m.textureFilename;
        if (name.empty()) continue;
        // Embedded images are never looked up as files. They are renamed to the found path only
        // when their model part has the same file name as this model and the model came from disk.
        if (auto embedded = model_import::SplitEmbeddedImageName(name)) {
            if (persist::FileNamePart(embedded->first) == persist::FileNamePart(modelName) && !foundPath.empty())
                name = model_import::EmbeddedImageName(foundPath, embedded->second);
            continue;
        }
        // Only names with a relative folder are rewritten, and only when the model's found path
        // has a folder to resolve them from.
        if (folder.empty() || !HasRelativeFolder(name)) continue;
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        // Backslashes become slashes before the lookup. If no media variant exists at that path,
        // the original name stays.
        if (auto found = persist::TryMediaVariants(folder + relative)) name = *found;
    }
}

void ResolveFrame(xfile::Frame& frame, const std::string& modelName, const std::string& foundPath) {
    for (xfile::MeshObject& mesh : frame.meshes) ResolveMesh(mesh, modelName, foundPath);
    for (xfile::Frame& child : frame.children) ResolveFrame(child, modelName, foundPath);
}

}  // namespace

// Covers the model's top-level meshes and, recursively, the meshes of every frame and child frame.
void ResolveTextureNames(xfile::Model& model, const std::string& modelName, const std::string& foundPath) {
    for (xfile::MeshObject& mesh : model.meshes) ResolveMesh(mesh, modelName, foundPath);
    for (xfile::Frame& frame : model.frames) ResolveFrame(frame, modelName, foundPath);
}

// Import warnings go to standard error and never fail the read. Texture names are resolved after
// the import, with `name` as the model name for matching embedded images.
Result<ModelSource> ReadModelSource(std::span<const uint8_t> bytes, const std::string& name, const std::string& foundPath) {
    auto imported = model_import::LoadAnyModel(bytes, name, SidesOf(foundPath));
    if (!imported) return imported.error();
    for (const std::string& warning : imported->warnings) std::cerr << warning << '\n';
    ModelSource out{std::move(*imported), foundPath};
    ResolveTextureNames(out.imported.model, name, foundPath);
    return out;
}

Result<ModelSource> ReadModelSource(const std::string& path) {
    const std::string name(persist::FileNamePart(path));
    // An archive hit wins over the disk. It passes an empty found path, so texture names are not
    // resolved against a folder.
    if (auto bytes = persist::FindInArchive(path)) return ReadModelSource(*bytes, name, {});
    auto found = persist::FindMediaFile(path);
    if (!found) return Error{path + ": file not found"};
    std::error_code ec;
    // The size check runs before reading. If the size cannot be read, the check is skipped and the
    // read goes ahead. The shift by 20 turns the byte limit into megabytes for the message.
    if (const auto size = std::filesystem::file_size(*found, ec); !ec && size > model_import::kMaxModelBytes)
        return Error{*found + ": the file is larger than " + std::to_string(model_import::kMaxModelBytes >> 20) + " MB"};
    auto bytes = platform::ReadWholeFile(*found);
    if (!bytes) return bytes.error();
    // The full found path serves as both the name and the found path; embedded-image matching
    // compares only file-name parts.
    return ReadModelSource(*bytes, *found, *found);
}

}  // namespace orv::scene
