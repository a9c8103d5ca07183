// platform/model_import/model_import.cpp
#include "platform/model_import/model_import.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/file_io.h"
#include "platform/model_import/assimp_reader.h"

namespace orv::model_import {
namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(), text.end() - tail.size(),
                      [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
}

// Text an OBJ file could be: no NUL bytes, and at least one vertex line ("v x y z").
bool LooksLikeObj(std::span<const uint8_t> bytes) {
    if (std::find(bytes.begin(), bytes.end(), uint8_t(0)) != bytes.end()) return false;
    bool lineStart = true;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (lineStart && bytes[i] == 'v' && (bytes[i + 1] == ' ' || bytes[i + 1] == '\t')) return true;
        lineStart = bytes[i] == '\n' || bytes[i] == '\r' || (lineStart && (bytes[i] == ' ' || bytes[i] == '\t'));
    }
    return false;
}

// Why assimp should not be given this OBJ text; empty when it may. assimp's OBJ reader leaks what
// it has built when it meets a face whose index is out of range or not a number, so faces, lines
// and points are checked here first: every index a whole number, not 0, and within the vertices,
// texture coordinates or normals defined before it (negative ones count back from the last).
std::string ObjProblem(std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    int64_t counts[3] = {0, 0, 0};  // v, vt, vn
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        const size_t space = line.find_first_of(" \t");
        const std::string_view keyword = line.substr(0, space);
        if (keyword == "v" || keyword == "vt" || keyword == "vn") {
            ++counts[keyword == "v" ? 0 : keyword == "vt" ? 1 : 2];
            continue;
        }
        if (keyword != "f" && keyword != "l" && keyword != "p") continue;
        std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space);
        const size_t comment = rest.find('#');
        if (comment != std::string_view::npos) rest = rest.substr(0, comment);
        size_t pos = 0;
        while (pos < rest.size()) {
            while (pos < rest.size() && (rest[pos] == ' ' || rest[pos] == '\t')) ++pos;
            if (pos >= rest.size()) break;
            size_t tokenEnd = rest.find_first_of(" \t", pos);
            if (tokenEnd == std::string_view::npos) tokenEnd = rest.size();
            const std::string_view token = rest.substr(pos, tokenEnd - pos);
            pos = tokenEnd;
            // v, v/vt, v//vn or v/vt/vn
            size_t from = 0;
            for (int slot = 0; slot < 3 && from <= token.size(); ++slot) {
                size_t to = token.find('/', from);
                if (to == std::string_view::npos) to = token.size();
                const std::string_view number = token.substr(from, to - from);
                from = to + 1;
                if (number.empty() && slot > 0) continue;
                int64_t value = 0;
                size_t i = number.size() > 0 && number[0] == '-' ? 1 : 0;
                if (i >= number.size() || number.size() > 12) return "line " + std::to_string(lineNumber) + ": bad index \"" + std::string(token) + "\"";
                for (; i < number.size(); ++i) {
                    if (number[i] < '0' || number[i] > '9') return "line " + std::to_string(lineNumber) + ": bad index \"" + std::string(token) + "\"";
                    value = value * 10 + (number[i] - '0');
                }
                if (value == 0 || value > counts[slot])
                    return "line " + std::to_string(lineNumber) + ": index " + std::string(number) + " of " + std::to_string(counts[slot]);
                if (to == token.size()) break;
            }
        }
    }
    return {};
}

// Why assimp should not be given this glTF file; empty when it may. assimp's glTF reader leaks
// what it has built when a base64 data: URI holds a character base64 does not use, so those are
// checked here first (in a .glb, within its JSON chunk).
std::string GltfProblem(std::span<const uint8_t> bytes, ModelFormat format) {
    std::string_view json(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (format == ModelFormat::Glb) {
        if (bytes.size() < 20) return "the file ends inside its header";
        const uint32_t length = uint32_t(bytes[12]) | uint32_t(bytes[13]) << 8 | uint32_t(bytes[14]) << 16 | uint32_t(bytes[15]) << 24;
        json = json.substr(20, std::min<size_t>(length, bytes.size() - 20));
    }
    static constexpr std::string_view kMarker = ";base64,";
    for (size_t at = json.find(kMarker); at != std::string_view::npos; at = json.find(kMarker, at + 1)) {
        for (size_t i = at + kMarker.size(); i < json.size() && json[i] != '"'; ++i) {
            const char c = json[i];
            if (!std::isalnum(uint8_t(c)) && c != '+' && c != '/' && c != '=') return "a data: URI holds a character base64 does not use";
        }
    }
    return {};
}

// A JSON object that names a glTF "asset".
bool LooksLikeGltfJson(std::span<const uint8_t> bytes) {
    size_t i = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;  // UTF-8 mark
    while (i < bytes.size() && std::isspace(bytes[i])) ++i;
    if (i >= bytes.size() || bytes[i] != '{') return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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
    return "x";
}

std::optional<ModelFormat> DetectFormat(std::span<const uint8_t> bytes, std::string_view name) {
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
    if (*format == ModelFormat::Obj)
        if (const std::string problem = ObjProblem(bytes); !problem.empty()) return Error{name + ": not a readable OBJ model (" + problem + ")"};
    if (*format != ModelFormat::Obj)
        if (const std::string problem = GltfProblem(bytes, *format); !problem.empty())
            return Error{name + ": not a readable glTF 2.0 model (" + problem + ")"};
    if (Status status = ImportWithAssimp(bytes, name, sides, out); !status) return status.error();
    return out;
}

Result<ImportedModel> LoadAnyModel(const std::filesystem::path& path) {
    std::error_code ec;
    if (const auto size = std::filesystem::file_size(path, ec); !ec && size > kMaxModelBytes)
        return Error{path.string() + ": the file is larger than " + std::to_string(kMaxModelBytes >> 20) + " MB"};
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes) return bytes.error();
    SideFiles sides;
    sides.folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    return LoadAnyModel(*bytes, path.string(), sides);
}

std::string EmbeddedImageName(std::string_view modelName, uint32_t index) {
    return std::string(modelName) + "#" + std::to_string(index);
}

std::optional<std::pair<std::string, uint32_t>> SplitEmbeddedImageName(std::string_view textureName) {
    const size_t hash = textureName.rfind('#');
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
    if (format != ModelFormat::Gltf && format != ModelFormat::Glb) return Error{name + ": not a glTF model, so it embeds no image"};
    if (const std::string problem = GltfProblem(bytes, *format); !problem.empty())
        return Error{name + ": not a readable glTF 2.0 model (" + problem + ")"};
    return ImportedImage(bytes, name, *format, sides, index);
}

}  // namespace orv::model_import
