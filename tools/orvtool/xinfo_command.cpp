// tools/orvtool/xinfo_command.cpp
// orvtool xinfo: the frames, meshes and animation sets of a .X file as JSON, counted after
// conversion.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/model_import/model_import.h"
#include "platform/xfile/model.h"
#include "tools/orvtool/arguments.h"
#include "tools/orvtool/commands.h"
#include "tools/orvtool/json.h"

namespace orv::tool {
namespace {

constexpr const char* kUsage =
    "usage: orvtool xinfo FILE.x\n"
    "\n"
    "Reads a model (a DirectX .X file, text, binary or compressed; glTF 2.0 .gltf or .glb; OBJ) and\n"
    "prints its content as JSON, as the program converts it (glTF and OBJ turned left-handed):\n"
    "  {\"frames\": [FRAME...], \"animationSets\": [{\"name\": ..., \"animations\": COUNT, \"lastTick\",\n"
    "  \"seconds\" (lastTick at 4800 ticks a second), \"targets\": [FRAME NAME...]}...]}\n"
    "FRAME is {\"name\", \"matrix\": [16 numbers, row by row as stored], \"meshes\": [MESH...],\n"
    "\"children\": [FRAME...]}; MESH is {\"name\", \"vertices\", \"faces\", \"subsets\", \"fvf\",\n"
    "\"materials\": [{\"name\", \"texture\"}...], \"skinned\"} (a skinned mesh adds \"bones\": [NAME...]),\n"
    "counted after conversion (vertices split by normal, faces as triangles). Meshes outside any\n"
    "frame are listed under \"meshes\". \"format\" is \"x\", \"gltf\", \"glb\" or \"obj\".\n";

// Writes one mesh as a JSON object. "subsets" is the material count and "fvf" is the mesh's Format
// value as a plain integer.
void MeshJson(std::string& out, const xfile::MeshObject& m) {
    out += "{\"name\": ";
    Quoted(out, m.name);
    out += ", \"vertices\": " + std::to_string(m.mesh.VertexCount());
    out += ", \"faces\": " + std::to_string(m.mesh.FaceCount());
    out += ", \"subsets\": " + std::to_string(m.materials.size());
    out += ", \"fvf\": " + std::to_string(m.mesh.Format());
    out += ", \"materials\": [";
    for (size_t i = 0; i < m.materials.size(); ++i) {
        // The first element gets no leading comma, and the others are separated by ", ".
        out += i ? ", {\"name\": " : "{\"name\": ";
        Quoted(out, m.materials[i].name);
        out += ", \"texture\": ";
        Quoted(out, m.materials[i].textureFilename);
        out += "}";
    }
    out += "], \"skinned\": ";
    out += m.Skinned() ? "true" : "false";
    // "bones" appears only for skinned meshes, with one name per skin weight entry in stored
    // order, so a bone with several entries is listed several times.
    if (m.Skinned()) {
        out += ", \"bones\": [";
        for (size_t i = 0; i < m.skinWeights.size(); ++i) {
            if (i) out += ", ";
            Quoted(out, m.skinWeights[i].boneName);
        }
        out += "]";
    }
    out += "}";
}

void MeshesJson(std::string& out, const std::vector<xfile::MeshObject>& meshes) {
    out += "[";
    for (size_t i = 0; i < meshes.size(); ++i) {
        if (i) out += ", ";
        MeshJson(out, meshes[i]);
    }
    out += "]";
}

// Recurses through the children depth-first, so nested frames come out as nested "children" arrays
// in the same order as the model holds them.
void FrameJson(std::string& out, const xfile::Frame& f) {
    out += "{\"name\": ";
    Quoted(out, f.name);
    out += ", \"matrix\": [";
    // The matrix's 16 elements are printed in Elements() order, without transposing.
    for (size_t i = 0; i < 16; ++i) {
        if (i) out += ", ";
        Number(out, f.matrix.Elements()[i]);
    }
    out += "], \"meshes\": ";
    MeshesJson(out, f.meshes);
    out += ", \"children\": [";
    for (size_t i = 0; i < f.children.size(); ++i) {
        if (i) out += ", ";
        FrameJson(out, f.children[i]);
    }
    out += "]}";
}

}  // namespace

int RunXInfo(std::span<const std::string_view> args) {
    int exitCode = 0;
    // When no single file argument is available, SingleFileArgument returns empty and sets
    // exitCode, which is then returned as is.
    const auto file = SingleFileArgument("xinfo", args, kUsage, &exitCode);
    if (!file) return exitCode;
    const auto imported = model_import::LoadAnyModel(std::filesystem::path(*file));
    // A failed load prints the loader's message to stderr and exits with 1 without printing any
    // JSON.
    if (!imported) {
        std::fprintf(stderr, "orvtool: %s\n", imported.error().message.c_str());
        return 1;
    }
    // Warnings go to stderr so that stdout stays a single JSON object.
    for (const std::string& warning : imported->warnings) std::fprintf(stderr, "orvtool: %s\n", warning.c_str());
    const xfile::Model* model = &imported->model;
    std::string out = "{\"frames\": [";
    for (size_t i = 0; i < model->frames.size(); ++i) {
        if (i) out += ", ";
        FrameJson(out, model->frames[i]);
    }
    out += "]";
    // The top-level "meshes" key is written only when the model has meshes outside any frame.
    if (!model->meshes.empty()) {
        out += ", \"meshes\": ";
        MeshesJson(out, model->meshes);
    }
    out += ", \"animationSets\": [";
    for (size_t i = 0; i < model->animationSets.size(); ++i) {
        out += i ? ", {\"name\": " : "{\"name\": ";
        Quoted(out, model->animationSets[i].name);
        const xfile::AnimationSet& set = model->animationSets[i];
        out += ", \"animations\": " + std::to_string(set.animations.size());
        // lastTick is the largest tick over every key kind of every animation in the set, and it
        // stays 0 for a set with no keys.
        uint32_t lastTick = 0;
        for (const xfile::Animation& a : set.animations) {
            for (const auto& k : a.rotationKeys) lastTick = std::max(lastTick, k.tick);
            for (const auto& k : a.scaleKeys) lastTick = std::max(lastTick, k.tick);
            for (const auto& k : a.positionKeys) lastTick = std::max(lastTick, k.tick);
            for (const auto& k : a.matrixKeys) lastTick = std::max(lastTick, k.tick);
        }
        out += ", \"lastTick\": " + std::to_string(lastTick) + ", \"seconds\": ";
        // Ticks are converted at 4800 a second: a lastTick of 9600 prints "seconds": 2.
        Number(out, float(double(lastTick) / 4800.0));
        out += ", \"targets\": [";
        for (size_t a = 0; a < set.animations.size(); ++a) {
            if (a) out += ", ";
            Quoted(out, set.animations[a].frameName);
        }
        out += "]}";
    }
    out += "], \"format\": \"" + std::string(model_import::FormatName(imported->format)) + "\"}\n";
    // Written with fwrite of the exact size, ending in the newline appended above.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace orv::tool
