// persist/media_lookup.cpp
#include "persist/media_lookup.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "platform/main_thread.h"

namespace orv::persist {
namespace {

// Any kind of entry counts, folders included; an empty path is rejected before stat is called, so
// it can never mean the current folder.
bool Stat(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Only an ASCII letter followed by ':' counts, so "d:/x" and "C:\Art" match while ":x" or a
// one-character string do not.
bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

// The entry of `folder` whose name equals `name` ignoring case; empty when there is none.
std::string FindIgnoringCase(const std::string& folder, const std::string& name) {
    // An empty folder is read as the current folder; ExistingPath passes an empty folder while
    // resolving the first component of a relative path.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    std::string found;
    // Each case-insensitive hit replaces the previous one until an exact hit stops the scan, so
    // without an exact entry the last hit in directory order is returned.
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            if (found == name) break;  // an exact match wins over others differing in case
        }
    }
    ::closedir(dir);
    return found;
}

// Replaces the extension of the file-name part (or appends one).
std::string WithExtension(std::string_view path, std::string_view extension) {
    const std::string_view file = FileNamePart(path);
    const size_t dot = file.rfind('.');
    // Only a dot inside the file-name part counts: for "a.b/wood.tga" the part is "wood.tga", dot
    // 4, cut 12 - 8 + 4 = 8, giving "a.b/wood" plus the new extension; "a.b/wood" has no such dot
    // and gets the extension appended.
    const size_t cut = dot == std::string_view::npos ? path.size() : path.size() - file.size() + dot;
    return std::string(path.substr(0, cut)) + std::string(extension);
}

// `folder` + `file`, with a relative folder taken from `base`.
std::string Join(std::string_view base, std::string_view folder, std::string_view file) {
    std::string path;
    // A leading '/' or '\' or a drive letter makes `folder` absolute; otherwise `base` is prefixed
    // as it stands, so it must already end with a separator, e.g. "/opt/p/" + "Textures/" gives
    // "/opt/p/Textures/".
    const bool absolute = !folder.empty() && (folder[0] == '/' || folder[0] == '\\' || HasDriveLetter(folder));
    if (!absolute) path = base;
    path += folder;
    path += file;
    return path;
}

}  // namespace

bool MediaFolders::AddMediaDirectory(std::string_view folder) {
    if (folder.empty()) return false;
    // Slots are scanned from 0, so a slot emptied by ClearMediaDirectory is refilled before later
    // ones; the same folder may be added more than once.
    for (std::string& slot : mediaDirectories)
        if (slot.empty()) {
            slot = std::string(folder);
            return true;
        }
    return false;
}

void MediaFolders::ClearMediaDirectory(int slot) {
    // The bounds are checked on the int before converting to size_t, so a negative slot is
    // rejected rather than wrapping to a huge index.
    if (slot >= 0 && slot < kMediaDirectoryCount) mediaDirectories[size_t(slot)].clear();
}

std::string RunningProgramFolder() {
    std::error_code ec;
    // The error_code overload reports failures, such as a system without /proc, through `ec`
    // instead of throwing.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string() + "/";
}

MediaFolders& Media() {
    static platform::MainThreadCheck check;
    static MediaFolders folders;
    // Both statics are built once, on the first call; check() runs on every call, so each later
    // access goes through it too.
    check();
    return folders;
}

std::string_view FileNamePart(std::string_view path) {
    // Both separators count because stored names may come from Windows; a path ending in a
    // separator gives an empty file name.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view FolderPart(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

std::optional<std::string> ExistingPath(std::string_view stored) {
    if (stored.empty() || HasDriveLetter(stored)) return std::nullopt;
    std::string path(stored);
    for (char& c : path)
        if (c == '\\') c = '/';
    // A path that already opens is returned in its normalised form without reading any directory.
    if (Stat(path)) return path;

    // Walk the components, replacing each missing one by an entry of its folder that matches
    // ignoring case.
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t pos = path[0] == '/' ? 1 : 0;
    // Using <= lets the last component through; `pos` goes past the end only after it. Empty parts
    // from "a//b" or a trailing '/' are skipped.
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;
        std::string next = resolved + part;
        // A component is tried as written first; only when it is missing is its folder read for a
        // case-insensitive match, and one unmatched component fails the whole path.
        if (!Stat(next)) {
            const std::string match = FindIgnoringCase(resolved, part);
            if (match.empty()) return std::nullopt;
            next = resolved + match;
        }
        resolved = next;
        // The separator is added only when input follows, so a trailing '/' in the input, as in
        // "art/", is kept in the result.
        if (end < path.size()) resolved += '/';
    }
    if (!Stat(resolved)) return std::nullopt;
    return resolved;
}

std::optional<std::span<const uint8_t>> FindInArchive(const MediaFolders& folders, std::string_view name) {
    // Saver mode is checked first, so outside it the archive pointer is never locked; the archive
    // is given only the file-name part.
    if (!folders.saverMode) return std::nullopt;
    const std::shared_ptr<const MediaArchive> archive = folders.archive.lock();
    if (!archive) return std::nullopt;
    return archive->Find(FileNamePart(name));
}

std::optional<std::span<const uint8_t>> FindInArchive(std::string_view name) { return FindInArchive(Media(), name); }

std::optional<std::string> TryMediaVariants(std::string_view stored) {
    if (stored.empty() || HasDriveLetter(stored)) return std::nullopt;
    std::string path(stored);
    for (char& c : path)
        if (c == '\\') c = '/';
    std::vector<std::string> candidates = {path};
    // Candidate 0 is the path itself, then one per extension; when the path already has one of
    // these extensions, two candidates share a file name.
    for (const char* extension : {".jpg", ".dds", ".png", ".bmp", ".tga"}) candidates.push_back(WithExtension(path, extension));
    if (Stat(path)) return path;

    // One pass over the folder finds the first candidate in the order above, ignoring case as
    // the file systems of Windows do; of names differing only in case the exact one wins.
    std::string folder(FolderPart(path));
    // A folder missing as written is resolved case-insensitively and given a trailing '/' so an
    // entry name can be appended directly.
    if (!folder.empty() && !Stat(folder)) {
        auto existing = ExistingPath(folder);
        if (!existing) return std::nullopt;
        folder = *existing + (existing->back() == '/' ? "" : "/");
    }
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> files;
    for (const std::string& candidate : candidates) files.emplace_back(FileNamePart(candidate));
    // `best` starts past the last candidate, meaning none found; the inner loop looks only at
    // ranks up to `best`, so later entries can only improve the rank or, at the same rank, replace
    // an inexact hit by the exact one. For stored "WOOD.TGA": entry "WOOD.jpg" sets rank 1,
    // "wood.tga" then takes rank 0, and "WOOD.TGA" replaces it as exact.
    size_t best = candidates.size();
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        for (size_t i = 0; i <= best && i < candidates.size(); ++i)
            if (::strcasecmp(entry->d_name, files[i].c_str()) == 0) {
                if (i < best || files[i] == entry->d_name) found = entry->d_name;
                best = i;
                break;
            }
    }
    ::closedir(dir);
    if (found.empty() || !Stat(folder + found)) return std::nullopt;
    return folder + found;
}

std::optional<std::string> FindMediaFile(const MediaFolders& folders, std::string_view name) {
    // Names shorter than 4 characters, and those starting with byte 0xCD, are rejected before any
    // disk access.
    if (name.size() < 4 || uint8_t(name[0]) == 0xCD) return std::nullopt;
    // The stored name is tried first, with case correction, before any search folder.
    if (auto found = ExistingPath(name)) return found;
    const std::string_view file = FileNamePart(name);
    // Only the file-name part travels to the search folders; a name ending in a separator has none
    // and fails.
    if (file.empty()) return std::nullopt;

    // An empty folder means "not known"; it never stands for the current folder.
    std::vector<std::string> folderList = {
        folders.tempFolder,
        folders.sceneFolder.empty() ? folders.programFolder : folders.sceneFolder,
        std::string(FolderPart(folders.projectPath)),
        std::string(FolderPart(folders.scenePath)),
        folders.programFolder,
    };
    // Media slots come after the five fixed folders, in slot order; relative slots are joined to
    // programFolder with an empty file part, so the result is the folder itself.
    for (const std::string& slot : folders.mediaDirectories)
        if (!slot.empty()) folderList.push_back(Join(folders.programFolder, slot, ""));
    // When sceneFolder is empty the program folder is listed twice and searched twice; empty
    // entries, such as the folder part of an empty projectPath, are skipped.
    for (const std::string& folder : folderList) {
        if (folder.empty()) continue;
        std::string candidate = folder;
        // A separator is added only when missing, so a slot ending in '\' is used as is and
        // TryMediaVariants turns it into '/'.
        if (candidate.back() != '/' && candidate.back() != '\\') candidate += '/';
        candidate += file;
        // The first folder with any variant wins: folder order ranks above extension order, so
        // "x.jpg" in a later folder loses to "x.tga" in an earlier one.
        if (auto found = TryMediaVariants(candidate)) return found;
    }
    return std::nullopt;
}

std::optional<std::string> FindMediaFile(std::string_view name) { return FindMediaFile(Media(), name); }

}  // namespace orv::persist
