// saver/saver_package.cpp
#include "saver/saver_package.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/little_endian.h"

namespace orv::saver {
namespace {

using platform::LoadU32;
using platform::StoreU32;

// The lengths must match first. Then each pair of bytes is compared through tolower, each char
// made unsigned first so that bytes above 127 stay in tolower's range.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// The sum wraps modulo 2^32, so any input gives a defined value. Serialize and Attach both use it
// for the trailing checksum.
uint32_t ByteSum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return sum;
}

int SaverPackage::AddChunk(std::span<const uint8_t> bytes, std::string_view name) {
    return AddChunk(std::vector<uint8_t>(bytes.begin(), bytes.end()), name);
}

// The name is cut to 27 bytes and then at its first NUL, so it fits the 28-byte field with a
// terminator. The span points at the owned vector, whose buffer moves along with it into chunks_,
// so the span stays valid.
int SaverPackage::AddChunk(std::vector<uint8_t>&& bytes, std::string_view name) {
    Chunk chunk;
    chunk.name = std::string(name.substr(0, std::min(name.size(), kChunkNameField - 1)));
    if (const size_t nul = chunk.name.find('\0'); nul != std::string::npos) chunk.name.resize(nul);
    chunk.owned = std::move(bytes);
    chunk.bytes = chunk.owned;
    chunks_.push_back(std::move(chunk));
    return chunkCount();
}

uint64_t SaverPackage::totalSize() const {
    uint64_t total = 0;
    for (const Chunk& c : chunks_) total += c.bytes.size();
    return total;
}

std::vector<uint8_t> SaverPackage::Serialize() const {
    const size_t count = chunks_.size();
    // The 12-byte header of magic, count and total comes first, then one 36-byte entry per chunk.
    // Example: with chunks of 6 and 4 bytes the data starts at 84, and the vector is 84 + 10 + 4 =
    // 98 bytes.
    const size_t dataStart = 12 + kChunkEntrySize * count;
    std::vector<uint8_t> out(dataStart + totalSize() + 4, 0);
    StoreU32(out.data(), kPackageMagic);
    StoreU32(out.data() + 4, uint32_t(count));
    StoreU32(out.data() + 8, uint32_t(totalSize()));
    size_t at = dataStart;
    for (size_t i = 0; i < count; ++i) {
        const Chunk& c = chunks_[i];
        uint8_t* entry = out.data() + 12 + kChunkEntrySize * i;
        StoreU32(entry, uint32_t(at));
        // The field is already zeroed and names hold at most 27 bytes, so each name ends in NUL
        // without one being written.
        std::memcpy(entry + 4, c.name.data(), c.name.size());
        StoreU32(entry + 32, uint32_t(c.bytes.size()));
        if (!c.bytes.empty()) std::memcpy(out.data() + at, c.bytes.data(), c.bytes.size());
        at += c.bytes.size();
    }
    // The checksum covers the header, the directory and the data: everything before its own four
    // bytes.
    StoreU32(out.data() + at, ByteSum(std::span(out).first(at)));
    return out;
}

Status SaverPackage::Attach(std::span<const uint8_t> container) {
    // The package is emptied first, so any early return leaves no chunks. The new directory is
    // built apart and swapped in only after every entry has passed.
    chunks_.clear();
    const uint64_t length = container.size();
    if (length < kPackageOverhead) return Error{"the package is " + std::to_string(length) + " bytes long, shorter than its header"};
    if (LoadU32(container.data()) != kPackageMagic) return Error{"the package does not start with its magic number"};
    const uint64_t count = LoadU32(container.data() + 4);
    const uint64_t total = LoadU32(container.data() + 8);
    // Checking count against the length before multiplying keeps 36 * count from going past what
    // the container can hold.
    if (count > (length - kPackageOverhead) / kChunkEntrySize)
        return Error{"the package declares " + std::to_string(count) + " chunks, more than its length holds"};
    const uint64_t dataStart = 12 + kChunkEntrySize * count;
    // Example: 2 chunks with total 10 require exactly 16 + 72 + 10 = 98 bytes. The data then spans
    // 84..93 and the checksum sits at 94.
    if (kPackageOverhead + kChunkEntrySize * count + total != length)
        return Error{"the package's chunk sizes do not add up to its length"};
    const uint64_t dataEnd = dataStart + total;
    const uint32_t stored = LoadU32(container.data() + dataEnd);
    if (ByteSum(container.first(size_t(dataEnd))) != stored) return Error{"the package's checksum does not match"};

    std::vector<Chunk> chunks(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = container.data() + 12 + kChunkEntrySize * i;
        const uint64_t offset = LoadU32(entry), size = LoadU32(entry + 32);
        const char* name = reinterpret_cast<const char*>(entry + 4);
        // strnlen stops at the field's end, so a name filling all 28 bytes comes out as length 28
        // and is rejected.
        const size_t nameLength = strnlen(name, kChunkNameField);
        const std::string number = std::to_string(i + 1);
        if (nameLength == kChunkNameField) return Error{"the name of chunk " + number + " is not terminated"};
        // The checks subtract from dataEnd rather than add offset + size, so they cannot overflow.
        // An empty chunk may start exactly at dataEnd.
        if (offset < dataStart || offset > dataEnd || size > dataEnd - offset)
            return Error{"chunk " + number + " (\"" + std::string(name, nameLength) + "\") lies outside the package data"};
        chunks[i].name.assign(name, nameLength);
        // Chunks point into the container instead of copying it, so the container must outlive the
        // package.
        chunks[i].bytes = container.subspan(size_t(offset), size_t(size));
    }
    chunks_ = std::move(chunks);
    return {};
}

std::optional<std::span<const uint8_t>> SaverPackage::FindChunk(std::string_view name) const {
    for (const Chunk& c : chunks_)
        if (SameIgnoringCase(c.name, name)) return c.bytes;
    return std::nullopt;
}

std::vector<SaverPackage::ChunkView> SaverPackage::Chunks() const {
    std::vector<ChunkView> views;
    for (const Chunk& c : chunks_) views.push_back({c.name, c.bytes});
    return views;
}

Result<PackageLocation> LocatePackage(std::span<const uint8_t> file) {
    // A container needs at least 16 bytes, plus the 4-byte length that follows it.
    if (file.size() < kPackageOverhead + 4) return Error{"the file is too short to carry a package"};
    const uint64_t length = LoadU32(file.data() + file.size() - 4);
    if (length < kPackageOverhead || length > file.size() - 4)
        return Error{"the package length " + std::to_string(length) + " at the end of the file does not fit its size " +
                     std::to_string(file.size())};
    // Example: a 1000-byte file ending in length 98 puts the container at 898..995 and the image
    // in bytes 0..897.
    const uint64_t start = file.size() - 4 - length;
    return PackageLocation{start, file.subspan(size_t(start), size_t(length))};
}

}  // namespace orv::saver
