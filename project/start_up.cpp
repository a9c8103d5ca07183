// project/start_up.cpp
#include "project/start_up.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::project {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempPrefix = "orvm-";
constexpr const char* kPidFile = "pid";

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The process id written in a folder's pid file; 0 when there is none or it is not a number.
pid_t OwnerOf(const fs::path& folder) {
    const int fd = ::open((folder / kPidFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[16] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    pid_t pid = 0;
    for (ssize_t i = 0; i < got && text[i] != '\n'; ++i) {
        if (text[i] < '0' || text[i] > '9' || pid > 100000000) return 0;
        pid = pid * 10 + (text[i] - '0');
    }
    return pid;
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the "orvm-XXXXXX" folders of this user whose pid file names a process that is gone.
// A folder without a readable pid file may belong to a run that is starting: it stays.
void RemoveStaleFolders(const std::string& parent) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kTempPrefix) || name.size() != kTempPrefix.size() + 6) continue;
        struct stat info {};
        // Only our own folders: a directory of this user, not a link.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
        const pid_t owner = OwnerOf(entry.path());
        if (owner <= 0 || owner == ::getpid() || !ProcessGone(owner)) continue;
        fs::remove_all(entry.path(), ec);
    }
}

}  // namespace

std::string TempParentFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime && fs::is_directory(runtime, ec)) return WithSlash(runtime);
    return "/tmp/";
}

Result<std::string> MakePrivateTempFolder(const std::string& parent) {
    RemoveStaleFolders(parent);
    std::string pattern = WithSlash(parent) + std::string(kTempPrefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return Error{parent + ": cannot make a temporary folder (" + std::string(std::strerror(errno)) + ")"};
    const std::string folder = WithSlash(pattern);
    const int fd = ::open((folder + kPidFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool written = fd >= 0 && ::write(fd, pid.data(), pid.size()) == ssize_t(pid.size());
    if (fd >= 0) ::close(fd);
    if (!written) {
        const std::string reason = std::strerror(errno);
        std::error_code ec;
        fs::remove_all(folder, ec);
        return Error{folder + kPidFile + ": cannot write the process id (" + reason + ")"};
    }
    return folder;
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
