// tools/orvtool/aquarium_command.cpp
// orvtool aquarium: runs a scene or project with an aquarium headless and prints its state.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aquarium/aquarium_control.h"
#include "aquarium/aquarium_object.h"
#include "aquarium/fish_species.h"
#include "persist/block_store.h"
#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/null_device.h"
#include "platform/image/png_writer.h"
#include "platform/prompter.h"
#include "project/project.h"
#include "render/frame_routine.h"
#include "saver/saver_input.h"
#include "scene/device_resources.h"
#include "scene/exclusive_phase.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scene/scene_file.h"
#include "tools/orvtool/arguments.h"
#include "tools/orvtool/commands.h"
#include "tools/orvtool/json.h"

namespace orv::tool {
namespace {

namespace fs = std::filesystem;
using aquarium::AquariumObject;

// Printed for --help and along with every usage error.
constexpr const char* kUsage =
    "usage: orvtool aquarium FILE(.x2|.p3) [--frames N] [--step DT] [--seed S] [--settings ssconf2.bin]\n"
    "                        [--selection a,b,..] [--all-species] [--count N] [--tank X,Y,Z]\n"
    "                        [--event T:KEY]... [--trace OUT.jsonl] [--render PNG]\n"
    "\n"
    "Runs N frames (default 1) of DT seconds (default 1/60) of a scene or project holding an\n"
    "aquarium on the null device and prints the aquarium's state as JSON.\n"
    "  --seed S          replays a run: the aquarium's clock is S plus the whole seconds run\n"
    "  --settings FILE   the aquarium settings of a settings file (key 3763, or 3764 for a project\n"
    "                    whose saver identifier ends in 764)\n"
    "  --selection LIST  species indices in place of the settings' fish selection\n"
    "  --all-species     one fish of each species 2..29\n"
    "  --count N         N random fish (past the tank's capacity too)\n"
    "  --tank X,Y,Z      the tank's extents (default 90,35,45)\n"
    "  --event T:KEY     at T seconds the saver's key function gets KEY: 1-9, f1 or activity\n"
    "  --trace FILE      one JSON line of state per frame\n"
    "  --render PNG      runs on an EGL device instead and writes the last frame\n"
    "Prints {\"seed\", \"time\", \"tank\", \"exclusivePhase\", \"swimClock\", \"preset\", \"light\",\n"
    "\"light1Diffuse\", \"fog\", \"help\", \"items\", \"switchedOff\", \"species\", \"modelsLoaded\", \"fish\",\n"
    "\"drawList\"}; a file without an aquarium or that cannot be read is reported with exit code 1.\n";

// A key press scheduled at a run time in seconds. It fires on the first frame whose time reaches
// that value.
struct Event {
    double time = 0;
    std::string key;
};

// Defaults are one frame of 1/60 s, no seed, no settings file and TankSpace's default extents.
struct Options {
    std::string file, settings, trace, render;
    int64_t frames = 1;
    double step = 1.0 / 60.0;
    std::optional<uint32_t> seed;
    std::vector<int32_t> selection;
    bool allSpecies = false;
    int32_t count = 0;
    aquarium::TankSpace tank;
    std::vector<Event> events;
};

int UsageError(const std::string& text) { return tool::UsageError("aquarium", text, kUsage); }

// "%lf%c" yields 1 only when nothing follows the number, and infinities and NaN are refused. So
// "0.5" is accepted but "0.5s" is not.
bool ParseDouble(std::string_view text, double* value) {
    char tail = 0;
    double v = 0;
    if (std::sscanf(std::string(text).c_str(), "%lf%c", &v, &tail) != 1 || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// The text is split on commas, and each part must be a whole integer within int32_t range. Empty
// parts fail, so "3,,4", a trailing comma and an empty string are all refused; the loop runs while
// start <= size so that a trailing comma reaches an empty last part.
bool ParseIntegers(std::string_view text, std::vector<int32_t>* out) {
    out->clear();
    std::string s(text);
    size_t start = 0;
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        const std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char tail = 0;
        long long v = 0;
        if (std::sscanf(part.c_str(), "%lld%c", &v, &tail) != 1 || v < INT32_MIN || v > INT32_MAX) return false;
        out->push_back(int32_t(v));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !out->empty();
}

// Non-finite values print as 0 so the JSON stays valid. Nine significant digits are enough to
// round-trip a float.
void Append(std::string& out, double v) {
    if (!std::isfinite(v)) v = 0;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    out += buffer;
}
void Vector(std::string& out, std::initializer_list<double> values) {
    out += "[";
    bool first = true;
    for (double v : values) {
        if (!first) out += ", ";
        first = false;
        Append(out, v);
    }
    out += "]";
}

// The aquarium settings block of a settings file, read without writing the file.
Status ReadSettings(const std::string& path, int32_t key, saver::AquariumSettings& settings) {
    // The file is an outer block store. The block at key is itself a block store, and its block 2
    // holds the aquarium settings.
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes.ok()) return Error{path + ": cannot read the settings file"};
    persist::BlockStore file, entry;
    if (file.Deserialize(*bytes) != persist::LoadError::None) return Error{path + ": not a settings file"};
    const auto block = file.Get(key);
    if (!block || entry.Deserialize(*block) != persist::LoadError::None)
        return Error{path + ": no settings under key " + std::to_string(key)};
    // A block of the wrong size keeps the defaults, as a saver does.
    if (const auto aquarium = entry.Get(2)) (void)settings.Load(*aquarium);
    return {};
}

// The current scene is searched first, then every other scene slot, skipping the current scene if
// a slot also holds it. The result is the first root object whose extension is an aquarium.
AquariumObject* FindAquarium(project::Project& project) {
    std::vector<scene::Scene*> scenes{&project.current()};
    for (int slot = 0; slot < project::kSceneSlots; ++slot)
        if (scene::Scene* s = project.scene(slot); s && s != &project.current()) scenes.push_back(s);
    for (scene::Scene* s : scenes)
        for (scene::Frame* root : s->Objects())
            if (root && root->extension() && root->extension()->kind() == scene::ObjectKind::Aquarium)
                if (auto* a = dynamic_cast<AquariumObject*>(root->extension())) return a;
    return nullptr;
}

const char* PhaseName(scene::ExclusivePhase phase) {
    return phase == scene::ExclusivePhase::Created ? "created" : phase == scene::ExclusivePhase::Started ? "started" : "off";
}

// With full false, this gives the compact per-frame line used for the trace, with fish as [x, y,
// z, heading]. With full true, it adds items, switched-off names, species counts, notFound,
// modelsLoaded, per-fish details and the draw list.
std::string State(const Options& options, const AquariumObject& a, const scene::Scene* scene, double time, bool full) {
    const aquarium::PresetEngine& engine = aquarium::SharedPresetEngine();
    std::string out = "{\"seed\": ";
    if (options.seed) out += std::to_string(*options.seed);
    else out += "null";
    out += ", \"time\": ";
    Append(out, time);
    out += ", \"tank\": ";
    Vector(out, {double(options.tank.x), double(options.tank.y), double(options.tank.z)});
    out += ", \"exclusivePhase\": \"" + std::string(PhaseName(scene::CurrentExclusivePhase())) + "\"";
    out += ", \"swimClock\": ";
    Append(out, a.swimClock());
    out += ", \"preset\": {\"current\": " + std::to_string(engine.currentIndex()) +
           ", \"alternate\": " + std::to_string(engine.alternateIndex()) +
           ", \"alternating\": " + std::to_string(int(engine.alternating())) +
           ", \"running\": " + std::to_string(int(engine.running())) + ", \"limit1\": ";
    Append(out, engine.limit1());
    out += ", \"active\": [";
    // Only the first ten entries of the engine's active values are printed.
    for (size_t i = 0; i < 10; ++i) {
        if (i) out += ", ";
        Append(out, engine.active()[i]);
    }
    out += "]}, \"light\": ";
    const aquarium::Colour l = a.light();
    Vector(out, {l.r, l.g, l.b, l.a});
    out += ", \"light1Diffuse\": ";
    // Null when there is no scene or the scene has no light 1.
    const scene::Light* light1 = scene ? scene->light(1) : nullptr;
    if (light1) Vector(out, {light1->diffuse().r, light1->diffuse().g, light1->diffuse().b, light1->diffuse().a});
    else out += "null";
    out += ", \"fog\": {\"start\": ";
    Append(out, a.fogStart());
    out += ", \"end\": ";
    Append(out, a.fogEnd());
    out += "}, \"help\": {\"progress\": ";
    Append(out, engine.helpProgress());
    out += ", \"direction\": " + std::to_string(engine.helpDirection()) + ", \"done\": " + std::to_string(int(engine.helpDone())) + "}";
    if (!full) {
        out += ", \"fish\": [";
        bool first = true;
        for (const auto& f : a.fish()) {
            if (!first) out += ", ";
            first = false;
            Vector(out, {f->position.x, f->position.y, f->position.z, f->heading});
        }
        return out + "]}";
    }
    out += ", \"items\": {";
    for (size_t i = 0; i < aquarium::MarkedItems::kObjects; ++i) {
        if (i) out += ", ";
        Quoted(out, aquarium::MarkedItems::kNames[i]);
        const int32_t slot = a.items().objects[i];
        // A negative slot or a missing object is reported as slot -1, with null position and
        // scale.
        const scene::Frame* root = scene && slot >= 0 ? scene->object(slot) : nullptr;
        out += ": {\"slot\": " + std::to_string(root ? slot : -1) + ", \"position\": ";
        if (root) Vector(out, {root->position().x, root->position().y, root->position().z});
        else out += "null";
        out += ", \"scale\": ";
        if (root) Vector(out, {root->scale().x, root->scale().y, root->scale().z});
        else out += "null";
        out += "}";
    }
    out += "}, \"switchedOff\": [";
    for (size_t i = 0; i < a.switchedOff().size(); ++i) {
        if (i) out += ", ";
        Quoted(out, a.switchedOff()[i]);
    }
    out += "], \"species\": {";
    // A std::map keeps species in ascending order, so the output order is the same from run to
    // run.
    std::map<int32_t, int> counts;
    for (const auto& f : a.fish()) ++counts[f->species];
    bool first = true;
    for (const auto& [species, n] : counts) {
        if (!first) out += ", ";
        first = false;
        out += "\"" + std::to_string(species) + "\": " + std::to_string(n);
    }
    out += "}, \"notFound\": " + std::to_string(a.notFound());
    out += ", \"modelsLoaded\": " + std::to_string(a.modelsLoaded()) + ", \"fish\": [";
    first = true;
    for (const auto& f : a.fish()) {
        if (!first) out += ", ";
        first = false;
        out += "{\"slot\": " + std::to_string(f->slot) + ", \"species\": " + std::to_string(f->species) +
               ", \"textureId\": " + std::to_string(f->textureId) +
               ", \"framesFound\": " + std::to_string(aquarium::CountFound(f->frames)) + ", \"position\": ";
        Vector(out, {f->position.x, f->position.y, f->position.z});
        out += ", \"heading\": ";
        Append(out, f->heading);
        out += ", \"scale\": ";
        Append(out, f->scale);
        out += "}";
    }
    out += "], \"drawList\": [";
    for (size_t i = 0; i < a.drawList().size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(a.drawList()[i]->slot);
    }
    return out + "]}";
}

// The saver's key for an event name; 0 for activity (a click), -1 for an unknown name.
int KeyOf(const std::string& key) {
    // A digit returns its own character code, so "5" gives 53.
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') return key[0];
    if (key == "f1" || key == "F1") return saver::vk::kF1;
    if (key == "activity") return saver::vk::kLeftButton;
    return -1;
}

// Sets up media folders and shared aquarium options, creates the device, loads the project or
// scene with its settings, finds the aquarium, runs the frames firing events, then builds the
// final state.
Status Run(const Options& options, std::string* json) {
    const fs::path file = fs::absolute(options.file);
    if (!fs::is_regular_file(file)) return Error{options.file + ": no such file"};
    const bool isProject = file.extension() == ".p3" || file.extension() == ".P3";
    auto& media = persist::Media();
    media.programFolder = persist::RunningProgramFolder();
    // References in the scene resolve against the loaded file's folder.
    media.sceneFolder = file.parent_path().string() + "/";

    // The shared options are filled in before loading, so aquariums built while loading see this
    // run's tank, seed and fish choices.
    aquarium::AquariumOptions& shared = aquarium::SharedAquariumOptions();
    shared.tank = options.tank;
    shared.seed = options.seed;
    shared.allSpecies = options.allSpecies;
    shared.selection = options.selection;
    shared.count = options.count;
    shared.message = [](const std::string& text) { std::fprintf(stderr, "orvtool: aquarium: %s\n", text.c_str()); };
    AquariumObject::Register();

    std::optional<gfx::NullDevice> nullDevice;
    std::unique_ptr<gfx::EglContext> context;
    std::unique_ptr<gfx::GlDevice> glDevice;
    gfx::Device* device = nullptr;
    // --render needs a real GL device so the back buffer can be read. Otherwise a null device of
    // the same 640x480 size is built inside the optional, which keeps it alive until Run returns.
    if (!options.render.empty()) {
        auto made = gfx::EglContext::Create();
        if (!made.ok()) return Error{"cannot create a GL context: " + made.error().message};
        context = std::move(*made);
        auto d = gfx::GlDevice::Create(*context, 640, 480);
        if (!d.ok()) return Error{"cannot create the device: " + d.error().message};
        glDevice = std::move(*d);
        device = glDevice.get();
    } else {
        device = &nullDevice.emplace(640, 480);
    }

    platform::ScriptedPrompter messages(&std::cerr);
    scene::DeviceResources resources(messages);
    (void)resources.DeviceCreated(*device);
    project::Project project(resources, messages);
    int32_t key = saver::kSettingsKey;
    saver::AquariumSettings& settings = aquarium::SharedAquariumSettings();
    if (isProject) {
        if (Status loaded = project.LoadProject(file.string()); !loaded.ok()) return loaded;
        const std::string& id = project.settings.scrId;
        // A project whose saver identifier ends in "764" reads the second variant key, as the
        // usage text says. Scene files always use kSettingsKey.
        if (id.size() >= 3 && id.compare(id.size() - 3, 3, "764") == 0) key = saver::kSecondVariantKey;
    }
    // The settings file is read after the project loads, because the project decides the key.
    // Without --settings, the shared settings keep their current values.
    if (!options.settings.empty())
        if (Status read = ReadSettings(options.settings, key, settings); !read.ok()) return read;
    aquarium::SharedPresetEngine().Bind(&settings);
    if (!isProject) {
        scene::Scene& scene = project.current();
        if (Status loaded = scene::LoadScene(scene, file.string()); !loaded.ok()) return loaded;
        scene.clock().Play(anim::PlayMode(scene.clock().mode));
    } else {
        project.clock.Play(anim::PlayMode(project.clock.mode));
    }
    AquariumObject* aquarium = FindAquarium(project);
    if (!aquarium) return Error{options.file + ": no aquarium in the scene or project"};

    aquarium::AquariumKeys keys(aquarium::SharedPresetEngine());
    saver::SaverInput input(&keys, settings);
    render::FrameRoutine routine(*device, resources, messages, render::RunMode::Saver);
    // Projects tick every frame, while a single scene never does.
    routine.ticking = isProject ? render::ProjectTicking::EveryFrame : render::ProjectTicking::Never;
    std::ofstream trace;
    if (!options.trace.empty()) {
        trace.open(options.trace, std::ios::binary | std::ios::trunc);
        if (!trace) return Error{options.trace + ": cannot write the trace"};
    }
    std::vector<bool> done(options.events.size(), false);
    double time = 0;
    // Frame i draws at time i * step, so 3 frames of 0.5 s draw at 0, 0.5 and 1.0, and the
    // reported time is 1.0.
    for (int64_t i = 0; i < options.frames; ++i) {
        time = double(i) * options.step;
        for (size_t e = 0; e < options.events.size(); ++e)
            if (!done[e] && options.events[e].time <= time + 1e-9) {
                done[e] = true;
                (void)input.OnKey(KeyOf(options.events[e].key));
            }
        input.OnFrame(options.step);
        routine.DrawFrame(project, time);
        // State's leading '{' is dropped so the frame number can come first in the same object.
        if (trace) trace << "{\"frame\": " << i << ", " << State(options, *aquarium, &project.current(), time, false).substr(1) << "\n";
    }
    // The PNG is written only on the GL device, after the last frame.
    if (glDevice) {
        if (Status written = image::WritePng(options.render, glDevice->ReadBackBuffer()); !written.ok()) return written;
    }
    // The aquarium's own scene, for its items and lights.
    const scene::Scene* scene = aquarium->Owner() ? aquarium->Owner()->scene().owner : nullptr;
    *json = State(options, *aquarium, scene, time, true);
    return {};
}

}  // namespace

// --help prints the usage and exits 0. The listed options each take the next argument, and any
// other argument goes to TakeFile.
int RunAquarium(std::span<const std::string_view> args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (arg == "--all-species") {
            options.allSpecies = true;
            continue;
        }
        if (arg == "--frames" || arg == "--step" || arg == "--seed" || arg == "--settings" || arg == "--selection" ||
            arg == "--count" || arg == "--tank" || arg == "--event" || arg == "--trace" || arg == "--render") {
            if (i + 1 >= args.size()) return UsageError(std::string(arg) + " needs a value");
            const std::string value(args[++i]);
            const std::string bad = "bad value '" + value + "' for " + std::string(arg);
            double number = 0;
            std::vector<int32_t> list;
            if (arg == "--settings") options.settings = value;
            else if (arg == "--trace") options.trace = value;
            else if (arg == "--render") options.render = value;
            else if (arg == "--selection") {
                if (!ParseIntegers(value, &options.selection)) return UsageError(bad + " (species indices a,b,..)");
            } else if (arg == "--tank") {
                if (!ParseIntegers(value, &list) || list.size() != 3) return UsageError(bad + " (X,Y,Z)");
                // The extents are stored first and then checked together by Valid.
                options.tank.x = list[0], options.tank.y = list[1], options.tank.z = list[2];
                if (!options.tank.Valid()) return UsageError(bad + " (each extent 2..1000)");
            } else if (arg == "--event") {
                // The text splits at the first colon. Everything after it is the key, which KeyOf
                // must recognise.
                const size_t colon = value.find(':');
                Event event;
                if (colon == std::string::npos || !ParseDouble(value.substr(0, colon), &event.time) || event.time < 0)
                    return UsageError(bad + " (T:KEY)");
                event.key = value.substr(colon + 1);
                if (KeyOf(event.key) < 0) return UsageError(bad + " (KEY is 1-9, f1 or activity)");
                options.events.push_back(event);
            } else if (!ParseDouble(value, &number)) {
                return UsageError(bad);
            } else if (arg == "--frames") {
                if (number < 1 || number > 1000000 || number != std::floor(number)) return UsageError(bad + " (1..1000000 frames)");
                options.frames = int64_t(number);
            } else if (arg == "--step") {
                if (!(number > 0 && number <= 0.5)) return UsageError(bad + " (more than 0, at most 0.5 seconds)");
                options.step = number;
            } else if (arg == "--seed") {
                if (number < 0 || number > 4294967295.0 || number != std::floor(number)) return UsageError(bad + " (0..4294967295)");
                options.seed = uint32_t(number);
            } else {
                if (number < 1 || number > 1000 || number != std::floor(number)) return UsageError(bad + " (1..1000 fish)");
                options.count = int32_t(number);
            }
            continue;
        }
        if (auto problem = TakeFile(arg, options.file)) return UsageError(*problem);
    }
    if (options.file.empty()) return UsageError("no file given");
    std::string json;
    // JSON is printed only on success; failures go through Failure.
    if (Status status = Run(options, &json); !status.ok()) return Failure(status.error().message);
    std::printf("%s\n", json.c_str());
    return 0;
}

}  // namespace orv::tool
