// platform/file_io.cpp
#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::platform {
namespace {

// Builds a message of the form "path: what: system error text".
Error SystemError(const std::filesystem::path& path, const char* what, int err) {
    return Error{path.string() + ": " + what + ": " + std::strerror(err)};
}

// Writes all of `bytes`, retrying short writes and interrupted calls. Returns errno or 0.
int WriteAll(int fd, std::span<const uint8_t> bytes) {
    // After a partial write the span moves past the written bytes, and an interrupted call is
    // retried. Any other error returns errno, and some bytes may already be written.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return 0;
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    // Takes ownership of `fd`; the -1 from a failed open gives an invalid object whose Close does
    // nothing.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    // Copying is deleted so a descriptor is closed only once.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Close(); }

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; returns errno or 0.
    int Close() {
        if (fd_ < 0) return 0;
        const int rc = ::close(fd_);
        // fd_ is cleared before the result is checked, so the destructor never closes it a second
        // time, even after a failed close.
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// The umask can only be read by setting it, so it is set to 0 and then restored.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

bool FileExists(const std::filesystem::path& path) {
    struct stat st {};
    // The empty path is checked first; stat follows links, so a link to nothing counts as missing.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::filesystem::path& path) {
    // The file is opened, not only stat'ed, so an existing file that cannot be read gives -1.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.fd(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

Result<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return SystemError(path, "cannot open", errno);
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return SystemError(path, "cannot read", errno);
    // A folder can be opened read-only, so it is refused here.
    if (S_ISDIR(st.st_mode)) return Error{path.string() + ": is a folder, not a file"};

    // The buffer starts at the size fstat reports, which can be 0 for special files that still
    // have content.
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // Reads to the end even if the file grew since fstat, and stops early if it shrank.
    for (;;) {
        // A full buffer grows by 64 KiB. For example, a 10-byte file fills its 10 bytes, grows to
        // 65546, the next read returns 0, and the vector is trimmed back to 10.
        if (done == bytes.size()) bytes.resize(bytes.size() + 64 * 1024);
        const ssize_t n = ::read(file.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return SystemError(path, "cannot read", errno);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

Status WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    if (path.empty()) return Error{"cannot write a file without a name"};

    // Replace the file a link points to, not the link.
    std::error_code ec;
    std::filesystem::path target = path;
    // weakly_canonical resolves the whole chain of links, so `target` is the final file while
    // errors still name `path`.
    if (std::filesystem::is_symlink(path, ec)) {
        target = std::filesystem::weakly_canonical(path, ec);
        if (ec) return Error{path.string() + ": cannot follow link: " + ec.message()};
    }

    // A new file gets 0666 less the umask, so a umask of 022 gives 0644; mkstemp creates the
    // temporary file as 0600, which is why fchmod runs below.
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Error{path.string() + ": is a folder, not a file"};
        // An existing target keeps all of its permission bits, including setuid, setgid and
        // sticky.
        mode = st.st_mode & 07777;
    }

    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // The temporary file is a hidden name in the target's own folder, so the rename stays on one
    // file system; mkstemp replaces the XXXXXX.
    std::string tempName = ".";
    tempName += target.filename().string();
    tempName += ".XXXXXX";
    std::string temp = (folder / tempName).string();
    FileDescriptor file(::mkstemp(temp.data()));
    if (!file.valid()) return SystemError(path, "cannot create a temporary file beside it", errno);

    // Every failure after the temporary file exists closes it and deletes it, so no leftover file
    // stays beside the target.
    auto fail = [&](const char* what, int err) -> Status {
        file.Close();
        ::unlink(temp.c_str());
        return SystemError(path, what, err);
    };
    if (int err = WriteAll(file.fd(), bytes)) return fail("cannot write", err);
    if (::fchmod(file.fd(), mode) != 0) return fail("cannot set permissions", errno);
    // fsync runs before the rename, so the new content is on disk before the name points to it.
    if (::fsync(file.fd()) != 0) return fail("cannot write", errno);
    // The close result is checked because close can report a write error that was deferred.
    if (int err = file.Close()) return fail("cannot write", err);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail("cannot replace", errno);
    return Status::Ok();
}

Status AppendToFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    // Appending writes to the file directly, with no temporary file; O_APPEND puts each write at
    // the end, and a new file gets 0666 under the umask.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!file.valid()) return SystemError(path, "cannot open for appending", errno);
    if (int err = WriteAll(file.fd(), bytes)) return SystemError(path, "cannot append", err);
    if (int err = file.Close()) return SystemError(path, "cannot append", err);
    return Status::Ok();
}

}  // namespace orv::platform
