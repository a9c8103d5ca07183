// saver/media_archive.cpp
#include "saver/media_archive.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "persist/packed_record.h"
#include "platform/little_endian.h"
#include "saver/write_all.h"

namespace orv::saver {
namespace {

// Upper bound for a path-list block id. ReadPathList skips any path record whose id is below 0 or
// above this value.
constexpr int32_t kMaxEntryId = 9999;

// Only the text from the last dot to the end is compared, and case is ignored. So "Shot.JPG" is
// media, "a.jpg.txt" is checked as ".txt", and a name with no dot is never media.
bool IsMediaExtension(std::string_view name) {
    static constexpr std::string_view kMedia[] = {".x", ".jpg", ".bmp", ".png", ".tga", ".ppm", ".dds"};
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    // A string copy is made because strcasecmp needs NUL-terminated text, and a substr of a
    // string_view has no terminator.
    const std::string extension(name.substr(dot));
    for (std::string_view m : kMedia)
        if (::strcasecmp(extension.c_str(), std::string(m).c_str()) == 0) return true;
    return false;
}


}  // namespace

// The checks run in order and the first one that fails gives the reason. An empty result means
// none of them failed. Bytes 0x80 and above pass, because each byte is compared as unsigned.
std::string UnsafeNameReason(std::string_view name) {
    if (name.empty()) return "an empty name";
    if (name == "." || name == "..") return "a folder name";
    if (name.size() > 255) return "a name longer than 255 bytes";
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "a control character in the name";
    return {};
}

namespace {

// The plain form's pieces: count and directory, the path list, then each block's bytes.
struct ArchivePieces {
    // `paths` owns the serialized path list and `head` owns the count and directory, so the spans
    // in `parts` that point at them stay valid as long as the struct lives.
    std::vector<uint8_t> head, paths;
    std::vector<std::span<const uint8_t>> parts;
};

// The blocks are the path list (id 0), the files as 1..n in order, then the project (10001) when
// given. `head` is a 4-byte count followed by 8 bytes per block: the id at 4+8i and the size at
// 8+8i. With two files and a project there are 4 blocks, so `head` is 36 bytes. File and project
// bytes are referenced, not copied, so the caller's vectors must outlive `pieces`.
void CollectPieces(ArchivePieces& pieces, const persist::BlockStore& pathStore, std::span<const std::vector<uint8_t>> files,
                   std::optional<std::span<const uint8_t>> project) {
    pieces.paths = pathStore.Serialize();
    std::vector<std::pair<int32_t, std::span<const uint8_t>>> blocks{{kPathListBlock, pieces.paths}};
    for (size_t i = 0; i < files.size(); ++i) blocks.emplace_back(int32_t(i + 1), files[i]);
    if (project) blocks.emplace_back(kProjectBlock, *project);
    pieces.head.resize(4 + 8 * blocks.size());
    platform::StoreU32(pieces.head.data(), uint32_t(blocks.size()));
    for (size_t i = 0; i < blocks.size(); ++i) {
        platform::StoreU32(&pieces.head[4 + 8 * i], uint32_t(blocks[i].first));
        platform::StoreU32(&pieces.head[8 + 8 * i], uint32_t(blocks[i].second.size()));
    }
    // `head` is not resized after this point, so the span taken to its buffer here stays valid.
    pieces.parts.push_back(pieces.head);
    for (const auto& b : blocks) pieces.parts.push_back(b.second);
}

}  // namespace

std::vector<uint8_t> PackArchive(const persist::BlockStore& pathStore, std::span<const std::vector<uint8_t>> files,
                                 std::optional<std::span<const uint8_t>> project) {
    ArchivePieces pieces;
    CollectPieces(pieces, pathStore, files, project);
    // PackPlainParts compresses the pieces straight from their spans, without first joining them
    // into one buffer.
    return persist::PackPlainParts(pieces.parts);
}

std::vector<uint8_t> SerializeArchive(const persist::BlockStore& pathStore, std::span<const std::vector<uint8_t>> files,
                                      std::optional<std::span<const uint8_t>> project) {
    ArchivePieces pieces;
    CollectPieces(pieces, pathStore, files, project);
    std::vector<uint8_t> plain;
    // The pieces are joined into one uncompressed buffer. This is the form that OpenPlain reads.
    for (const auto& part : pieces.parts) plain.insert(plain.end(), part.begin(), part.end());
    return plain;
}

Status MediaArchive::Open(std::span<const uint8_t> envelope) {
    // The entries are cleared first, so a failed open leaves no entries from an earlier archive.
    entries_.clear();
    if (const persist::LoadError e = store_.Unpack(envelope); e != persist::LoadError::None)
        return Error{"the media archive does not unpack: " + std::string(persist::Describe(e))};
    return ReadPathList();
}

Status MediaArchive::OpenPlain(std::span<const uint8_t> plain) {
    entries_.clear();
    if (const persist::LoadError e = store_.Deserialize(plain); e != persist::LoadError::None)
        return Error{"the archive does not load: " + std::string(persist::Describe(e))};
    return ReadPathList();
}

// Block 0 of `store_` is itself a serialized BlockStore with one path per block. When that block
// is missing or does not load, `store_` is cleared, so Project and Find return nothing as well.
Status MediaArchive::ReadPathList() {
    const auto list = store_.Get(kPathListBlock);
    if (!list) {
        store_.Clear();
        return Error{"the media archive has no path list"};
    }
    persist::BlockStore paths;
    if (const persist::LoadError e = paths.Deserialize(*list); e != persist::LoadError::None) {
        store_.Clear();
        return Error{"the media archive's path list does not load: " + std::string(persist::Describe(e))};
    }
    int32_t count = 0;
    for (const persist::BlockStore::Block& block : paths.Blocks()) {
        if (block.id < 0 || block.id > kMaxEntryId || block.bytes.empty()) continue;
        Entry entry;
        // Entries are numbered by how many valid entries came before, not by their path block id.
        // For example, with path ids 0, 5 and 7 where 5 is empty, the entries get blocks 1 and 2.
        // This matches the i+1 numbering in CollectPieces.
        entry.block = ++count;
        const auto* text = reinterpret_cast<const char*>(block.bytes.data());
        entry.path.assign(text, strnlen(text, block.bytes.size()));
        entry.name = std::string(persist::FileNamePart(entry.path));
        // When the file block is missing, the entry is still listed with empty bytes. Bytes are
        // spans into `store_` and stay valid only until the store is reopened.
        if (auto bytes = store_.Get(entry.block)) entry.bytes = *bytes;
        entries_.push_back(std::move(entry));
    }
    return {};
}

// Only bare names are compared, ignoring case, and the first matching entry wins. An entry whose
// block is missing yields an empty span, not nullopt.
std::optional<std::span<const uint8_t>> MediaArchive::Find(std::string_view name) const {
    const std::string wanted(persist::FileNamePart(name));
    for (const Entry& e : entries_)
        if (::strcasecmp(e.name.c_str(), wanted.c_str()) == 0 && e.name.size() == wanted.size()) return e.bytes;
    return std::nullopt;
}

Result<MediaArchive::Extraction> MediaArchive::ExtractFiles(const std::string& folder) const {
    return Extract(folder, false);
}

Result<MediaArchive::Extraction> MediaArchive::ExtractAll(const std::string& folder) const {
    return Extract(folder, true);
}

// The folder is created with mode 0700 when it is missing; an existing folder is accepted. Every
// file is created with openat against this one open descriptor. Problems with a single entry go to
// `skipped` and never fail the call.
Result<MediaArchive::Extraction> MediaArchive::Extract(const std::string& folder, bool media) const {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Error{folder + ": cannot make the folder (" + std::strerror(errno) + ")"};
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Error{folder + ": cannot open the folder (" + std::strerror(errno) + ")"};
    Extraction done;
    for (const Entry& e : entries_) {
        if (!media && IsMediaExtension(e.name)) continue;
        std::string reason = UnsafeNameReason(e.name);
        // The library name is checked without regard to case, and only when the other name checks
        // have passed. A failure from those checks therefore gives its own reason first.
        if (reason.empty() && ::strcasecmp(e.name.c_str(), std::string(kModulePlayerName).c_str()) == 0)
            reason = "the module player library is never unpacked";
        if (!reason.empty()) {
            done.skipped.push_back(e.path + ": " + reason);
            continue;
        }
        // O_EXCL means a file that already exists is reported as skipped and never overwritten.
        // This covers files from an earlier extraction and earlier entries with the same name.
        const int fd = ::openat(dir, e.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            done.skipped.push_back(e.path + ": " +
                                   (errno == EEXIST ? std::string("an earlier entry has the same name")
                                                    : std::string(std::strerror(errno))));
            continue;
        }
        const bool ok = WriteAll(fd, e.bytes);
        ::close(fd);
        if (!ok) {
            ::unlinkat(dir, e.name.c_str(), 0);
            done.skipped.push_back(e.path + ": the file could not be written");
            continue;
        }
        done.written.push_back(e.name);
    }
    ::close(dir);
    return done;
}

}  // namespace orv::saver
