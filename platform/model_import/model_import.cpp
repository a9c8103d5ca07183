// platform/model_import/model_import.cpp
#include "platform/model_import/model_import.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/file_io.h"
#include "platform/model_import/assimp_reader.h"

namespace orv::model_import {
namespace {

// Compares the last tail.size() characters without regard to case, so "Cube.OBJ" ends with ".obj".
// Each char is cast to uint8_t before std::tolower because a negative char value is not a valid
// argument to it.
bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), text.end() - tail.size(),
                      [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
}

// Text an OBJ file could be: no NUL bytes, and at least one vertex line ("v x y z").
bool LooksLikeObj(std::span<const uint8_t> bytes) {
    // A NUL byte anywhere marks the data as binary, so it cannot be OBJ text.
    if (std::find(bytes.begin(), bytes.end(), uint8_t(0)) != bytes.end()) return false;
    bool lineStart = true;
    // The loop stops one byte early so that bytes[i + 1] is always in range.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        // Requiring a space or tab after 'v' accepts "v 1 2 3" but not "vt" or "vn" lines.
        if (lineStart && bytes[i] == 'v' && (bytes[i + 1] == ' ' || bytes[i + 1] == '\t')) return true;
        // lineStart stays true across leading spaces and tabs, so an indented "  v 1 2 3" still
        // counts as a vertex line.
        lineStart = bytes[i] == '\n' || bytes[i] == '\r' || (lineStart && (bytes[i] == ' ' || bytes[i] == '\t'));
    }
    return false;
}

// A JSON object that names a glTF "asset".
bool LooksLikeGltfJson(std::span<const uint8_t> bytes) {
    size_t i = 0;
    // Skips a UTF-8 byte order mark so that the '{' test looks at the first real character.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;  // UTF-8 mark
    while (i < bytes.size() && std::isspace(bytes[i])) ++i;
    if (i >= bytes.size() || bytes[i] != '{') return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The search covers the whole text, so the "asset" key may appear anywhere in the object.
    return text.find("\"asset\"") != std::string_view::npos;
}

}  // namespace

std::string_view FormatName(ModelFormat format) {
    switch (format) {
        case ModelFormat::X: return "x";
        case ModelFormat::Gltf: return "gltf";
        case ModelFormat::Glb: return "glb";
        case ModelFormat::Obj: return "obj";
    }
    // Reached only for a value outside the four named cases.
    return "x";
}

std::optional<ModelFormat> DetectFormat(std::span<const uint8_t> bytes, std::string_view name) {
    // Magic bytes are checked first. OBJ has no magic, so it also needs a ".obj" name before its
    // content is tested.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "xof ", 4) == 0) return ModelFormat::X;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0) return ModelFormat::Glb;
    if (LooksLikeGltfJson(bytes)) return ModelFormat::Gltf;
    if (EndsWithIgnoringCase(name, ".obj") && LooksLikeObj(bytes)) return ModelFormat::Obj;
    return std::nullopt;
}

Result<ImportedModel> LoadAnyModel(std::span<const uint8_t> bytes, const std::string& name, const SideFiles& sides) {
    const auto format = DetectFormat(bytes, name);
    if (!format) {
        const bool named = EndsWithIgnoringCase(name, ".obj") || EndsWithIgnoringCase(name, ".gltf") || EndsWithIgnoringCase(name, ".glb");
        // A name with none of these extensions is passed to the .X reader only to borrow its error
        // text. If that reader succeeds, the generic error below is still returned.
        if (!named) {
            // Anything else is reported as the .X reader words it.
            auto model = xfile::LoadModel(bytes, name);
            if (!model) return model.error();
        }
        return Error{name + ": not a model this program reads (.X, glTF 2.0 .gltf/.glb or .obj)"};
    }
    ImportedModel out;
    out.format = *format;
    if (*format == ModelFormat::X) {
        auto model = xfile::LoadModel(bytes, name);
        if (!model) return model.error();
        out.model = std::move(*model);
        return out;
    }
    // The assimp importer fills out.model, its warnings and the side files it read.
    if (Status status = ImportWithAssimp(bytes, name, sides, out); !status) return status.error();
    return out;
}

Result<ImportedModel> LoadAnyModel(const std::filesystem::path& path) {
    std::error_code ec;
    // If file_size fails, this check is skipped and ReadWholeFile reports the problem. The shift
    // by 20 gives whole MB, so 64 MiB prints as 64.
    if (const auto size = std::filesystem::file_size(path, ec); !ec && size > kMaxModelBytes)
        return Error{path.string() + ": the file is larger than " + std::to_string(kMaxModelBytes >> 20) + " MB"};
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes) return bytes.error();
    SideFiles sides;
    // A bare name such as "cube.gltf" has no parent, so its side files are looked up in ".".
    sides.folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    return LoadAnyModel(*bytes, path.string(), sides);
}

std::string EmbeddedImageName(std::string_view modelName, uint32_t index) {
    // For example, "scene.glb" with index 2 gives "scene.glb#2".
    return std::string(modelName) + "#" + std::to_string(index);
}

std::optional<std::pair<std::string, uint32_t>> SplitEmbeddedImageName(std::string_view textureName) {
    const size_t hash = textureName.rfind('#');
    // At most nine digits may follow '#', because more would make size - hash exceed 10. Nine
    // digits keep the index below the uint32_t limit.
    if (hash == std::string_view::npos || hash == 0 || hash + 1 >= textureName.size() || textureName.size() - hash > 10)
        return std::nullopt;
    uint32_t index = 0;
    for (char c : textureName.substr(hash + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        index = index * 10 + uint32_t(c - '0');
    }
    const std::string_view model = textureName.substr(0, hash);
    if (!EndsWithIgnoringCase(model, ".gltf") && !EndsWithIgnoringCase(model, ".glb")) return std::nullopt;
    return std::pair{std::string(model), index};
}

Result<std::vector<uint8_t>> EmbeddedImage(std::span<const uint8_t> bytes, const std::string& name, uint32_t index,
                                           const SideFiles& sides) {
    const auto format = DetectFormat(bytes, name);
    // An undetected format is nullopt, which fails both comparisons, so dereferencing format below
    // is only reached for glTF.
    if (format != ModelFormat::Gltf && format != ModelFormat::Glb) return Error{name + ": not a glTF model, so it embeds no image"};
    return ImportedImage(bytes, name, *format, sides, index);
}

}  // namespace orv::model_import
