// tools/orvtool/project_command.cpp
// orvtool project: a project file as JSON, or a new project written from scene files.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "project/project_file.h"
#include "tools/orvtool/arguments.h"
#include "tools/orvtool/commands.h"
#include "tools/orvtool/json.h"

namespace orv::tool {
namespace {

constexpr const char* kUsage =
    "usage: orvtool project FILE.p3\n"
    "       orvtool project --new OUT.p3 --scene A.x2 [--scene B.x2 ...] [--title T] [--music FILE]\n"
    "\n"
    "Reads a project file and prints it as JSON (scene files are looked up as the stored path,\n"
    "beside the project and in the media folders):\n"
    "  {\"title\", \"keysPerSecond\", \"stepLength\", \"end\", \"mode\", \"musicPath\", \"outputPath\",\n"
    "  \"author\", \"authorUrl\", \"setupFlashPath\", \"previewFlashPath\", \"scrId\",\n"
    "  \"sceneTrack\": [[KEY, SLOT]...], \"scenes\": [{\"slot\", \"path\" (as stored), \"resolved\"\n"
    "  (found on disk, or null)}...]}\n"
    "--new writes a project whose slots 0, 1, ... hold the given scenes (by full path).\n"
    "Errors exit with 1 and one line naming the file.\n";

// Writes the separator and key of one member, for example `, "mode": `, and leaves the value to
// the caller. The first member of an object passes first = true to leave out the comma.
void Field(std::string& out, const char* key, bool first = false) {
    if (!first) out += ", ";
    out += "\"";
    out += key;
    out += "\": ";
}

// A member whose value is a string written by Quoted.
void TextField(std::string& out, const char* key, std::string_view value) {
    Field(out, key);
    Quoted(out, value);
}

// Builds the whole project as one line of JSON ending in a newline. The "resolved" entries depend
// on the folders and project path already set in persist::Media().
std::string ProjectJson(const project::ProjectFile& file) {
    const project::ProjectSettings& s = file.settings;
    std::string out = "{";
    Field(out, "title", true);
    Quoted(out, s.title);
    Field(out, "keysPerSecond");
    Number(out, float(s.keysPerSecond));
    Field(out, "stepLength");
    Number(out, 1.0f);  // not stored: every loaded project steps by one second
    Field(out, "end");
    Number(out, float(s.end));
    Field(out, "mode");
    out += std::to_string(s.mode);
    TextField(out, "musicPath", s.musicPath);
    TextField(out, "outputPath", s.outputPath);
    TextField(out, "author", s.author);
    TextField(out, "authorUrl", s.authorUrl);
    TextField(out, "setupFlashPath", s.setupFlashPath);
    TextField(out, "previewFlashPath", s.previewFlashPath);
    TextField(out, "scrId", s.scrId);
    Field(out, "sceneTrack");
    out += "[";
    bool first = true;
    // Keys come out in ascending order. Each entry's first element is printed through int8_t, so a
    // stored 255 shows as -1.
    for (int32_t key : file.sceneTrack.SortedKeys()) {
        out += first ? "[" : ", [";
        out += std::to_string(key) + ", " + std::to_string(int8_t((*file.sceneTrack.Get(key))[0])) + "]";
        first = false;
    }
    out += "]";
    Field(out, "scenes");
    out += "[";
    first = true;
    // Empty slots are skipped, so the listed slot numbers can have gaps, for example only 0 and 3.
    for (int i = 0; i < project::kSceneSlots; ++i) {
        const std::string& path = file.scenePaths[size_t(i)];
        if (path.empty()) continue;
        out += first ? "{" : ", {";
        out += "\"slot\": " + std::to_string(i);
        TextField(out, "path", path);
        Field(out, "resolved");
        // A path found in none of the places searched is written as null.
        if (const auto found = persist::FindMediaFile(path)) {
            Quoted(out, *found);
        } else {
            out += "null";
        }
        out += "}";
        first = false;
    }
    out += "]}\n";
    return out;
}

}  // namespace

int RunProject(std::span<const std::string_view> args) {
    std::string file, newOut, title, music;
    std::vector<std::string> scenes;
    bool hasTitle = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        // These flags take the next argument. --scene may repeat and adds one scene each time,
        // while the others keep their last value.
        if (arg == "--new" || arg == "--scene" || arg == "--title" || arg == "--music") {
            if (i + 1 >= args.size()) return UsageError("project", std::string(arg) + " needs a value", kUsage);
            const std::string value(args[++i]);
            if (arg == "--new") newOut = value;
            if (arg == "--scene") scenes.push_back(value);
            if (arg == "--title") title = value, hasTitle = true;
            if (arg == "--music") music = value;
            continue;
        }
        if (auto problem = TakeFile(arg, file)) return UsageError("project", *problem, kUsage);
    }
    // True when both or neither of FILE and --new were given, because the two modes exclude each
    // other. Neither gives "no file given".
    if (file.empty() == newOut.empty())
        return UsageError("project", file.empty() ? "no file given" : "give one of FILE and --new", kUsage);
    if (!newOut.empty() && scenes.empty()) return UsageError("project", "--new needs at least one --scene", kUsage);
    // Reading a project takes none of the options used for building one.
    if (newOut.empty() && (!scenes.empty() || hasTitle || !music.empty()))
        return UsageError("project", "--scene, --title and --music go with --new", kUsage);
    // Scenes fill slots 0, 1, ... in order, so there can be no more of them than kSceneSlots.
    if (scenes.size() > size_t(project::kSceneSlots)) return UsageError("project", "at most 50 scenes", kUsage);

    // Set before either mode runs, so media lookups can search the folders beside orvtool.
    persist::Media().programFolder = persist::RunningProgramFolder();
    if (!newOut.empty()) {
        project::ProjectFile project;
        // Without --title the project keeps its default title. musicPath is set even when it is
        // empty.
        if (hasTitle) project.settings.title = title;
        project.settings.musicPath = music;
        for (size_t i = 0; i < scenes.size(); ++i) {
            // Each scene must exist now. The project stores it by absolute, lexically normalised
            // path, so "scenes/../a.x2" run from /work becomes "/work/a.x2".
            if (!platform::FileExists(scenes[i])) return Failure(scenes[i] + ": file not found");
            project.scenePaths[i] = std::filesystem::absolute(scenes[i]).lexically_normal().string();
            // The stored path must be shorter than the project's path block.
            if (project.scenePaths[i].size() >= project::kPathBlockSize)
                return Failure(scenes[i] + ": path longer than 254 characters");
        }
        const Status written = platform::WriteWholeFile(newOut, project::WriteProjectStore(project));
        return written.ok() ? 0 : Failure(written.error().message);
    }
    project::ProjectFile project;
    if (const Status read = project::ReadProjectFile(project, file); !read.ok()) return Failure(read.error().message);
    // This must come before ProjectJson, which looks up scene paths beside this project.
    persist::Media().projectPath = file;
    const std::string json = ProjectJson(project);
    // Written as it is, because the JSON already ends in a newline.
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}

}  // namespace orv::tool
