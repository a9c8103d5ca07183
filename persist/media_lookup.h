// persist/media_lookup.h
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::persist {

// The media archive a built saver carries. Lookups go by the bare file name, ignoring case.
class MediaArchive {
public:
    virtual ~MediaArchive() = default;
    // The bytes of the first stored file whose file-name part equals that of `name` (case
    // ignored); nullopt when there is none.
    virtual std::optional<std::span<const uint8_t>> Find(std::string_view name) const = 0;
};

constexpr int kMediaDirectoryCount = 20;

// Where media are looked for. Folder strings end with a separator or are empty (unused).
struct MediaFolders {
    std::string programFolder;  // folder of the running program
    std::string tempFolder;     // the saver runtime's extraction folder
    std::string sceneFolder;    // folder of the scene last made current, loaded or saved
    std::string projectPath;    // path of the current project file; may be empty
    std::string scenePath;      // path of the current scene file; may be empty
    // Absolute, or relative to `programFolder`; empty slots are skipped.
    std::array<std::string, kMediaDirectoryCount> mediaDirectories{"Textures/", "Objects/"};
    bool saverMode = false;
    // Consulted only in saver mode, through a lock at each lookup: an archive its owner has
    // destroyed is simply no longer found.
    std::weak_ptr<const MediaArchive> archive;

    // Puts `folder` into the first empty slot; false (nothing changes) when all are taken or
    // `folder` is empty.
    bool AddMediaDirectory(std::string_view folder);
    // Empties slot `slot`; slots out of range are ignored.
    void ClearMediaDirectory(int slot);
};

// The folder of the running program file, ending with '/'; empty when it cannot be found.
std::string RunningProgramFolder();

// The process-wide folders and archive. Main thread only (checked in debug builds).
MediaFolders& Media();

// The part after the last '/' or '\'.
std::string_view FileNamePart(std::string_view path);
// The part up to and including the last '/' or '\'; empty without one.
std::string_view FolderPart(std::string_view path);

// The path as this system opens it: '\' becomes '/'. When that path is missing, each missing
// component is looked up ignoring case in its folder, so "C:\X\WOOD.TGA" style names made on
// Windows find "wood.tga". Returns the existing path, or nullopt. A name with a drive letter
// ("C:...") never exists as it stands.
std::optional<std::string> ExistingPath(std::string_view path);

// The archive's bytes for `name`, or nullopt when no archive is open or not in saver mode. The
// bytes stay valid while the archive's owner keeps it.
std::optional<std::span<const uint8_t>> FindInArchive(const MediaFolders& folders, std::string_view name);
std::optional<std::span<const uint8_t>> FindInArchive(std::string_view name);

// `path`, or one of its variants (extension ".jpg", ".dds", ".png", ".bmp", ".tga" in this
// order), when it exists; the existing one, or nullopt.
std::optional<std::string> TryMediaVariants(std::string_view path);

// Searches the disk for a stored media name: the name as stored, then the temporary folder, the
// scene folder, the project's and the current scene's folders, the program folder and the media
// directories in slot order, trying the name variants in each. The found path, or nullopt (also
// for names shorter than 4 characters and names never filled in). Never changes the current
// folder.
std::optional<std::string> FindMediaFile(const MediaFolders& folders, std::string_view name);
std::optional<std::string> FindMediaFile(std::string_view name);

}  // namespace orv::persist
