// project/start_up.cpp
#include "project/start_up.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace orv::project {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempPrefix = "orvane-";

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The process id in a name "orvane-<pid>-XXXXXX"; 0 when the name has another form.
pid_t OwnerOf(std::string_view name) {
    if (!name.starts_with(kTempPrefix)) return 0;
    name.remove_prefix(kTempPrefix.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != 6) return 0;
    pid_t pid = 0;
    for (char c : name.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > 100000000) return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string TempParentFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime && fs::is_directory(runtime, ec)) return WithSlash(runtime);
    return "/tmp/";
}

Result<std::string> MakePrivateTempFolder(const std::string& parent) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec)) {
        const pid_t owner = OwnerOf(entry.path().filename().string());
        struct stat info {};
        if (owner <= 0 || owner == ::getpid() || ::lstat(entry.path().c_str(), &info) != 0) continue;
        // Only our own folders: a directory of this user, not a link.
        if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || !ProcessGone(owner)) continue;
        fs::remove_all(entry.path(), ec);
    }
    std::string pattern = WithSlash(parent) + std::string(kTempPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return Error{parent + ": cannot make a temporary folder (" + std::string(std::strerror(errno)) + ")"};
    return WithSlash(pattern);
}

Status SetUpStartFolders(persist::MediaFolders& folders, const std::string& tempParent) {
    folders.programFolder = persist::RunningProgramFolder();
    auto temp = MakePrivateTempFolder(tempParent);
    if (!temp.ok()) return temp.error();
    folders.tempFolder = *temp;
    folders.sceneFolder = folders.programFolder;
    folders.mediaDirectories = {};
    folders.mediaDirectories[0] = "Textures/";
    folders.mediaDirectories[1] = "Objects/";
    return {};
}

}  // namespace orv::project
