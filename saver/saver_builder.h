// saver/saver_builder.h
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "project/project_file.h"

namespace orv::project {
class Project;
}

namespace orv::saver {

// Chunk names a build writes.
inline constexpr std::string_view kArchiveChunk = "scrdata";
inline constexpr std::string_view kImageSizeChunk = "es";
inline constexpr std::string_view kThumbsChunk = "thumbs";
inline constexpr std::string_view kSetupFlashChunk = "sflash";
inline constexpr std::string_view kPreviewFlashChunk = "pflash";

// What a build takes besides the project.
struct BuildOptions {
    std::string projectPath;  // the project file; relative output settings are taken from its folder
    std::string outputPath;   // empty: the project's output-file setting
    std::string programPath;  // the program image to copy (an `orvane` carrying the "rog" marker)
    // The aquarium data folder: packed whole (its "thumbs/" as the thumbs chunk) when the project
    // holds an aquarium. Empty: "aquarium/" of the generated media beside the program.
    std::string aquariumDataFolder;
    // A media file that cannot be found is stored as an empty block with a warning instead of
    // failing the build.
    bool allowMissing = false;
};

// One file packed into the archive.
struct PackedFile {
    int32_t block = 0;
    std::string path;
    uint64_t size = 0;
    std::string user;  // what needs it: "project music", "scene intro.x2, object 12 \"Tree\"" ...
};

// What a finished build wrote.
struct BuildReport {
    std::string outputPath;  // absolute
    uint64_t size = 0;
    bool aquarium = false;
    std::vector<PackedFile> files;
    std::vector<std::string> warnings;
};

// Told what the build does, as a short text and the share done (0..1).
using BuildProgress = std::function<void(std::string_view step, double done)>;

// Builds the saver file from a project as stored: the program image with the saver marker, the
// package ("scrdata", "es", "thumbs" for an aquarium, "sflash"/"pflash" when their files exist) and
// its length. The output is written beside its target and renamed over it, so a failed build
// leaves nothing and keeps an older file; the error names the file and what went wrong.
Result<BuildReport> BuildSaverFile(const project::ProjectFile& project, const BuildOptions& options,
                                   const BuildProgress& progress = {});

// The editor's Build: saves every scene and the project first (asking names for unsaved scenes),
// so the build never packs stale files, then builds from the saved project.
Result<BuildReport> BuildSaver(project::Project& project, BuildOptions options, const BuildProgress& progress = {});

// The default program image for a build: the `orvane` beside the running program or in the
// build tree's app/ folder; empty when there is none.
std::string DefaultProgramPath();

}  // namespace orv::saver
