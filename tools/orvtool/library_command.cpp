// tools/orvtool/library_command.cpp
// orvtool library: a material library as JSON, merged into a scene, or saved from one.
#include <cstdio>
#include <string>

#include "persist/block_store.h"
#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "platform/little_endian.h"
#include "scene/material_library.h"
#include "scene/scene_file.h"
#include "scene/vertex_shader_pass.h"
#include "tools/orvtool/arguments.h"
#include "tools/orvtool/commands.h"
#include "tools/orvtool/json.h"

namespace orv::tool {
namespace {

// RunLibrary has three modes. --from loads a scene and writes its materials and textures with
// scene::WriteLibrary. A bare FILE.qmt is unpacked and printed by LibraryJson. --merge-into loads
// a scene, merges the library with scene::MergeLibrary, saves the scene to --out and prints the
// merge with MergeJson. Every mode shares one headless Scene built from a ScriptedPrompter and
// DeviceResources. Pass writes each shader pass and recurses into inner passes, so nested passes
// come out as nested JSON objects.
constexpr const char* kUsage =
    "usage: orvtool library FILE.qmt\n"
    "       orvtool library FILE.qmt --merge-into SCENE.x2 --out OUT.x2\n"
    "       orvtool library --from SCENE.x2 --out FILE.qmt\n"
    "\n"
    "Prints a material library as JSON:\n"
    "  {\"materials\": [{\"slot\", \"name\", \"passes\": [{\"kind\", \"name\", \"enabled\", \"stages\":\n"
    "  [{\"stage\", \"texture\"}...] (the enabled stages), and for the bump, toon and fur kinds\n"
    "  \"lightSlot\" and \"inner\" (the inner pass, listed alike); toon adds \"shading\" and\n"
    "  \"silhouettes\"}]}...], \"textures\": [{\"id\", \"name\", \"path\", \"colorKey\",\n"
    "  \"colorKeyEnabled\"}...]}\n"
    "--merge-into merges the library into a scene and writes it to --out, printing\n"
    "  {\"added\": [{\"from\", \"slot\"}...], \"remap\": [{\"from\", \"to\"}...], \"notMerged\": [id...]}\n"
    "  (a texture that got no id maps to 0 and is listed in notMerged).\n"
    "--from saves the materials of a scene, with the textures they name, as a library.\n"
    "Errors exit with 1 and one line naming the file.\n";

// Reads up to the first zero byte, or the whole span if there is none; for example "ab\0cd" gives
// "ab".
std::string FixedString(std::span<const uint8_t> bytes) {
    size_t n = 0;
    while (n < bytes.size() && bytes[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(bytes.data()), n);
}

// Puts ", " before every key except the one passed with first=true, which opens an object.
void Key(std::string& out, const char* key, bool first = false) {
    if (!first) out += ", ";
    out += "\"";
    out += key;
    out += "\": ";
}

// "stages" is always written. It is empty unless the kind is Texture, in which case only the
// enabled stages are listed, with their stage index and texture id.
void Pass(std::string& out, const scene::ShaderEffect& pass) {
    out += "{";
    Key(out, "kind", true);
    out += std::to_string(int32_t(pass.kind()));
    Key(out, "name");
    Quoted(out, pass.name());
    Key(out, "enabled");
    out += std::to_string(pass.enabled);
    Key(out, "stages");
    out += "[";
    if (pass.kind() == scene::PassKind::Texture) {
        const scene::TextureShader& shader = *pass.fixedFunction();
        bool any = false;
        for (int32_t s = 0; s < scene::TextureShader::kStageCount; ++s) {
            if (!shader.stages[size_t(s)].enabled) continue;
            out += any ? ", " : "";
            out += "{\"stage\": " + std::to_string(s) + ", \"texture\": " + std::to_string(shader.stages[size_t(s)].texture) + "}";
            any = true;
        }
    }
    out += "]";
    // The static_cast requires that any pass for which drawsEffectMesh() is true is a
    // VertexShaderPass. A toon pass must likewise be a ToonShader.
    if (pass.drawsEffectMesh()) {
        const auto& effect = static_cast<const scene::VertexShaderPass&>(pass);
        Key(out, "lightSlot");
        out += std::to_string(effect.lightSlot);
        Key(out, "inner");
        // The inner pass is written by this same function, so an inner pass of an effect kind
        // nests again.
        Pass(out, effect.inner);
        if (pass.kind() == scene::PassKind::Toon) {
            const auto& toon = static_cast<const scene::ToonShader&>(pass);
            Key(out, "shading");
            out += std::to_string(toon.shading);
            Key(out, "silhouettes");
            out += std::to_string(toon.silhouettes);
        }
    }
    out += "}";
}

// The library as JSON; an error names what is wrong with it.
Result<std::string> LibraryJson(std::span<const uint8_t> packed) {
    // `store` holds the unpacked library, and `table` holds the texture table read from one of its
    // blocks.
    persist::BlockStore store, table;
    if (const auto error = store.Unpack(packed); error != persist::LoadError::None)
        return Error{"not a material library: " + std::string(persist::Describe(error))};
    scene::MaterialList materials;
    // A library without a materials block gives an empty "materials" list and no error.
    if (const auto list = store.Get(scene::kLibraryMaterialsBlock)) {
        // The block must deserialize as a block store before MaterialList reads it. Otherwise the
        // whole library is refused.
        persist::BlockStore check;
        if (check.Deserialize(*list) != persist::LoadError::None)
            return Error{"not a material library: the material list is not a block store"};
        materials.Deserialize(*list, false);
    }
    std::string out = "{\"materials\": [";
    bool any = false;
    // Slots are listed from 1 upward; slot 0 and empty slots are never printed.
    for (int32_t slot = 1; slot < scene::kMaterialSlots; ++slot) {
        const scene::Material* m = materials.at(slot);
        if (!m) continue;
        out += any ? ", " : "";
        any = true;
        out += "{\"slot\": " + std::to_string(slot);
        Key(out, "name");
        Quoted(out, m->name());
        Key(out, "passes");
        out += "[";
        for (int32_t p = 0; p < m->passCount(); ++p) {
            if (p) out += ", ";
            Pass(out, *m->pass(p));
        }
        out += "]}";
    }
    out += "], \"textures\": [";
    any = false;
    // A missing texture block, or one that is not a block store, just leaves "textures" empty.
    if (const auto bytes = store.Get(scene::kLibraryTexturesBlock); bytes && table.Deserialize(*bytes) == persist::LoadError::None) {
        // Ids run from 0 to kMaxFileId inclusive. Id N is read from record kFirstTextureRecord +
        // N, and absent or short records are skipped.
        for (int32_t id = 0; id <= scene::TextureList::kMaxFileId; ++id) {
            const auto record = table.Get(scene::kFirstTextureRecord + id);
            if (!record || record->size() < scene::kTextureRecordSize) continue;
            out += any ? ", " : "";
            any = true;
            out += "{\"id\": " + std::to_string(id);
            Key(out, "name");
            // Each field is read at a fixed offset in the record: name at 0, path at 255, colorKey
            // as an unsigned 32-bit value at 512 and its enabled flag at 516.
            Quoted(out, FixedString(record->subspan(0, scene::kTextureStringSize)));
            Key(out, "path");
            Quoted(out, FixedString(record->subspan(255, scene::kTextureStringSize)));
            Key(out, "colorKey");
            out += std::to_string(platform::LoadU32(record->data() + 512));
            Key(out, "colorKeyEnabled");
            out += platform::LoadI32(record->data() + 516) != 0 ? "true" : "false";
            out += "}";
        }
    }
    out += "]}\n";
    return out;
}

// Each list writes ", " before every item but the first, using the index; empty lists print as [].
std::string MergeJson(const scene::LibraryMerge& merge) {
    std::string out = "{\"added\": [";
    for (size_t i = 0; i < merge.added.size(); ++i)
        out += (i ? ", " : "") + std::string("{\"from\": ") + std::to_string(merge.added[i].first) +
               ", \"slot\": " + std::to_string(merge.added[i].second) + "}";
    out += "], \"remap\": [";
    for (size_t i = 0; i < merge.remap.size(); ++i)
        out += (i ? ", " : "") + std::string("{\"from\": ") + std::to_string(merge.remap[i].first) +
               ", \"to\": " + std::to_string(merge.remap[i].second) + "}";
    out += "], \"notMerged\": [";
    for (size_t i = 0; i < merge.notMerged.size(); ++i) out += (i ? ", " : "") + std::to_string(merge.notMerged[i]);
    out += "]}\n";
    return out;
}

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int RunLibrary(std::span<const std::string_view> args) {
    std::string file, mergeInto, from, out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        // --merge-into, --from and --out each take the next argument as their value; giving one
        // twice keeps the last.
        std::string* value = arg == "--merge-into" ? &mergeInto : arg == "--from" ? &from : arg == "--out" ? &out : nullptr;
        if (value) {
            // The bounds check comes before ++i, so "--out" as the last argument is a usage error,
            // not a read past the end.
            if (i + 1 >= args.size()) return UsageError("library", std::string(arg) + " needs a file", kUsage);
            *value = args[++i];
            continue;
        }
        if (auto problem = TakeFile(arg, file)) return UsageError("library", *problem, kUsage);
    }
    // These checks allow exactly three shapes. For example, "library a.qmt --out b.qmt" passes the
    // first three checks and fails the last, because --out needs --merge-into or --from.
    if (!from.empty() && !file.empty()) return UsageError("library", "give either FILE.qmt or --from", kUsage);
    if (from.empty() && file.empty()) return UsageError("library", "no file given", kUsage);
    if ((!from.empty() || !mergeInto.empty()) && out.empty()) return UsageError("library", "--out is needed", kUsage);
    if (from.empty() && mergeInto.empty() && !out.empty()) return UsageError("library", "--out goes with --merge-into or --from", kUsage);

    // The program folder is set on persist::Media before any scene is loaded.
    persist::Media().programFolder = persist::RunningProgramFolder();
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources(prompter);
    scene::Scene s(resources, prompter);
    // The scene is reset before use in every mode, including printing a library that never touches
    // it.
    s.Reset();

    if (!from.empty()) {
        if (const Status loaded = scene::LoadScene(s, from); !loaded.ok()) return Failure(loaded.error().message);
        const Status written = platform::WriteWholeFile(out, scene::WriteLibrary(s.materials(), resources.textures()));
        return written.ok() ? 0 : Failure(out + ": " + written.error().message);
    }
    const auto bytes = platform::ReadWholeFile(file);
    // If the file exists, the read error's own message is passed on; otherwise a "file not found"
    // message naming the file is printed.
    if (!bytes.ok()) return Failure(platform::FileExists(file) ? bytes.error().message : file + ": file not found");
    if (mergeInto.empty()) {
        auto json = LibraryJson(*bytes);
        if (!json.ok()) return Failure(file + ": " + json.error().message);
        Print(*json);
        return 0;
    }
    // The scene is loaded, merged, then saved, and the JSON is printed only after the save
    // succeeds. Output on stdout therefore means --out was written.
    if (const Status loaded = scene::LoadScene(s, mergeInto); !loaded.ok()) return Failure(loaded.error().message);
    auto merged = scene::MergeLibrary(s.materials(), resources.textures(), *bytes);
    if (!merged.ok()) return Failure(file + ": " + merged.error().message);
    if (const Status saved = scene::SaveScene(s, out); !saved.ok()) return Failure(saved.error().message);
    Print(MergeJson(*merged));
    return 0;
}

}  // namespace orv::tool
