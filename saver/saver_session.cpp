// saver/saver_session.cpp
#include "saver/saver_session.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "persist/media_lookup.h"
#include "platform/file_io.h"

namespace orv::saver {

SaverSession::~SaverSession() {
    // Only a successful mmap sets map_, so a session that never mapped anything unmaps nothing.
    if (map_) ::munmap(map_, mapSize_);
}

Status SaverSession::Open(const std::string& path) {
    path_ = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error{path + ": cannot open (" + std::string(std::strerror(errno)) + ")"};
    struct stat st {};
    // An empty file is refused here because mmap cannot map zero bytes. Files that are not regular
    // files are refused too.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return Error{path + ": not a saver file"};
    }
    // The descriptor is closed right after mmap, since the mapping stays valid without it.
    void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return Error{path + ": cannot map (" + std::string(std::strerror(errno)) + ")"};
    map_ = map;
    mapSize_ = size_t(st.st_size);
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(map_), mapSize_);
    // opened_ keeps spans into the mapping, so map_ must stay mapped for as long as the session
    // lives.
    if (Status opened = OpenSaver(bytes, path, opened_); !opened.ok()) return opened;
    const std::string& id = opened_.project.settings.scrId;
    // Any other identifier leaves variant 0 and aquarium mode off, though SetAquarium can still
    // turn aquarium mode on later.
    if (id == "1763" || id == "2763" || id == "3763") variant_ = 1;
    if (id == "1764" || id == "2764" || id == "3764") variant_ = 2;
    aquarium_ = variant_ != 0;
    return {};
}

Result<std::string> SaverSession::Unpack(const std::string& folder) const {
    auto extracted = opened_.archive.ExtractFiles(folder);
    if (!extracted.ok()) return extracted.error();
    // The file name is appended directly, so folder must already end in a separator.
    const std::string project = folder + "saver-project.p3";
    const auto bytes = opened_.archive.Project();
    if (!bytes) return Error{path_ + ": the media archive holds no project"};
    if (Status written = platform::WriteWholeFile(project, *bytes); !written.ok()) return written.error();
    return project;
}

std::shared_ptr<const persist::MediaArchive> ArchiveOf(const std::shared_ptr<SaverSession>& owner) {
    // The aliasing constructor shares owner's reference count while pointing at the archive. The
    // session and its mapping therefore live as long as any holder of the archive.
    return std::shared_ptr<const persist::MediaArchive>(owner, &owner->opened().archive);
}

}  // namespace orv::saver
