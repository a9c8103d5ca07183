// tools/orvtool/scene_command.cpp
// orvtool scene: a scene file as JSON, a new scene written, or an older scene converted.
#include <cstdio>
#include <string>

#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "scene/scene_file.h"
#include "scene/skinned_model.h"
#include "tools/orvtool/arguments.h"
#include "tools/orvtool/commands.h"
#include "tools/orvtool/json.h"
#include "tools/orvtool/object_json.h"

namespace orv::tool {
namespace {

// Implements the scene subcommand in three modes chosen by the arguments. --new saves a freshly
// reset scene, --import reads an older scene and saves it under --out, and a plain file is loaded
// and printed as JSON. SceneJson writes the header and render-to-texture settings first. It then
// walks each slot table through a local list helper that drops empty slots, and hands per-item
// fields to CameraSettings, LightSettings, Transform and ObjectSettings. Those helpers append
// fragments that begin with a comma, so they must follow SlotStart. The media path list is read
// from the raw file bytes, not from the loaded scene.
constexpr const char* kUsage =
    "usage: orvtool scene FILE.x2\n"
    "       orvtool scene --new OUT.x2\n"
    "       orvtool scene --import OLD.vsn --out NEW.x2\n"
    "\n"
    "Loads a scene file (models and textures are looked up beside it and in the media folders)\n"
    "and prints it as JSON:\n"
    "  {\"name\", \"header\": {\"sceneColor\", \"ambientLight\", \"fogColor\" ([r, g, b, a] in 0..1),\n"
    "  \"applyFog\", \"fogBegin\", \"fogEnd\", \"time\", \"end\", \"keysPerSecond\", \"speed\", \"mode\",\n"
    "  \"direction\", \"activeCamera\", \"motionBlur\"}, \"renderToTexture\": {\"enabled\", \"interval\",\n"
    "  \"size\"}, \"cameras\": [{\"slot\", \"name\", \"lens\": {\"fov\", \"aspect\", \"near\", \"far\",\n"
    "  \"lensKeys\"}, \"output\": {\"renderToTexture\", \"size\", \"interval\", \"doubleBuffered\",\n"
    "  \"drawTexturedObjects\"}, \"position\", \"scale\", \"direction\", \"up\"}...], \"lights\": [{\"slot\",\n"
    "  \"name\", \"type\", \"enabled\", \"diffuse\", \"specular\", \"range\", \"attenuation0\"..\"2\", \"theta\",\n"
    "  \"phi\", transform}...], \"materials\": [{\"slot\", \"name\"}...], \"objects\": [{\"slot\",\n"
    "  \"name\", \"source\" (as stored), \"resolved\" (found on disk, or null), \"frames\", transform,\n"
    "  \"renderOrder\", \"parentMode\", \"facingMode\", \"binding\" (when it has one): {\"slot\", \"use\",\n"
    "  \"colors\": {\"use\", \"diffuse\", \"emissive\", \"specular\", \"power\"}, \"wraps\": [{\"pass\",\n"
    "  \"stage\", \"mode\", \"tile\", \"origin\"}...]}; a special object adds its \"kind\" code and,\n"
    "  for the kinds below, \"settings\": a skinned mesh {\"continuous\", \"filePath\", \"time\",\n"
    "  \"speedIndex\", \"mode\"}, a particle system its stored settings (\"emissionRate\", \"speed\",\n"
    "  \"colorStart\", ...), a lens flare {\"fade\", \"visible\", \"burnout\", \"burnoutStrength\",\n"
    "  \"fadeIn\", \"fadeOut\"}, a 3D text {\"text\", \"deviation\", \"extrusion\", \"fontHeight\",\n"
    "  \"fontName\", \"fontWeight\", \"italic\"}, a scene shown as an object {\"sceneName\",\n"
    "  \"continuous\", \"time\", \"speed\", \"online\"}}...],\n"
    "  \"textures\": [{\"slot\", \"name\", \"path\"}...], \"mediaPaths\": [PATH...]}\n"
    "--new writes a new scene (\"Untitled Scene\" with \"Default Cam\"); --import converts an older\n"
    "scene (.vsn) into a scene file. Errors exit with 1 and one line naming the file.\n";

// Writes the channels as a four-element array in r, g, b, a order.
void Color(std::string& out, const math::ColorValue& c) {
    out += "[";
    const float channels[] = {c.r, c.g, c.b, c.a};
    for (size_t i = 0; i < 4; ++i) {
        if (i) out += ", ";
        Number(out, channels[i]);
    }
    out += "]";
}

// Appends `, "key": `, or `"key": ` when first is set; the caller appends the value.
void Field(std::string& out, const char* key, bool first = false) {
    if (!first) out += ", ";
    out += "\"";
    out += key;
    out += "\": ";
}

const char* Bool(bool b) { return b ? "true" : "false"; }

// `{"slot": n, "name": ...` without the closing brace.
void SlotStart(std::string& out, int32_t slot, std::string_view name) {
    // Opens the object with slot written inline, so every member after it, name included, takes a
    // leading comma.
    out += "{\"slot\": " + std::to_string(slot);
    Field(out, "name");
    Quoted(out, name);
}

// The stored media path list of the file, in slot order.
std::vector<std::string> StoredMediaPaths(std::span<const uint8_t> packed) {
    std::vector<std::string> paths;
    persist::BlockStore file, list;
    // An unpack or deserialize failure, or a missing media-path block, gives an empty list rather
    // than an error, so mediaPaths still prints as `[]`.
    if (file.Unpack(packed) != persist::LoadError::None) return paths;
    const auto block = file.Get(scene::kMediaPathsBlock);
    if (!block || list.Deserialize(*block) != persist::LoadError::None) return paths;
    for (const persist::BlockStore::Block& b : list.Blocks()) {
        // Each block is read as a zero-terminated string: bytes {'a','b',0,'x'} give "ab", and a
        // block with no zero byte is taken whole.
        size_t n = 0;
        while (n < b.bytes.size() && b.bytes[n] != 0) ++n;
        paths.emplace_back(reinterpret_cast<const char*>(b.bytes.data()), n);
    }
    return paths;
}

// `, "settings": {...}` of a skinned mesh object.
void SkinnedSettings(std::string& out, const scene::SkinnedMeshObject& object) {
    Field(out, "settings");
    out += "{";
    Field(out, "continuous", true);
    out += Bool(object.settings().continuous != 0);
    Field(out, "filePath");
    Quoted(out, object.settings().filePath);
    Field(out, "time");
    Number(out, float(object.clock().time));
    Field(out, "speedIndex");
    // The key is speedIndex, but the value comes from the clock's speedFactor, converted to float.
    Number(out, float(object.clock().speedFactor));
    Field(out, "mode");
    out += std::to_string(object.clock().mode);
    out += "}";
}

// The comma depends on whether out still ends with the `[` written above, so the first value gets
// none and no counter is needed; an empty list gives `[]`.
void Vector(std::string& out, std::initializer_list<float> values) {
    out += "[";
    for (float v : values) {
        if (out.back() != '[') out += ", ";
        Number(out, v);
    }
    out += "]";
}

void Rgba(std::string& out, const math::Vec4& c) { Vector(out, {c.r, c.g, c.b, c.a}); }

// `, "position": [...], "scale": [...], "direction": [...], "up": [...]` of a placed object.
void Transform(std::string& out, const scene::SceneObject& o) {
    // Each part is written as an x, y, z array in the fixed order position, scale, direction, up.
    const std::pair<const char*, const math::Vec3*> parts[] = {
        {"position", &o.position()}, {"scale", &o.scale()}, {"direction", &o.direction()}, {"up", &o.up()}};
    for (const auto& [key, v] : parts) {
        Field(out, key);
        Vector(out, {v->x, v->y, v->z});
    }
}

// `, "lens": {...}, "output": {...}` of a camera.
void CameraSettings(std::string& out, const scene::Camera& c) {
    Field(out, "lens");
    // The lens and output objects write their first member inline after the brace, so the Field
    // calls that follow each add a comma.
    out += "{\"fov\": ";
    Number(out, c.fov());
    Field(out, "aspect");
    Number(out, c.aspect());
    Field(out, "near");
    Number(out, c.nearPlane());
    Field(out, "far");
    Number(out, c.farPlane());
    Field(out, "lensKeys");
    out += Bool(c.lensKeys());
    out += "}";
    Field(out, "output");
    out += "{\"renderToTexture\": ";
    out += Bool(c.renderToTexture());
    Field(out, "size");
    out += std::to_string(c.outputSize());
    Field(out, "interval");
    out += std::to_string(c.interval());
    Field(out, "doubleBuffered");
    out += Bool(c.doubleBuffered());
    Field(out, "drawTexturedObjects");
    out += Bool(c.drawTexturedObjects());
    out += "}";
}

// `, "type": ..., "diffuse": [...], ...` of a light.
void LightSettings(std::string& out, const scene::Light& l) {
    // Range, attenuation and the two cone angles come from the d3dLight() record; type, enabled
    // and the colors come from the light's own accessors.
    const gfx::Light& d = l.d3dLight();
    Field(out, "type");
    // The type is written as its integer value, not as a name.
    out += std::to_string(int(l.type()));
    Field(out, "enabled");
    out += Bool(l.enabled());
    Field(out, "diffuse");
    Rgba(out, l.diffuse());
    Field(out, "specular");
    Rgba(out, l.specular());
    // Being table-driven keeps the six shape values in this order, each under its key.
    const std::pair<const char*, float> shape[] = {{"range", d.range},         {"attenuation0", d.attenuation0},
                                                   {"attenuation1", d.attenuation1}, {"attenuation2", d.attenuation2},
                                                   {"theta", d.theta},         {"phi", d.phi}};
    for (const auto& [key, v] : shape) {
        Field(out, key);
        Number(out, v);
    }
}

// `, "renderOrder": ..., "parentMode": ..., "facingMode": ..., "binding": {...}` of an object.
void ObjectSettings(std::string& out, const scene::Frame& o) {
    Field(out, "renderOrder");
    out += std::to_string(o.renderOrderCode());
    Field(out, "parentMode");
    out += std::to_string(int(o.parentMode()));
    Field(out, "facingMode");
    out += std::to_string(int(o.facingMode()));
    // An object without a material binding stops here, so "binding" is left out rather than
    // written as null.
    const scene::MaterialBinding* b = o.materialBinding();
    if (!b) return;
    Field(out, "binding");
    out += "{\"slot\": " + std::to_string(b->slot);
    Field(out, "use");
    out += Bool(b->use != 0);
    // "colors" appears only when the binding has a color block.
    if (const scene::MaterialColors* c = b->colors()) {
        Field(out, "colors");
        out += "{\"use\": ";
        out += Bool(c->use != 0);
        Field(out, "diffuse");
        Rgba(out, c->diffuse);
        Field(out, "emissive");
        Rgba(out, c->emissive);
        Field(out, "specular");
        Rgba(out, c->specular);
        Field(out, "power");
        Number(out, c->power);
        out += "}";
    }
    Field(out, "wraps");
    out += "[";
    bool any = false;
    // Every pass and stage cell is probed, empty cells are skipped, and any places the commas, so
    // the array holds at most kRows times kStages entries.
    for (int32_t row = 0; row < scene::MaterialBinding::kRows; ++row) {
        for (int32_t stage = 0; stage < scene::MaterialBinding::kStages; ++stage) {
            const scene::TextureWrap* w = b->wrap(row, stage);
            if (!w) continue;
            out += any ? ", " : "";
            any = true;
            // The row index is written under the key "pass".
            out += "{\"pass\": " + std::to_string(row) + ", \"stage\": " + std::to_string(stage);
            Field(out, "mode");
            out += std::to_string(int(w->mode()));
            Field(out, "tile");
            Vector(out, {w->tile().x, w->tile().y});
            Field(out, "origin");
            Vector(out, {w->origin().x, w->origin().y});
            out += "}";
        }
    }
    out += "]}";
}

// Builds the whole document; packed is the raw file, used only for mediaPaths, and an empty span
// gives an empty mediaPaths list.
std::string SceneJson(const scene::Scene& s, std::span<const uint8_t> packed) {
    std::string out = "{";
    Field(out, "name", true);
    Quoted(out, s.name());
    out += ", \"header\": {";
    Field(out, "sceneColor", true);
    Color(out, s.sceneColor());
    Field(out, "ambientLight");
    Color(out, s.ambientLight());
    Field(out, "fogColor");
    Color(out, s.fogColor());
    Field(out, "applyFog");
    out += Bool(s.applyFog());
    Field(out, "fogBegin");
    Number(out, s.fogBegin());
    Field(out, "fogEnd");
    Number(out, s.fogEnd());
    Field(out, "time");
    // Clock and rate values are converted to float before Number.
    Number(out, float(s.clock().time));
    Field(out, "end");
    Number(out, float(s.clock().end));
    Field(out, "keysPerSecond");
    Number(out, float(s.keysPerSecond()));
    Field(out, "speed");
    Number(out, s.speed());
    Field(out, "mode");
    out += std::to_string(s.clock().mode);
    Field(out, "direction");
    out += std::to_string(s.clock().direction);
    Field(out, "activeCamera");
    out += std::to_string(s.activeCamera());
    Field(out, "motionBlur");
    out += Bool(s.motionBlur());
    out += "}, \"renderToTexture\": {";
    Field(out, "enabled", true);
    out += Bool(s.renderToTexture());
    Field(out, "interval");
    out += std::to_string(s.renderInterval());
    Field(out, "size");
    out += std::to_string(s.renderSize());
    out += "}";

    // `"key": [...]` of the entries `write` gives: it appends one and returns true, or returns
    // false without appending for an empty slot.
    const auto list = [&](const char* key, int32_t count, auto write) {
        Field(out, key);
        out += "[";
        bool any = false;
        for (int32_t i = 0; i < count; ++i) {
            // Each entry is built in its own string, so nothing reaches out until write reports
            // the slot filled.
            std::string entry;
            if (!write(entry, i)) continue;
            out += any ? ", " : "";
            out += entry;
            any = true;
        }
        out += "]";
    };
    // Writes a bare {slot, name} entry for tables whose items need no other fields; a null item
    // counts as an empty slot.
    const auto named = [](std::string& e, int32_t slot, const auto* item) {
        if (item == nullptr) return false;
        SlotStart(e, slot, item->name());
        e += "}";
        return true;
    };
    list("cameras", scene::kCameraSlots, [&](std::string& e, int32_t i) {
        const scene::Camera* c = s.camera(i);
        if (c == nullptr) return false;
        SlotStart(e, i, c->name());
        CameraSettings(e, *c);
        Transform(e, *c);
        e += "}";
        return true;
    });
    list("lights", scene::kLightSlots, [&](std::string& e, int32_t i) {
        const scene::Light* l = s.light(i);
        if (l == nullptr) return false;
        SlotStart(e, i, l->name());
        LightSettings(e, *l);
        Transform(e, *l);
        e += "}";
        return true;
    });
    list("objects", scene::kObjectSlots, [&](std::string& e, int32_t i) {
        const scene::Frame* o = s.object(i);
        if (o == nullptr) return false;
        // An object with an empty name is listed under its frame name instead.
        SlotStart(e, i, o->name().empty() ? o->frameName() : o->name());
        Field(e, "source");
        Quoted(e, o->sourcePath());
        Field(e, "resolved");
        // Only a non-empty source path is looked up in the media folders; an empty path, or one
        // not found, is written as null.
        const auto found = o->sourcePath().empty() ? std::nullopt : persist::FindMediaFile(o->sourcePath());
        if (found) {
            Quoted(e, *found);
        } else {
            e += "null";
        }
        Field(e, "frames");
        e += std::to_string(o->CountFrames());
        Transform(e, *o);
        ObjectSettings(e, *o);
        // Any extension adds its kind fields through AppendKindSettings, and a skinned mesh then
        // also gets its settings written here.
        if (o->extension()) AppendKindSettings(e, *o->extension());
        if (o->extension() && o->extension()->kind() == scene::ObjectKind::SkinnedMesh)
            SkinnedSettings(e, static_cast<const scene::SkinnedMeshObject&>(*o->extension()));
        e += "}";
        return true;
    });
    list("materials", scene::kMaterialSlots, [&](std::string& e, int32_t i) { return named(e, i, s.materials().at(i)); });
    // Textures come from the ids UsedTextures returns, not from every slot, and each entry's slot
    // is that id rather than the loop index; an id with no entry is dropped.
    const std::vector<int32_t> used = scene::UsedTextures(s);
    list("textures", int32_t(used.size()), [&](std::string& e, int32_t i) {
        const int32_t id = used[size_t(i)];
        const scene::TextureEntry* t = s.resources().textures().Entry(id);
        if (t == nullptr) return false;
        SlotStart(e, id, t->fileName);
        Field(e, "path");
        Quoted(e, t->filePath);
        e += "}";
        return true;
    });
    const std::vector<std::string> paths = StoredMediaPaths(packed);
    Field(out, "mediaPaths");
    out += "[";
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i) out += ", ";
        Quoted(out, paths[i]);
    }
    out += "]}\n";
    return out;
}

}  // namespace

// Collects arguments, then requires exactly one of FILE, --new and --import, and allows --out only
// together with --import.
int RunScene(std::span<const std::string_view> args) {
    std::string file, newOut, importFrom, out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        // --new, --import and --out each take the next argument; giving one twice keeps its last
        // value.
        std::string* value = arg == "--new" ? &newOut : arg == "--import" ? &importFrom : arg == "--out" ? &out : nullptr;
        if (value) {
            if (i + 1 >= args.size()) return UsageError("scene", std::string(arg) + " needs a file", kUsage);
            *value = args[++i];
            continue;
        }
        if (auto problem = TakeFile(arg, file)) return UsageError("scene", *problem, kUsage);
    }
    // Counts the chosen modes by adding bools: a FILE plus --new gives 2 and asks for only one,
    // while none gives 0 and "no file given".
    const int modes = !file.empty() + !newOut.empty() + !importFrom.empty();
    if (modes != 1) return UsageError("scene", modes ? "give one of FILE, --new and --import" : "no file given", kUsage);
    if (!importFrom.empty() && out.empty()) return UsageError("scene", "--import needs --out NEW.x2", kUsage);
    if (importFrom.empty() && !out.empty()) return UsageError("scene", "--out goes with --import", kUsage);

    // Set before the scene is reset, loaded or imported, so media lookups during those steps start
    // from the program's folder.
    persist::Media().programFolder = persist::RunningProgramFolder();
    platform::ScriptedPrompter prompter;
    scene::DeviceResources resources(prompter);
    scene::Scene s(resources, prompter);
    // Reset prepares the scene that --new saves as it is, and that import and load then fill.
    s.Reset();

    if (!newOut.empty()) {
        const Status saved = scene::SaveScene(s, newOut);
        return saved.ok() ? 0 : Failure(saved.error().message);
    }
    if (!importFrom.empty()) {
        // A missing old file is reported before the scene folder is pointed at its folder.
        if (!platform::FileExists(importFrom)) return Failure(importFrom + ": file not found");
        // The old file's folder becomes the scene folder, so media lookups made during the import
        // search there.
        persist::Media().sceneFolder = std::string(persist::FolderPart(importFrom));
        // Any result other than 1 is reported as a file that is not an older scene.
        if (scene::ImportOldScene(s, importFrom) != 1) return Failure(importFrom + ": not an older scene file");
        const Status saved = scene::SaveScene(s, out);
        return saved.ok() ? 0 : Failure(saved.error().message);
    }
    if (const Status loaded = scene::LoadScene(s, file); !loaded.ok()) return Failure(loaded.error().message);
    // The file is read a second time for its raw bytes; if that read fails, the JSON is still
    // printed, with an empty mediaPaths.
    const auto packed = platform::ReadWholeFile(file);
    const std::string json = SceneJson(s, packed.ok() ? std::span<const uint8_t>(*packed) : std::span<const uint8_t>());
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}

}  // namespace orv::tool
