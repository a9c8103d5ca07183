// saver/saver_package.h
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace orv::saver {

// The message a saver shows for a package it cannot use; a second line gives the detail.
inline constexpr std::string_view kBadPackageMessage = "error 007 (5438)";
// The message for a "/f" file that does not exist.
inline constexpr std::string_view kMissingFileMessage = "error 008 (2438)";

inline constexpr uint32_t kPackageMagic = 123456;
inline constexpr size_t kChunkNameField = 28;  // zero-terminated, so names hold up to 27 bytes
inline constexpr size_t kChunkEntrySize = 36;
inline constexpr size_t kPackageOverhead = 16;  // magic, count, total, checksum
// Packages and their parts are limited to what a signed 32-bit length holds.
inline constexpr uint64_t kMaxPackageSize = 0x7fffffff;

// Named chunks appended to a built saver: header {magic, count, total}, 36-byte directory
// entries {offset, name[28], size}, the chunk data without gaps, then a byte-sum checksum.
// Chunks added are owned; an attached container is read in place and must outlive the package.
class SaverPackage {
public:
    // Copies `bytes` as a new chunk named `name` (cut to 27 bytes); returns the number of chunks.
    int AddChunk(std::span<const uint8_t> bytes, std::string_view name);
    // The same, taking over `bytes` instead of copying them.
    int AddChunk(std::vector<uint8_t>&& bytes, std::string_view name);

    // The container: exactly 16 + 36 * count + total bytes.
    std::vector<uint8_t> Serialize() const;

    // Reads a container in place after checking it whole: the magic, 16 <= length, a directory
    // and data that add up to the length exactly, every chunk inside the data, every name
    // terminated within its field, and the checksum. On failure the package is empty and the
    // error says what is wrong (without the file name).
    Status Attach(std::span<const uint8_t> container);

    // The first chunk whose name equals `name` ignoring case; nullopt when there is none.
    std::optional<std::span<const uint8_t>> FindChunk(std::string_view name) const;

    struct ChunkView {
        std::string name;
        std::span<const uint8_t> bytes;
    };
    // Every chunk in directory order.
    std::vector<ChunkView> Chunks() const;

    int chunkCount() const { return int(chunks_.size()); }
    uint64_t totalSize() const;

private:
    struct Chunk {
        std::string name;
        std::vector<uint8_t> owned;
        std::span<const uint8_t> bytes;
    };
    std::vector<Chunk> chunks_;
};

// The 32-bit sum of the bytes, each taken unsigned.
uint32_t ByteSum(std::span<const uint8_t> bytes);

// Where a package sits in a file: the file ends with the container and its 4-byte length L.
struct PackageLocation {
    uint64_t imageSize = 0;  // bytes before the container
    std::span<const uint8_t> container;
};

// Checks 16 <= L <= size - 4 and gives the container's place; the error says what is wrong.
Result<PackageLocation> LocatePackage(std::span<const uint8_t> file);

}  // namespace orv::saver
