// tools/orvtool/saver_command.cpp
// orvtool build-saver and saver-info: build a screen saver from a project, and describe one.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "persist/media_lookup.h"
#include "platform/file_io.h"
#include "project/project_file.h"
#include "saver/saver_builder.h"
#include "saver/saver_marker.h"
#include "saver/saver_reader.h"
#include "tools/orvtool/arguments.h"
#include "tools/orvtool/commands.h"
#include "tools/orvtool/json.h"

namespace orv::tool {
namespace {

// Implements two subcommands. RunBuildSaver turns its flags into saver::BuildOptions, reads the
// project file, and hands both to saver::BuildSaverFile together with a progress callback. It then
// reports the result as one line or as JSON. RunSaverInfo reads a whole file, opens it with
// saver::OpenSaver, and prints the marker, image size, package chunks, archive entries and project
// settings as JSON. Both build their JSON by hand with the local Key helper and Quoted, so the
// calling code places every comma, bracket and brace itself.
constexpr const char* kBuildUsage =
    "usage: orvtool build-saver PROJECT.p3 [--out FILE] [--program ORVANE] [--aquarium-data DIR]\n"
    "                           [--allow-missing] [--json]\n"
    "\n"
    "Builds a stand-alone screen saver: a copy of the orvane program (the one built beside orvtool,\n"
    "or --program) followed by a package with the project and every media file it uses.\n"
    "  --out FILE           where to write it (default: the project's output-file setting)\n"
    "  --program ORVANE     the program image to copy\n"
    "  --aquarium-data DIR  the aquarium data folder, packed whole when a scene holds an aquarium\n"
    "                       (default: aquarium/ of the media generated beside the program)\n"
    "  --allow-missing      store a missing media file as an empty block, with a warning\n"
    "  --json               print {\"output\", \"size\", \"fileCount\", \"files\": [{\"block\", \"path\",\n"
    "                       \"size\", \"user\"}...], \"warnings\": [...]} on stdout; the result line\n"
    "                       then goes to stderr\n"
    "Prints \"saver written: PATH (N bytes, M files)\" and exits with 0; a failure says why and\n"
    "exits with 1, leaving no file behind and an older saver as it was.\n";

constexpr const char* kInfoUsage =
    "usage: orvtool saver-info SAVER\n"
    "\n"
    "Describes a built screen saver (ours or one built on the older platform) as JSON:\n"
    "  {\"marker\", \"imageSize\", \"checksumOk\", \"chunks\": [{\"name\", \"size\"}...],\n"
    "  \"entries\": [{\"block\", \"name\", \"size\"}...],\n"
    "  \"project\": {\"title\", \"author\", \"scrId\", \"scenes\": [PATH...]}}\n"
    "A file whose package is damaged prints \"error 007 (5438)\" and the problem, and exits with 1.\n";

// Appends `, "key": `, or `"key": ` when first is set, and the caller then appends the value; the
// opening member of each object must pass first so that no comma follows the brace.
void Key(std::string& out, const char* key, bool first = false) {
    if (!first) out += ", ";
    out += "\"";
    out += key;
    out += "\": ";
}

}  // namespace

// Scans arguments in order: value flags take the next argument, plain flags set options, and any
// other argument goes to TakeFile, which stores it in file or returns a problem that ends the run
// as a usage error.
int RunBuildSaver(std::span<const std::string_view> args) {
    std::string file;
    saver::BuildOptions options;
    bool json = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Help returns 0 at once wherever it appears, so a bad argument after it is never
        // reported.
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kBuildUsage);
            return 0;
        }
        if (arg == "--out" || arg == "--program" || arg == "--aquarium-data") {
            // A value flag at the very end of args has nothing to take, so it is refused before
            // args[++i] could read past the end.
            if (i + 1 >= args.size()) return UsageError("build-saver", std::string(arg) + " needs a value", kBuildUsage);
            // One branch serves all three value flags by binding a reference to the option string
            // each one fills; a repeated flag keeps its last value.
            std::string& target = arg == "--out" ? options.outputPath
                                  : arg == "--program" ? options.programPath
                                                       : options.aquariumDataFolder;
            target = args[++i];
            continue;
        }
        if (arg == "--allow-missing") {
            options.allowMissing = true;
            continue;
        }
        if (arg == "--json") {
            json = true;
            continue;
        }
        if (auto problem = TakeFile(arg, file)) return UsageError("build-saver", *problem, kBuildUsage);
    }
    if (file.empty()) return UsageError("build-saver", "no project given", kBuildUsage);

    // Set before ReadProjectFile and BuildSaverFile run, so any media lookup made during them
    // starts from the running program's folder.
    persist::Media().programFolder = persist::RunningProgramFolder();
    project::ProjectFile project;
    if (Status read = project::ReadProjectFile(project, file); !read.ok()) return Failure(read.error().message);
    options.projectPath = file;
    // Progress is drawn only when stderr is a terminal, so piped or logged stderr never receives
    // carriage returns or escape codes.
    const bool terminal = ::isatty(STDERR_FILENO);
    const auto progress = [terminal](std::string_view step, double done) {
        if (!terminal) return;
        // The carriage return and the erase-line escape redraw one status line in place; done is a
        // fraction, so 0.425 prints as ` 42%` because int() truncates 42.5.
        std::fprintf(stderr, "\r\033[Kbuilding: %3d%% %.*s", int(done * 100), int(step.size()), step.data());
        if (done >= 1.0) std::fprintf(stderr, "\n");
        std::fflush(stderr);
    };
    auto built = saver::BuildSaverFile(project, options, progress);
    // Clears the last progress line before any error or result is printed, whether or not the
    // build reached 100%.
    if (terminal) std::fprintf(stderr, "\r\033[K");
    if (!built.ok()) return Failure(built.error().message);

    // The summary is built once and goes to stdout in plain mode, but to stderr with --json, so
    // that stdout carries only the JSON document.
    const std::string line = "saver written: " + built->outputPath + " (" + std::to_string(built->size) + " bytes, " +
                             std::to_string(built->files.size()) + " files)\n";
    if (!json) {
        // In plain mode warnings go to stderr ahead of the summary; with --json they appear in the
        // document's warnings array instead.
        for (const std::string& w : built->warnings) std::fprintf(stderr, "orvtool: warning: %s\n", w.c_str());
        std::fputs(line.c_str(), stdout);
        return 0;
    }
    std::string out = "{";
    Key(out, "output", true);
    Quoted(out, built->outputPath);
    Key(out, "size");
    out += std::to_string(built->size);
    Key(out, "fileCount");
    out += std::to_string(built->files.size());
    Key(out, "files");
    out += "[";
    for (size_t i = 0; i < built->files.size(); ++i) {
        const saver::PackedFile& f = built->files[i];
        // The first file object opens with a bare brace and every later one with `, {`.
        out += i ? ", {" : "{";
        Key(out, "block", true);
        out += std::to_string(f.block);
        Key(out, "path");
        Quoted(out, f.path);
        Key(out, "size");
        out += std::to_string(f.size);
        Key(out, "user");
        Quoted(out, f.user);
        out += "}";
    }
    out += "]";
    Key(out, "warnings");
    out += "[";
    for (size_t i = 0; i < built->warnings.size(); ++i) {
        if (i) out += ", ";
        Quoted(out, built->warnings[i]);
    }
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
    std::fputs(line.c_str(), stderr);
    return 0;
}

// SingleFileArgument yields nothing and fills code with the exit status when the arguments do not
// name exactly what it expects.
int RunSaverInfo(std::span<const std::string_view> args) {
    int code = 0;
    const auto file = SingleFileArgument("saver-info", args, kInfoUsage, &code);
    if (!file) return code;
    auto bytes = platform::ReadWholeFile(*file);
    if (!bytes.ok()) return Failure(bytes.error().message);
    saver::OpenedSaver opened;
    // Any failure to open the package prints the fixed bad-package message and the detail on two
    // stderr lines and exits 1, so JSON is built only for a package that opened.
    if (Status read = saver::OpenSaver(*bytes, *file, opened); !read.ok()) {
        std::fprintf(stderr, "%s\n%s\n", std::string(saver::kBadPackageMessage).c_str(), read.error().message.c_str());
        return 1;
    }
    std::string out = "{";
    Key(out, "marker", true);
    // The marker is searched only in the first imageSize bytes, the program image ahead of the
    // package; an empty result is written as JSON null.
    const std::string marker = saver::MarkerOfImage(std::span(*bytes).first(size_t(opened.location.imageSize)));
    if (marker.empty()) {
        out += "null";
    } else {
        Quoted(out, marker);
    }
    Key(out, "imageSize");
    out += std::to_string(opened.location.imageSize);
    Key(out, "checksumOk");
    out += "true";  // a package whose checksum fails is refused above
    Key(out, "chunks");
    out += "[";
    bool first = true;
    for (const auto& chunk : opened.package.Chunks()) {
        out += first ? "{" : ", {";
        Key(out, "name", true);
        Quoted(out, chunk.name);
        Key(out, "size");
        out += std::to_string(chunk.bytes.size());
        out += "}";
        first = false;
    }
    out += "]";
    Key(out, "entries");
    out += "[";
    first = true;
    for (const auto& entry : opened.archive.entries()) {
        out += first ? "{" : ", {";
        Key(out, "block", true);
        out += std::to_string(entry.block);
        Key(out, "name");
        Quoted(out, entry.name);
        Key(out, "size");
        out += std::to_string(entry.bytes.size());
        out += "}";
        first = false;
    }
    out += "]";
    const project::ProjectSettings& s = opened.project.settings;
    Key(out, "project");
    out += "{";
    Key(out, "title", true);
    Quoted(out, s.title);
    Key(out, "author");
    Quoted(out, s.author);
    Key(out, "scrId");
    Quoted(out, s.scrId);
    Key(out, "scenes");
    out += "[";
    first = true;
    // Empty scene paths are skipped, so the flag first decides commas and the array can be shorter
    // than scenePaths.
    for (const std::string& path : opened.project.scenePaths) {
        if (path.empty()) continue;
        if (!first) out += ", ";
        Quoted(out, path);
        first = false;
    }
    out += "]}}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace orv::tool
